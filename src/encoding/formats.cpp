#include "encoding/formats.h"

#include "encoding/encoding_context.h"
#include "encoding/operands.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/tokenizer.h"
#include "symbols/value_words.h"

/// The listing text of the instruction's next word: the line for the first, a blank after it.
static const char* next_word_text(EncodingContext& s, const InstructionWords& words) {
  return words.count == 0 ? s.source.line_buffer : " ";
}

static uint16_t next_word_address(const InstructionWords& words) {
  return static_cast<uint16_t>(words.address + 2 * words.count);
}

/// Adds a word the operands do not make (an opcode word, a field word, a zero in place of a
/// missing operand).
template <bool PLACE>
static void add_word(EncodingContext& s, InstructionWords& words, uint16_t word) {
  // Pass 1 counts the words only.
  if constexpr (PLACE) {
    emit_absolute_word(s, next_word_address(words), word, next_word_text(s, words));
  }
  words.count++;
}

/// Adds a word whose relocation follows from its expression (an extra word, an immediate).
template <bool PLACE>
static void add_value(EncodingContext& s, InstructionWords& words, const ExprValue& value) {
  if constexpr (PLACE) {
    emit_value_word(s, next_word_address(words), value, next_word_text(s, words));
  }
  words.count++;
}

template <bool PLACE>
static void add_extra_word(EncodingContext& s, InstructionWords& words, const AddressOperand& op) {
  if (op.has_extra_word) add_value<PLACE>(s, words, op.extra_value);
}

/// An address operand; pass 1 needs only its size, which its form gives.
template <bool PLACE>
static AddressOperand address_operand(EncodingContext& s, InstructionWords& words) {
  if constexpr (PLACE) return read_address_operand(s, words.word_address);
  AddressOperand op;
  next_token(s, s.source.token_buffer, &op.delimiter);
  op.has_extra_word = has_extra_word(s.source.token_buffer);
  return op;
}

/// A register operand; pass 1 only reads past it.
template <bool PLACE>
static uint16_t register_operand(EncodingContext& s, InstructionWords& words, char* delimiter) {
  if constexpr (PLACE) return read_register_operand(s, words.word_address, delimiter);
  next_token(s, s.source.token_buffer, delimiter);
  return 0;
}

/// A four-bit operand (a count); pass 1 only reads past it.
template <bool PLACE>
static uint16_t four_bit_operand(EncodingContext& s, InstructionWords& words, char* delimiter) {
  if constexpr (PLACE) return read_four_bit_operand(s, words.word_address, delimiter);
  next_token(s, s.source.token_buffer, delimiter);
  return 0;
}

/// The value of an operand's expression; pass 1 needs none.
template <bool PLACE>
static ExprValue operand_value(EncodingContext& s, const char* text, InstructionWords& words) {
  if constexpr (PLACE) return evaluate_expression(s, text, words.word_address);
  return ExprValue{0, KIND_ABSOLUTE, 0, false};
}

/// A missing operand: the message, the rest of the line dropped.
static void missing_operand(EncodingContext& s, const char* message) {
  add_line_error(s, message);
  s.source.line_cursor = LINE_CONSUMED;
}

static uint16_t fields(const AddressOperand& src, const AddressOperand& dst) {
  // The source field starts at bit 0 and the destination field at bit 6: source 3 with destination
  // 5 gives >0140 | >0003 = >0143.
  return static_cast<uint16_t>(dst.address_field << 6 | src.address_field);
}

/// The first of two operands, an address; false (after the zero words that take the
/// statement's place) when no comma follows it.
template <bool PLACE>
static bool read_first_of_two(EncodingContext& s, InstructionWords& words, AddressOperand& src,
                              const char* missing_message) {
  src = address_operand<PLACE>(s, words);
  if (src.delimiter == ',') return true;
  missing_operand(s, missing_message);
  add_word<PLACE>(s, words, 0);
  if (src.has_extra_word) add_word<PLACE>(s, words, 0);
  return false;
}

template <bool PLACE>
static void encode_d(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  AddressOperand src;
  if (!read_first_of_two<PLACE>(s, words, src, "Missing second operand")) return;
  AddressOperand dst = address_operand<PLACE>(s, words);
  add_word<PLACE>(s, words, static_cast<uint16_t>(opcode | fields(src, dst)));
  add_extra_word<PLACE>(s, words, src);
  add_extra_word<PLACE>(s, words, dst);
}

/// W and N: an address, then a register (W) or a four-bit count (N) in bits 6 to 9.
template <bool PLACE, bool COUNT>
static void encode_address_and_field(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  AddressOperand src;
  if (!read_first_of_two<PLACE>(s, words, src, "Missing operand")) return;
  char delimiter = 0;
  uint16_t field = COUNT ? four_bit_operand<PLACE>(s, words, &delimiter)
                         : register_operand<PLACE>(s, words, &delimiter);
  add_word<PLACE>(s, words, static_cast<uint16_t>(opcode | field << 6 | src.address_field));
  add_extra_word<PLACE>(s, words, src);
}

template <bool PLACE>
static void encode_o(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  AddressOperand op = address_operand<PLACE>(s, words);
  add_word<PLACE>(s, words, static_cast<uint16_t>(opcode | op.address_field));
  add_extra_word<PLACE>(s, words, op);
}

template <bool PLACE>
static void encode_s(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = register_operand<PLACE>(s, words, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing count operand");
    add_word<PLACE>(s, words, 0);
    return;
  }
  uint16_t count = four_bit_operand<PLACE>(s, words, &delimiter);
  add_word<PLACE>(s, words, static_cast<uint16_t>(opcode | count << 4 | reg));
}

template <bool PLACE>
static void encode_z(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = register_operand<PLACE>(s, words, &delimiter);
  add_word<PLACE>(s, words, static_cast<uint16_t>(opcode | reg));
}

/// The immediate operand of formats I and R, evaluated for the word after the opcode word.
template <bool PLACE>
static void add_immediate(EncodingContext& s, InstructionWords& words) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  words.word_address = static_cast<uint16_t>(words.word_address + 2);
  add_value<PLACE>(s, words, operand_value<PLACE>(s, token, words));
}

template <bool PLACE>
static void encode_i(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = register_operand<PLACE>(s, words, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing immediate operand");
    add_word<PLACE>(s, words, 0);
    add_word<PLACE>(s, words, 0);
    return;
  }
  add_word<PLACE>(s, words, static_cast<uint16_t>(opcode | reg));
  add_immediate<PLACE>(s, words);
}

template <bool PLACE>
static void encode_r(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  add_word<PLACE>(s, words, opcode);
  add_immediate<PLACE>(s, words);
}

/// The word of a jump or a CRU bit instruction: the opcode and an 8-bit displacement.
static uint16_t displacement_word(uint16_t opcode, int displacement) {
  return static_cast<uint16_t>(opcode | (displacement & 0xFF));
}

template <bool PLACE>
static void encode_j(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  // Pass 1 takes the word's room only: the target and its range count in pass 2.
  if constexpr (!PLACE) {
    add_word<PLACE>(s, words, 0);
    return;
  }
  ExprValue target = operand_value<PLACE>(s, token, words);
  if (target.kind == KIND_EXTERNAL) add_line_error(s, "Relative jump cannot be REF");
  int16_t difference =
      static_cast<int16_t>(static_cast<uint16_t>(target.value - s.location_counter - 2));
  int displacement = difference / 2;
  if (displacement > 127 || displacement < -128) add_line_error(s, "Relative jump out of range");
  add_word<PLACE>(s, words, displacement_word(opcode, displacement));
}

template <bool PLACE>
static void encode_c(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  if constexpr (!PLACE) {
    add_word<PLACE>(s, words, 0);
    return;
  }
  ExprValue v = operand_value<PLACE>(s, token, words);
  int16_t displacement = static_cast<int16_t>(v.value);
  if (displacement > 127 || displacement < -128)
    add_line_error(s, "-128 <= CRU displacement <= 127 required");
  if (v.kind != KIND_ABSOLUTE) add_line_error(s, "CRU displacement must be absolute");
  add_word<PLACE>(s, words, displacement_word(opcode, displacement));
}

/// The opcode word of the two-word formats, placed before their operands are read; their terms
/// refer to the words after the second.
template <bool PLACE>
static void start_two_words(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  add_word<PLACE>(s, words, opcode);
  words.word_address = static_cast<uint16_t>(s.location_counter + 2);
}

/// G and F: the opcode word, then a word with both address fields (0x4000 added for G).
template <bool PLACE>
static void encode_two_word_general(EncodingContext& s, InstructionWords& words, uint16_t opcode,
                                    uint16_t second_base) {
  start_two_words<PLACE>(s, words, opcode);
  AddressOperand src = address_operand<PLACE>(s, words);
  if (src.delimiter != ',') {
    missing_operand(s, "Missing second operand");
    add_word<PLACE>(s, words, 0);
    if (src.has_extra_word) add_word<PLACE>(s, words, 0);
    return;
  }
  AddressOperand dst = address_operand<PLACE>(s, words);
  add_word<PLACE>(s, words, static_cast<uint16_t>(second_base | fields(src, dst)));
  add_extra_word<PLACE>(s, words, src);
  add_extra_word<PLACE>(s, words, dst);
}

template <bool PLACE>
static void encode_m(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  start_two_words<PLACE>(s, words, opcode);
  AddressOperand op = address_operand<PLACE>(s, words);
  if (op.delimiter != ',') {
    missing_operand(s, "Missing operand");
    add_word<PLACE>(s, words, 0);
    if (op.has_extra_word) add_word<PLACE>(s, words, 0);
    return;
  }
  char delimiter = 0;
  uint16_t count = four_bit_operand<PLACE>(s, words, &delimiter);
  add_word<PLACE>(s, words, static_cast<uint16_t>(0x4000 | count << 6 | op.address_field));
  add_extra_word<PLACE>(s, words, op);
}

template <bool PLACE>
static void encode_b(EncodingContext& s, InstructionWords& words, uint16_t opcode) {
  start_two_words<PLACE>(s, words, opcode);
  char delimiter = 0;
  uint16_t count = four_bit_operand<PLACE>(s, words, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing operand");
    add_word<PLACE>(s, words, 0);
    return;
  }
  AddressOperand op = address_operand<PLACE>(s, words);
  add_word<PLACE>(s, words, static_cast<uint16_t>(count << 6 | op.address_field));
  add_extra_word<PLACE>(s, words, op);
}

template <bool PLACE>
static void encode_operands(EncodingContext& s, InstructionWords& words, char format,
                            uint16_t opcode) {
  switch (format) {
    case 'B':
      encode_b<PLACE>(s, words, opcode);
      break;
    case 'C':
      encode_c<PLACE>(s, words, opcode);
      break;
    case 'D':
      encode_d<PLACE>(s, words, opcode);
      break;
    case 'F':
      encode_two_word_general<PLACE>(s, words, opcode, 0x0000);
      break;
    case 'G':
      encode_two_word_general<PLACE>(s, words, opcode, 0x4000);
      break;
    case 'I':
      encode_i<PLACE>(s, words, opcode);
      break;
    case 'J':
      encode_j<PLACE>(s, words, opcode);
      break;
    case 'M':
      encode_m<PLACE>(s, words, opcode);
      break;
    case 'N':
      encode_address_and_field<PLACE, true>(s, words, opcode);
      break;
    case 'O':
      encode_o<PLACE>(s, words, opcode);
      break;
    case 'R':
      encode_r<PLACE>(s, words, opcode);
      break;
    case 'S':
      encode_s<PLACE>(s, words, opcode);
      break;
    case 'W':
      encode_address_and_field<PLACE, false>(s, words, opcode);
      break;
    case 'Z':
      encode_z<PLACE>(s, words, opcode);
      break;
    default:
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Invalid internal instruction type\n");
  }
}

template <bool PLACE>
static void encode_statement(EncodingContext& s, InstructionWords& words, char format,
                             uint16_t opcode, char delimiter) {
  if (format == 'A') {
    add_word<PLACE>(s, words, opcode);
  } else if (delimiter != ' ') {
    add_line_error(s, "Missing operand(s) or bad syntax");
    s.source.line_cursor = LINE_CONSUMED;
    add_word<PLACE>(s, words, 0);
  } else {
    encode_operands<PLACE>(s, words, format, opcode);
  }
}

void encode_instruction(EncodingContext& s, InstructionWords& words, char format, uint16_t opcode,
                        char delimiter) {
  words.address = s.location_counter;
  words.word_address = s.location_counter;
  if (words.placed_as_read) {
    encode_statement<true>(s, words, format, opcode, delimiter);
  } else {
    encode_statement<false>(s, words, format, opcode, delimiter);
  }
  s.source.line_cursor = LINE_CONSUMED;
}
