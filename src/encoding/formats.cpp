#include "encoding/formats.h"

#include "driver/state.h"
#include "encoding/operands.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/tokenizer.h"

/// Adds a word the operands do not make (an opcode word, a field word, a zero in place of a
/// missing operand).
static void add_word(InstructionWords& words, uint16_t word) {
  words.word[words.count++] = ExprValue{word, KIND_ABSOLUTE, 0, false};
}

/// Adds a word whose relocation follows from its expression (an extra word, an immediate).
static void add_value(InstructionWords& words, const ExprValue& value) {
  words.word[words.count++] = value;
}

static void add_extra_word(InstructionWords& words, const AddressOperand& op) {
  if (op.has_extra_word) add_value(words, op.extra_value);
}

/// A missing operand: the message, the rest of the line dropped.
static void missing_operand(AssemblyState& s, const char* message) {
  add_line_error(s, message);
  s.source.line_cursor = LINE_CONSUMED;
}

static uint16_t fields(const AddressOperand& src, const AddressOperand& dst) {
  return static_cast<uint16_t>(dst.address_field << 6 | src.address_field);
}

/// The first of two operands, an address; false (after the zero words that take the
/// statement's place) when no comma follows it.
static bool read_first_of_two(AssemblyState& s, InstructionWords& words, AddressOperand& src,
                              const char* missing_message) {
  src = read_address_operand(s, words.word_address);
  if (src.delimiter == ',') return true;
  missing_operand(s, missing_message);
  add_word(words, 0);
  if (src.has_extra_word) add_word(words, 0);
  return false;
}

static void encode_d(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  AddressOperand src;
  if (!read_first_of_two(s, words, src, "Missing second operand")) return;
  AddressOperand dst = read_address_operand(s, words.word_address);
  add_word(words, static_cast<uint16_t>(opcode | fields(src, dst)));
  add_extra_word(words, src);
  add_extra_word(words, dst);
}

/// W and N: an address, then a register (W) or a four-bit count (N) in bits 6 to 9.
static void encode_address_and_field(AssemblyState& s, InstructionWords& words, uint16_t opcode,
                                     uint16_t (*read_field)(AssemblyState& s, uint16_t word_address,
                                                            char* delimiter)) {
  AddressOperand src;
  if (!read_first_of_two(s, words, src, "Missing operand")) return;
  char delimiter = 0;
  uint16_t field = read_field(s, words.word_address, &delimiter);
  add_word(words, static_cast<uint16_t>(opcode | field << 6 | src.address_field));
  add_extra_word(words, src);
}

static void encode_o(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  AddressOperand op = read_address_operand(s, words.word_address);
  add_word(words, static_cast<uint16_t>(opcode | op.address_field));
  add_extra_word(words, op);
}

static void encode_s(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = read_register_operand(s, words.word_address, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing count operand");
    add_word(words, 0);
    return;
  }
  uint16_t count = read_four_bit_operand(s, words.word_address, &delimiter);
  add_word(words, static_cast<uint16_t>(opcode | count << 4 | reg));
}

static void encode_z(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = read_register_operand(s, words.word_address, &delimiter);
  add_word(words, static_cast<uint16_t>(opcode | reg));
}

/// The immediate operand of formats I and R, evaluated for the word after the opcode word.
static void add_immediate(AssemblyState& s, InstructionWords& words) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  words.word_address = static_cast<uint16_t>(words.word_address + 2);
  add_value(words, operand_value(s, token, words.word_address));
}

static void encode_i(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  char delimiter = 0;
  uint16_t reg = read_register_operand(s, words.word_address, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing immediate operand");
    add_word(words, 0);
    add_word(words, 0);
    return;
  }
  add_word(words, static_cast<uint16_t>(opcode | reg));
  settle_words(s, words);
  add_immediate(s, words);
}

static void encode_r(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  add_word(words, opcode);
  settle_words(s, words);
  add_immediate(s, words);
}

static void encode_j(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  ExprValue target = operand_value(s, token, words.word_address);
  if (target.kind == KIND_EXTERNAL) add_line_error(s, "Relative jump cannot be REF");
  int16_t difference =
      static_cast<int16_t>(static_cast<uint16_t>(target.value - s.location_counter - 2));
  int displacement = difference / 2;
  if (displacement > 127 || displacement < -128) add_line_error(s, "Relative jump out of range");
  add_word(words, static_cast<uint16_t>(opcode | (displacement & 0xFF)));
}

static void encode_c(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  ExprValue v = operand_value(s, token, words.word_address);
  int16_t displacement = static_cast<int16_t>(v.value);
  if (displacement > 127 || displacement < -128)
    add_line_error(s, "-128 <= CRU displacement <= 127 required");
  if (v.kind != KIND_ABSOLUTE) add_line_error(s, "CRU displacement must be absolute");
  add_word(words, static_cast<uint16_t>(opcode | (displacement & 0xFF)));
}

/// The opcode word of the two-word formats, placed before their operands are read; their terms
/// refer to the words after the second.
static void start_two_words(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  add_word(words, opcode);
  settle_words(s, words);
  words.word_address = static_cast<uint16_t>(s.location_counter + 2);
}

/// G and F: the opcode word, then a word with both address fields (0x4000 added for G).
static void encode_two_word_general(AssemblyState& s, InstructionWords& words, uint16_t opcode,
                                    uint16_t second_base) {
  start_two_words(s, words, opcode);
  AddressOperand src = read_address_operand(s, words.word_address);
  if (src.delimiter != ',') {
    missing_operand(s, "Missing second operand");
    add_word(words, 0);
    if (src.has_extra_word) add_word(words, 0);
    return;
  }
  AddressOperand dst = read_address_operand(s, words.word_address);
  add_word(words, static_cast<uint16_t>(second_base | fields(src, dst)));
  add_extra_word(words, src);
  add_extra_word(words, dst);
}

static void encode_m(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  start_two_words(s, words, opcode);
  AddressOperand op = read_address_operand(s, words.word_address);
  if (op.delimiter != ',') {
    missing_operand(s, "Missing operand");
    add_word(words, 0);
    if (op.has_extra_word) add_word(words, 0);
    return;
  }
  char delimiter = 0;
  uint16_t count = read_four_bit_operand(s, words.word_address, &delimiter);
  add_word(words, static_cast<uint16_t>(0x4000 | count << 6 | op.address_field));
  add_extra_word(words, op);
}

static void encode_b(AssemblyState& s, InstructionWords& words, uint16_t opcode) {
  start_two_words(s, words, opcode);
  char delimiter = 0;
  uint16_t count = read_four_bit_operand(s, words.word_address, &delimiter);
  if (delimiter != ',') {
    missing_operand(s, "Missing operand");
    add_word(words, 0);
    return;
  }
  AddressOperand op = read_address_operand(s, words.word_address);
  add_word(words, static_cast<uint16_t>(count << 6 | op.address_field));
  add_extra_word(words, op);
}

static void encode_operands(AssemblyState& s, InstructionWords& words, char format,
                            uint16_t opcode) {
  switch (format) {
    case 'B':
      encode_b(s, words, opcode);
      break;
    case 'C':
      encode_c(s, words, opcode);
      break;
    case 'D':
      encode_d(s, words, opcode);
      break;
    case 'F':
      encode_two_word_general(s, words, opcode, 0x0000);
      break;
    case 'G':
      encode_two_word_general(s, words, opcode, 0x4000);
      break;
    case 'I':
      encode_i(s, words, opcode);
      break;
    case 'J':
      encode_j(s, words, opcode);
      break;
    case 'M':
      encode_m(s, words, opcode);
      break;
    case 'N':
      encode_address_and_field(s, words, opcode, read_four_bit_operand);
      break;
    case 'O':
      encode_o(s, words, opcode);
      break;
    case 'R':
      encode_r(s, words, opcode);
      break;
    case 'S':
      encode_s(s, words, opcode);
      break;
    case 'W':
      encode_address_and_field(s, words, opcode, read_register_operand);
      break;
    case 'Z':
      encode_z(s, words, opcode);
      break;
    default:
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Invalid internal instruction type\n");
  }
}

void settle_words(AssemblyState& s, InstructionWords& words) {
  if (!words.placed_as_read) return;
  for (; words.placed < words.count; words.placed++) {
    uint16_t address = static_cast<uint16_t>(words.address + 2 * words.placed);
    emit_value_word(s, address, words.word[words.placed],
                    words.placed == 0 ? s.source.line_buffer : " ");
  }
}

void encode_instruction(AssemblyState& s, InstructionWords& words, char format, uint16_t opcode,
                        char delimiter) {
  words.address = s.location_counter;
  words.word_address = s.location_counter;
  if (format == 'A') {
    add_word(words, opcode);
  } else if (delimiter != ' ') {
    add_line_error(s, "Missing operand(s) or bad syntax");
    s.source.line_cursor = LINE_CONSUMED;
    add_word(words, 0);
  } else {
    encode_operands(s, words, format, opcode);
  }
  settle_words(s, words);
  s.source.line_cursor = LINE_CONSUMED;
}
