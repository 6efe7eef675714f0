// The symbol table that --symbols puts at the end of the listing: order, kinds, DEF marks,
// defining and using lines (a COPY file's lines among them), the page layout, and the listing
// a LIST "file" statement switched to.
#include <gtest/gtest.h>

#include <string>

#include "support/run_support.h"

namespace {

/// The listing from the table's caption on.
std::string table_of(const std::string& listing) {
  size_t at = listing.find("Symbol table and cross-reference");
  return at == std::string::npos ? "" : listing.substr(at);
}

const char* const PROGRAM =
    "\tDEF\tSTART,COUNT\n"        // 1
    "\tREF\tEXT,UNUSED\n"         // 2
    "\tCOPY\t\"defs.inc\"\n"      // 3, the COPY file's lines are 4 and 5
    "START\tLI\tR1,MAX\n"         // 6
    "LOOP\tDEC\tR1\n"             // 7
    "\tJNE\tLOOP\n"               // 8
    "\tMOV\t@COUNT,R2\n"          // 9
    "\tBL\t@EXT\n"                // 10
    "COUNT\tDATA\t0,LOOP,LOOP\n"  // 11: LOOP twice on one line is one use
    "alone\n"                     // 12: a label on a line of its own
    "\tDATA\tMAX*2\n"             // 13
    "\tEND\n";

const std::map<std::string, std::string> DEFS = {{"defs.inc", "MAX\tEQU\t10\nBASE\tEQU\t>8300\n"}};

TEST(SymbolListing, SortedByNameWithKindsDefinitionsAndUses) {
  Assembly a = assemble_text(PROGRAM, {"--symbols"}, DEFS);
  EXPECT_EQ(table_of(a.listing),
            "Symbol table and cross-reference\n"
            "\n"
            "Symbol  Value  Kind              Defined  Used in lines\n"
            "ALONE   0016   relocatable            12\n"
            "BASE    8300   absolute                5\n"
            "COUNT   0010   relocatable  DEF       11      1      9\n"
            "EXT     ----   external                2     10\n"
            "LOOP    0004   relocatable             7      8     11\n"
            "MAX     000A   absolute                4      6     13\n"
            "START   0000   relocatable  DEF        6      1\n"
            "UNUSED  ----   external                2\n");
  // The table starts a page of its own.
  std::string header = "\fyol 9900 Cross Assembler\n" + std::string(50, ' ') + "  Page    2\n";
  EXPECT_NE(a.listing.find(header + "Symbol table and cross-reference\n"), std::string::npos);
}

TEST(SymbolListing, EveryOtherOutputStaysAsItWas) {
  Assembly plain = assemble_text(PROGRAM, {}, DEFS);
  Assembly with = assemble_text(PROGRAM, {"--symbols"}, DEFS);
  EXPECT_EQ(with.run.out, plain.run.out);
  EXPECT_EQ(with.run.err, plain.run.err);
  EXPECT_EQ(with.object, plain.object);
  EXPECT_EQ(with.run.status, plain.run.status);
  ASSERT_GT(with.listing.size(), plain.listing.size());
  EXPECT_EQ(with.listing.substr(0, plain.listing.size()), plain.listing);
}

TEST(SymbolListing, ManySymbolsRunOnToFurtherPagesAndUsesWrap) {
  std::string source;
  for (int i = 0; i < 100; i++) source += "L" + std::to_string(100 + i) + "\tDATA\tL100\n";
  source += "\tEND\n";
  Assembly a = assemble_text(source, {"--symbols"});
  std::string table = table_of(a.listing);
  // 3 heading lines and 100 rows, L100 with 10 uses on its row and 90 on nine more lines: pages
  // of 74 lines after their two header lines.
  EXPECT_NE(table.find("\fyol 9900 Cross Assembler\n"), std::string::npos);
  EXPECT_NE(table.find("Page    4\n"), std::string::npos);
  EXPECT_EQ(table.find("Page    5\n"), std::string::npos);
  EXPECT_NE(table.find("\nL100    0000   relocatable             1      1      2      3"),
            std::string::npos);
  EXPECT_NE(table.find("     90\n" + std::string(40, ' ') + "     91     92"), std::string::npos);
}

TEST(SymbolListing, GoesToTheListingThatListFileOpened) {
  TempDir dir;
  dir.write("t.yol", "A\tDATA\tB\n\tLIST\t\"other\"\nB\tDATA\tA\n\tEND\n");
  RunResult run = run_in_process(dir, {"--symbols", "t"});
  EXPECT_EQ(run.status, 0);
  std::string table = table_of(dir.read("other"));
  EXPECT_NE(table.find("\nA       0000   relocatable             1      3\n"), std::string::npos)
      << table;
  EXPECT_NE(table.find("\nB       0002   relocatable             3      1\n"), std::string::npos);
}

TEST(SymbolListing, NoListingNoTable) {
  TempDir dir;
  dir.write("t.yol", "A\tDATA\tA\n\tEND\n");
  RunResult plain = run_in_process(dir, {"-ot", "t"});
  std::string object = dir.read("t.x99");
  RunResult with = run_in_process(dir, {"--symbols", "-ot", "t"});
  EXPECT_EQ(with.out, plain.out);
  EXPECT_EQ(dir.read("t.x99"), object);
  EXPECT_FALSE(dir.exists("t.l99"));
}

}  // namespace
