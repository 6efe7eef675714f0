/*
 * Links small object files and checks the outcome: where modules land, how REFs and relocatable
 * words are filled in, which entry address is chosen, and the text of errors and warnings. Inputs
 * are hand-written tag strings, which give control over single words and chains, or assembled
 * source. Both go through link_objects, which hands back an ok flag, the errors and the result.
 * Files are placed in the order listed, so a base depends on the lengths of the modules before it.
 * Messages are compared in full, so a change of wording in the linker must be repeated here.
 */
#include "linker/linker.h"

#include <gtest/gtest.h>

#include "linker/link_support.h"

namespace {

using linktest::link_objects;
using linktest::module_item;
using linktest::object;
using linktest::symbol_item;

/// A module of the given length with one absolute word at its start.
std::string sized_module(const std::string& name, uint16_t length) {
  // A0000 sets the load address to offset 0 of the module, and B1234 loads that word unchanged.
  // The tag 5 item DEFs the module's own name at offset 0, so the symbol's value equals the base.
  // The DEF also takes an entry in the loader's table, which matters to the low memory tests.
  return object({module_item(length, name) + "A0000B1234" + symbol_item('5', 0, name)});
}

// A ends at >EFFF, leaving >0FD8 bytes below >FFD8. B needs >1000 and goes low, but high memory
// stays open, so C still fills it: >F000 + >0FD8 = >FFD8. D follows B at >2676 + >1000 = >3676,
// and its single byte leaves >3677, rounded up to >3678 for E.
TEST(LinkerPlacement, HighMemoryFirstThenLowMemoryThenHighAgain) {
  linktest::Linked l = link_objects({{"a.x99", sized_module("A", 0x5000)},
                                     {"b.x99", sized_module("B", 0x1000)},
                                     {"c.x99", sized_module("C", 0x0FD8)},
                                     {"d.x99", sized_module("D", 0x0001)},
                                     {"e.x99", sized_module("E", 0x0010)}});
  // Leaves the test on a failed link, before the loop below indexes the modules.
  ASSERT_TRUE(l.ok) << l.errors.front();
  struct {
    uint16_t base;
    PlacementArea area;
  } const expected[] = {
      {0xA000, PlacementArea::HIGH},  // >A000->EFFF
      {0x2676, PlacementArea::LOW},   // does not fit below >FFD8
      {0xF000, PlacementArea::HIGH},  // fills high memory to >FFD7 exactly
      {0x3676, PlacementArea::LOW},
      {0x3678, PlacementArea::LOW},  // the pointer stays even after an odd length
  };
  for (size_t i = 0; i < std::size(expected); i++) {
    EXPECT_EQ(l.result.modules[i].base, expected[i].base) << i;
    EXPECT_EQ(l.result.modules[i].area, expected[i].area) << i;
  }
  // C's value must be its base in high memory, and B's word must have moved to low memory along
  // with its module.
  EXPECT_EQ(find_symbol(l.result, "C")->value, 0xF000);
  EXPECT_EQ(memory_word(l.result, 0x2676), 0x1234);
}

// With a base given, modules are laid out one after another from it and marked BASED. A ends at
// >3000 + >0101 = >3101, so B starts at the next even address, >3102.
TEST(LinkerPlacement, FromABaseOneAfterAnother) {
  LinkOptions options;
  options.base = 0x3000;
  linktest::Linked l = link_objects(
      {{"a.x99", sized_module("A", 0x0101)}, {"b.x99", sized_module("B", 0x0010)}}, options);
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(l.result.modules[0].base, 0x3000);
  EXPECT_EQ(l.result.modules[1].base, 0x3102);
  EXPECT_EQ(l.result.modules[1].area, PlacementArea::BASED);
}

TEST(LinkerPlacement, LowMemoryEndsBelowTheLoadersTable) {
  // Each DEF of the first module takes 8 bytes of the table below >3F38.
  std::string defs = symbol_item('6', 1, "N1") + symbol_item('6', 2, "N2");
  // A's >5FD8 bytes fill >A000->FFD7 and send the others low. Its two DEFs lower the end of low
  // memory to >3F38 - 16 = >3F28. B is sized to end exactly there, >2676 + >18B2, which leaves no
  // room for C's 2 bytes.
  linktest::Linked l = link_objects({{"a.x99", object({module_item(0x5FD8, "A") + defs})},
                                     {"b.x99", sized_module("B", 0x3F38 - 0x2676 - 16)},
                                     {"c.x99", sized_module("C", 2)}});
  ASSERT_FALSE(l.ok);
  // A failed link still reports the bases of modules placed before the failure.
  EXPECT_EQ(l.result.modules[1].base, 0x2676);
  EXPECT_EQ(
      l.errors.front(),
      "C (c.x99): its segment of 2 bytes fits neither in high memory (full) nor in low memory "
      "(full)");
}

// B's own DEF does not count against it when it is placed, so B may run up to >3F37 and still
// link; the overlap gives a warning, not an error. With 8 bytes fewer it ends at >3F2F, just below
// the entry.
TEST(LinkerPlacement, ATableThatWouldReachIntoLowMemoryIsWarnedOf) {
  // The first module fills high memory; B's own DEF adds the table's entry at >3F30->3F37.
  const std::string warning =
      "an option 3 load of these modules would build its REF/DEF table at >3F30->3FFF, over the "
      "end of B (b.x99) at >2676->3F37";
  struct {
    uint16_t length;
    // Points into the string above, which must outlive the table; null means that no warning is
    // expected.
    const char* warning;
  } const cases[] = {
      {0x3F38 - 0x2676, warning.c_str()},
      {0x3F38 - 0x2676 - 8, nullptr},  // ends where its entry begins
  };
  for (const auto& c : cases) {
    linktest::Linked l = link_objects(
        {{"a.x99", object({module_item(0x5FD8, "A")})}, {"b.x99", sized_module("B", c.length)}});
    ASSERT_TRUE(l.ok) << l.errors.front();
    EXPECT_EQ(l.result.modules[1].area, PlacementArea::LOW);
    if (c.warning) {
      EXPECT_EQ(l.result.warnings, std::vector<std::string>{c.warning});
    } else {
      EXPECT_TRUE(l.result.warnings.empty()) << l.result.warnings.front();
    }
  }
}

// The table would take 2100 * 8 = 16800 bytes, but just 16184 (>3F38) lie below its top. An end
// computed in 16 bits would wrap to >FD98, and B would seem to fit.
TEST(LinkerPlacement, AHugeTableLeavesNoLowMemory) {
  // 2100 entries of 8 bytes would reach below address 0: low memory is full, its end never wraps.
  std::vector<std::string> records = {linktest::module_item(0x5FD8, "MANY")};
  for (int i = 0; i < 2100; i++) {
    // Starts a record for every six DEFs; the one started at i = 0 keeps them out of the module
    // item's record.
    if (i % 6 == 0) records.emplace_back();
    records.back() += symbol_item('6', static_cast<uint16_t>(i), "N" + std::to_string(i));
  }
  linktest::Linked l =
      link_objects({{"many.x99", object(records)}, {"b.x99", sized_module("B", 2)}});
  ASSERT_EQ(l.errors.size(), 1u);
  EXPECT_EQ(
      l.errors[0],
      "B (b.x99): its segment of 2 bytes fits neither in high memory (full) nor in low memory "
      "(full)");
}

// The uses of a REF form a chain: the REF item points at the last use, a use holds the address of
// the one before it, and an absolute zero ends the chain. The link in a word must therefore be
// read before the symbol's value is written over it. Here the chain starts in the absolute section
// and goes on into the relocatable one.
TEST(LinkerRelocation, RefChainOfThreeUsesAcrossTwoModules) {
  std::string user = linktest::assembled(
      "       IDT  'USER'\n       REF  COUNT\n       DEF  GO\nGO     MOV  @COUNT,R1\n"
      "       LI   R2,COUNT\n       AORG >B000\n       DATA COUNT\n       END\n");
  std::string owner = linktest::assembled(
      "       IDT  'OWNER'\n       DEF  COUNT\n       DATA 0\nCOUNT  DATA 7\n       B    @GO\n"
      "       REF  GO\n       END\n");
  linktest::Linked l = link_objects({{"user.x99", user}, {"owner.x99", owner}});
  ASSERT_TRUE(l.ok) << l.errors.front();
  uint16_t base = l.result.modules[1].base;
  // USER's segment is 8 bytes, two instructions of two words; the word at >B000 is absolute and
  // does not lengthen it. COUNT follows one data word in OWNER, hence base + 2.
  ASSERT_EQ(base, 0xA008);
  uint16_t count = static_cast<uint16_t>(base + 2);
  EXPECT_EQ(find_symbol(l.result, "COUNT")->value, count);
  EXPECT_EQ(memory_word(l.result, 0xA000), 0xC060);  // MOV @COUNT,R1
  EXPECT_EQ(memory_word(l.result, 0xA002), count);
  EXPECT_EQ(memory_word(l.result, 0xB000), count);     // the absolute use
  EXPECT_EQ(memory_word(l.result, 0xA006), count);     // LI R2,COUNT
  EXPECT_EQ(memory_word(l.result, base + 6), 0xA000);  // B @GO, resolved the other way
  ASSERT_EQ(l.result.refs.size(), 2u);
  EXPECT_EQ(l.result.refs[0].name, "COUNT");
  EXPECT_EQ(l.result.refs[0].resolution, RefResolution::DEF);
  // Uses are listed in chain order, the last one in the source first.
  EXPECT_EQ(l.result.refs[0].uses, (std::vector<uint16_t>{0xB000, 0xA006, 0xA002}));
  EXPECT_EQ(l.result.refs[1].uses, (std::vector<uint16_t>{static_cast<uint16_t>(base + 6)}));
}

TEST(LinkerRelocation, RelocatableWordsGetTheirModulesBase) {
  // M lies at >A010, behind PAD's >10 bytes. Tag C adds the base, so C0002 becomes >A012, while
  // tag B keeps >0002. Tag 9 sets an absolute load address, yet the C0000 loaded there is still
  // relocated, to >A010.
  std::string text = object({module_item(4, "M") + "A0000C0002B0002" + "9C000C0000"});
  linktest::Linked l = link_objects({{"pad.x99", sized_module("PAD", 0x10)}, {"m.x99", text}});
  ASSERT_TRUE(l.ok);
  EXPECT_EQ(memory_word(l.result, 0xA010), 0xA012);
  EXPECT_EQ(memory_word(l.result, 0xA012), 0x0002);
  EXPECT_EQ(memory_word(l.result, 0xC000), 0xA010);
  // The tag 9 address opens a second section. The end of a range is exclusive: two words from
  // >A010 end at >A014.
  ASSERT_EQ(l.result.modules[1].sections.size(), 2u);
  EXPECT_EQ(l.result.modules[1].sections[0].range, (AddressRange{0xA010, 0xA014}));
  EXPECT_TRUE(l.result.modules[1].sections[0].relocatable);
  EXPECT_FALSE(l.result.modules[1].sections[1].relocatable);
}

// M's three words are zero, so each REF is a chain of one use. M is 6 bytes long, which puts
// MYVMBW at >A006. Its DEF is read after the REF to VMBW, so the table may be consulted only once
// the DEFs of all files are known.
TEST(LinkerRelocation, CartridgeTableResolvesWhatNoModuleDefines) {
  std::string text =
      object({module_item(6, "M") + "A0000B0000B0000B0000" + symbol_item('3', 0, "VDPWA") +
              symbol_item('3', 2, "PAD") + symbol_item('3', 4, "VMBW")});
  std::string vmbw =
      object({module_item(2, "MYVMBW") + "A0000B045B" + symbol_item('5', 0, "VMBW")});
  linktest::Linked l = link_objects({{"m.x99", text}, {"v.x99", vmbw}});
  ASSERT_TRUE(l.ok) << l.errors.front();
  EXPECT_EQ(memory_word(l.result, 0xA000), 0x8C02);
  EXPECT_EQ(memory_word(l.result, 0xA002), 0x8300);
  EXPECT_EQ(memory_word(l.result, 0xA004), 0xA006);  // the module's own VMBW wins
  ASSERT_EQ(l.result.table_uses.size(), 2u);
  EXPECT_EQ(l.result.table_uses[0].name, "VDPWA");
  EXPECT_EQ(l.result.refs[0].resolution, RefResolution::CARTRIDGE_TABLE);
  EXPECT_EQ(l.result.refs[2].resolution, RefResolution::DEF);
  EXPECT_FALSE(l.result.needs_option3_load);
}

// The same object fails or links depending on ea_utilities. When it links, the result also records
// that the program relies on an option 3 load.
TEST(LinkerRelocation, LoaderEntriesOnlyWithTheUtilities) {
  std::string text = object({module_item(2, "M") + "A0000B0000" + symbol_item('3', 0, "KSCAN")});
  linktest::Linked plain = link_objects({{"m.x99", text}});
  ASSERT_FALSE(plain.ok);
  EXPECT_EQ(plain.errors.front(),
            "unresolved REF KSCAN, used by M (m.x99) (KSCAN at >2108 exists only after an option 3 "
            "load: link with --ea-utilities)");
  LinkOptions options;
  options.ea_utilities = true;
  linktest::Linked with = link_objects({{"m.x99", text}}, options);
  ASSERT_TRUE(with.ok);
  EXPECT_EQ(memory_word(with.result, 0xA000), 0x2108);
  EXPECT_TRUE(with.result.needs_option3_load);
}

// Tag 2 holds a relocatable entry address, so 20002 gives >A000 + 2, the same place as GO. A name
// given in the options must match a DEF exactly: the entry item does not stand in for a name that
// is not found.
TEST(LinkerEntry, FromAnEntryItemOrANamedDef) {
  std::string text =
      object({module_item(4, "M") + "A0000B0000B0000" + symbol_item('5', 2, "GO") + "20002"});
  linktest::Linked items = link_objects({{"m.x99", text}});
  ASSERT_TRUE(items.ok);
  EXPECT_EQ(items.result.entry, 0xA002);
  LinkOptions options;
  options.entry_name = "GO";
  EXPECT_EQ(link_objects({{"m.x99", text}}, options).result.entry, 0xA002);
  options.entry_name = "NOWHERE";
  linktest::Linked missing = link_objects({{"m.x99", text}}, options);
  ASSERT_FALSE(missing.ok);
  EXPECT_EQ(missing.errors.front(),
            "--entry NOWHERE: no module DEFs this name; give --entry NAME with the DEF'd name GO "
            "(>A002)");
  options.entry_name = "go";
  linktest::Linked other_case = link_objects({{"m.x99", text}}, options);
  ASSERT_FALSE(other_case.ok);
  EXPECT_EQ(other_case.errors.front(),
            "--entry go: no module DEFs this name (GO is DEF'd: names are compared as written)");
}

// The chain rows turn on two kinds of zero: B0000 is absolute and ends a chain, while C0000 is
// relocated to >A000 and followed. In the loop row >A000 leads to >A002 and back. Where chains
// meet, Y starts at >A002 and its link leads to >A000, already a use of X.
TEST(LinkerErrors, EachNamesTheModulesConcerned) {
  struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;
    // Columns count from 1: the module item takes 13 and A0000 takes 5, so the next item starts in
    // column 19 and the one after it in 24. Free sizes are differences too: >FFD8 - >F000 = 4056
    // and >3F38 - >2676 = 6338.
    const char* expected;
  } const cases[] = {
      {"unresolved, every user named",
       {{"a.x99", object({module_item(2, "A") + "A0000B0000" + symbol_item('3', 0, "MISS")})},
        {"b.x99", object({module_item(2, "B") + "A0000B0000" + symbol_item('3', 0, "MISS")})}},
       "unresolved REF MISS, used by A (a.x99), B (b.x99)"},
      {"DEF'd twice",
       {{"a.x99", object({module_item(2, "A") + symbol_item('5', 0, "TWICE")})},
        {"b.x99", object({module_item(2, "B") + symbol_item('6', 0x1234, "TWICE")})}},
       "TWICE is DEF'd twice: by A (a.x99) (>A000) and by B (b.x99) (>1234)"},
      {"overlap",
       {{"a.x99", object({module_item(0, "A") + "9B000B0001B0002B0003"})},
        {"b.x99", object({module_item(0, "B") + "9B004B0001B0002B0003"})}},
       "A (a.x99) and B (b.x99) both load >B004->B005: A loads >B000->B005, B loads >B004->B009"},
      {"chain through an unloaded word",
       {{"a.x99", object({module_item(2, "A") + "A0000C0010" + symbol_item('3', 0, "X")})},
        {"b.x99", object({module_item(0, "B") + symbol_item('6', 1, "X")})}},
       "the REF chain of X in A (a.x99) runs through >A010, a word no module loaded"},
      {"chain loop",
       {{"a.x99", object({module_item(4, "A") + "A0000C0002C0000" + symbol_item('3', 0, "X")})},
        {"b.x99", object({module_item(0, "B") + symbol_item('6', 1, "X")})}},
       "the REF chain of X in A (a.x99) loops at >A000"},
      {"chains that meet",
       {{"a.x99", object({module_item(4, "A") + "A0000B0000C0000" + symbol_item('3', 0, "X") +
                          symbol_item('3', 2, "Y")})},
        {"b.x99",
         object({module_item(0, "B") + symbol_item('6', 1, "X") + symbol_item('6', 1, "Y")})}},
       "the REF chain of Y in A (a.x99) runs into the chain of X in A (a.x99) at >A000"},
      {"undefined operation",
       {{"a.x99", object({module_item(4, "A") + "A0000B0000?0000"})}},
       "A (a.x99): undefined operation at >A002 (record 1, column 24)"},
      {"odd word",
       {{"a.x99", object({module_item(0, "A") + "9B001B1234"})}},
       "A (a.x99): data word at odd load address >B001 (record 1, column 19): the processor would "
       "write it at >B000; a source written for the Editor/Assembler is assembled with yol "
       "--dialect=ea, which aligns such words"},
      {"segment too large",
       {{"a.x99", object({module_item(0x5000, "A")})},
        {"b.x99", object({module_item(0x7000, "B")})}},
       "B (b.x99): its segment of 28672 bytes fits neither in high memory (4056 bytes free from "
       ">F000) nor in low memory (6338 bytes free from >2676)"},
      {"an item before the module item",
       {{"a.x99", object({"B0000"})}},
       "a.x99: record 1, column 1: an item before the module item (tag 0)"},
      {"a listing given for an object file",
       {{"a.l99", "yol 9900 Cross Assembler\n   1 0000 0200 START LI R0,1\n"}},
       "a.l99: not an object file: it does not start with a module item (tag 0)"},
      {"an empty file", {{"a.x99", ""}}, "a.x99: not an object file: it is empty"},
      {"an object file still in its TIFILES header",
       {{"A", "\x07TIFILES" + std::string(120, '\0') + object({module_item(0, "A")})}},
       "A: not an object file: it is a TIFILES file (ydisk untifiles takes it out)"},
      {"an object file in the compressed form (a module item of binary fields)",
       {{"A", "\x01\x00\x10PROG    " + std::string(66, ' ') + "0001"}},
       "A: an object file in the Editor/Assembler's compressed form: compressed object files are "
       "not read; assemble without compression"},
  };
  for (const auto& c : cases) {
    linktest::Linked l = link_objects(c.files);
    EXPECT_FALSE(l.ok) << c.what;
    // A row must give exactly one error, so one fault may not set off further messages. The
    // empty() test is needed because back() on an empty vector is undefined.
    ASSERT_EQ(l.errors.size(), 1u) << c.what << ": " << (l.errors.empty() ? "" : l.errors.back());
    EXPECT_EQ(l.errors.front(), c.expected) << c.what;
  }
}

}  // namespace
