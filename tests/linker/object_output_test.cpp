/*
 * Links modules, writes the result as a single object file and links that again, expecting the
 * same memory, symbols and entry as from the separate modules. MAIN and PART are shared by the
 * tests because together they hold the awkward cases: references across modules, absolute code and
 * uses of loader entries in both. Further tests cover names in small letters, loader entries left
 * as REFs, and the command line's choice between keeping and refusing them.
 */
#include "linker/object_output.h"

#include <gtest/gtest.h>

#include "linker/link_support.h"

namespace {

using linktest::link_objects;

// VMBW is used three times here, at offsets >0006 and >0012 and at the absolute >3002, and once
// more in PART. COUNT is used in both the relocatable and the absolute part.
const char MAIN[] =
    "       IDT  'MAIN'\n       DEF  START\n       REF  VMBW,COUNT,KSCAN\n"
    "START  LWPI WS\n       BLWP @VMBW\n       MOV  @COUNT,R1\n       BLWP @KSCAN\n"
    "       BLWP @VMBW\nWS     BSS  32\n       AORG >3000\n       DATA COUNT,VMBW\n"
    "       END\n";
// The code is 2 + 4 + 3 = 9 bytes, so the module placed behind it has to cope with an odd end.
const char PART[] =
    "       IDT  'PART'\n       DEF  COUNT\n       REF  VMBW\nCOUNT  DATA 7\n"
    "       BLWP @VMBW\n       TEXT 'ODD'\n       END\n";

/// Words enough to fill several records.
std::string long_module() {
  std::string source = "       IDT  'LONG'\n";
  // Sixty word items of 5 characters need 300 columns, far more than one record of 80 holds.
  for (int i = 0; i < 60; i++) source += "       DATA " + std::to_string(i) + "\n";
  return source + "       END\n";
}

linktest::Linked linked_again(const std::string& object, const LinkOptions& options) {
  return link_objects({{"all.x99", object}}, options);
}

TEST(LinkedObject, LoadsToTheSameMemoryAsItsModules) {
  LinkOptions options;
  options.ea_utilities = true;
  options.entry_name = "START";
  linktest::Linked modules = link_objects({{"main.x99", linktest::assembled(MAIN)},
                                           {"part.x99", linktest::assembled(PART)},
                                           {"long.x99", linktest::assembled(long_module())}},
                                          options);
  ASSERT_TRUE(modules.ok) << modules.errors.front();
  std::string object = linked_object_text(modules.result);

  ObjectFileRead read = read_object_text(object);
  EXPECT_TRUE(read.problems.empty()) << object_problem_text("all.x99", read.problems.front());
  EXPECT_GT(read.records.size(), 4u);

  // No entry name is given this time, so the entry compared at the end can only come from the
  // object file itself.
  LinkOptions again;
  again.ea_utilities = true;
  linktest::Linked one = linked_again(object, again);
  ASSERT_TRUE(one.ok) << one.errors.front();
  EXPECT_EQ(one.result.memory, modules.result.memory);
  // Equal memory does not tell a loaded zero from a byte never loaded, so the loaded state is
  // compared too. Only zero against nonzero counts, since one run has three modules and the other
  // has one.
  for (uint32_t a = 0; a < MEMORY_SIZE; a++) {
    ASSERT_EQ(one.result.loaded_by[a] != 0, modules.result.loaded_by[a] != 0) << a;
  }
  ASSERT_EQ(one.result.symbols.size(), modules.result.symbols.size());
  // Symbols are compared by index, so their order has to survive as well.
  for (size_t i = 0; i < one.result.symbols.size(); i++) {
    EXPECT_EQ(one.result.symbols[i].name, modules.result.symbols[i].name);
    EXPECT_EQ(one.result.symbols[i].value, modules.result.symbols[i].value);
  }
  EXPECT_EQ(one.result.entry, modules.result.entry);
}

TEST(LinkedObject, NamesKeepTheirSpelling) {
  using linktest::module_item;
  using linktest::symbol_item;
  // Small letters, as other assemblers may write them: "go" and "GO" are two names.
  linktest::Linked l = link_objects(
      {{"a.x99", linktest::object({module_item(4, "low") + "A0000B1234" +
                                   symbol_item('5', 0, "go") + symbol_item('5', 2, "GO")})}});
  ASSERT_TRUE(l.ok) << l.errors.front();
  linktest::Linked again = linked_again(linked_object_text(l.result), {});
  ASSERT_TRUE(again.ok) << again.errors.front();
  ASSERT_EQ(again.result.symbols.size(), 2u);
  EXPECT_EQ(find_symbol(again.result, "go")->value, 0xA000);
  EXPECT_EQ(find_symbol(again.result, "GO")->value, 0xA002);
  EXPECT_EQ(again.result.modules.front().name, "low");
}

TEST(LinkedObject, LoaderEntriesStayOneChainEachForTheLoader) {
  LinkOptions options;
  options.keep_loader_refs = true;  // no --ea-utilities: the loader resolves them
  linktest::Linked l = link_objects(
      {{"main.x99", linktest::assembled(MAIN)}, {"part.x99", linktest::assembled(PART)}}, options);
  ASSERT_TRUE(l.ok) << l.errors.front();
  ObjectFileRead read = read_object_text(linked_object_text(l.result));
  ASSERT_TRUE(read.problems.empty());
  std::vector<std::string> refs;
  uint16_t vmbw_head = 0;
  for (const ObjectRecordRead& r : read.records) {
    for (const ObjectItem& item : r.items) {
      // The first link has already fixed the addresses, so words and DEFs must be absolute; a
      // relocatable one would be moved a second time when loaded.
      EXPECT_NE(item.tag, object_tag::DATA_RELOCATABLE);
      EXPECT_NE(item.tag, object_tag::DEF_RELOCATABLE);
      if (item.tag == object_tag::REF_ABSOLUTE) refs.push_back(item.name);
      if (item.tag == object_tag::REF_ABSOLUTE && item.name == "VMBW") vmbw_head = item.value;
    }
  }
  // COUNT is missing because PART defines it, and VMBW appears once although two modules use it:
  // their chains were joined.
  EXPECT_EQ(refs, (std::vector<std::string>{"KSCAN", "VMBW"}));
  // The loader, given VMBW, resolves all four uses in both modules through the one chain.
  LinkOptions loader;
  loader.ea_utilities = true;
  linktest::Linked loaded = linked_again(linked_object_text(l.result), loader);
  ASSERT_TRUE(loaded.ok) << loaded.errors.front();
  int uses = 0;
  // Each comparison adds 1 for a word holding >2110, the address VMBW resolves to. The step of 2
  // visits each word once.
  for (uint32_t a = 0; a < MEMORY_SIZE; a += 2) uses += memory_word(loaded.result, a) == 0x2110;
  EXPECT_EQ(uses, 4);
  EXPECT_NE(vmbw_head, 0);
  // Without the loader's table the chain is an unresolved REF, not a silent wrong word.
  linktest::Linked alone = linked_again(linked_object_text(l.result), {});
  EXPECT_FALSE(alone.ok);
}

TEST(LinkedObject, CommandLineKeepsLoaderEntriesOnlyForAnObjectAlone) {
  TempDir dir;
  dir.write("main.x99", linktest::assembled(MAIN));
  dir.write("part.x99", linktest::assembled(PART));
  RunResult object = linktest::run_yld(dir, {"--object", "all.x99", "main.x99", "part.x99"});
  EXPECT_EQ(object.status, 0) << object.err;
  EXPECT_TRUE(read_object_text(dir.read("all.x99")).problems.empty());
  // A program file has no loader left to fill in KSCAN, so asking for one as well makes the REF an
  // error, and the object file is not written either.
  RunResult both =
      linktest::run_yld(dir, {"--object", "b.x99", "--ea5", "B", "main.x99", "part.x99"});
  EXPECT_EQ(both.status, 1);
  EXPECT_NE(both.err.find("unresolved REF KSCAN"), std::string::npos) << both.err;
  EXPECT_FALSE(dir.exists("b.x99"));
}

}  // namespace
