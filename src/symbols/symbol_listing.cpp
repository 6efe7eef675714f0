#include "symbols/symbol_listing.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "output/listing.h"
#include "symbols/symbols_context.h"

/// Listing lines that use a symbol, shown on one line of the table.
constexpr int USES_PER_LINE = 10;
/// Room for a line of the table: the longest name, the columns and a line of uses.
constexpr int TABLE_LINE_SIZE = LABEL_SIZE + 40 + 12 * USES_PER_LINE;

/// A predefined register that the source never defines: it belongs to no program.
static bool is_predefined_register(SymbolContext& s, int slot) {
  if (!s.define_registers || s.symbol_sites.defined_line[slot] != 0) return false;
  const char* name = symbol_name(s, slot);
  if (name[0] != 'R') return false;
  char digits[6] = {};
  std::snprintf(digits, sizeof digits, "%d", s.symbols.symbol_value[slot]);
  return s.symbols.symbol_value[slot] <= 15 && std::strcmp(name + 1, digits) == 0;
}

/// The slots to show: each name once, as the lookups of the run found it.
static int listed_slots(SymbolContext& s, uint16_t (&slots)[SYMBOL_SLOTS]) {
  const SymbolTable& t = s.symbols;
  int count = 0;
  for (int slot = 1; slot <= SYMBOL_SLOTS; slot++) {
    if (t.name_offset[slot] == 0 || is_predefined_register(s, slot)) continue;
    int32_t value = 0;
    if (find_symbol(s, symbol_name(s, slot), &value) != slot) continue;
    slots[count++] = static_cast<uint16_t>(slot);
  }
  std::sort(slots, slots + count, [&s](uint16_t a, uint16_t b) {
    return std::strcmp(symbol_name(s, a), symbol_name(s, b)) < 0;
  });
  return count;
}

static const char* kind_text(uint16_t kind) {
  switch (kind) {
    case KIND_ABSOLUTE:
      return "absolute";
    case KIND_RELOCATABLE:
      return "relocatable";
    case KIND_EXTERNAL:
      return "external";
    default:
      return "invalid";
  }
}

/// The columns of a row: name, value, kind, DEF mark and defining line; the uses follow.
static const char ROW_FORMAT[] = "%-*s  %-5s  %-11s  %-3s  %7s";

/// Appends text to line within its room.
static void append(char* line, const char* text) {
  size_t length = std::strlen(line);
  std::snprintf(line + length, static_cast<size_t>(TABLE_LINE_SIZE) - length, "%s", text);
}

/// The symbol's row and the lines of uses that do not fit on it.
static void list_symbol_row(SymbolContext& s, int slot, int name_width) {
  const SymbolSites& sites = s.symbol_sites;
  char line[TABLE_LINE_SIZE];
  char value[8] = "----";
  uint16_t kind = s.symbols.symbol_kind[slot];
  if (kind != KIND_EXTERNAL)
    std::snprintf(value, sizeof value, "%04X", s.symbols.symbol_value[slot]);
  char defined[16] = "-";
  if (sites.defined_line[slot] != 0)
    std::snprintf(defined, sizeof defined, "%d", sites.defined_line[slot]);
  std::snprintf(line, sizeof line, ROW_FORMAT, name_width, symbol_name(s, slot), value,
                kind_text(kind), sites.exported[slot] ? "DEF" : "", defined);
  const int uses_column = static_cast<int>(std::strlen(line));
  int on_line = 0;
  for (int32_t use = sites.first_use[slot]; use != 0; use = sites.uses[use - 1].next) {
    if (on_line == USES_PER_LINE) {
      list_text_line(s, line);
      std::snprintf(line, sizeof line, "%*s", uses_column, "");
      on_line = 0;
    }
    char number[16];
    std::snprintf(number, sizeof number, " %6d", sites.uses[use - 1].line);
    append(line, number);
    on_line++;
  }
  list_text_line(s, line);
}

void list_symbol_table(SymbolContext& s) {
  if (s.listing.listing_file == nullptr) return;
  uint16_t slots[SYMBOL_SLOTS];
  int count = listed_slots(s, slots);
  int name_width = 6;
  for (int i = 0; i < count; i++) {
    name_width = std::max(name_width, static_cast<int>(std::strlen(symbol_name(s, slots[i]))));
  }
  // The table is asked for on the command line: a source that ends with UNL still gets it.
  s.listing.listing_on = 1;
  start_listing_page(s);
  char heading[TABLE_LINE_SIZE];
  std::snprintf(heading, sizeof heading, ROW_FORMAT, name_width, "Symbol", "Value", "Kind", "",
                "Defined");
  append(heading, "  Used in lines");
  list_text_line(s, "Symbol table and cross-reference");
  list_text_line(s, "");
  list_text_line(s, heading);
  for (int i = 0; i < count; i++) list_symbol_row(s, slots[i], name_width);
  if (s.symbol_sites.uses_lost != 0) {
    char note[80];
    std::snprintf(note, sizeof note, "%d further uses not shown", s.symbol_sites.uses_lost);
    list_text_line(s, "");
    list_text_line(s, note);
  }
}
