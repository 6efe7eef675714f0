#include "sim/disassembler.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/run_support.h"

namespace {

struct Image {
  std::vector<uint8_t> memory = std::vector<uint8_t>(65536);
  std::vector<uint8_t> loaded = std::vector<uint8_t>(65536);
  void put(uint32_t address, uint16_t word) {
    memory[address] = static_cast<uint8_t>(word >> 8);
    memory[address + 1] = static_cast<uint8_t>(word);
    loaded[address] = loaded[address + 1] = 1;
  }
};

/// The words of the loaded memory as object_words() writes them.
std::vector<std::string> loaded_words(const Image& image, SimRange range) {
  std::vector<std::string> words;
  for (uint32_t a = range.first; a + 1 < range.end; a += 2) {
    if (!image.loaded[a]) continue;
    char text[16];
    std::snprintf(text, sizeof text, "%04X:%02X%02X", a, image.memory[a], image.memory[a + 1]);
    words.push_back(text);
  }
  return words;
}

/// Assembles the disassembly and compares the words; gives the number of DATA lines.
int expect_round_trip(const Image& image, SimRange range, const SymbolMap& symbols) {
  std::string source = disassembly_source(image.memory, image.loaded, range, symbols, "test");
  Assembly a = assemble_text(source);
  EXPECT_EQ(a.run.status, 0) << a.run.out.substr(0, 2000);
  EXPECT_EQ(object_words(a.object), loaded_words(image, range));
  int data = 0;
  for (size_t at = source.find("  DATA "); at != std::string::npos;
       at = source.find("  DATA ", at + 1))
    data++;
  return data;
}

TEST(Disassembler, EveryFirstWordAssemblesBackToItsWords) {
  // Each of the 65,536 words is followed by two operand words, >1234 and >5678, which are
  // themselves one-word instructions, so every slot's first word starts an instruction.
  constexpr uint32_t SLOTS = 8192;
  int data = 0;
  for (uint32_t chunk = 0; chunk < 65536 / SLOTS; chunk++) {
    Image image;
    const SimRange range{0x2000, 0x2000 + SLOTS * 6};
    for (uint32_t i = 0; i < SLOTS; i++) {
      image.put(range.first + 6 * i, static_cast<uint16_t>(chunk * SLOTS + i));
      image.put(range.first + 6 * i + 2, 0x1234);
      image.put(range.first + 6 * i + 4, 0x5678);
    }
    SCOPED_TRACE("words from " + hex_word(chunk * SLOTS));
    data += expect_round_trip(image, range, SymbolMap());
  }
  // Only the words no instruction assembles to are data: the 1,696 the TMS9900 does not execute
  // (>0000->01FF, >0320->033F, >0780->07FF, >0C00->0FFF) and the 360 with ignored bits set (31
  // each of IDLE, RSET, RTWP, CKON, CKOF, LREX, LWPI, LIMI; 16 each of LI, AI, ANDI, ORI, CI,
  // STWP, STST).
  EXPECT_EQ(data, 1696 + 360);
}

TEST(Disassembler, TextsOfTheForms) {
  SymbolMap symbols;
  symbols.add("LOOP", 0xA000);
  symbols.add("BUF", 0x1234);
  symbols.add("WS", 0x8300);
  struct {
    std::vector<uint16_t> words;
    const char* text;
    const char* runs_as;
    int length;
  } const cases[] = {
      {{0xC821, 0x1234, 0x0010}, "MOV  @BUF(R1),@>0010", "", 3},
      {{0xC820, 0x0010, 0x1234}, "MOV  @>0010,@BUF", "", 3},
      {{0xD4F3}, "MOVB *R3+,*R3", "", 1},
      {{0x10FE}, "JMP  LOOP", "", 1},  // at >A002: one word back
      {{0x1D05}, "SBO  5", "", 1},
      {{0x1FFD}, "TB   -3", "", 1},
      {{0x3001}, "LDCR R1,0", "", 1},  // count 0 moves 16 bits
      {{0x0A01}, "SLA  R1,0", "", 1},  // count 0 takes R0's low four bits
      {{0x2CB1}, "XOP  *R1+,2", "", 1},
      {{0x3C81}, "DIV  R1,R2", "", 1},
      {{0x0380}, "RTWP", "", 1},
      {{0x02E0, 0x8300}, "LWPI WS", "", 2},
      {{0x0300, 0x0002}, "LIMI 2", "", 2},
      {{0x0201, 0x1234}, "LI   R1,>1234", "", 2},  // immediates stay numbers
      {{0x02C5}, "STST R5", "", 1},
      // Bits the processor ignores: the word runs as the instruction but is written as data.
      {{0x0210, 0x1234}, "DATA >0210", "LI   R0,>1234", 1},
      {{0x0381}, "DATA >0381", "RTWP", 1},
      {{0x0301, 0x0002}, "DATA >0301", "LIMI 2", 1},
      // Words the TMS9900 does not execute, and an operand word that is missing.
      {{0x0000}, "DATA >0000", "", 1},
      {{0x0C00}, "DATA >0C00", "", 1},
      {{0x0201}, "DATA >0201", "", 1},
  };
  for (const auto& c : cases) {
    Disassembled d = disassemble(0xA002, c.words, &symbols);
    EXPECT_EQ(d.text, c.text) << hex_word(c.words[0]);
    EXPECT_EQ(d.runs_as, c.runs_as) << hex_word(c.words[0]);
    EXPECT_EQ(d.words, c.length) << hex_word(c.words[0]);
  }
}

TEST(Disassembler, JumpsThatWouldLeaveMemoryAreData) {
  Disassembled d = disassemble(0x0002, std::vector<uint16_t>{0x10F0}, nullptr);
  EXPECT_EQ(d.text, "DATA >10F0");
  EXPECT_EQ(disassemble(0xFFFE, std::vector<uint16_t>{0x1000}, nullptr).text, "DATA >1000");
}

TEST(Disassembler, SourceWithLabelsEquatesGapsAndAnOddEnd) {
  Image image;
  image.put(0xA000, 0x02E0);  // LWPI WS (WS outside the range: an EQU)
  image.put(0xA002, 0x8300);
  image.put(0xA004, 0x0580);  // LOOP INC R0
  image.put(0xA006, 0x10FE);  // JMP LOOP
  // >A008->A00B not loaded: BSS; then a data byte at the odd end.
  image.put(0xA00C, 0x4142);
  SymbolMap symbols;
  symbols.add("START", 0xA000);
  symbols.add("LOOP", 0xA004);
  symbols.add("WS", 0x8300);
  symbols.add("R3", 0xA006);       // no label: a register's name
  symbols.add("odd", 0xA005);      // no line starts there: neither label nor EQU
  const SimRange range{0xA000, 0xA00D};
  std::string source = disassembly_source(image.memory, image.loaded, range, symbols, "title");
  EXPECT_EQ(source,
            "* title\n"
            "WS     EQU  >8300\n"
            "       AORG >A000\n"
            "START  LWPI WS                   >A000 02E0 8300\n"
            "LOOP   INC  R0                   >A004 0580\n"
            "       JMP  LOOP                 >A006 10FE\n"
            "       BSS  4                    >A008 not loaded\n"
            "       BYTE >41                  >A00C\n"
            "       END\n");
  Assembly a = assemble_text(source);
  ASSERT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object),
            (std::vector<std::string>{"A000:02E0", "A002:8300", "A004:0580", "A006:10FE",
                                      "A00C:4100"}));
}

TEST(Disassembler, ALabelCutsTheInstructionBeforeIt) {
  // Text that would read as an instruction taking the code's first word: the code after the
  // table starts at its own label; a label on an operand word (patched code) keeps its line too.
  Image image;
  image.put(0xA000, 0x4849);  // MSG TEXT 'HI': SZC R9,@>0580(R1) if it took the next word
  image.put(0xA002, 0x0580);  // CODE INC R0
  image.put(0xA004, 0x0201);  // LI R1,... with VALUE on its immediate
  image.put(0xA006, 0x0005);
  SymbolMap symbols;
  symbols.add("MSG", 0xA000);
  symbols.add("CODE", 0xA002);
  symbols.add("VALUE", 0xA006);
  const SimRange range{0xA000, 0xA008};
  EXPECT_EQ(disassembly_source(image.memory, image.loaded, range, symbols, "t"),
            "* t\n"
            "       AORG >A000\n"
            "MSG    DATA >4849                >A000 4849\n"
            "CODE   INC  R0                   >A002 0580\n"
            "       DATA >0201                >A004 0201\n"
            "VALUE  DATA >0005                >A006 0005\n"
            "       END\n");
  EXPECT_EQ(expect_round_trip(image, range, symbols), 3);
}

TEST(Disassembler, LabelNames) {
  for (const char* good : {"START", "a1", "$X", ".L", "_go", "R16", "RX", "R"})
    EXPECT_TRUE(is_label_name(good)) << good;
  for (const char* bad : {"", "1A", "R0", "r15", "A-B", "A B", "@X"})
    EXPECT_FALSE(is_label_name(bad)) << bad;
}

}  // namespace
