/*
 * Turns the tables left by a run into the program index: symbols with their definitions and uses,
 * macros, and the positions of conditional statements. Symbols are collected and sorted by name
 * first, because the exported names are then found among them by binary search. The use lists are
 * moved out of the run's records, so this is a step to take once, after the passes.
 */
#include "driver/records.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <unordered_map>
#include <utility>

#include "common/ascii_case.h"
#include "driver/state.h"
#include "output/records.h"
#include "source/source_records.h"
#include "source/tokenizer.h"

static yol::SymbolKind library_kind(uint16_t kind) {
  if (kind == KIND_RELOCATABLE) return yol::SymbolKind::RELOCATABLE;
  if (kind == KIND_EXTERNAL) return yol::SymbolKind::EXTERNAL;
  return yol::SymbolKind::ABSOLUTE;
}

/// The highest %1..%9 of a stored macro body.
static int macro_parameters(AssemblyState& s, const MacroEntry& entry) {
  const MacroTable& m = s.macros;
  int highest = 0;
  // Stops one short of the used text so that the character after a % can be read. A body with %1
  // and %3 gives 3, even though %2 is absent; %0 does not count.
  for (int i = entry.body_start; i + 1 < m.used && m.text[i] != '\0'; i++) {
    if (m.text[i] == '%' && m.text[i + 1] >= '1' && m.text[i + 1] <= '9') {
      highest = std::max(highest, m.text[i + 1] - '0');
    }
  }
  return highest;
}

static bool is_conditional(const std::string& operation) {
  static constexpr const char* CONDITIONALS[] = {"IF",   "IFLT", "IFLE", "IFGT", "IFGE",
                                                 "IFEQ", "IFNE", "ELSE", "ENDIF"};
  return std::any_of(std::begin(CONDITIONALS), std::end(CONDITIONALS), [&](const char* name) {
    return equal_ignoring_case(operation.c_str(), name);
  });
}

void finish_records(AssemblyState& s) {
  // The caller must have set s.records; a null index inside it just means there is nothing to
  // fill.
  RunRecords& r = *s.records;
  if (r.index == nullptr) return;
  yol::ProgramIndex& index = *r.index;
  std::unordered_map<std::string, const DefinitionSite*> first_site;
  // emplace leaves an existing entry alone, so the first site of a repeated name wins. The
  // pointers stay valid because r.sites is not changed here.
  for (const DefinitionSite& site : r.sites) first_site.emplace(site.name, &site);
  // Slots count from 1, as find_symbol answers 0 for a name it does not know.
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
    // Comes after the site's section was copied, so that an external symbol ends with none.
    if (symbol.kind == yol::SymbolKind::EXTERNAL) symbol.section = yol::Section::NONE;
    symbol.command_line = is_command_line_symbol(s, symbol.name.c_str());
    symbol.uses = std::move(r.uses[static_cast<size_t>(slot)]);
    index.symbols.push_back(std::move(symbol));
  }
  std::sort(index.symbols.begin(), index.symbols.end(),
            [](const yol::Symbol& a, const yol::Symbol& b) { return a.name < b.name; });
  for (const yol::ListedName& def : index.defs) {
    std::string upper = def.name;
    upper_case_in_place(upper.data());
    // The table holds a name once, and index.symbols is sorted by name.
    auto symbol = std::lower_bound(
        index.symbols.begin(), index.symbols.end(), upper,
        [](const yol::Symbol& a, const std::string& name) { return a.name < name; });
    // lower_bound gives the first name not below the one sought: LOOP could land on LOOPS. The
    // equality test keeps such a neighbour from being marked.
    if (symbol != index.symbols.end() && symbol->name == upper) symbol->exported = true;
  }
  for (int i = 0; i < s.macros.entry_count; i++) {
    const MacroEntry& entry = s.macros.entries[i];
    yol::Macro macro;
    macro.name = s.macros.text + entry.name_start;
    macro.definition = library_position(s, entry.definition);
    // The list of end lines may be shorter than the macro table; a macro beyond it keeps the
    // default end line.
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
