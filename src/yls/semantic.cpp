// Semantic tokens: every line of a source read as the assembler reads its fields, each name
// classified by the index.
#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "yls/features.h"
#include "yls/program.h"
#include "yls/reference.h"
#include "yls/server.h"

namespace yls {

namespace {

// The values go out on the wire as indexes into the tokenTypes array of semantic_legend (NUMBER is
// 6, and entry 6 there is "number"), so the two lists must keep the same order.
enum TokenType { KEYWORD, MACRO, FUNCTION, VARIABLE, ENUM_MEMBER, PARAMETER, NUMBER, STRING, COMMENT };
// These are bits, not indexes: bit 0 stands for the first tokenModifiers entry and bit 1 for the
// second, so 3 marks a declaration on a skipped line.
enum Modifier { DECLARATION = 1, INACTIVE = 2 };

// A half-open range of bytes; semantic_tokens turns it into the units of the client's position
// encoding.
struct Token {
  size_t from, to;  // bytes of the line
  int type;
  int modifiers;
};

/// Operations after which the rest of the line is a comment.
bool takes_no_operand(const std::string& op, const Program& program) {
  // A macro hides a mnemonic or directive of the same name, so its call still has operands to
  // read.
  if (program.known() && program.macro(op) != nullptr) return false;
  if (const MnemonicHelp* m = find_mnemonic_help(op)) return m->word.operands.empty();
  // END counts as having no operand unless the program is known and its analysis has `ea` set;
  // otherwise what follows it is coloured as a comment.
  if (const WordHelp* d = find_directive_help(op))
    return d->operands.empty() || (op == "END" && !(program.known() && program.analysis().ea));
  return false;
}

// Reads one line from left to right, field by field. Tokens are added in rising order without
// overlap, which the relative positions in semantic_tokens depend on. The program, the label set
// and the line's bytes are only referred to, so they must outlive the reader.
class LineReader {
 public:
  LineReader(const Program& program, const std::set<std::string>& code_labels, int line,
             std::string_view bytes, bool skipped)
      : program_(program), code_labels_(code_labels), line_(line), s_(bytes), skipped_(skipped) {}

  std::vector<Token> read() {
    if (s_.empty()) return out_;
    size_t first = s_.find_first_not_of(" \t");
    // An asterisk makes a comment line only in the first column, a semicolon also after blanks.
    if (s_[0] == '*' || (first != std::string_view::npos && s_[first] == ';')) {
      add(0, s_.size(), COMMENT, 0);
      return out_;
    }
    size_t i = 0;
    if (s_[0] != ' ' && s_[0] != '\t') i = label(0);
    i = blanks(i);
    // Labels with a colon before the operation (A: B: NOP).
    for (;;) {
      size_t end = word_end(i);
      // In "A: B: NOP" label() has taken "A:", so i is 3 here; "B:" gives the name at bytes 3 to
      // 4, and NOP, without a colon, ends the loop.
      if (end > i && s_[end - 1] == ':') {
        name(i, end - 1, true);
        i = blanks(end);
      } else {
        break;
      }
    }
    size_t op_end = word_end(i);
    if (op_end == i) return out_;
    std::string op = capitals(s_.substr(i, op_end - i));
    bool is_macro = program_.known() && program_.macro(op) != nullptr;
    // A word that is neither macro, directive nor mnemonic gets -1: it has no token of its own,
    // but its operands are still read.
    int type = is_macro || find_directive_help(op) != nullptr ? MACRO
               : find_mnemonic_help(op) != nullptr              ? KEYWORD
                                                                : -1;
    if (type >= 0) add(i, op_end, type, 0);
    i = blanks(op_end);
    if (takes_no_operand(op, program_)) {
      comment(i);
      return out_;
    }
    // These three directives take a string between delimiters of the programmer's choice, so their
    // operand can't be split at blanks or quotes as others are.
    i = operands(i, op == "TEXT" || op == "IDT" || op == "TITL");
    comment(blanks(i));
    return out_;
  }

 private:
  size_t blanks(size_t i) const {
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t')) ++i;
    return i;
  }
  size_t word_end(size_t i) const {
    while (i < s_.size() && s_[i] != ' ' && s_[i] != '\t' && s_[i] != ';') ++i;
    return i;
  }
  void comment(size_t i) {
    if (i < s_.size()) add(i, s_.size(), COMMENT, 0);
  }
  void add(size_t from, size_t to, int type, int modifiers) {
    if (to <= from) return;
    out_.push_back({from, to, type, modifiers | (skipped_ ? INACTIVE : 0)});
  }
  size_t label(size_t i) {
    size_t end = word_end(i);
    // Trailing colons and commas stay out of the token, but the returned position is past the
    // whole word, so reading goes on after them.
    size_t name_end = end;
    while (name_end > i && (s_[name_end - 1] == ':' || s_[name_end - 1] == ',')) --name_end;
    name(i, name_end, true);
    return end;
  }
  /// A name: a symbol, a register or a macro as the index knows it.
  void name(size_t from, size_t to, bool label_field) {
    // Without a known program names stay uncoloured, while comments, strings, numbers and built-in
    // operations still get their tokens.
    if (to <= from || !program_.known()) return;
    std::string word = capitals(s_.substr(from, to - from));
    int column = static_cast<int>(from) + 1;
    // An operand that shares its name with a macro falls through to the symbol lookup, except on
    // the line that defines the macro.
    if (const yol::Macro* m = program_.macro(word);
        m != nullptr && (label_field || m->definition.line == line_)) {
      bool defining = m->definition.file == program_.path() && m->definition.line == line_;
      add(from, to, MACRO, defining ? DECLARATION : 0);
      return;
    }
    const yol::Symbol* s = program_.symbol(word);
    if (s == nullptr) return;
    // The column is compared too, so that a second mention of a symbol on its defining line is not
    // marked as a declaration.
    bool defining = s->definition.file == program_.path() && s->definition.line == line_ &&
                    s->definition.column == column;
    int type;
    // The order decides: a code label is tested before ABSOLUTE, so a label in AORG code becomes a
    // function and not an enum member.
    if (s->definition.file.empty() && !s->command_line) type = PARAMETER;
    else if (code_labels_.count(s->name)) type = FUNCTION;
    else if (s->kind == yol::SymbolKind::ABSOLUTE) type = ENUM_MEMBER;
    else type = VARIABLE;
    add(from, to, type, defining ? DECLARATION : 0);
  }
  size_t operands(size_t i, bool delimited_string) {
    if (delimited_string && i < s_.size()) {
      char delimiter = s_[i];
      // With TEXT /AB C/ the delimiter is the slash, and the blank inside belongs to the string.
      // An unclosed string runs to the end of the line.
      size_t close = s_.find(delimiter, i + 1);
      size_t end = close == std::string_view::npos ? s_.size() : close + 1;
      add(i, end, STRING, 0);
      return end;
    }
    while (i < s_.size() && s_[i] != ' ' && s_[i] != '\t' && s_[i] != ';') {
      char c = s_[i];
      if (c == '\'' || c == '"') {
        // A doubled quote needs no special case: 'IT''S' comes out as two adjacent strings, 'IT'
        // and 'S'.
        size_t close = s_.find(c, i + 1);
        size_t end = close == std::string_view::npos ? s_.size() : close + 1;
        add(i, end, STRING, 0);
        i = end;
      } else if (c == '>') {
        size_t end = i + 1;
        while (end < s_.size() && std::isxdigit(static_cast<unsigned char>(s_[end]))) ++end;
        add(i, end, NUMBER, 0);
        i = end;
      } else if (c == '%') {
        // A macro parameter (%1): text put in by the call, not a number.
        ++i;
        while (i < s_.size() && s_[i] >= '0' && s_[i] <= '9') ++i;
      } else if (c >= '0' && c <= '9') {
        // The whole run of name bytes is taken, so that letters behind the digits are not looked
        // up as a name.
        size_t end = i;
        while (end < s_.size() && name_byte(s_[end])) ++end;
        add(i, end, NUMBER, 0);
        i = end;
      } else if (name_byte(c)) {
        size_t end = i;
        while (end < s_.size() && name_byte(s_[end])) ++end;
        name(i, end, false);
        i = end;
      } else {
        ++i;
      }
    }
    return i;
  }

  const Program& program_;
  const std::set<std::string>& code_labels_;
  int line_;
  std::string_view s_;
  bool skipped_;
  std::vector<Token> out_;
};

}  // namespace

json semantic_legend() {
  return json{{"tokenTypes", {"keyword", "macro", "function", "variable", "enumMember",
                              "parameter", "number", "string", "comment"}},
              {"tokenModifiers", {"declaration", "inactive"}}};
}

// The result is one flat array with five numbers for each token: line and start relative to the
// token before, length, type and modifier bits.
json semantic_tokens(const Server& server, const json& params) {
  Program program(server, server.path_of(params.at("textDocument").at("uri").get<std::string>()));
  std::set<int> skipped;
  std::set<std::string> code_labels;
  if (program.known()) {
    for (const yol::Position& p : program.index().skipped_lines)
      if (p.file == program.path()) skipped.insert(p.line);
    // A label of code: the first statement of its line is an instruction (in AORG code too).
    std::map<std::pair<std::string_view, int>, std::string_view> operations;
    // try_emplace keeps the first statement of a line, so later ones on the same line don't change
    // what its label is. The keys are views into the index, which the program keeps alive.
    for (const yol::Statement& st : program.index().statements)
      operations.try_emplace({st.at.file, st.at.line}, st.operation);
    for (const yol::Symbol& s : program.index().symbols) {
      if (s.kind == yol::SymbolKind::EXTERNAL || s.definition.file.empty()) continue;
      auto it = operations.find({s.definition.file, s.definition.line});
      if (it != operations.end() && find_mnemonic_help(capitals(it->second)) != nullptr)
        code_labels.insert(s.name);
    }
  }
  const Text& text = program.text();
  json data = json::array();
  size_t last_line = 0, last_start = 0;
  for (size_t line = 0; line < text.line_count(); ++line) {
    std::string_view bytes = text.line(line);
    LineReader reader(program, code_labels, static_cast<int>(line) + 1, bytes,
                      skipped.count(static_cast<int>(line) + 1) > 0);
    for (const Token& t : reader.read()) {
      size_t start = units_before(bytes, t.from, server.encoding());
      size_t end = units_before(bytes, t.to, server.encoding());
      if (end <= start) continue;
      data.push_back(line - last_line);
      data.push_back(line == last_line ? start - last_start : start);
      data.push_back(end - start);
      data.push_back(t.type);
      data.push_back(t.modifiers);
      last_line = line;
      last_start = start;
    }
  }
  return json{{"data", data}};
}

}  // namespace yls
