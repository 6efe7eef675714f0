#pragma once
// The part of a run that the symbols own: the table and where its names stand in the source.
#include "source/source_context.h"
#include "symbols/symbol_sites.h"
#include "symbols/symbol_table.h"

struct SymbolContext : SourceContext {
  SymbolTable symbols;
  SymbolSites symbol_sites;
  /// R0 to R15 are predefined (-pn clears it).
  uint16_t define_registers = 1;
};
