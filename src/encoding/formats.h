#pragma once
#include <cstdint>

struct EncodingContext;

/// The words of one instruction as its encoder makes them, the same in both passes: pass 1
/// counts them for the size, pass 2 places each as it is made, so that it is listed with the line
/// in hand then (an operand may stand on a later line than the mnemonic).
struct InstructionWords {
  /// Words made so far.
  int count = 0;
  /// Pass 2: the words are placed as they are made.
  bool placed_as_read = false;
  /// The address of the first word.
  uint16_t address = 0;
  /// The word that a REF term of the operand read next refers to.
  uint16_t word_address = 0;
  /// The instruction's size in bytes.
  uint16_t size() const { return static_cast<uint16_t>(2 * count); }
};

/// Encodes an instruction of the format at the location counter; delimiter is the mnemonic's
/// (a blank when an operand field follows). The location counter is left where it was.
void encode_instruction(EncodingContext& s, InstructionWords& words, char format, uint16_t opcode,
                        char delimiter);
