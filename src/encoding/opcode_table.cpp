#include "encoding/opcode_table.h"

#include "common/ascii_case.h"
#include "encoding/encoding_context.h"

const OpcodeEntry OPCODE_TABLE[OPCODE_COUNT] = {
    {"A   ", 'D', ' ', 0xA000}, {"AB  ", 'D', ' ', 0xB000}, {"ABS ", 'O', ' ', 0x0740},
    {"AI  ", 'I', ' ', 0x0220}, {"AM  ", 'G', 'h', 0x002A}, {"ANDI", 'I', ' ', 0x0240},
    {"AR  ", 'O', 'h', 0x0C40}, {"B   ", 'O', ' ', 0x0440}, {"BIND", 'O', 'h', 0x0140},
    {"BL  ", 'O', ' ', 0x0680}, {"BLSK", 'I', 'h', 0x00B0}, {"BLWP", 'O', ' ', 0x0400},
    {"C   ", 'D', ' ', 0x8000}, {"CB  ", 'D', ' ', 0x9000}, {"CER ", 'A', 'h', 0x0C06},
    {"CI  ", 'I', ' ', 0x0280}, {"CIR ", 'O', 'h', 0x0C80}, {"CKOF", 'A', ' ', 0x03C0},
    {"CKON", 'A', ' ', 0x03A0}, {"CLR ", 'O', ' ', 0x04C0}, {"COC ", 'W', ' ', 0x2000},
    {"CR  ", 'F', 'h', 0x0301}, {"CRE ", 'A', 'h', 0x0C04}, {"CRI ", 'A', 'h', 0x0C00},
    {"CZC ", 'W', ' ', 0x2400}, {"DEC ", 'O', ' ', 0x0600}, {"DECT", 'O', ' ', 0x0640},
    {"DIV ", 'W', ' ', 0x3C00}, {"DIVS", 'O', 'g', 0x0180}, {"DR  ", 'O', 'h', 0x0D40},
    {"IDLE", 'A', ' ', 0x0340}, {"INC ", 'O', ' ', 0x0580}, {"INCT", 'O', ' ', 0x05C0},
    {"INV ", 'O', ' ', 0x0540}, {"JEQ ", 'J', ' ', 0x1300}, {"JGT ", 'J', ' ', 0x1500},
    {"JH  ", 'J', ' ', 0x1B00}, {"JHE ", 'J', ' ', 0x1400}, {"JL  ", 'J', ' ', 0x1A00},
    {"JLE ", 'J', ' ', 0x1200}, {"JLT ", 'J', ' ', 0x1100}, {"JMP ", 'J', ' ', 0x1000},
    {"JNC ", 'J', ' ', 0x1700}, {"JNE ", 'J', ' ', 0x1600}, {"JNO ", 'J', ' ', 0x1900},
    {"JOC ", 'J', ' ', 0x1800}, {"JOP ", 'J', ' ', 0x1C00}, {"LDCR", 'N', ' ', 0x3000},
    {"LDD ", 'O', 'h', 0x07C0}, {"LDS ", 'O', 'h', 0x0780}, {"LI  ", 'I', ' ', 0x0200},
    {"LIMI", 'R', ' ', 0x0300}, {"LR  ", 'O', 'h', 0x0D80}, {"LREX", 'A', ' ', 0x03E0},
    {"LST ", 'Z', 'g', 0x0080}, {"LWP ", 'Z', 'g', 0x0090}, {"LWPI", 'R', ' ', 0x02E0},
    {"MM  ", 'F', 'h', 0x0302}, {"MOV ", 'D', ' ', 0xC000}, {"MOVB", 'D', ' ', 0xD000},
    {"MPY ", 'W', ' ', 0x3800}, {"MPYS", 'O', 'g', 0x01C0}, {"MR  ", 'O', 'h', 0x0D00},
    {"NEG ", 'O', ' ', 0x0500}, {"NEGR", 'A', 'h', 0x0C02}, {"NOP ", 'A', ' ', 0x1000},
    {"ORI ", 'I', ' ', 0x0260}, {"RET ", 'A', ' ', 0x045B}, {"RSET", 'A', ' ', 0x0360},
    {"RT  ", 'A', ' ', 0x045B}, {"RTWP", 'A', ' ', 0x0380}, {"S   ", 'D', ' ', 0x6000},
    {"SB  ", 'D', ' ', 0x7000}, {"SBO ", 'C', ' ', 0x1D00}, {"SBZ ", 'C', ' ', 0x1E00},
    {"SETO", 'O', ' ', 0x0700}, {"SLA ", 'S', ' ', 0x0A00}, {"SLAM", 'M', 'h', 0x001D},
    {"SM  ", 'G', 'h', 0x0029}, {"SOC ", 'D', ' ', 0xE000}, {"SOCB", 'D', ' ', 0xF000},
    {"SR  ", 'O', 'h', 0x0CC0}, {"SRA ", 'S', ' ', 0x0800}, {"SRAM", 'M', 'h', 0x001C},
    {"SRC ", 'S', ' ', 0x0B00}, {"SRL ", 'S', ' ', 0x0900}, {"STCR", 'N', ' ', 0x3400},
    {"STR ", 'O', 'h', 0x0DC0}, {"STST", 'Z', ' ', 0x02C0}, {"STWP", 'Z', ' ', 0x02A0},
    {"SWPB", 'O', ' ', 0x06C0}, {"SZC ", 'D', ' ', 0x4000}, {"SZCB", 'D', ' ', 0x5000},
    {"TB  ", 'C', ' ', 0x1F00}, {"TCMB", 'B', 'h', 0x0C0A}, {"TMB ", 'B', 'h', 0x0C09},
    {"TSMB", 'B', 'h', 0x0C0B}, {"U5  ", 'A', ' ', 0x03A0}, {"U6  ", 'A', ' ', 0x03C0},
    {"U7  ", 'A', ' ', 0x03E0}, {"X   ", 'O', ' ', 0x0480}, {"XOP ", 'N', ' ', 0x2C00},
    {"XOR ", 'W', ' ', 0x2800},
};

/// The first four characters as one number, most significant first, so that numbers compare as
/// the blank-padded texts do byte by byte. A token that ends early is padded with blanks: every
/// row character is a blank, a digit or a letter, so a row that differs from the padding sorts
/// above it, as the matching rule wants for a token that has ended.
static uint32_t mnemonic_key(const char* text) {
  uint32_t key = 0;
  int pos = 0;
  for (; pos < 4 && text[pos] != '\0'; pos++)
    key = key << 8 | to_upper_ascii(static_cast<unsigned char>(text[pos]));
  for (; pos < 4; pos++) key = key << 8 | ' ';
  return key;
}

namespace {
/// Rows searched: the table's size rounded up to a power of two.
constexpr int SEARCH_ROWS = 128;
static_assert(OPCODE_COUNT <= SEARCH_ROWS, "the search covers every row");

/// The row keys, padded with the highest key so that the search takes power-of-two steps.
struct RowKeys {
  uint32_t key[SEARCH_ROWS];
  RowKeys() {
    for (int i = 0; i < SEARCH_ROWS; i++)
      key[i] = i < OPCODE_COUNT ? mnemonic_key(OPCODE_TABLE[i].mnemonic) : ~0u;
  }
};
const RowKeys ROW_KEYS;
}  // namespace

/// The row of a key: the last row whose key is not above it, when that row's key is the key;
/// -1 when no row has it.
static int search_rows(uint32_t key) {
  // A binary search in seven fixed steps, keeping the last row whose key is not above the
  // token's, without a branch on the comparison (its outcome is unpredictable and a mispredicted
  // branch costs more than a probe). The row left is the key's row, if any; a padding row can
  // be left only for a token above every mnemonic.
  int first = 0;
  for (int step = SEARCH_ROWS / 2; step > 0; step /= 2) {
    first = ROW_KEYS.key[first + step] <= key ? first + step : first;
  }
  return first < OPCODE_COUNT && ROW_KEYS.key[first] == key ? first : -1;
}

static int find_row(EncodingContext& s, uint32_t key) {
  OpcodeMemo& search_memo = s.opcode_memo;
  unsigned home = (key * 2654435761u) >> 23;  // the top nine bits of the product
  for (unsigned probe = 0; probe < OpcodeMemo::PROBES; probe++) {
    unsigned place = (home + probe) % OpcodeMemo::PLACES;
    if (search_memo.key[place] == key) return search_memo.row[place];
    if (search_memo.key[place] == 0) {
      search_memo.key[place] = key;
      search_memo.row[place] = static_cast<int16_t>(search_rows(key));
      return search_memo.row[place];
    }
  }
  return search_rows(key);
}

OpcodeMatch lookup_opcode(EncodingContext& s, const char* token) {
  int found = find_row(s, mnemonic_key(token));
  if (found < 0) return OpcodeMatch{'P', 0};
  const OpcodeEntry& row = OPCODE_TABLE[found];
  bool enabled =
      row.instruction_set == ' ' ||
      (row.instruction_set == 'g' && (s.extended_set_enabled || s.tms99000_set_enabled)) ||
      (row.instruction_set == 'h' && s.tms99000_set_enabled);
  if (!enabled) return OpcodeMatch{'P', 0};
  return OpcodeMatch{row.format, row.opcode};
}
