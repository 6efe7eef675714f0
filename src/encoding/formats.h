#pragma once
#include <cstdint>

struct AssemblyState;

/// Pass 2: encodes an instruction of the format whose operand field follows the mnemonic.
void encode_instruction(AssemblyState& s, char format, uint16_t opcode);
/// Pass 1: reads the operand tokens of the format and gives the instruction's size in bytes.
uint16_t instruction_size(AssemblyState& s, char format);
/// Advances the location counter by 2 and emits a further word of the instruction.
void emit_next_word(AssemblyState& s, uint16_t word, bool relocatable);
