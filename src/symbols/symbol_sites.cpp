/*
 * Threads each symbol's uses through one shared array as a linked list in the order noted; links
 * hold index plus one, so zero means none.
 */
#include "symbols/symbol_sites.h"

#include "symbols/symbols_context.h"

// Rejects slot 0, which find_symbol gives for an absent name.
static bool valid_slot(int slot) { return slot > 0 && slot <= SYMBOL_SLOTS; }

void note_ref_statement(SymbolContext& s, int slot) {
  if (!valid_slot(slot)) return;
  SourcePosition& at = s.symbol_sites.ref_statement[slot];
  if (at.line == 0) at = current_position(s);
}

void note_definition(SymbolContext& s, int slot, int32_t line) {
  SymbolSites& sites = s.symbol_sites;
  if (!sites.tracking || !valid_slot(slot)) return;
  if (sites.defined_line[slot] == 0) sites.defined_line[slot] = line;
}

void note_use(SymbolContext& s, int slot) {
  SymbolSites& sites = s.symbol_sites;
  if (!sites.tracking || !valid_slot(slot)) return;
  int32_t line = s.line_number;
  int32_t last = sites.last_use[slot];
  // Comparing with the newest use alone is enough to drop repeats within one line.
  if (last != 0 && sites.uses[last - 1].line == line) return;
  if (sites.use_count >= SYMBOL_USE_CAPACITY) {
    sites.uses_lost++;
    return;
  }
  int32_t index = sites.use_count++;
  sites.uses[index] = SymbolUse{line, 0};
  // With the last use at index 4 and the new one at 9, uses[4].next and last_use both become 10.
  if (last != 0) {
    sites.uses[last - 1].next = index + 1;
  } else {
    sites.first_use[slot] = index + 1;
  }
  sites.last_use[slot] = index + 1;
}

void note_export(SymbolContext& s, int slot) {
  SymbolSites& sites = s.symbol_sites;
  if (!sites.tracking || !valid_slot(slot)) return;
  sites.exported[slot] = 1;
  // The DEF line is listed among the uses too.
  note_use(s, slot);
}
