#pragma once

struct SymbolContext;

/// Ends the listing with the symbol table: every symbol by name with its value, kind, defining
/// line and the lines that use it, on pages of its own.
void list_symbol_table(SymbolContext& s);
