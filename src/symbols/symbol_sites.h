#pragma once
#include "source/source_stack.h"
#include "symbols/symbol_table.h"

/// Where the symbols of the table stand in the source, kept beside the table by slot.
struct SymbolSites {
  /// The first REF statement that names the symbol (pass 2).
  SourcePosition ref_statement[SYMBOL_SLOTS + 1] = {};
};

/// Notes the current position as the REF statement of the slot, unless one is noted already.
void note_ref_statement(int slot);
