// Messages for editors and tools on standard error: positions in the main file, a COPY file, a
// file whose name was not kept and a macro expansion, columns, severities, the lines of long lines,
// JSON escaping and fatal stops.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "../../fuzz/json_check.h"
#include "support/run_support.h"

namespace {

const std::map<std::string, std::string> DEFS_INC = {{"defs.inc",
                                                      "* definitions\n"
                                                      "MAC\tMACRO\n"
                                                      "\tMOV\t%1,UNDEF\n"
                                                      "\tLI\tR1,%2\n"
                                                      "\tENDM\n"
                                                      "\tCLR\t@TAB(R0)\n"}};

const char* const POSITIONS_SOURCE =
    " IDT \"T\"\n"
    " COPY \"defs.inc\"\n"
    " REF EXT,USED\n"
    "LAB MOV\tR1,NOWHERE\n"
    " MAC R1,5,7\n"
    " DATA USED\n"
    "LAB\n"
    "\n"
    " NOP\n"
    " END\n";

TEST(Diagnostics, GnuLinesNameTheFileLineAndColumnOfEachMessage) {
  Assembly a = assemble_text(POSITIONS_SOURCE, {"--diagnostics=gnu"}, DEFS_INC);
  EXPECT_EQ(a.run.err,
            "t.yol:1:2: error: Identifier doesn't start with single quote: IDT\n"
            "defs.inc:6:6: warning: WARNING: Using R0 is really symbolic addressing\n"
            "defs.inc:6:6: error: Undefined symbol: TAB\n"
            "t.yol:4:12: error: Undefined symbol: NOWHERE\n"
            "t.yol:5: error: Undefined symbol: UNDEF\n"
            "t.yol:5: note: in expansion of macro MAC defined at defs.inc:2\n"
            "t.yol:5: warning: Parameter defined but not used: 7\n"
            "t.yol:5: note: in expansion of macro MAC defined at defs.inc:2\n"
            // The label stands alone on line 7; the statement it belongs to is on line 9.
            "t.yol:7:1: error: Multiple definition of symbol: LAB\n"
            "t.yol:3:6: warning: Symbol EXT REF'd but not used\n");
  EXPECT_EQ(a.run.status, 1);
}

TEST(Diagnostics, ClassicOutputsDoNotDependOnTheOption) {
  // The run without the option is the reference. Its empty standard error shows that the classic
  // messages go elsewhere, so the loop compares output, object, listing and status but not the
  // error text.
  Assembly classic = assemble_text(POSITIONS_SOURCE, {}, DEFS_INC);
  EXPECT_EQ(classic.run.err, "");
  for (const char* option : {"--diagnostics=gnu", "--diagnostics=json", "--diagnostics=classic"}) {
    SCOPED_TRACE(option);
    Assembly a = assemble_text(POSITIONS_SOURCE, {option}, DEFS_INC);
    EXPECT_EQ(a.run.out, classic.run.out);
    EXPECT_EQ(a.object, classic.object);
    EXPECT_EQ(a.listing, classic.listing);
    EXPECT_EQ(a.run.status, classic.run.status);
  }
}

TEST(Diagnostics, LongLinesKeepOneNumberAndTheirColumnsRunOn) {
  // Lines are cut into pieces of 178 characters: the 403 of the first make three, the second is
  // one, the third two. The fourth line is thus piece 3 + 1 + 2 + 1 = 7. On the third, DATA starts
  // at column 181 and NOWHERE at 186.
  std::string source = "* c" + std::string(400, ' ') + "\n";  // three pieces, one line
  source += " NOP" + std::string(174, ' ') + "\n";            // exactly 178 characters: one line
  source += " NOP" + std::string(174, ' ') + "  DATA NOWHERE\n";  // the second piece's token
  source += " DATA ELSEWHERE\n END\n";
  Assembly a = assemble_text(source, {"--diagnostics=gnu"});
  EXPECT_EQ(a.run.err,
            "t.yol:3:186: error: Undefined symbol: NOWHERE\n"
            "t.yol:4:7: error: Undefined symbol: ELSEWHERE\n");
  // The classic block counts pieces.
  EXPECT_NE(a.run.out.find("   7  DATA ELSEWHERE\n"), std::string::npos) << a.run.out;
}

TEST(Diagnostics, JsonRecordsEscapeEveryByteOutsidePrintableAscii) {
  Assembly a = assemble_text(" DATA \"q\\\x01\xe9\tz\n MAC2\n END\n", {"--diagnostics=json"});
  std::istringstream lines(a.run.err);
  std::vector<std::string> records;
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(is_flat_json_object(line)) << line;
    records.push_back(line);
  }
  // Stops the test before records[2] would be read from a shorter list.
  ASSERT_EQ(records.size(), 3u) << a.run.err;
  EXPECT_EQ(records[0],
            "{\"file\":\"t.yol\",\"line\":1,\"column\":7,\"severity\":\"error\",\"message\":"
            "\"Character constant missing trailing \\\" or '\",\"source\":"
            "\" DATA \\\"q\\\\\\u0001\\u00e9\\u0009z\"}");
  EXPECT_EQ(records[2],
            "{\"file\":\"t.yol\",\"line\":2,\"column\":2,\"severity\":\"error\",\"message\":"
            "\"Undefined opcode or macro: MAC2\",\"source\":\" MAC2\"}");
}

TEST(Diagnostics, JsonNoteFollowsAMessageOfAnExpansion) {
  Assembly a = assemble_text("M MACRO\n DATA NOWHERE\n ENDM\n M\n END\n", {"--diagnostics=json"});
  // The source field shows the stored macro line, with tabs where blanks were typed, while the
  // line number 4 is that of the call.
  EXPECT_EQ(a.run.err,
            "{\"file\":\"t.yol\",\"line\":4,\"column\":null,\"severity\":\"error\",\"message\":"
            "\"Undefined symbol: NOWHERE\",\"source\":\"\\u0009DATA\\u0009NOWHERE\"}\n"
            "{\"file\":\"t.yol\",\"line\":4,\"column\":null,\"severity\":\"note\",\"message\":"
            "\"in expansion of macro M defined at t.yol:1\",\"source\":null}\n");
}

/// A name of 70 characters, so that the name store of the run's files fills after some 460.
std::string long_name(const char* stem, int number) {
  char start[16];
  std::snprintf(start, sizeof start, "%s%03d", stem, number);
  // For "f" and 0 the start is f000, 4 characters; 70 - 4 - 4 = 62 fillers and the 4 of .inc bring
  // the name to 70.
  return start + std::string(70 - 4 - std::strlen(start), 'x') + ".inc";
}

/// COPY files whose names fill the name store, then one more COPY of the named file: the store
/// has no room left for its name.
struct UnnamedCopy {
  std::string source;
  std::map<std::string, std::string> files;
};

UnnamedCopy copy_after_a_full_name_store(const std::string& name, const std::string& text) {
  UnnamedCopy c;
  for (int i = 0; i < 470; i++) {
    std::string filler = long_name("f", i);
    c.files[filler] = "* filler\n";
    c.source += " COPY \"" + filler + "\"\n";
  }
  c.files[name] = text;
  c.source += " COPY \"" + name + "\"\n";
  return c;
}

// A file whose name the store could not keep is "?" in GNU lines, a null file in JSON records,
// and so is a macro defined there.
TEST(Diagnostics, FileWhoseNameWasNotKept) {
  UnnamedCopy c = copy_after_a_full_name_store(long_name("late", 0),
                                               "LM MACRO\n MOV %1,NOWHERE\n ENDM\n DATA NOWHERE\n");
  c.source += " LM R1\n END\n";
  Assembly gnu = assemble_text(c.source, {"--diagnostics=gnu"}, c.files);
  EXPECT_EQ(gnu.run.err,
            "?:4:7: error: Undefined symbol: NOWHERE\n"
            "t.yol:472: error: Undefined symbol: NOWHERE\n"
            "t.yol:472: note: in expansion of macro LM defined at ?:1\n");
  Assembly json = assemble_text(c.source, {"--diagnostics=json"}, c.files);
  EXPECT_EQ(json.run.err,
            "{\"file\":null,\"line\":4,\"column\":7,\"severity\":\"error\",\"message\":"
            "\"Undefined symbol: NOWHERE\",\"source\":\" DATA NOWHERE\"}\n"
            "{\"file\":\"t.yol\",\"line\":472,\"column\":null,\"severity\":\"error\",\"message\":"
            "\"Undefined symbol: NOWHERE\",\"source\":\"\\u0009MOV\\u0009R1,NOWHERE\"}\n"
            "{\"file\":\"t.yol\",\"line\":472,\"column\":null,\"severity\":\"note\",\"message\":"
            "\"in expansion of macro LM defined at ?:1\",\"source\":null}\n");
}

// Has to stand above FATAL_CASES, which copies from it: objects of one source file that are
// initialized at run time are set up in order of definition.
const UnnamedCopy TOKEN_IN_UNNAMED_FILE =
    copy_after_a_full_name_store(long_name("big", 0), " NOP\n DATA " + std::string(90, 'A') + "\n");

struct FatalCase {
  const char* name;
  std::string source;
  std::map<std::string, std::string> files;
  const char* option;
  // Compared with the end of standard error, since other text may come before it; the json field
  // is compared with the whole stream.
  std::string err_ending;
  std::string json;
};

// Puts the file name between quotes and inserts the message unescaped, so it suits neither a null
// file nor a message with quotes or backslashes. The row with the unnamed file writes its record
// out for that reason.
std::string fatal_record(const char* file, const char* line, const std::string& message) {
  return std::string("{\"file\":\"") + file + "\",\"line\":" + line +
         ",\"column\":null,\"severity\":\"fatal\",\"message\":\"" + message +
         "\",\"source\":null}\n";
}
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FatalCase; without it a failing case would be printed as raw bytes.
void PrintTo(const FatalCase& c, std::ostream* os) { *os << c.name; }

class FatalForms : public ::testing::TestWithParam<FatalCase> {};

TEST_P(FatalForms, NameTheFileBeingRead) {
  const FatalCase& c = GetParam();
  Assembly a = assemble_text(c.source, {c.option}, c.files);
  EXPECT_EQ(a.run.status, 999);
  // Checked first because the sizes are unsigned: with a shorter text the subtraction below would
  // wrap and substr would throw.
  ASSERT_GE(a.run.err.size(), c.err_ending.size()) << a.run.err;
  EXPECT_EQ(a.run.err.substr(a.run.err.size() - c.err_ending.size()), c.err_ending);
}

const FatalCase FATAL_CASES[] = {
    {"missing_end",
     " NOP\n NOP\n",
     {},
     "--diagnostics=gnu",
     "t.yol: fatal error: Missing END directive - Aborting assembly!\n",
     fatal_record("t.yol", "2", "Missing END directive - Aborting assembly!")},
    {"copy_not_found",
     " NOP\n COPY \"nope.inc\"\n END\n",
     {},
     "--diagnostics=gnu",
     "t.yol: fatal error: Can't open COPY file nope.inc, status=0\n",
     fatal_record("t.yol", "2", "Can't open COPY file nope.inc, status=0")},
    {"token_in_copy_file",
     " COPY \"c.inc\"\n END\n",
     {{"c.inc", " NOP\n DATA " + std::string(90, 'A') + "\n"}},
     "--diagnostics=gnu",
     "Token too big: " + std::string(79, 'A') + "\n\n" +
         "c.inc: fatal error: Token too big: " + std::string(79, 'A') + "\n",
     fatal_record("c.inc", "2", "Token too big: " + std::string(79, 'A'))},
    {"token_in_an_expansion",
     "M MACRO\n DATA %1%1\n ENDM\n NOP\n M " + std::string(50, 'A') + "\n END\n",
     {},
     "--diagnostics=gnu",
     "t.yol: fatal error: Token too big: " + std::string(79, 'A') + "\n",
     fatal_record("t.yol", "5", "Token too big: " + std::string(79, 'A'))},
    {"token_in_a_file_whose_name_was_not_kept", TOKEN_IN_UNNAMED_FILE.source + " END\n",
     TOKEN_IN_UNNAMED_FILE.files, "--diagnostics=gnu",
     "?: fatal error: Token too big: " + std::string(79, 'A') + "\n",
     "{\"file\":null,\"line\":2,\"column\":null,\"severity\":\"fatal\","
     "\"message\":\"Token too big: " +
         std::string(79, 'A') + "\",\"source\":null}\n"},
};
// The case names become part of the test names, so they must be unique and hold just letters,
// digits and underscores. The instantiation also covers the TEST_P below it, as GoogleTest
// combines the two when it registers tests at start.
INSTANTIATE_TEST_SUITE_P(Cases, FatalForms, ::testing::ValuesIn(FATAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

/// Under JSON standard error holds the records alone: the fatal record at the file and line
/// where the run stopped takes the place of the classic text meant for standard error.
TEST_P(FatalForms, JsonRecordsAlone) {
  const FatalCase& c = GetParam();
  Assembly a = assemble_text(c.source, {"--diagnostics=json"}, c.files);
  EXPECT_EQ(a.run.status, 999);
  EXPECT_EQ(a.run.err, c.json);
}

TEST(Diagnostics, FatalStopBeforeAnySourceNamesTheProgram) {
  TempDir dir;
  RunResult run = run_in_process(dir, {"--diagnostics=gnu", "absent"});
  // 999 can be compared because the run stays in this process; an exit status passed to a parent
  // keeps eight bits, which would turn it into 231.
  EXPECT_EQ(run.status, 999);
  EXPECT_EQ(run.err, "yol: fatal error: Source file absent.yol not found - aborting assembly\n");
}

}  // namespace
