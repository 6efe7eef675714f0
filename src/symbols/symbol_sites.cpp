#include "symbols/symbol_sites.h"

#include "driver/state.h"

void note_ref_statement(int slot) {
  if (slot <= 0 || slot > SYMBOL_SLOTS) return;
  SourcePosition& at = g_state.symbol_sites.ref_statement[slot];
  if (at.line == 0) at = current_position();
}
