#pragma once
#include <cstdint>

#include "symbols/expression.h"

struct EncodingContext;

/// A general address operand: its 6-bit field and, for "@" operands, the extra word.
struct AddressOperand {
  uint16_t address_field = 0;
  bool has_extra_word = false;
  uint16_t extra_word = 0;
  ExprValue extra_value;  // value and kind (the extra word's kind) of the expression after "@"
  char delimiter = 0;
};

/// An operand token of this form has an extra word: "@expr" and "@expr(Rn)".
inline bool has_extra_word(const char* token) { return token[0] == '@'; }
/// Reads Rn, *Rn, *Rn+, @expr or @expr(Rn) from the next token; an "@" operand's extra word is
/// the one after word_address, which is advanced to it.
AddressOperand read_address_operand(EncodingContext& s, uint16_t& word_address);
/// Reads a register operand; gives its number 0..15 and the token's delimiter.
uint16_t read_register_operand(EncodingContext& s, uint16_t word_address, char* delimiter);
/// Reads a value 0..15 (a shift or bit count, a DXOP number); gives the token's delimiter.
uint16_t read_four_bit_operand(EncodingContext& s, uint16_t word_address, char* delimiter);
/// Reduces a register value to 0..15, reporting a value outside that range.
uint16_t check_register_number(EncodingContext& s, int32_t value);
