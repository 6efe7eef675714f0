#include "driver/records.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "common/ascii_case.h"
#include "driver/dialect.h"
#include "driver/state.h"
#include "output/diagnostics.h"

yol::Position library_position(AssemblyState& s, const SourcePosition& at) {
  yol::Position p;
  if (at.file != NO_SOURCE_NAME) p.file = source_name(s, at.file);
  p.line = at.line;
  p.column = at.column;
  return p;
}

static yol::Severity library_severity(Severity severity) {
  switch (severity) {
    case Severity::ERROR: return yol::Severity::ERROR;
    case Severity::WARNING: return yol::Severity::WARNING;
    case Severity::NOTE: return yol::Severity::NOTE;
    case Severity::FATAL: return yol::Severity::FATAL;
  }
  return yol::Severity::ERROR;
}

void record_message(AssemblyState& s, const Diagnostic& d, bool counted) {
  RunRecords& r = *s.records;
  if (r.messages == nullptr) return;
  yol::Message m;
  m.severity = library_severity(d.severity);
  m.text = d.message;
  if (d.subject != nullptr) m.text += d.subject;
  m.position = library_position(s, d.position);
  if (d.line_text != nullptr) m.line_text = d.line_text;
  if (d.macro_name != nullptr) {
    m.macro = d.macro_name;
    m.macro_definition = library_position(s, d.macro_definition);
  }
  m.counted = counted;
  r.messages->push_back(std::move(m));
}

/// The prefixes by which the classic texts of fatal stops say what they are.
static const char* const FATAL_PREFIXES[] = {"Fatal Error: ", "FATAL error: ", "Error: "};

void record_fatal(AssemblyState& s, const char* classic_text) {
  RunRecords& r = *s.records;
  if (r.messages == nullptr) return;
  const char* start = classic_text;
  while (*start == '\n') start++;
  for (const char* prefix : FATAL_PREFIXES) {
    size_t length = std::strlen(prefix);
    if (std::strncmp(start, prefix, length) == 0) start += length;
  }
  size_t length = std::strcspn(start, "\n");
  while (length > 0 && start[length - 1] == ' ') length--;
  yol::Message m;
  m.severity = yol::Severity::FATAL;
  m.text.assign(start, length);
  if (current_source_file(s) != nullptr) m.position = library_position(s, current_position(s));
  r.messages->push_back(std::move(m));
}

static yol::Section current_section(AssemblyState& s) {
  if (s.relocatable_mode) return yol::Section::RELOCATABLE;
  return s.object.object_enabled ? yol::Section::ABSOLUTE : yol::Section::DUMMY;
}

static void add_site(AssemblyState& s, const char* name, yol::Section section) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1) return;
  DefinitionSite site;
  site.name = name;
  for (char& c : site.name) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
  site.at = library_position(s, current_position(s));
  site.section = section;
  r.sites.push_back(std::move(site));
}

void record_label_site(AssemblyState& s, const char* name) {
  add_site(s, name, current_section(s));
}

void record_label_is_equate(AssemblyState& s) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1 || r.sites.empty()) return;
  r.sites.back().section = yol::Section::NONE;
}

void record_ref_site(AssemblyState& s, const char* name) { add_site(s, name, yol::Section::NONE); }

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The operand field after the operation: up to a blank that neither follows nor precedes a
/// comma, outside quotes; split at its commas.
static void read_operands(yol::Statement& statement, const char* line, int from, int column_base) {
  int i = from;
  while (is_blank(line[i])) i++;
  int start = i;
  char quote = 0;
  int end = i;
  for (; line[i] != '\0'; i++) {
    char c = line[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c == ';') break;
    if (is_blank(c)) {
      int back = i - 1;
      while (back >= start && is_blank(line[back])) back--;
      int ahead = i;
      while (is_blank(line[ahead])) ahead++;
      if ((back >= start && line[back] == ',') || line[ahead] == ',') continue;
      break;
    }
  }
  end = i;
  if (end <= start) return;
  int item = start;
  quote = 0;
  for (int j = start; j <= end; j++) {
    char c = j < end ? line[j] : ',';
    if (quote != 0) {
      if (c == quote) quote = 0;
      if (j < end) continue;
    } else if (c == '"' || c == '\'') {
      quote = c;
      continue;
    }
    if (c != ',' && j < end) continue;
    int a = item;
    int b = j;
    while (a < b && is_blank(line[a])) a++;
    while (b > a && is_blank(line[b - 1])) b--;
    yol::Operand operand;
    operand.text.assign(line + a, static_cast<size_t>(b - a));
    operand.column = column_base == 0 ? 0 : column_base + a;
    statement.operands.push_back(std::move(operand));
    item = j + 1;
  }
}

void record_operation(AssemblyState& s, const char* operation) {
  RunRecords& r = *s.records;
  r.operation = current_position(s);
  if (r.index == nullptr || s.pass_number != 2) return;
  yol::Statement statement;
  statement.at = library_position(s, r.operation);
  statement.address = s.location_counter;
  statement.section = current_section(s);
  statement.operation = operation;
  const SourceFile* file = current_source_file(s);
  int column_base = s.source.stack.expansion.active || file == nullptr ? 0 : file->piece_start + 1;
  int after = s.source.token_start + static_cast<int>(std::strlen(operation));
  if (after < LINE_BUFFER_SIZE && after <= static_cast<int>(std::strlen(s.source.line_buffer))) {
    read_operands(statement, s.source.line_buffer, after, column_base);
  }
  r.index->statements.push_back(std::move(statement));
}

void record_word(AssemblyState& s, uint16_t address, uint16_t value, bool relocatable, bool byte) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || r.index->statements.empty()) return;
  yol::Statement& statement = r.index->statements.back();
  if (statement.words.empty()) statement.address = byte ? address : address;
  statement.words.push_back(yol::Word{address, value, relocatable, byte});
}

void record_use(AssemblyState& s, int slot, const char* text, size_t offset, size_t length) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 2 || slot <= 0 || slot > SYMBOL_SLOTS) return;
  yol::SymbolUse use;
  use.at = library_position(s, current_position(s));
  const char* token = s.source.token_buffer;
  if (use.at.column != 0 && text >= token && text < token + TOKEN_LIMIT) {
    use.at.column += static_cast<int>(text - token + static_cast<std::ptrdiff_t>(offset));
  }
  use.length = static_cast<int>(length);
  r.uses[static_cast<size_t>(slot)].push_back(std::move(use));
}

void record_copy(AssemblyState& s, const char* name, const char* path) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1) return;
  yol::CopyFile copy;
  copy.statement = library_position(s, r.operation);
  copy.name = name;
  copy.file = path;
  r.index->copies.push_back(std::move(copy));
}

void record_macro_end(AssemblyState& s, int entry) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1 || entry < 0) return;
  if (r.macro_end_lines.size() <= static_cast<size_t>(entry)) {
    r.macro_end_lines.resize(static_cast<size_t>(entry) + 1);
  }
  r.macro_end_lines[static_cast<size_t>(entry)] = current_position(s).line;
}

void record_listed_name(AssemblyState& s, const char* name, bool def) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 2) return;
  yol::ListedName listed{name, library_position(s, current_position(s))};
  (def ? r.index->defs : r.index->refs).push_back(std::move(listed));
}

void record_skipped_line(AssemblyState& s) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 2) return;
  yol::Position at = library_position(s, current_position(s));
  at.column = 0;
  if (!r.index->skipped_lines.empty() && r.index->skipped_lines.back() == at) return;
  r.index->skipped_lines.push_back(std::move(at));
}

static yol::SymbolKind library_kind(uint16_t kind) {
  if (kind == KIND_RELOCATABLE) return yol::SymbolKind::RELOCATABLE;
  if (kind == KIND_EXTERNAL) return yol::SymbolKind::EXTERNAL;
  return yol::SymbolKind::ABSOLUTE;
}

/// The highest %1..%9 of a stored macro body.
static int macro_parameters(AssemblyState& s, const MacroEntry& entry) {
  const MacroTable& m = s.macros;
  int highest = 0;
  for (int i = entry.body_start; i + 1 < m.used && m.text[i] != '\0'; i++) {
    if (m.text[i] == '%' && m.text[i + 1] >= '1' && m.text[i + 1] <= '9') {
      highest = std::max(highest, m.text[i + 1] - '0');
    }
  }
  return highest;
}

static bool is_conditional(const std::string& operation) {
  std::string upper = operation;
  for (char& c : upper) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
  return upper == "IF" || upper == "IFLT" || upper == "IFLE" || upper == "IFGT" ||
         upper == "IFGE" || upper == "IFEQ" || upper == "IFNE" || upper == "ELSE" ||
         upper == "ENDIF";
}

void finish_records(AssemblyState& s) {
  RunRecords& r = *s.records;
  if (r.index == nullptr) return;
  yol::ProgramIndex& index = *r.index;
  std::unordered_map<std::string, const DefinitionSite*> first_site;
  for (const DefinitionSite& site : r.sites) first_site.emplace(site.name, &site);
  for (int slot = 1; slot <= SYMBOL_SLOTS; slot++) {
    if (s.symbols.name_offset[slot] == 0) continue;
    // A name inserted twice keeps the slot that lookups find.
    int32_t found_value = 0;
    if (find_symbol(s, symbol_name(s, slot), &found_value) != slot) continue;
    yol::Symbol symbol;
    symbol.name = symbol_name(s, slot);
    symbol.kind = library_kind(s.symbols.symbol_kind[slot]);
    symbol.value = s.symbols.symbol_value[slot];
    auto found = first_site.find(symbol.name);
    if (found != first_site.end()) {
      symbol.definition = found->second->at;
      symbol.section = found->second->section;
    }
    if (symbol.kind == yol::SymbolKind::EXTERNAL) symbol.section = yol::Section::NONE;
    symbol.command_line = is_command_line_symbol(s, symbol.name.c_str());
    symbol.uses = std::move(r.uses[static_cast<size_t>(slot)]);
    index.symbols.push_back(std::move(symbol));
  }
  std::sort(index.symbols.begin(), index.symbols.end(),
            [](const yol::Symbol& a, const yol::Symbol& b) { return a.name < b.name; });
  for (const yol::ListedName& def : index.defs) {
    std::string upper = def.name;
    for (char& c : upper) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
    for (yol::Symbol& symbol : index.symbols) {
      if (symbol.name == upper) symbol.exported = true;
    }
  }
  for (int i = 0; i < s.macros.entry_count; i++) {
    const MacroEntry& entry = s.macros.entries[i];
    yol::Macro macro;
    macro.name = s.macros.text + entry.name_start;
    macro.definition = library_position(s, entry.definition);
    if (static_cast<size_t>(i) < r.macro_end_lines.size()) {
      macro.end_line = r.macro_end_lines[static_cast<size_t>(i)];
    }
    macro.parameters = macro_parameters(s, entry);
    index.macros.push_back(std::move(macro));
  }
  for (const yol::Statement& statement : index.statements) {
    if (is_conditional(statement.operation)) index.conditionals.push_back(statement.at);
  }
}
