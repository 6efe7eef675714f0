#pragma once
#include <cstdint>

/// One machine instruction: blank-padded mnemonic, format letter, instruction set, opcode word.
struct OpcodeEntry {
  char mnemonic[5];
  char format;
  char instruction_set;  // ' ' base, 'g' TMS9900 extended, 'h' TMS99000 extended
  uint16_t opcode;
};

constexpr int OPCODE_COUNT = 103;
extern const OpcodeEntry OPCODE_TABLE[OPCODE_COUNT];

/// Result of an opcode lookup: format 'P' and word 0 when the token is no enabled mnemonic.
struct OpcodeMatch {
  char format;
  uint16_t opcode;
};

/// Looks the operation token up by its first four characters, ignoring case.
OpcodeMatch lookup_opcode(const char* token);
