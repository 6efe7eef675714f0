/*
 * Turns operand tokens into instruction fields: a six-bit address field, a register number or a
 * four-bit value. Each reader takes the next token into the buffer shared through the source
 * state, evaluates it there and reduces the result to its field, so a token must be finished with
 * before the next one is read. Bad input is reported as a line error and a field that fits is
 * still returned, which lets the encoders go on.
 */
#include "encoding/operands.h"

#include <cstring>

#include "encoding/encoding_context.h"
#include "output/line_errors.h"
#include "source/tokenizer.h"

uint16_t check_register_number(EncodingContext& s, int32_t value) {
  if (value < 0 || value > 15) {
    add_line_error(s, "Invalid register, not between 0 and 15");
    // The low four bits keep the neighbouring fields of the word intact: 17 gives 1 and -1 gives
    // 15.
    return static_cast<uint16_t>(value & 15);
  }
  return static_cast<uint16_t>(value);
}

static int32_t signed_value(const ExprValue& v) { return static_cast<int16_t>(v.value); }

/// The length of an operand token: a few characters, counted in place for less than a call.
static size_t operand_length(const char* token) {
  size_t n = 0;
  while (token[n] != '\0') n++;
  return n;
}

/// The last "(" after the "@" of a token of that length ending in ")", or nullptr.
static char* last_open_parenthesis(char* token, size_t length) {
  // Needs a length of at least 2, because length - 2 is unsigned and would wrap; the caller tests
  // for that.
  for (size_t i = length - 2; i >= 1; i--) {
    if (token[i] == '(') return token + i;
  }
  return nullptr;
}

/// The "(" after the "@" that the final ")" of a token of that length closes, or nullptr.
static char* index_group(char* token, size_t length) {
  int depth = 0;
  for (size_t i = length - 1; i >= 1; i--) {
    if (token[i] == ')') depth++;
    // The depth drops only at a "(", so in "@T((1+1))" the inner pair closes first and the outer
    // "(" is returned.
    if (token[i] == '(' && --depth == 0) return token + i;
  }
  return nullptr;
}

/// "@expr" or "@expr(Rn)": the token is cut in place.
static void read_symbolic(EncodingContext& s, char* token, AddressOperand& op,
                          uint16_t& word_address) {
  // Set before anything can fail: pass 1 counts the extra word by the token's form alone, so an
  // early return must still leave a word to place, here a default value.
  op.has_extra_word = true;
  op.extra_value = ExprValue{};
  int32_t index = 0;
  size_t length = operand_length(token);
  char* open = nullptr;
  bool indexed = length > 1 && token[length - 1] == ')';
  if (indexed) {
    bool grouped = editor_assembler_rules(s);
    open = grouped ? index_group(token, length) : last_open_parenthesis(token, length);
    // With parenthesised groups, "@(TAB+2)" is symbolic: nothing stands before its last group.
    indexed = !(grouped && open == token + 1);
  }
  if (indexed) {
    token[length - 1] = '\0';
    if (open == nullptr) {
      add_line_error_about(s, "Badly formed indexed addressing: ", token);
      return;
    }
    *open = '\0';
    ExprValue reg = evaluate_expression(s, open + 1, word_address);
    if (reg.kind != KIND_ABSOLUTE) {
      add_line_error_about(s, "Badly formed indexed addressing: ", token);
      return;
    }
    index = signed_value(reg);
    if (index == 0) add_line_warning(s, "WARNING: Using R0 is really symbolic addressing");
  }
  // Moved on before the evaluation so that a REF term refers to the extra word: from 0x0100, a
  // first "@" operand gets 0x0102 and a second 0x0104.
  word_address = static_cast<uint16_t>(word_address + 2);
  ExprValue v = evaluate_expression(s, token + 1, word_address);
  if (v.kind == KIND_INVALID) return;
  op.extra_word = v.value;
  op.extra_value = v;
  // "@TAB" gives 0x20 and "@TAB(R3)" gives 0x23.
  op.address_field = static_cast<uint16_t>(0x20 + check_register_number(s, index));
}

AddressOperand read_address_operand(EncodingContext& s, uint16_t& word_address) {
  char* token = s.source.token_buffer;
  AddressOperand op;
  next_token(s, token, &op.delimiter);
  if (has_extra_word(token)) {
    read_symbolic(s, token, op, word_address);
    return op;
  }
  // The mode sits above the register number: R5 gives 0x05, *R5 gives 0x15 and *R5+ gives 0x35.
  uint16_t mode = 0;
  const char* expression = token;
  if (token[0] == '*') {
    mode = 0x10;
    size_t length = operand_length(token);
    if (length > 1 && token[length - 1] == '+') {
      token[length - 1] = '\0';
      mode = 0x30;
    }
    expression = token + 1;
  }
  ExprValue v = evaluate_expression(s, expression, word_address);
  if (v.kind == KIND_INVALID) return op;
  op.address_field = static_cast<uint16_t>(mode + check_register_number(s, signed_value(v)));
  return op;
}

uint16_t read_register_operand(EncodingContext& s, uint16_t word_address, char* delimiter) {
  char* token = s.source.token_buffer;
  next_token(s, token, delimiter);
  ExprValue v = evaluate_expression(s, token, word_address);
  return check_register_number(s, signed_value(v));
}

uint16_t read_four_bit_operand(EncodingContext& s, uint16_t word_address, char* delimiter) {
  char* token = s.source.token_buffer;
  next_token(s, token, delimiter);
  // Evaluated in both passes: DXOP numbers its operation in pass 1 already.
  ExprValue v = evaluate_expression(s, token, word_address);
  if (v.kind != KIND_ABSOLUTE) {
    add_line_error(s, "Evaluated to non-absolute - 0 used");
    return 0;
  }
  int16_t value = static_cast<int16_t>(v.value);
  if (value < 0 || value > 15) {
    add_line_error(s, "Value between 0 and 15 required - value mod 15 used");
    return static_cast<uint16_t>(value & 15);
  }
  return static_cast<uint16_t>(value);
}
