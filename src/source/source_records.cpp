/*
 * Turns events in the reading of the source into entries of the run's program index. Pass 1
 * collects label and REF sites, COPY files and macro ends; pass 2 collects statements, symbol
 * uses, listed names and skipped lines. Without an index nothing is added to it, and s.records
 * itself is dereferenced untested, so callers check it first, as the tokenizer does. Positions
 * come from the token read last, so a recorder has to run before the next token is read.
 */
#include "source/source_records.h"

#include <cstring>
#include <utility>

#include "output/records.h"
#include "source/source_context.h"
#include "source/source_stack.h"
#include "source/tokenizer.h"

yol::Position library_position(const SourceContext& s, const SourcePosition& at) {
  return library_position(message_place(s, at));
}

static void add_site(SourceContext& s, const char* name, yol::Section section) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1) return;
  DefinitionSite site;
  site.name = name;
  upper_case_in_place(site.name.data());
  site.at = library_position(s, current_position(s));
  site.section = section;
  r.sites.push_back(std::move(site));
}

void record_label_site(SourceContext& s, const char* name) {
  add_site(s, name, current_section(s));
}

// Amends the newest site, so it must follow its record_label_site before another label or REF is
// recorded.
void record_label_is_equate(SourceContext& s) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1 || r.sites.empty()) return;
  r.sites.back().section = yol::Section::NONE;
}

void record_ref_site(SourceContext& s, const char* name) { add_site(s, name, yol::Section::NONE); }

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The operand field after the operation: up to a blank that neither follows nor precedes a
/// comma, outside quotes; split at its commas.
static void read_operands(yol::Statement& statement, const char* line, int from, int column_base) {
  int i = from;
  while (is_blank(line[i])) i++;
  int start = i;
  char quote = 0;
  int end = i;
  // Finds the end of the field first. In "R1 , R2 note" the blanks around the comma are passed
  // over, while the blank at index 7 has no comma on either side and ends the field there.
  for (; line[i] != '\0'; i++) {
    char c = line[i];
    if (quote != 0) {
      // A doubled quote closes the constant and reopens it at once, so 'A'',B' stays one operand.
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
    // A comma is imagined at end, so the last operand is stored by the same path, even when its
    // quote was left open. Empty items are kept: "A,,B" gives three operands, the middle one
    // empty.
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
    // Columns count from 1 in the physical line: with 178 characters in earlier pieces the base is
    // 179, and an operand at index 5 gets column 184. A base of 0 means no column is known.
    operand.column = column_base == 0 ? 0 : column_base + a;
    statement.operands.push_back(std::move(operand));
    item = j + 1;
  }
}

void record_operation(SourceContext& s, const char* operation) {
  RunRecords& r = *s.records;
  // Set in both passes and even without an index, because record_copy takes its statement's
  // position from here.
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
  // Keeps the operand scan from starting beyond the line's terminator.
  if (after < LINE_BUFFER_SIZE && after <= static_cast<int>(std::strlen(s.source.line_buffer))) {
    read_operands(statement, s.source.line_buffer, after, column_base);
  }
  r.index->statements.push_back(std::move(statement));
}

void record_use(SourceContext& s, int slot, const char* text, size_t offset, size_t length) {
  RunRecords& r = *s.records;
  // Slot 0 is what a failed symbol search gives; r.uses must already be sized to cover the slots,
  // or the use is dropped.
  if (r.index == nullptr || s.pass_number != 2 || slot <= 0 ||
      static_cast<size_t>(slot) >= r.uses.size())
    return;
  yol::SymbolUse use;
  use.at = library_position(s, current_position(s));
  const char* token = s.source.token_buffer;
  // The column can move to the term only if text lies in the token buffer: for "BUF+LEN" at column
  // 15, LEN has offset 4 and gets column 19. Otherwise the token's own column stays, and 0 stays 0
  // within an expansion.
  if (use.at.column != 0 && text >= token && text < token + TOKEN_LIMIT) {
    use.at.column += static_cast<int>(text - token + static_cast<std::ptrdiff_t>(offset));
  }
  use.length = static_cast<int>(length);
  r.uses[static_cast<size_t>(slot)].push_back(std::move(use));
}

void record_copy(SourceContext& s, const char* name, const char* path) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1) return;
  yol::CopyFile copy;
  copy.statement = library_position(s, r.operation);
  copy.name = name;
  copy.file = path;
  r.index->copies.push_back(std::move(copy));
}

void record_macro_end(SourceContext& s, int entry) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 1 || entry < 0) return;
  // Entries may arrive with gaps: entry 5 on a vector of 2 grows it to 6, the ones between holding
  // default values.
  if (r.macro_end_lines.size() <= static_cast<size_t>(entry)) {
    r.macro_end_lines.resize(static_cast<size_t>(entry) + 1);
  }
  r.macro_end_lines[static_cast<size_t>(entry)] = current_position(s).line;
}

void record_listed_name(SourceContext& s, const char* name, bool def) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 2) return;
  yol::ListedName listed{name, library_position(s, current_position(s))};
  (def ? r.index->defs : r.index->refs).push_back(std::move(listed));
}

void record_skipped_line(SourceContext& s) {
  RunRecords& r = *s.records;
  if (r.index == nullptr || s.pass_number != 2) return;
  yol::Position at = library_position(s, current_position(s));
  // Without the column, the pieces of one long line, or the skipped lines of one expansion,
  // compare equal and are stored once in a row.
  at.column = 0;
  if (!r.index->skipped_lines.empty() && r.index->skipped_lines.back() == at) return;
  r.index->skipped_lines.push_back(std::move(at));
}
