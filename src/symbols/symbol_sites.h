#pragma once
#include <cstdint>

#include "source/source_stack.h"
#include "symbols/symbol_table.h"

struct SymbolContext;

/// Uses of symbols that the cross-reference keeps; further uses are counted as lost.
constexpr int SYMBOL_USE_CAPACITY = 32768;

/// One listing line that uses a symbol, and the next use of the same symbol.
struct SymbolUse {
  int32_t line = 0;
  /// 1 + the index of the symbol's next use; 0 for the last.
  int32_t next = 0;
};

/// Where the symbols of the table stand in the source, kept beside the table by slot: the table
/// itself, its slots and its order stay as they are.
struct SymbolSites {
  /// The first REF statement that names the symbol (pass 2).
  SourcePosition ref_statement[SYMBOL_SLOTS + 1] = {};
  /// Pass 2 notes definitions and uses for the symbol table at the end of the listing.
  bool tracking = false;
  /// The listing line that defines the symbol; 0 when pass 2 met no definition.
  int32_t defined_line[SYMBOL_SLOTS + 1] = {};
  /// A DEF statement names the symbol.
  uint8_t exported[SYMBOL_SLOTS + 1] = {};
  /// 1 + the index of the symbol's first and last use; 0 when it has none.
  int32_t first_use[SYMBOL_SLOTS + 1] = {};
  int32_t last_use[SYMBOL_SLOTS + 1] = {};
  SymbolUse uses[SYMBOL_USE_CAPACITY] = {};
  int32_t use_count = 0;
  /// Uses not kept because the store was full.
  int32_t uses_lost = 0;
};

/// Notes the current position as the REF statement of the slot, unless one is noted already.
void note_ref_statement(SymbolContext& s, int slot);
/// Notes the listing line as the slot's definition, unless one is noted already (when tracking).
void note_definition(SymbolContext& s, int slot, int32_t line);
/// Notes the current listing line as a use of the slot; a line is noted once (when tracking).
void note_use(SymbolContext& s, int slot);
/// Notes a DEF statement of the slot on the current listing line (when tracking).
void note_export(SymbolContext& s, int slot);
