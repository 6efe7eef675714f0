#include "symbols/expression.h"

#include <cstring>

#include "common/ascii_case.h"
#include "output/line_errors.h"
#include "source/source_records.h"
#include "symbols/symbols_context.h"

constexpr int TERM_LIMIT = 80;
constexpr int TERM_SIZE = TERM_LIMIT + 1;

bool parse_decimal(const char* term, int32_t* value) {
  uint16_t v = 0;
  for (const char* p = term; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') {
      *value = 0;
      return false;
    }
    v = static_cast<uint16_t>(v * 10 + (*p - '0'));
  }
  *value = static_cast<int16_t>(v);
  return true;
}

static int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool parse_hex(const char* term, int32_t* value) {
  uint16_t v = 0;
  for (const char* p = term + 1; *p != '\0'; p++) {
    int digit = hex_digit(*p);
    if (digit < 0) {
      *value = 0;
      return false;
    }
    v = static_cast<uint16_t>(v * 16 + digit);
  }
  *value = static_cast<int16_t>(v);
  return true;
}

/// The characters at which the plain part of a term stops: the operators, a quote and NUL.
constexpr CharacterSet TERM_STOPS("+-*/|&'");

/// Collects one term from text at i into term, or finds it in place when it ends the text; gives
/// the term, and in next the character that takes the operator's place.
static const char* collect_term(SymbolContext& s, const char* text, size_t& i,
                                char (&term)[TERM_SIZE], char& next) {
  int n = 0;
  auto take = [&](char c) {
    if (n >= TERM_LIMIT) fatal_stop_stderr(s, FATAL_EXIT_STATUS, "Fatal Error: Token too big\n");
    term[n++] = c;
  };
  // Characters other than operators and quotes are taken as a run.
  size_t start = i;
  while (!TERM_STOPS.contains(text[i])) i++;
  size_t count = i - start;
  if (count > static_cast<size_t>(TERM_LIMIT)) {
    fatal_stop_stderr(s, FATAL_EXIT_STATUS, "Fatal Error: Token too big\n");
  }
  if (text[i] == '\0') {
    // The last term is terminated where it stands: most operands are one term.
    next = '\0';
    return text + start;
  }
  std::memcpy(term, text + start, count);
  n = static_cast<int>(count);
  if (text[i] == '\'') {
    take(text[i++]);
    int taken = 0;
    while (taken < 2 && text[i] != '\0') {
      take(text[i++]);
      taken++;
    }
    if (taken == 2 && term[n - 1] != '\'' && text[i] != '\0') take(text[i++]);
  }
  term[n] = '\0';
  next = text[i];
  if (next != '\0') i++;
  return term;
}

/// A character constant's bytes are unsigned, so its value enters the arithmetic zero-extended.
static bool character_constant(const char* term, int32_t* value) {
  size_t n = std::strlen(term);
  if (n == 3 && term[2] == '\'') {
    *value = static_cast<unsigned char>(term[1]);
    return true;
  }
  if (n == 4 && term[3] == '\'') {
    *value = static_cast<unsigned char>(term[1]) * 256 + static_cast<unsigned char>(term[2]);
    return true;
  }
  return false;
}

/// A character constant as the Editor/Assembler reads it: one or two characters of any kind
/// between quotes, two quotes standing for one ('''' is a quote).
static bool dialect_character_constant(const char* term, int32_t* value) {
  size_t n = std::strlen(term);
  if (n < 3 || term[n - 1] != '\'') return false;
  int32_t v = 0;
  int count = 0;
  for (size_t i = 1; i + 1 < n; i++) {
    if (term[i] == '\'') {
      if (term[i + 1] != '\'' || i + 2 >= n) return false;
      i++;
    }
    if (count == 2) return false;
    v = v * 256 + static_cast<unsigned char>(term[i]);
    count++;
  }
  *value = v;
  return true;
}

namespace {
struct Evaluation {
  const char* text;
  ExprKind kind = KIND_ABSOLUTE;
  bool kind_decided = false;
  bool failed = false;
  uint16_t external_slot = 0;
  bool link_relocatable = false;
  /// A symbol or '$' term was seen (groups of constants leave the kind alone, as constants do).
  bool touched = false;
  /// Where the term in hand starts in text.
  size_t term_offset = 0;
  /// The word the expression's value goes into: a REF term makes it its chain's head.
  uint16_t word_address = 0;
  /// The kind of the term read last: a relocatable symbol or '$' in relocatable code, or not.
  bool term_relocatable = false;
  /// Under the Editor/Assembler rules: relocatable terms added less those subtracted, so far.
  int relocations = 0;
  /// A relocatable term (or part) stood beside an operator other than + and -.
  bool relocation_mixed = false;
};
}  // namespace

/// The number of a register name R0 to R15 (either case), -1 for any other term.
static int register_number(const char* term) {
  if ((term[0] != 'R' && term[0] != 'r') || term[1] < '0' || term[1] > '9') return -1;
  if (term[2] == '\0') return term[1] - '0';
  if (term[1] == '1' && term[2] >= '0' && term[2] <= '5' && term[3] == '\0')
    return 10 + term[2] - '0';
  return -1;
}

static int32_t symbol_term(SymbolContext& s, Evaluation& e, const char* term) {
  // While the predefined registers are in the table, the most frequent terms need no search.
  if (s.symbols.registers_first) {
    int number = register_number(term);
    if (number >= 0) {
      e.kind = KIND_ABSOLUTE;
      return number;
    }
  }
  int32_t value = 0;
  int slot = find_symbol(s, term, &value);
  if (slot == 0) {
    add_line_error_about(s, "Undefined symbol: ", term);
    e.failed = true;
    return 0;
  }
  if (s.symbol_sites.tracking) note_use(s, slot);
  if (s.records != nullptr) record_use(s, slot, e.text, e.term_offset, std::strlen(term));
  ExprKind symbol_kind = static_cast<ExprKind>(s.symbols.symbol_kind[slot]);
  e.term_relocatable = symbol_kind == KIND_RELOCATABLE;
  if (symbol_kind == KIND_ABSOLUTE || e.kind_decided) {
    e.kind = KIND_ABSOLUTE;
  } else {
    e.kind = symbol_kind;
    e.kind_decided = true;
  }
  if (symbol_kind == KIND_EXTERNAL) {
    if (e.external_slot == 0) {
      e.external_slot = static_cast<uint16_t>(slot);
      e.link_relocatable = s.symbols.chain_relocatable[slot] != 0;
    }
    if (s.pass_number == 2) {
      s.symbols.symbol_value[slot] = e.word_address;
      s.symbols.chain_relocatable[slot] = s.relocatable_mode ? 1 : 0;
    }
  }
  return value;
}

/// Numeric constants, '$' and symbol values enter sign-extended from 16 bits.
static int32_t term_value(SymbolContext& s, Evaluation& e, const char* term) {
  int32_t value = 0;
  char first = term[0];
  e.term_relocatable = false;
  if (first == '\'') {
    bool known = editor_assembler_rules(s) ? dialect_character_constant(term, &value)
                                           : character_constant(term, &value);
    if (!known) {
      add_line_error_about(s, "Expecting chars of form 'cc': ", term);
      e.failed = true;
    }
  } else if (first >= '0' && first <= '9') {
    if (!parse_decimal(term, &value)) {
      add_line_error_about(s, "Invalid decimal constant: ", term);
      e.failed = true;
    }
  } else if (first == '>') {
    if (!parse_hex(term, &value)) {
      add_line_error_about(s, "Invalid hex constant: ", term);
      e.failed = true;
    }
  } else if (first == '$' && term[1] == '\0') {
    value = static_cast<int16_t>(s.location_counter);
    e.term_relocatable = s.relocatable_mode != 0;
    if (s.relocatable_mode && !e.kind_decided) {
      e.kind = KIND_RELOCATABLE;
      e.kind_decided = true;
    } else {
      e.kind = KIND_ABSOLUTE;
    }
  } else {
    value = symbol_term(s, e, term);
  }
  return value;
}

/// Applies the pending operator; false when the operator is none of the six.
static bool apply_operator(SymbolContext& s, Evaluation& e, char op, int32_t& acc, int32_t value) {
  uint32_t a = static_cast<uint32_t>(acc);
  uint32_t v = static_cast<uint32_t>(value);
  switch (op) {
    case '+':
      acc = static_cast<int32_t>(a + v);
      return true;
    case '-':
      acc = static_cast<int32_t>(a - v);
      return true;
    case '*':
      acc = static_cast<int32_t>(a * v);
      return true;
    case '|':
      acc = static_cast<int32_t>(a | v);
      return true;
    case '&':
      acc = static_cast<int32_t>(a & v);
      return true;
    case '/':
      if (value == 0) {
        if (!e.failed) add_line_error_about(s, "Division by zero: ", e.text);
        e.failed = true;
        return true;
      }
      acc = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(acc) / value));
      return true;
    default:
      return false;
  }
}

/// The value of an operand that is one register name or one decimal number, the most frequent
/// operands; false for any other text, which the full evaluation takes. The value is the one
/// the full evaluation gives: digits wrap at 16 bits, a register name is its number while the
/// predefined registers stand.
static bool single_term_value(SymbolContext& s, const char* text, ExprValue& result) {
  int number = s.symbols.registers_first ? register_number(text) : -1;
  if (number < 0) {
    if (text[0] < '0' || text[0] > '9') return false;
    uint16_t v = 0;
    for (const char* p = text; *p != '\0'; p++) {
      if (*p < '0' || *p > '9') return false;
      v = static_cast<uint16_t>(v * 10 + (*p - '0'));
    }
    number = v;
  }
  result.value = static_cast<uint16_t>(number);
  result.kind = KIND_ABSOLUTE;
  return true;
}

/// The result of an evaluation that did not fail; a REF symbol must be its only term.
static ExprValue finish_evaluation(SymbolContext& s, const Evaluation& e, int32_t acc,
                                   bool single_term) {
  if (e.external_slot != 0 && !single_term) {
    add_line_error_about(s, "External reference must stand alone in an expression: ", e.text);
  }
  ExprValue result;
  result.value = static_cast<uint16_t>(acc);
  result.kind = e.kind;
  if (e.kind == KIND_EXTERNAL) {
    result.external_slot = e.external_slot;
    result.link_relocatable = e.link_relocatable;
  }
  return result;
}

namespace {
/// The walk through an expression with signs and parentheses, shared by its nested groups.
struct GroupScan {
  const char* text;
  size_t i = 0;
  int terms = 0;
  bool negated = false;
};
}  // namespace

static bool is_operator(char c) {
  return c == '+' || c == '-' || c == '*' || c == '/' || c == '|' || c == '&';
}

/// A term of a grouped expression: up to an operator, a parenthesis or the end; a quote takes
/// the characters of a character constant up to its closing quote, two quotes standing for one.
static void collect_grouped_term(SymbolContext& s, GroupScan& g, char (&term)[TERM_SIZE]) {
  const char* text = g.text;
  int n = 0;
  auto take = [&](char c) {
    if (n >= TERM_LIMIT) fatal_stop_stderr(s, FATAL_EXIT_STATUS, "Fatal Error: Token too big\n");
    term[n++] = c;
  };
  while (text[g.i] != '\0' && !is_operator(text[g.i]) && text[g.i] != '(' && text[g.i] != ')' &&
         text[g.i] != '\'') {
    take(text[g.i++]);
  }
  if (text[g.i] == '\'') {
    take(text[g.i++]);
    while (text[g.i] != '\0') {
      bool doubled = text[g.i] == '\'' && text[g.i + 1] == '\'';
      bool closing = text[g.i] == '\'' && !doubled;
      take(text[g.i++]);
      if (doubled) take(text[g.i++]);
      if (closing) break;
    }
  }
  term[n] = '\0';
}

/// A group's kind enters the enclosing expression as a symbol's would; a group of constants
/// leaves it alone.
static void merge_group_kind(Evaluation& outer, const Evaluation& inner) {
  if (!inner.touched) return;
  outer.touched = true;
  if (inner.kind == KIND_ABSOLUTE || outer.kind_decided) {
    outer.kind = KIND_ABSOLUTE;
  } else {
    outer.kind = inner.kind;
    outer.kind_decided = true;
  }
  if (outer.external_slot == 0 && inner.external_slot != 0) {
    outer.external_slot = inner.external_slot;
    outer.link_relocatable = inner.link_relocatable;
  }
}

static int32_t evaluate_group(SymbolContext& s, Evaluation& e, GroupScan& g, int depth);

/// The Editor/Assembler's relocation rule, one operator at a time: + and - add and subtract the
/// relocatable terms; any other operator takes only absolute operands, the value so far and the
/// terms on both sides of it.
static void count_relocations(Evaluation& e, char op, int before, int relocations) {
  if (op == '+') {
    e.relocations += relocations;
  } else if (op == '-') {
    e.relocations -= relocations;
  } else {
    if (e.relocations != 0 || before != 0 || relocations != 0) e.relocation_mixed = true;
    e.relocations = 0;
  }
}

/// One operand of a grouped expression: its signs, then a parenthesised group or a term. Gives
/// in relocations the operand's relocatable terms, added less subtracted.
static int32_t grouped_operand(SymbolContext& s, Evaluation& e, GroupScan& g, int depth,
                               int& relocations) {
  const char* text = g.text;
  bool negative = false;
  for (; text[g.i] == '+' || text[g.i] == '-'; g.i++) {
    if (text[g.i] == '-') {
      negative = !negative;
      g.negated = true;
    }
  }
  int32_t value = 0;
  if (text[g.i] == '(') {
    g.i++;
    Evaluation inner;
    inner.text = e.text;
    inner.word_address = e.word_address;
    value = evaluate_group(s, inner, g, depth + 1);
    if (inner.failed) {
      e.failed = true;
      return 0;
    }
    g.i++;  // the closing parenthesis
    merge_group_kind(e, inner);
    relocations = inner.relocations;
    if (inner.relocation_mixed) e.relocation_mixed = true;
  } else {
    char term[TERM_SIZE];
    e.term_offset = g.i;
    collect_grouped_term(s, g, term);
    if (term[0] == '\0') {
      add_line_error_about(s, "Badly formed expression, can't evaluate: ", g.text);
      e.failed = true;
      return 0;
    }
    char first = term[0];
    if (first != '\'' && (first < '0' || first > '9') && first != '>') e.touched = true;
    g.terms++;
    value = term_value(s, e, term);
    relocations = e.term_relocatable ? 1 : 0;
  }
  if (negative) relocations = -relocations;
  return negative ? static_cast<int32_t>(0u - static_cast<uint32_t>(value)) : value;
}

/// Operands and operators strictly left to right up to the end of the text (depth 0) or the
/// closing parenthesis of the group (left for the caller).
static int32_t evaluate_group(SymbolContext& s, Evaluation& e, GroupScan& g, int depth) {
  int32_t acc = 0;
  char op = '+';
  int before = 0;  // the relocations of the operand before the operator
  for (;;) {
    int relocations = 0;
    int32_t value = grouped_operand(s, e, g, depth, relocations);
    if (e.failed) return 0;
    count_relocations(e, op, before, relocations);
    before = relocations;
    if (!apply_operator(s, e, op, acc, value)) e.failed = true;
    if (e.failed) return 0;
    char next = g.text[g.i];
    if (next == (depth == 0 ? '\0' : ')')) return acc;
    if (!is_operator(next)) {
      add_line_error_about(s, "Badly formed expression, can't evaluate: ", g.text);
      e.failed = true;
      return 0;
    }
    op = next;
    g.i++;
  }
}

/// Under the Editor/Assembler rules: unary signs before any term, and parenthesised groups,
/// each one term of its contents' kind; otherwise the plain rules.
static ExprValue evaluate_with_groups(SymbolContext& s, const char* text, uint16_t word_address) {
  Evaluation e;
  e.text = text;
  e.word_address = word_address;
  GroupScan g;
  g.text = text;
  int32_t acc = evaluate_group(s, e, g, 0);
  if (e.failed) return ExprValue{};
  // Relocatable when the relocatable terms added outnumber those subtracted by one, absolute
  // when they balance; a REF term keeps its own rule.
  if (e.external_slot == 0) {
    bool legal = !e.relocation_mixed && (e.relocations == 0 || e.relocations == 1);
    if (!legal) add_line_error_about(s, "Illegal relocatable expression: ", text);
    e.kind = legal && e.relocations == 1 ? KIND_RELOCATABLE : KIND_ABSOLUTE;
  }
  return finish_evaluation(s, e, acc, g.terms == 1 && !g.negated);
}

ExprValue evaluate_expression(SymbolContext& s, const char* text, uint16_t word_address) {
  ExprValue single;
  if (single_term_value(s, text, single)) return single;
  if (editor_assembler_rules(s)) return evaluate_with_groups(s, text, word_address);
  Evaluation e;
  e.text = text;
  e.word_address = word_address;
  int32_t acc = 0;
  char op = '+';
  size_t i = 0;
  int terms = 0;
  bool leading_minus = false;
  if (text[0] == '-') {
    op = '-';
    i = 1;
    leading_minus = true;
  }
  for (;;) {
    char buffer[TERM_SIZE];
    char next = 0;
    e.term_offset = i;
    const char* term = collect_term(s, text, i, buffer, next);
    if (term[0] == '\0') {
      add_line_error_about(s, "Badly formed expression, can't evaluate: ", text);
      return ExprValue{};
    }
    terms++;
    int32_t value = term_value(s, e, term);
    if (!apply_operator(s, e, op, acc, value)) {
      add_line_error_about(s, "Badly formed expression, can't evaluate: ", text);
      e.failed = true;
    }
    op = next;
    if (e.failed) return ExprValue{};
    if (next == '\0') break;
  }
  return finish_evaluation(s, e, acc, terms == 1 && !leading_minus);
}

bool is_relocatable_word(SymbolContext& s, const ExprValue& v) {
  if (v.kind == KIND_ABSOLUTE) return false;
  if (v.kind == KIND_RELOCATABLE) return true;
  if (v.kind == KIND_EXTERNAL) return v.value != 0 && v.link_relocatable;
  return v.value != 0 && s.relocatable_mode;
}
