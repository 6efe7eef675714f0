#pragma once
// Evaluated values and the symbol table as object file items.
#include <cstdint>

struct SymbolContext;
struct ExprValue;

/// Lists the word and adds it as data, relocatable or absolute by the relocation rule; an
/// external reference at address 0 cannot be linked.
void emit_value_word(SymbolContext& s, uint16_t address, const ExprValue& value, const char* text);
/// Adds the external-reference items and warns about REF symbols never used.
void emit_ref_records(SymbolContext& s);
