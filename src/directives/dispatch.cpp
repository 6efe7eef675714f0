#include "directives/dispatch.h"

#include <cstdint>
#include <cstring>

#include "common/ascii_case.h"
#include "directives/directives_context.h"
#include "directives/handlers.h"
#include "macros/expansion.h"
#include "macros/macro_store.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/tokenizer.h"

namespace {
/// Which directives the Editor/Assembler rules change.
enum class DialectUse : uint8_t {
  SAME,           // the same under every rule set
  NEEDS_OPERAND,  // without operand reported at once, not taken from the next line
  DIALECT_ONLY,   // exists only under the rules (and needs an operand)
};

struct DirectiveRow {
  const char* name;
  DirectiveHandler handler;
  DialectUse dialect;
};

constexpr DialectUse SAME = DialectUse::SAME;
constexpr DialectUse OPERAND = DialectUse::NEEDS_OPERAND;
constexpr DialectUse ONLY = DialectUse::DIALECT_ONLY;
}  // namespace

// Grouped by first letter (A to Z); no two rows have the same name, so a name matches one row
// at most. RORG without operand has a meaning of its own under the rules, which it sees to.
static constexpr DirectiveRow DIRECTIVES[] = {
    {"AORG", directive_aorg, OPERAND}, {"BYTE", directive_byte, OPERAND},
    {"BSS", directive_bss, OPERAND},   {"BES", directive_bes, ONLY},
    {"COPY", directive_copy, OPERAND}, {"DORG", directive_dorg, OPERAND},
    {"DEF", directive_def, OPERAND},   {"DATA", directive_data, OPERAND},
    {"DXOP", directive_dxop, ONLY},    {"EVEN", directive_even, SAME},
    {"EQU", directive_equ, OPERAND},   {"ELSE", directive_else, SAME},
    {"ENDIF", directive_endif, SAME},  {"END", directive_end, SAME},
    {"IFLT", directive_iflt, OPERAND}, {"IFLE", directive_ifle, OPERAND},
    {"IFGT", directive_ifgt, OPERAND}, {"IFGE", directive_ifge, OPERAND},
    {"IFEQ", directive_ifeq, OPERAND}, {"IFNE", directive_ifne, OPERAND},
    {"IF", directive_ifne, OPERAND},   {"IDT", directive_idt, OPERAND},
    {"LIST", directive_list, SAME},    {"MACRO", directive_macro, SAME},
    {"PAGE", directive_page, SAME},    {"RORG", directive_rorg, SAME},
    {"REF", directive_ref, OPERAND},   {"TITL", directive_titl, OPERAND},
    {"TEXT", directive_text, OPERAND}, {"UNL", directive_unl, SAME},
};
constexpr int DIRECTIVE_COUNT = sizeof DIRECTIVES / sizeof DIRECTIVES[0];

constexpr bool rows_in_letter_order() {
  for (int row = 1; row < DIRECTIVE_COUNT; row++) {
    if (DIRECTIVES[row].name[0] < DIRECTIVES[row - 1].name[0]) return false;
  }
  return true;
}
static_assert(rows_in_letter_order(), "the rows of a letter are found together");

namespace {
/// For each capital letter, the first row of DIRECTIVES that begins with it or a later letter,
/// so that a name is compared only with the rows of its first letter.
struct LetterRows {
  uint8_t first[27] = {};
  constexpr LetterRows() {
    int row = 0;
    for (int letter = 0; letter <= 26; letter++) {
      while (row < DIRECTIVE_COUNT && DIRECTIVES[row].name[0] - 'A' < letter) row++;
      first[letter] = static_cast<uint8_t>(row);
    }
  }
};
constexpr LetterRows LETTER_ROWS;
}  // namespace

/// The longest directive name.
constexpr int DIRECTIVE_NAME_LIMIT = 5;

/// A name of at most DIRECTIVE_NAME_LIMIT characters as one number: its characters in capitals,
/// the first in the highest byte. 0 for a longer or empty name, which no directive has.
static uint64_t name_key(const char* name) {
  uint64_t key = 0;
  for (int i = 0; name[i] != '\0'; i++) {
    if (i == DIRECTIVE_NAME_LIMIT) return 0;
    key = key << 8 | to_upper_ascii(static_cast<unsigned char>(name[i]));
  }
  return key;
}

constexpr bool names_fit_keys() {
  for (const DirectiveRow& row : DIRECTIVES) {
    int length = 0;
    while (row.name[length] != '\0') length++;
    if (length > DIRECTIVE_NAME_LIMIT) return false;
  }
  return true;
}
static_assert(names_fit_keys(), "every directive name has a key");

namespace {
/// The name keys of the DIRECTIVES rows, compared whole instead of character by character.
struct RowKeys {
  uint64_t key[DIRECTIVE_COUNT];
  RowKeys() {
    for (int row = 0; row < DIRECTIVE_COUNT; row++) key[row] = name_key(DIRECTIVES[row].name);
  }
};
const RowKeys ROW_KEYS;
}  // namespace

static const DirectiveRow* find_directive(const char* name) {
  unsigned letter =
      to_upper_ascii(static_cast<unsigned char>(name[0])) - static_cast<unsigned>('A');
  if (letter >= 26) return nullptr;
  uint64_t key = name_key(name);
  for (int row = LETTER_ROWS.first[letter]; row < LETTER_ROWS.first[letter + 1]; row++) {
    if (ROW_KEYS.key[row] == key) return &DIRECTIVES[row];
  }
  return nullptr;
}

/// Under the Editor/Assembler rules a directive without its operand is reported on its own
/// line and does nothing; false when the directive is to be carried out.
static bool missing_dialect_operand(DirectiveContext& s, const char* directive, char delimiter,
                                    const DirectiveRow& row) {
  if (delimiter != '\0' || row.dialect == SAME) return false;
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  add_line_error_about(s, "Missing operand: ", directive);
  return true;
}

void process_directive(DirectiveContext& s, const char* name, char delimiter) {
  // The operands are read into the shared token buffer, so the name is kept aside.
  char directive[TOKEN_LIMIT];
  int length = 0;
  while (length < TOKEN_LIMIT - 1 && name[length] != '\0') {
    directive[length] = name[length];
    length++;
  }
  directive[length] = '\0';
  const DirectiveRow* row = find_directive(directive);
  if (row != nullptr && row->dialect != SAME && editor_assembler_rules(s)) {
    if (!missing_dialect_operand(s, directive, delimiter, *row))
      row->handler(s, directive, delimiter);
  } else if (row != nullptr && row->dialect != ONLY) {
    row->handler(s, directive, delimiter);
  } else {
    call_macro(s, directive, delimiter);
  }
  s.source.line_cursor = LINE_CONSUMED;
}

void check_directive_delimiter(DirectiveContext& s, const char* name, char delimiter,
                               DelimiterRule rule) {
  bool blank = delimiter == ' ';
  bool eol = delimiter == '\0';
  switch (rule) {
    case DelimiterRule::BLANK:
      if (!blank) add_line_error_about(s, "Pseudo op must be followed by blank or tab: ", name);
      break;
    case DelimiterRule::BLANK_PSUEDO:
      if (!blank) add_line_error_about(s, "Psuedo op must be followed by blank or tab: ", name);
      break;
    case DelimiterRule::BLANK_OR_EOL_PAGE:
      if (!blank && !eol) {
        add_line_error_about(s, "Pseudo op must be followed by blank, tab, or eol: ", name);
      }
      break;
    case DelimiterRule::BLANK_OR_EOL:
      if (!blank && !eol)
        add_line_error_about(s, "Pseudo op must be followed by blank or tab: ", name);
      break;
    case DelimiterRule::NONE:
      break;
  }
}

ExprValue read_single_operand(DirectiveContext& s, const char* directive) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  if (delimiter != ' ' && delimiter != '\0') {
    char message[32];
    std::snprintf(message, sizeof message, "Too many values for %s", directive);
    add_line_error(s, message);
  }
  return evaluate_expression(s, token, s.placed_word_address);
}

bool list_continues(DirectiveContext& s, char delimiter, const char* directive,
                    const char* bad_delimiter_message) {
  if (delimiter == ',') {
    if (line_has_further_token(s)) return true;
    char message[32];
    std::snprintf(message, sizeof message, "%s can't end with ','", directive);
    add_line_error(s, message);
  }
  if (delimiter != ' ' && delimiter != '\0') add_line_error(s, bad_delimiter_message);
  return false;
}

void directive_macro(DirectiveContext& s, const char*, char) { define_macro(s); }
