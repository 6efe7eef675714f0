#pragma once
#include <cstdint>

#include "symbols/expression.h"

struct EncodingContext;

/// Most words an instruction has: an opcode word, a second word and two extra words.
constexpr int INSTRUCTION_WORD_LIMIT = 4;

/// A word as the encoder makes it: its value and the relocation its expression gives. Left
/// without initial values: an instruction is encoded in both passes, and only the words it
/// makes are ever read.
struct EncodedWord {
  uint16_t value;
  ExprKind kind;
  uint16_t external_slot;
  bool link_relocatable;
};

/// The words of one instruction as its encoder makes them, the same in both passes: pass 1
/// takes their number as the size, pass 2 places them. Pass 2 places the words made so far
/// whenever the encoder is about to read an operand that may stand on a later line, so that
/// they are listed with the line they belong to.
struct InstructionWords {
  EncodedWord word[INSTRUCTION_WORD_LIMIT];
  int count = 0;
  /// Words already placed.
  int placed = 0;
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
