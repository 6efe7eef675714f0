// LIST with a file name: the listing of pass 2 moves to the named file at the LIST line.
#include <gtest/gtest.h>

#include <string>

#include "output/listing.h"
#include "support/run_support.h"

namespace {

const char* const SWITCHING_SOURCE =
    "\tDATA\t1\n"
    "\tLIST\t\"second.lst\"\n"
    "\tDATA\tUNDEF\n"
    "\tEND\n";

TEST(ListFile, ListingContinuesInTheNamedFileFromTheListLine) {
  TempDir dir;
  dir.write("t.yol", SWITCHING_SOURCE);
  RunResult run = run_in_process(dir, {"-lfirst", "t"});
  EXPECT_EQ(run.status, 1) << run.out;
  std::string first = dir.read("first.l99");
  std::string second = dir.read("second.lst");
  // The first file keeps its prologue, its first page and the lines up to the LIST line.
  ASSERT_NE(first.find('\f'), std::string::npos) << first;
  EXPECT_EQ(first.substr(first.find('\f')),
            std::string("\f") + LISTING_CAPTION + "\n" + std::string(50, ' ') + "  Page    1\n" +
                "   1 0000   0001             DATA    1\n"
                "   2                         LIST    \"second.lst\"\n");
  // The second file gets no prologue and no new page header; error copies follow it.
  EXPECT_EQ(second,
            "   3 0002   0000             DATA    UNDEF\n"
            "**** Error(s): Undefined symbol: UNDEF\n\n"
            "   4                         END\n");
}

}  // namespace
