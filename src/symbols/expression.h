#pragma once
#include <cstdint>

#include "symbols/symbol_table.h"

struct SymbolContext;

using ExprKind = SymbolKind;

/// The value of an operand expression and how it relates to the load address.
struct ExprValue {
  uint16_t value = 0;
  ExprKind kind = KIND_INVALID;
  /// Slot of the REF symbol an external value is built on (0 otherwise).
  uint16_t external_slot = 0;
  /// For an external value: the word the link points to was assembled in relocatable mode.
  bool link_relocatable = false;
};

/// Evaluates an operand text strictly left to right; failures give 0 with KIND_INVALID. A REF
/// term makes word_address, the word the value goes into, the head of the symbol's chain (pass 2).
ExprValue evaluate_expression(SymbolContext& s, const char* text, uint16_t word_address);
/// Parses a decimal term; the value wraps to 16 bits and is read as signed.
bool parse_decimal(const char* term, int32_t* value);
/// Parses a '>' hexadecimal term; the value wraps to 16 bits and is read as signed.
bool parse_hex(const char* term, int32_t* value);
/// The relocation rule: true when a word holding this value is written as relocatable data.
bool is_relocatable_word(SymbolContext& s, const ExprValue& v);
