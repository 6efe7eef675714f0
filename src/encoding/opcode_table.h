#pragma once
#include <cstdint>

struct EncodingContext;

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

/// The answers of the opcode search for the keys seen in the run, each key at the place its hash
/// picks or at one of the few places after it (a source uses a hundred or so distinct operation
/// names, and some of them share a place). Most lines then cost one probe instead of the
/// search's seven dependent steps; a key that finds its places taken by others is searched
/// every time.
struct OpcodeMemo {
  static constexpr unsigned PLACES = 512;
  static constexpr unsigned PROBES = 8;
  uint32_t key[PLACES] = {};  // 0 is no key: a key's bytes are never NUL
  int16_t row[PLACES] = {};
};

/// Looks the operation token up by its first four characters, ignoring case.
OpcodeMatch lookup_opcode(EncodingContext& s, const char* token);
