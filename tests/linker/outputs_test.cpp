/*
 * Checks what is written from a finished link: program files, raw images, equates and symbol
 * lists. The tests skip linking and fill a LinkResult by hand, most of them through memory_with,
 * then set the entry and symbols they need. Since a byte's value follows from its address, an
 * output shows where its bytes came from. load_program turns program files back into memory, which
 * two tests compare with the memory they started from.
 */
#include "linker/outputs.h"

#include <gtest/gtest.h>

#include "linker/link_support.h"

namespace {

using linktest::word_at;

/// A linked result with bytes loaded by module 1 over each range, byte k of memory being k & 0xFF.
LinkResult memory_with(const std::vector<AddressRange>& ranges) {
  LinkResult r;
  r.modules.push_back({"M", "m.x99", 0, 0, PlacementArea::NONE, {}});
  for (const AddressRange& range : ranges) {
    // The end of a range is exclusive and may be >10000, which a 16-bit counter could not reach.
    for (uint32_t a = range.first; a < range.end; a++) {
      r.memory[a] = static_cast<uint8_t>(a);
      // Module numbers count from 1 here: this is the module at index 0 of modules.
      r.loaded_by[a] = 1;
    }
  }
  return r;
}

// Built from iterators, so zero bytes in the data do not cut the string short.
std::string text_of(const OutputFile& f) { return std::string(f.bytes.begin(), f.bytes.end()); }

/// Loads program files as the option 5 loader does, checking each header, into a fresh memory.
std::vector<uint8_t> load_program(const std::vector<OutputFile>& files, uint16_t* start) {
  // Starts as zeros, so bytes that no file loads compare equal to the unloaded bytes of the
  // result.
  std::vector<uint8_t> memory(MEMORY_SIZE);
  for (size_t i = 0; i < files.size(); i++) {
    std::string bytes = text_of(files[i]);
    // The three header words are a flag, a length and a load address. The flag is >FFFF while
    // another file follows and 0 in the last; the length includes the 6 bytes of the header.
    EXPECT_EQ(word_at(bytes, 0), i + 1 < files.size() ? 0xFFFFu : 0u) << files[i].name;
    EXPECT_EQ(word_at(bytes, 2), bytes.size()) << files[i].name;
    EXPECT_LE(bytes.size(), 8192u) << files[i].name;
    unsigned load = word_at(bytes, 4);
    // The load address of the first file doubles as the start address, which is why the order of
    // the files matters.
    if (i == 0) *start = static_cast<uint16_t>(load);
    for (size_t k = 6; k < bytes.size(); k++) memory[load + k - 6] = static_cast<uint8_t>(bytes[k]);
  }
  return memory;
}

TEST(ProgramImage, TenBytesMakeOneFile) {
  LinkResult r = memory_with({{0xA000, 0xA00A}});
  r.entry = 0xA000;
  std::vector<OutputFile> files;
  std::vector<std::string> warnings, errors;
  ASSERT_TRUE(program_image_files(r, "PROG1", &files, &warnings, &errors));
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].name, "PROG1");
  // The length is given because the literal holds zero bytes. 6 header bytes and 10 of data make
  // the >0010 in the second word.
  std::string expected("\x00\x00\x00\x10\xA0\x00", 6);
  for (int k = 0; k < 10; k++) expected += static_cast<char>(k);
  EXPECT_EQ(text_of(files[0]), expected);
  EXPECT_TRUE(warnings.empty());
}

// A file holds at most 8192 bytes, 8186 of them data. The other 1040 go to a second file of 1046
// (>0416) bytes, loaded at >A000 + 8186 = >BFFA, whose first byte is therefore >FA.
TEST(ProgramImage, ARangeOf9226BytesSplitsAfter8186) {
  LinkResult r = memory_with({{0xA000, 0xA000 + 9226}});
  r.entry = 0xA000;
  std::vector<OutputFile> files;
  std::vector<std::string> warnings, errors;
  ASSERT_TRUE(program_image_files(r, "out/PROG9", &files, &warnings, &errors));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].name, "out/PROG9");
  // The next name adds one to the code of the last character, and ':' follows '9' in ASCII. The
  // folder is left as it is.
  EXPECT_EQ(files[1].name, "out/PROG:");
  EXPECT_EQ(text_of(files[0]).substr(0, 6), std::string("\xFF\xFF\x20\x00\xA0\x00", 6));
  EXPECT_EQ(files[0].bytes.size(), 8192u);
  EXPECT_EQ(text_of(files[1]).substr(0, 7), std::string("\x00\x00\x04\x16\xBF\xFA\xFA", 7));
  EXPECT_EQ(files[1].bytes.size(), 6u + 1040u);
  uint16_t start = 0;
  std::vector<uint8_t> loaded = load_program(files, &start);
  EXPECT_EQ(start, 0xA000);
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), r.memory.begin()));
}

// By address the range at >2000 would lead, but the one holding the entry moves to the front and
// the rest stay in order.
TEST(ProgramImage, TheFileWithTheEntryPointComesFirst) {
  LinkResult r = memory_with({{0x2000, 0x2010}, {0xA000, 0xA004}, {0xB000, 0xB001}});
  r.entry = 0xA000;
  r.entry_origin = "test";
  std::vector<OutputFile> files;
  std::vector<std::string> warnings, errors;
  ASSERT_TRUE(program_image_files(r, "P1", &files, &warnings, &errors));
  ASSERT_EQ(files.size(), 3u);
  const char* names[] = {"P1", "P2", "P3"};
  unsigned loads[] = {0xA000, 0x2000, 0xB000};
  for (size_t i = 0; i < 3; i++) {
    EXPECT_EQ(files[i].name, names[i]);
    EXPECT_EQ(word_at(text_of(files[i]), 4), loads[i]);
  }
  EXPECT_EQ(files[2].bytes.size(), 7u);  // an odd data length
  EXPECT_TRUE(warnings.empty());
  uint16_t start = 0;
  std::vector<uint8_t> loaded = load_program(files, &start);
  EXPECT_EQ(start, 0xA000);
  EXPECT_TRUE(std::equal(loaded.begin(), loaded.end(), r.memory.begin()));

  // An entry inside a range but not at its start still gives files. They can express only the load
  // address as the start, hence the warning.
  r.entry = 0xA002;
  ASSERT_TRUE(program_image_files(r, "P1", &files, &warnings, &errors));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0],
            "the entry point >A002 (test) is not at the start of its range: the loader starts the "
            "program at >A000");
  // An address that nothing was loaded at has no file to put first, so the call fails.
  r.entry = 0x9000;
  EXPECT_FALSE(program_image_files(r, "P1", &files, &warnings, &errors));
  EXPECT_EQ(errors.back(),
            "the entry point >9000 (test) is not in the program's memory: DEF the label where the "
            "program starts and give --entry NAME");
}

TEST(ProgramImage, SaveNamesMakeOneRangeWithItsGapsFilled) {
  LinkResult r = memory_with({{0xA000, 0xA002}, {0xA010, 0xA012}, {0xC000, 0xC002}});
  // SLAST is exclusive: >A000 to >A012 is 18 bytes, or >18 with the header. The 14 unloaded bytes
  // between the two ranges are written as zeros, and the word at >C000 is left out.
  r.symbols = {{"SFIRST", 0xA000, 0, true}, {"SLAST", 0xA012, 0, true}, {"SLOAD", 0xA000, 0, true}};
  r.entry = 0xA000;
  std::vector<OutputFile> files;
  std::vector<std::string> warnings, errors;
  ASSERT_TRUE(program_image_files(r, "SAVED1", &files, &warnings, &errors));
  ASSERT_EQ(files.size(), 1u);
  std::string bytes = text_of(files[0]);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x00\x00\x00\x18\xA0\x00", 6));
  EXPECT_EQ(bytes.substr(6), std::string("\x00\x01", 2) + std::string(14, '\0') + "\x10\x11");
}

// SLAST is >A100, so the range saved ends at >A0FF. In the second case 2 + 220 bytes lie outside
// it. In the third a loaded range straddles the end and just its last byte is reported. The fourth
// has six ranges of 2 bytes outside: four are listed and the rest counted.
TEST(ProgramImage, BytesLoadedOutsideSfirstToSlastAreNamedInAWarning) {
  struct {
    std::vector<AddressRange> loaded;
    const char* warning;  // nullptr: none
  } const cases[] = {
      {{{0xA000, 0xA002}, {0xA010, 0xA012}}, nullptr},
      {{{0x8300, 0x8302}, {0xA000, 0xA100}, {0xA100, 0xA1DC}},
       "SFIRST..SLAST (>A000->A0FF) leaves 222 loaded bytes out of the program files: "
       ">8300->8301, >A100->A1DB"},
      {{{0xA0FF, 0xA101}},
       "SFIRST..SLAST (>A000->A0FF) leaves 1 loaded byte out of the program "
       "files: >A100->A100"},
      {{{0x2000, 0x2002},
        {0x2010, 0x2012},
        {0x2020, 0x2022},
        {0x2030, 0x2032},
        {0x2040, 0x2042},
        {0x2050, 0x2052},
        {0xA000, 0xA002}},
       "SFIRST..SLAST (>A000->A0FF) leaves 12 loaded bytes out of the program files: >2000->2001, "
       ">2010->2011, >2020->2021, >2030->2031 and 2 more ranges"},
  };
  for (const auto& c : cases) {
    LinkResult r = memory_with(c.loaded);
    r.symbols = {
        {"SFIRST", 0xA000, 0, true}, {"SLAST", 0xA100, 0, true}, {"SLOAD", 0xA000, 0, true}};
    r.entry = 0xA000;
    std::vector<OutputFile> files;
    std::vector<std::string> warnings, errors;
    ASSERT_TRUE(program_image_files(r, "SAVED1", &files, &warnings, &errors));
    EXPECT_EQ(warnings, c.warning == nullptr ? std::vector<std::string>{}
                                             : std::vector<std::string>{c.warning});
    // The size depends on SFIRST and SLAST alone, not on how much was loaded between them.
    EXPECT_EQ(files.at(0).bytes.size(), 6u + 0x100);
  }
}

// Without a loaded byte there is no lowest or highest address, so both writers refuse.
TEST(ProgramImage, NothingLoadedIsAnError) {
  LinkResult r;
  std::vector<OutputFile> files;
  std::vector<std::string> warnings, errors;
  EXPECT_FALSE(program_image_files(r, "P1", &files, &warnings, &errors));
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(raw_image(r, std::nullopt, &bytes, &errors));
}

TEST(RawImage, FromTheLowestToTheHighestLoadedByteOrAGivenRange) {
  LinkResult r = memory_with({{0xA001, 0xA003}, {0xA006, 0xA007}});
  std::vector<uint8_t> bytes;
  std::vector<std::string> errors;
  ASSERT_TRUE(raw_image(r, std::nullopt, &bytes, &errors));
  // Loaded are >A001, >A002 and >A006; the three bytes between them come out as zeros. The calls
  // below show that the vector is replaced, not appended to.
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0x01, 0x02, 0, 0, 0, 0x06}));
  ASSERT_TRUE(raw_image(r, AddressRange{0xA000, 0xA002}, &bytes, &errors));
  EXPECT_EQ(bytes, (std::vector<uint8_t>{0, 0x01}));
  // >10000 is one past the top of memory, so a range can include >FFFF.
  ASSERT_TRUE(raw_image(r, AddressRange{0xFFFE, 0x10000}, &bytes, &errors));
  EXPECT_EQ(bytes.size(), 2u);
}

// Equates pad names to six characters so that the EQUs line up. The symbol list goes by address,
// and the two symbols at >A100 appear in order of name.
TEST(SymbolFiles, EquatesByNameAndAddressesInOrder) {
  LinkResult r;
  r.modules.push_back({"M", "m.x99", 0xA000, 0, PlacementArea::HIGH, {}});
  r.symbols = {{"AFTER", 0xA100, 0, true}, {"BEFORE", 0x2000, 0, false}, {"SAME", 0xA100, 0, true}};
  EXPECT_EQ(equates_text(r), "AFTER  EQU  >A100\nBEFORE EQU  >2000\nSAME   EQU  >A100\n");
  EXPECT_EQ(symbols_text(r), ">2000 BEFORE\n>A100 AFTER\n>A100 SAME\n");
}

// Feeds the equates back to the assembler through COPY, with a name of full six characters and a
// padded one. Both values must arrive unchanged as data words.
TEST(SymbolFiles, AnotherSourceAssemblesTheEquates) {
  LinkResult r;
  r.modules.push_back({"M", "m.x99", 0xA000, 0, PlacementArea::HIGH, {}});
  r.symbols = {{"LONGNM", 0xA100, 0, true}, {"X", 0x0002, 0, false}};
  Assembly a = assemble_text("       COPY \"link.equ\"\n       DATA LONGNM,X\n       END\n", {},
                             {{"link.equ", equates_text(r)}});
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:A100", "0002:0002"}));
}

}  // namespace
