// The command line and the run sequence seen from outside: options, file names and extensions,
// console lines, files created or not, and exit statuses (through the real binary where the
// shell's view of the status matters).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "common/clock.h"
#include "driver/run.h"
#include "driver/state.h"
#include "support/run_support.h"
#include "support/test_state.h"

namespace fs = std::filesystem;

namespace {

// Many tests compare the whole console output and not just parts of it, so a change of wording,
// spacing or version in the program has to be repeated here. The version also appears in PROLOGUE.
const std::string SIGN_ON =
    "\nyol - TMS9900 Family Cross Assembler, version 1.0\n"
    "Assembles TMS9900, TMS9900 extended and TMS99000 source\n";

const std::string USAGE =
    "\nUsage: yol [-ohex object] [-llisting file] [-poptions] filename\n"
    " File extensions are assumed, do not specify them:\n"
    "         .yol   for source file\n"
    "         .l99   for listing file\n"
    "         .x99   for hexadecimal object file\n"
    " The listing file, object file, and options are all optional,\n"
    " if they are not specified then they will not be produced.\n"
    "\n"
    " The options are specified as single letter small characters:\n"
    "\n"
    "       n  - do not produce register definitions\n"
    "       g  - produce TMS9900 extended instructions\n"
    "       h  - produce TMS99000 extended instructions\n"
    "\n";

// This is time 0 in the classic calendar form, with its own newline at the end. Expected texts
// built from it rely on the runs having their clock fixed at 0.
const std::string EPOCH_TEXT = "Thu Jan  1 00:00:00 1970\n";

/// The console of a clean run of a program whose last location is last_location.
std::string clean_run_output(const std::string& last_location) {
  // The location is given as hexadecimal digits without the > sign, which is added here. Start and
  // end show the same time because the clock is fixed, so the elapsed time is 0 seconds.
  return SIGN_ON + "Assembly begins: " + EPOCH_TEXT + "\nEnd of Pass 1 -- Last location used: >" +
         last_location + " \n" + "\nAssembler done: " + EPOCH_TEXT +
         "Elapsed time for assembler: 0 seconds.\n" + "Errors: 0\n\n";
}

// It must stay below EPOCH_TEXT: strings in one source file are constructed in order of
// definition, and this one reads the other while being built. EPOCH_TEXT ends in a newline, so the
// two added here make two blank lines.
const std::string PROLOGUE =
    "***** yol - TMS9900 Family Cross Assembler, version 1.0 *****\n"
    "      Assembled on " +
    EPOCH_TEXT + "\n\n";

// A process hands only the low 8 bits of its exit status to the shell. Tests through the real
// binary compare with this value, while in-process runs see the full FATAL_EXIT_STATUS.
const int SHELL_FATAL_STATUS = FATAL_EXIT_STATUS & 0xFF;  // 231

// The text is the same as for --help, but status 2 marks it as a wrong call where --help gives 0.
TEST(CommandLine, NoArgumentsPrintsUsageAndCreatesNothing) {
  TempDir dir;
  RunResult r = run_binary(dir, {});
  EXPECT_EQ(r.out, SIGN_ON + USAGE);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(CommandLine, HelpAndVersion) {
  TempDir dir;
  RunResult help = run_binary(dir, {"--help"});
  EXPECT_EQ(help.out, SIGN_ON + USAGE);
  EXPECT_EQ(help.status, 0);
  RunResult version = run_binary(dir, {"--version"});
  EXPECT_EQ(version.out, SIGN_ON);
  EXPECT_EQ(version.status, 0);
  // Only as the single argument.
  dir.write("p.yol", " END\n");
  RunResult mixed = run_binary(dir, {"--help", "p"});
  EXPECT_EQ(mixed.out, SIGN_ON + USAGE);
  EXPECT_EQ(mixed.status, 2);
}

// Each unknown letter gets its own line, in the order given, and letters are case-sensitive, so H
// is not h. The run ends before any output file is made, even when -op asks for one.
TEST(CommandLine, UnrecognizedOptionLettersAreNamedBeforeTheUsage) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  RunResult one = run_binary(dir, {"-pq", "p"});
  EXPECT_EQ(one.out, SIGN_ON + "Unrecognized Parameter q\n" + USAGE);
  EXPECT_EQ(one.status, 2);
  RunResult two = run_binary(dir, {"-op", "-pqx", "p"});
  EXPECT_EQ(two.out, SIGN_ON + "Unrecognized Parameter q\nUnrecognized Parameter x\n" + USAGE);
  EXPECT_EQ(two.status, 2);
  RunResult capital = run_binary(dir, {"-pnH", "p"});
  EXPECT_EQ(capital.out, SIGN_ON + "Unrecognized Parameter H\n" + USAGE);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"p.yol"}));
}

// Each of these gives the usage with no line saying what was wrong. Repeating -l or -o is refused
// even when both have an empty name.
TEST(CommandLine, BadCommandLinesWithoutMessage) {
  const std::vector<std::vector<std::string>> cases = {
      {"-la", "-lb", "p"},  // -l twice
      {"-l", "-l", "p"},
      {"-oa", "-ob", "p"},  // -o twice
      {"-L", "p"},
      {"-Lp", "p"},
      {"-O", "p"},
      {"-P", "p"},
      {"-x", "p"},
      {"-", "p"},
      {"p", "q"},        // two source names
      {"-l", "p", "q"},  // the name after -l and a blank is a source name
      {"-pn"},           // no source name
      {"-op"},
  };
  for (const auto& args : cases) {
    // A new folder for each case keeps a file created by one bad command line from being blamed on
    // another.
    TempDir dir;
    dir.write("p.yol", " END\n");
    RunResult r = run_binary(dir, args);
    EXPECT_EQ(r.out, SIGN_ON + USAGE) << args[0];
    EXPECT_EQ(r.status, 2) << args[0];
    EXPECT_EQ(files_in(dir), (std::vector<std::string>{"p.yol"})) << args[0];
  }
}

TEST(CommandLine, CleanRunWithObjectAndListing) {
  TempDir dir;
  dir.write("prog.yol", " NOP\n END\n");
  RunResult r = run_binary(dir, {"-oout", "-llst", "-pgh", "prog"});
  // NOP is one word of 2 bytes at address 0, so the last location is 2.
  EXPECT_EQ(r.out, clean_run_output("2"));
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"lst.l99", "out.x99", "prog.yol"}));
  // Only the start of the listing is compared, because the assembled lines follow the prologue.
  EXPECT_EQ(dir.read("lst.l99").substr(0, PROLOGUE.size()), PROLOGUE);
  EXPECT_FALSE(dir.read("out.x99").empty());
}

TEST(CommandLine, OptionsInAnyOrderAndSourceOnly) {
  TempDir dir;
  dir.write("prog.yol", " AORG >100\n END\n");
  RunResult r = run_binary(dir, {"prog", "-pn", "-lprog"});
  EXPECT_EQ(r.out, clean_run_output("100"));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"prog.l99", "prog.yol"}));
  // This run shares the folder with the one before. The prog.l99 seen afterwards is left over from
  // the first run, and the point is that no .x99 file has appeared.
  RunResult plain = run_binary(dir, {"prog"});
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"prog.l99", "prog.yol"}));
}

// A name has to be joined to its option letter. A bare -l or -o therefore means an empty name, and
// adding the extension gives .l99 and .x99.
TEST(CommandLine, EmptyNamesAfterOptionLettersGiveBareExtensions) {
  TempDir dir;
  dir.write("prog.yol", " END\n");
  RunResult r = run_binary(dir, {"-l", "-o", "prog"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{".l99", ".x99", "prog.yol"}));
  EXPECT_EQ(dir.read(".l99").substr(0, PROLOGUE.size()), PROLOGUE);
}

/// Where the source comes from when the name on the command line carries an extension.
struct SourceNameCase {
  const char* name;
  std::vector<std::string> files;  // each holds one DATA of its own index, then END
  const char* argument;
  const char* word;  // the word the object file holds; "" when the run stops
};
// GoogleTest finds this function through the namespace of its argument, so it must stay in the
// same namespace as SourceNameCase. Without it, a failure would print the raw bytes of the struct.
void PrintTo(const SourceNameCase& c, std::ostream* os) { *os << c.name; }

class SourceName : public ::testing::TestWithParam<SourceNameCase> {};

// Each file stores its own number as its first data word, so the object file tells which source
// was read. With files prog and prog.yol, the second holds 2, and the expected word 0002 shows
// that prog.yol was preferred.
TEST_P(SourceName, NameDotYolFirstThenTheNameAsGiven) {
  const SourceNameCase& c = GetParam();
  TempDir dir;
  // The folder is made for every case, though only one case names it as the source.
  fs::create_directory(fs::path(dir.path()) / "folder");
  for (size_t i = 0; i < c.files.size(); i++) {
    dir.write(c.files[i], "L\tDATA " + std::to_string(i + 1) + ",L\n\tEND\n");
  }
  RunResult r = run_binary(dir, {"-oout", c.argument});
  if (c.word[0] == '\0') {
    // The message names the first candidate, with .yol added, even though the name as given was
    // tried as well.
    EXPECT_EQ(r.out, SIGN_ON + "\nSource file " + c.argument + ".yol not found - aborting assembly\n");
    EXPECT_EQ(r.status, SHELL_FATAL_STATUS);
    EXPECT_FALSE(dir.exists("out.x99"));
    return;
  }
  // Both passes read the same file: the label's word shows no phase error.
  EXPECT_EQ(object_words(dir.read("out.x99")),
            (std::vector<std::string>{std::string("0000:") + c.word, "0002:0000'"}))
      << r.out;
  EXPECT_EQ(r.status, 0) << r.out;
}

// In the last case only game.a99 exists and game is asked for: .yol is the one extension that is
// added, and others are not searched for.
const SourceNameCase SOURCE_NAME_CASES[] = {
    {"extension_of_another_assembler", {"game.a99"}, "game.a99", "0001"},
    {"dot_yol_written_out", {"prog.yol"}, "prog.yol", "0001"},
    {"no_extension", {"prog"}, "prog", "0001"},
    {"name_dot_yol_comes_first", {"prog", "prog.yol"}, "prog", "0002"},
    {"name_dot_yol_comes_first_with_an_extension", {"game.a99", "game.a99.yol"}, "game.a99", "0002"},
    {"a_folder_is_no_source", {}, "folder", ""},
    {"neither_exists", {"game.a99"}, "game", ""},
};
// The name field becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, SourceName, ::testing::ValuesIn(SOURCE_NAME_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Both outputs are requested, yet the folder stays empty, because the source is looked up before
// any output file is created.
TEST(CommandLine, MissingSourceLeavesNoOutputFile) {
  TempDir dir;
  RunResult r = run_binary(dir, {"-oout", "-llst", "nosuch"});
  EXPECT_EQ(r.out, SIGN_ON + "\nSource file nosuch.yol not found - aborting assembly\n");
  EXPECT_EQ(r.status, SHELL_FATAL_STATUS);
  EXPECT_TRUE(files_in(dir).empty());
}

TEST(CommandLine, ObjectFileThatCannotBeCreated) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  // The folder nodir does not exist, so creating a file inside it fails.
  RunResult r = run_binary(dir, {"-onodir/x", "-lp", "p"});
  EXPECT_EQ(r.out, SIGN_ON + "Fatal Error: Can't create hex output file nodir/x.x99, error 0\n");
  EXPECT_EQ(r.status, SHELL_FATAL_STATUS);
  // The object file is created before the listing, so no listing was made.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"p.yol"}));
}

TEST(CommandLine, ListingFileThatCannotBeCreated) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  RunResult r = run_binary(dir, {"-op", "-lnodir/x", "p"});
  EXPECT_EQ(r.out, SIGN_ON + "Fatal Error: Can't create list file nodir/x.l99, error 0\n");
  EXPECT_EQ(r.status, SHELL_FATAL_STATUS);
  // The object file was already created when the listing failed. It is not removed and stays
  // behind empty.
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"p.x99", "p.yol"}));
  EXPECT_EQ(dir.read("p.x99"), "");
}

// Pass 1 still reports its last location, 2 NOPs * 2 bytes = >4, after the error line. Pass 2 does
// not run, so the listing has only its prologue and the object file is empty.
TEST(CommandLine, MissingEndAbortsAfterPass1) {
  TempDir dir;
  dir.write("p.yol", " NOP\n NOP\n");
  RunResult r = run_binary(dir, {"-op", "-lp", "p"});
  EXPECT_EQ(r.out, SIGN_ON + "Assembly begins: " + EPOCH_TEXT +
                       "\nError: Missing END directive - Aborting assembly!\n"
                       "\nEnd of Pass 1 -- Last location used: >4 \n");
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.status, SHELL_FATAL_STATUS);
  // The files keep what was written before the stop.
  EXPECT_EQ(dir.read("p.l99"), PROLOGUE);
  EXPECT_EQ(dir.read("p.x99"), "");
}

// The token has 80 characters and the message shows the first 79. It goes to standard error, and
// standard output breaks off after the start line with no end-of-pass line.
TEST(CommandLine, TokenTooBigEndsTheRunOnStandardError) {
  TempDir dir;
  dir.write("p.yol", " DATA " + std::string(80, '1') + "\n END\n");
  RunResult r = run_binary(dir, {"p"});
  EXPECT_EQ(r.out, SIGN_ON + "Assembly begins: " + EPOCH_TEXT);
  EXPECT_EQ(r.err, "Token too big: " + std::string(79, '1') + "\n\n");
  EXPECT_EQ(r.status, SHELL_FATAL_STATUS);
}

TEST(CommandLine, ExitStatusOneWhenErrorsWereCounted) {
  TempDir dir;
  // Two lines are malformed, one with a comma after its label and one with a string that is not
  // closed. Such errors are counted and the run goes on to its end, unlike a fatal stop.
  dir.write("p.yol", "LAB, NOP\n TEXT 'AB\n END\n");
  RunResult r = run_binary(dir, {"p"});
  EXPECT_EQ(r.status, 1);
  const std::string tail = "Elapsed time for assembler: 0 seconds.\nErrors: 2\n\n";
  // If the output were shorter than the tail, the unsigned subtraction below would wrap around and
  // substr would throw, so the size is asserted first.
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
}

TEST(CommandLine, LongFileNamesAreUsedWhole) {
  TempDir dir;
  std::string name(200, 'n');
  dir.write(name + ".yol", " END\n");
  RunResult r = run_binary(dir, {"-o" + name, "-l" + name, name});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(dir.exists(name + ".x99"));
  EXPECT_TRUE(dir.exists(name + ".l99"));
}

TEST(CommandLine, NamesBeyondWhatTheSystemAcceptsAreReportedWhole) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  std::string huge(5000, 'h');
  // The name goes through an in-process run, so the status is the full fatal value and not its low
  // 8 bits.
  RunResult source = run_in_process(dir, {huge});
  EXPECT_EQ(source.out, SIGN_ON + "\nSource file " + huge + ".yol not found - aborting assembly\n");
  EXPECT_EQ(source.status, FATAL_EXIT_STATUS);
  RunResult object = run_in_process(dir, {"-o" + huge, "p"});
  EXPECT_EQ(object.out,
            SIGN_ON + "Fatal Error: Can't create hex output file " + huge + ".x99, error 0\n");
  EXPECT_EQ(object.status, FATAL_EXIT_STATUS);
  RunResult listing = run_in_process(dir, {"-l" + huge, "p"});
  EXPECT_EQ(listing.out,
            SIGN_ON + "Fatal Error: Can't create list file " + huge + ".l99, error 0\n");
  EXPECT_EQ(listing.status, FATAL_EXIT_STATUS);
  // A name that fits its buffer but not the system gets the same message.
  std::string long_name(4095, 'k');
  RunResult near = run_in_process(dir, {long_name});
  EXPECT_EQ(near.out,
            SIGN_ON + "\nSource file " + long_name + ".yol not found - aborting assembly\n");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"p.yol"}));
}

// An in-process run leaves its state in test_state(), where the switches can be read. The cases
// share that state, so they also show that each run starts from the defaults: -p after -pnh gives
// 1, 1, 0 again. The extended set is on with or without letter g.
TEST(CommandLine, OptionLettersSetTheSwitchesInOrder) {
  struct Case {
    std::vector<std::string> args;
    uint16_t registers, extended, tms99000;
  };
  const Case cases[] = {
      {{"p"}, 1, 1, 0},          {{"-pg", "p"}, 1, 1, 0}, {{"-ph", "p"}, 1, 1, 1},
      {{"-pnh", "p"}, 0, 1, 1},  {{"-p", "p"}, 1, 1, 0},  {{"-pn", "-pg", "p"}, 0, 1, 0},
      {{"-pqnh", "p"}, 0, 1, 1},  // letters after a bad one are still handled
  };
  TempDir dir;
  dir.write("p.yol", " END\n");
  for (const Case& c : cases) {
    run_in_process(dir, c.args);
    EXPECT_EQ(test_state().define_registers, c.registers) << c.args[0];
    EXPECT_EQ(test_state().extended_set_enabled, c.extended) << c.args[0];
    EXPECT_EQ(test_state().tms99000_set_enabled, c.tms99000) << c.args[0];
  }
}

TEST(CommandLine, RegistersArePredefinedUnlessLetterN) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  run_in_process(dir, {"p"});
  int32_t value = -1;
  for (int n = 0; n < 16; n++) {
    std::string upper = "R" + std::to_string(n);
    std::string lower = "r" + std::to_string(n);
    // find_symbol returns the slot, with 0 for a name that is not found, and writes the value
    // through the pointer. The lower-case name must lead to the entry stored in upper case.
    int slot = find_symbol(test_state(), lower.c_str(), &value);
    ASSERT_NE(slot, 0) << upper;
    EXPECT_EQ(value, n);
    EXPECT_EQ(test_state().symbols.symbol_kind[slot], KIND_ABSOLUTE);
    EXPECT_STREQ(symbol_name(test_state(), slot), upper.c_str());
  }
  // In order R0 .. R15 from the start of the pool.
  EXPECT_STREQ(test_state().symbols.name_pool + 1, "R0");
  // Names are stored one after another with a closing zero byte, starting at index 1. R0 takes 3
  // bytes, so R1 begins at 1 + 3 = 4.
  EXPECT_STREQ(test_state().symbols.name_pool + 4, "R1");
  run_in_process(dir, {"-pn", "p"});
  EXPECT_EQ(find_symbol(test_state(), "R0", &value), 0);
  // With -pn nothing is entered, so the next free place in the pool is still its first one.
  EXPECT_EQ(test_state().symbols.pool_next, 1);
}

/// A file opener that refuses the second opening of the source.
std::FILE* refuse_reopen(const char* name, const char* mode, void* context) {
  // The context points to the caller's counter. Only openings with mode "r" are counted, since &&
  // skips the increment for other modes, so output files do not disturb the count.
  int* source_opens = static_cast<int*>(context);
  if (std::strcmp(mode, "r") == 0 && ++*source_opens == 2) return nullptr;
  return std::fopen(name, mode);
}

TEST(CommandLine, SourceThatCannotBeReopenedForPass2) {
  TempDir dir;
  dir.write("t.yol", " NOP\n END\n");
  // The counter must start at 0 and live until the run ends. The first opening serves pass 1,
  // which finishes with its location line, and the second, for pass 2, is refused.
  int opens = 0;
  RunOptions options;
  options.opener = refuse_reopen;
  options.opener_context = &opens;
  RunResult run = run_in_process(dir, {"-lt", "t"}, options);
  int status = run.status;
  const std::string& out = run.out;
  EXPECT_EQ(status, FATAL_EXIT_STATUS);
  EXPECT_EQ(out, SIGN_ON + "Assembly begins: " + EPOCH_TEXT +
                     "\nEnd of Pass 1 -- Last location used: >2 \n"
                     "Fatal Error: Can't open input file t.yol for pass2, error 0\n");
  EXPECT_EQ(dir.read("t.l99"), PROLOGUE);
}

// The environment belongs to the whole process, so a changed SOURCE_DATE_EPOCH would leak into
// later tests. Tests that set the variable directly should use this fixture, which puts the old
// value back.
class FixedClock : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("SOURCE_DATE_EPOCH");
    had_ = old != nullptr;
    // The value is copied because a later setenv may invalidate the pointer from getenv. had_
    // keeps a variable that was unset apart from one that was set but empty.
    if (had_) saved_ = old;
  }
  void TearDown() override {
    if (had_) {
      setenv("SOURCE_DATE_EPOCH", saved_.c_str(), 1);
    } else {
      unsetenv("SOURCE_DATE_EPOCH");
    }
  }
  // The variable stays set after the call, until the next change or TearDown.
  static std::string text_at(const char* epoch) {
    setenv("SOURCE_DATE_EPOCH", epoch, 1);
    char text[32];
    clock_text(clock_now(), text);
    return text;
  }
  bool had_ = false;
  std::string saved_;
};

TEST_F(FixedClock, CalendarTextIsTheStandardForm) {
  EXPECT_EQ(text_at("0"), "Thu Jan  1 00:00:00 1970\n");
  // 315532800 is the start of 1980. The remaining 93835 seconds are one day plus 7435 seconds, or
  // 2:03:55. The other values cover a day padded with a blank, the last second of 1999 and a leap
  // day.
  EXPECT_EQ(text_at("315626635"), "Wed Jan  2 02:03:55 1980\n");
  EXPECT_EQ(text_at("946684799"), "Fri Dec 31 23:59:59 1999\n");
  EXPECT_EQ(text_at("1709197507"), "Thu Feb 29 09:05:07 2024\n");
  // This reads the value that the last text_at call left in the environment.
  EXPECT_TRUE(clock_is_fixed());
}

// A number followed by other characters is rejected as a whole and not read as 12, and an empty
// value counts the same as no value.
TEST_F(FixedClock, MalformedValueIsIgnored) {
  setenv("SOURCE_DATE_EPOCH", "12abc", 1);
  EXPECT_FALSE(clock_is_fixed());
  setenv("SOURCE_DATE_EPOCH", "", 1);
  EXPECT_FALSE(clock_is_fixed());
  unsetenv("SOURCE_DATE_EPOCH");
  EXPECT_FALSE(clock_is_fixed());
}

TEST_F(FixedClock, DateLinesOfARunUseTheFixedTime) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  RunOptions options;
  // A time other than 0 shows that the console and the listing take their dates from this setting
  // and not from a built-in default.
  options.source_date_epoch = "315626635";
  RunResult run = run_in_process(dir, {"-lp", "p"}, options);
  int status = run.status;
  const std::string& out = run.out;
  EXPECT_EQ(status, 0);
  EXPECT_NE(out.find("Assembly begins: Wed Jan  2 02:03:55 1980\n"), std::string::npos);
  EXPECT_NE(out.find("\nAssembler done: Wed Jan  2 02:03:55 1980\n"
                     "Elapsed time for assembler: 0 seconds.\n"),
            std::string::npos);
  const std::string prologue =
      "***** yol - TMS9900 Family Cross Assembler, version 1.0 *****\n"
      "      Assembled on Wed Jan  2 02:03:55 1980\n\n\n";
  EXPECT_EQ(dir.read("p.l99").substr(0, prologue.size()), prologue);
}

}  // namespace

// Long options are whole arguments recognised before the described rules: an exact name is
// taken (the run goes on), a known option with a value it does not know is reported, and
// anything else that starts with two dashes stays a bad command line without a message.
TEST(CommandLine, LongOptionsAreWholeArguments) {
  TempDir dir;
  dir.write("p.yol", " END\n");
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string message;
  };
  // A value is joined with an equals sign, and --include may be repeated, unlike -l and -o. An
  // empty value counts as a bad value and gets a message, whereas a missing equals sign gives the
  // usage alone.
  const std::vector<Case> cases = {
      {{"--symbols", "p"}, 0, ""},
      {{"--diagnostics=gnu", "p"}, 0, ""},
      {{"p", "--dialect=ea", "--include=inc", "--include=more"}, 0, ""},
      {{"--sym", "p"}, 2, ""},            // never abbreviated
      {{"--symbols=yes", "p"}, 2, ""},    // takes no value
      {{"--diagnostics", "p"}, 2, ""},    // needs one
      {{"--unknown", "p"}, 2, ""},
      {{"--diagnostics=xml", "p"}, 2, "Bad value in option --diagnostics\n"},
      {{"--include=", "p"}, 2, "Bad value in option --include\n"},
  };
  for (const Case& c : cases) {
    RunResult r = run_binary(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.args[0];
    // Accepted command lines go on to assemble, so their output is not the usage text and only
    // their status is checked.
    if (c.status == 2) {
      EXPECT_EQ(r.out, SIGN_ON + c.message + USAGE) << c.args[0];
    }
  }
}
