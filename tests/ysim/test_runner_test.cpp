// `ysim test` end to end, in-process: test files and sources written to a folder, the runner's
// report, exit status and files checked.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run_support.h"
#include "ysim/ysim.h"

namespace {

// Puts the program name in front as argv[0], because run_ysim takes its arguments as a main
// function does. args is a copy, so the insertion doesn't change the caller's vector.
RunResult ysim(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ysim");
  return run_entry_in_process(dir, args, run_ysim);
}

// Puts the subcommand in front and leaves it to ysim() to put the program name before that, so
// {"t.toml"} runs as ysim test t.toml. The insertions must stay in this order, or the program name
// would no longer come first.
RunResult ysim_test(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "test");
  return ysim(dir, args);
}

// Routines whose cycles are known from the data sheet (bare: no wait states).
constexpr char MATH[] =
    "       DEF  ADD32\n"
    "* R1:R2 += R3:R4, high words first.\n"
    "ADD32  A    R4,R2\n"       // 14
    "       JNC  ADD1\n"        // 8 not taken, 10 taken
    "       INC  R1\n"          // 10
    "ADD1   A    R3,R1\n"       // 14
    "       RT\n"               // 12
    "SPIN   INC  R0\n"          // a loop that writes: only the timeout ends it
    "       JMP  SPIN\n"
    "BUFFER DATA 0,0\n"
    "OTHER  DATA 0\n"
    "CLEAR  CLR  @BUFFER\n"     // 10 + 8
    "       CLR  @BUFFER+2\n"
    "       RT\n"
    "VEC    DATA >8320,SWAP\n"  // R13 points at the caller's workspace
    "SWAP   MOV  *R13,R0\n"       // 14 + 4
    "       SWPB R0\n"            // 10
    "       MOV  R0,*R13\n"       // 14 + 4
    "       RTWP\n"               // 14
    "EXIT   LI   R0,3\n"
    "       MOV  R0,@>1FFE\n"
    "INIT   SETO @OTHER\n"
    "       RT\n"
    "       END\n";

// The addresses in the expected report follow from MATH being laid out from >A000, and the line
// numbers from its source lines. A line added to or taken out of MATH therefore shifts the text
// expected here and in the other tests that print places in math.yol.
TEST(YsimTest, PassesAndFailuresWithExpectedAndActualSideBySide) {
  TempDir dir;
  dir.write("math.yol", MATH);
  // In carry, >FFFF + 1 leaves R2 = 0 with the carry set, so JNC falls through and INC makes R1 1:
  // 14 + 8 + 10 + 14 + 12 = 58 cycles in 5 instructions. Both limits are met exactly, which shows
  // that a limit itself still passes. The last addition, 1 + 0, clears the carry again, hence C =
  // false. In wrong nothing carries: 14 + 10 + 14 + 12 = 50 cycles in 4 instructions, one above
  // each limit.
  dir.write("t.toml",
            "program = \"math.yol\"\n"
            "machine = \"bare\"\n"
            "[carry]\n"
            "call = \"ADD32\"\n"
            "R1 = 0\nR2 = 0xFFFF\nR3 = 0\nR4 = 1\n"
            "[carry.expect]\n"
            "R1 = 1\nR2 = 0\n"
            "status = { LGT = true, EQ = false, C = false }\n"
            "max_cycles = 58\n"
            "max_instructions = 5\n"
            "returns = true\n"
            "[wrong]\n"
            "call = \"ADD32\"\n"
            "R1 = 1\nR2 = 1\nR3 = 0\nR4 = 0\n"
            "expect = { R1 = 2, status = { EQ = true }, max_cycles = 49, max_instructions = 3 }\n"
            "[clear]\n"
            "call = \"CLEAR\"\n"
            "memory = { BUFFER = [1, 2, 3, 4], OTHER = \"AB\" }\n"
            "expect = { memory = { BUFFER = { words = [0, 0] }, OTHER = \"AB\" }, writes_only = "
            "\"BUFFER:BUFFER+4\" }\n"
            "[walls]\n"
            "call = \"CLEAR\"\n"
            "memory = { BUFFER = { words = [0x0102, 0x0304] } }\n"
            "expect = { writes_only = [\"BUFFER\"], memory = { BUFFER = [0, 0, 3, 5] } }\n"
            "[swap]\n"
            "blwp = \"VEC\"\n"
            "R0 = 0x1234\n"
            "expect = { R0 = 0x3412, writes_only = [] }\n"  // its own workspace is its own
            "[exit]\n"
            "call = \"EXIT\"\n"
            "expect = { exit = 3 }\n"
            "[unexpected_exit]\n"
            "call = \"EXIT\"\n"
            "[loop]\n"
            "jump = \"ADD1\"\n"
            "until = \"ADD1+2\"\n"
            "R1 = 7\nR3 = 1\n"
            "expect = { R1 = 8, max_cycles = 14 }\n");
  // CLEAR zeroes four bytes from >A00E. In walls, writes_only names BUFFER without an end, which
  // covers the word at >A00E, so the bytes at >A010 and >A011 are reported with their old and new
  // values. In swap the list may be empty although registers are written: neither the caller's R0,
  // changed through R13, nor the registers of the workspace at >8320 count.
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 1) << r.err;
  // A failed expectation is a result of the run and not a fault in it: it is printed on standard
  // output and gives status 1, while a faulty test file gives status 2 and a message on standard
  // error.
  EXPECT_EQ(r.err, "");
  // A FAIL line repeats the first problem; the indented lines then give each problem and the
  // trace. The 14 cycles of loop are those of the one addition at ADD1, as the run stops on
  // reaching ADD1+2, before the return there is executed. unexpected_exit has no expect at all and
  // still fails, because a call has to return unless the test says otherwise.
  EXPECT_EQ(r.out,
            "PASS carry (58 cycles)\n"
            "FAIL wrong: R1 = >0001, expected >0002\n"
            "    R1 = >0001, expected >0002\n"
            "    status EQ = false, expected true\n"
            "    cycles = 50, expected at most 49\n"
            "    instructions = 4, expected at most 3\n"
            "    after 50 cycles and 4 instructions, the last ones:\n"
            "      >A000 ADD32 math.yol:3            A    R4,R2\n"
            "      >A002 ADD32+>2 math.yol:4         JNC  ADD1\n"
            "      >A006 ADD1 math.yol:6             A    R3,R1\n"
            "      >A008 ADD1+>2 math.yol:7          B    *R11\n"
            "PASS clear (48 cycles)\n"
            "FAIL walls: memory at BUFFER (>A00E) = >00 >00 >00 >00, expected >00 >00 >03 >05\n"
            "    memory at BUFFER (>A00E) = >00 >00 >00 >00, expected >00 >00 >03 >05\n"
            "    wrote outside writes_only: >A010 (BUFFER+>2, math.yol:10) >03 -> >00, >A011 "
            "(BUFFER+>3, math.yol:10) >04 -> >00\n"
            "    after 48 cycles and 3 instructions, the last ones:\n"
            "      >A014 CLEAR math.yol:12           CLR  @BUFFER\n"
            "      >A018 CLEAR+>4 math.yol:13        CLR  @>A010\n"
            "      >A01C CLEAR+>8 math.yol:14        B    *R11\n"
            "PASS swap (60 cycles)\n"
            "PASS exit (34 cycles)\n"
            "FAIL unexpected_exit: ended through the exit port with status 3 at >A02E (EXIT+>4, "
            "math.yol:21), expected it to return\n"
            "    ended through the exit port with status 3 at >A02E (EXIT+>4, math.yol:21), "
            "expected it to return\n"
            "    after 34 cycles and 2 instructions, the last ones:\n"
            "      >A02A EXIT math.yol:20            LI   R0,>0003\n"
            "      >A02E EXIT+>4 math.yol:21         MOV  R0,@>1FFE\n"
            "PASS loop (14 cycles)\n"
            "5 passed, 3 failed\n");
}

}  // namespace

namespace {

// Every fault of a test file is reported as FILE:LINE before any test runs, and the run exits 2.
TEST(YsimTest, FaultsOfTheFileAreReportedByLineAndNoTestRuns) {
  // Each entry below is a whole test file with one fault, and its message pins the line that gets
  // the blame: the offending key's own line, the test's header when a needed key is absent, or the
  // line of program when the files it names can't be used.
  TempDir dir;
  dir.write("math.yol", MATH);
  // NOWHERE is defined nowhere in this source, so the fault arises while the program is assembled.
  // It is reported at the program key, with the assembler's own message and line indented below
  // it.
  dir.write("broken.yol", "       DEF  A\nA      MOV  @NOWHERE,R0\n       END\n");
  struct {
    const char* toml;
    const char* message;
  } const cases[] = {
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\n[t.expct]\nR1 = 1\n",
       "t.toml:4: unknown key 'expct' in test 't' (did you mean 'expect'?)\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\nexpect = { R1 = 1, stauts = { C = true } }\n",
       "t.toml:4: unknown key 'stauts' in test 't''s expect (did you mean 'status'?)\n"},
      {"program = \"math.yol\"\ntimeout = 5\n[t]\ncall = \"ADD32\"\n",
       "t.toml:2: unknown key 'timeout' in the file (did you mean 'timeout_cycles'?)\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD23\"\n",
       "t.toml:3: call: ADD23: no symbol ADD23 is known\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\nmemory = { \"BUFER+2\" = [1] }\n",
       "t.toml:4: memory: BUFER+2: no symbol BUFER is known\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\nR1 = true\n",
       "t.toml:4: R1 is a boolean, expected an address (a string such as \"NAME\", \">A000\", or "
       "an integer)\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\nexpect = { memory = { BUFFER = [256] } }\n",
       "t.toml:4: memory at BUFFER = 256 is out of range (0 to 255)\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\nmemory = { BUFFER = \"caf\u00e9\" }\n",
       "t.toml:4: memory at BUFFER: the text holds a character outside ASCII (give bytes as an "
       "array of integers)\n"},
      {"program = \"math.yol\"\n[t]\njump = \"ADD32\"\n",
       "t.toml:2: test 't': jump needs until (the address that ends the test)\n"},
      {"program = \"math.yol\"\n[t]\nR1 = 1\n",
       "t.toml:2: test 't' has no call, blwp or jump: what does it run?\n"},
      {"\nprogram = \"math.yol\"\nbase = \">4000\"\n[t]\ncall = \"ADD32\"\n",
       "t.toml:2: the program loads bytes at >4000, where the ti99 machine has no RAM\n"},
      {"program = \"math.yol\"\nmachine = \"bare\"\n[t]\ncall = \"ADD32\"\nexpect.vram = { 0 = [1] }\n",
       "t.toml:5: vram is the ti99 machine's\n"},
      {"program = []\n[t]\ncall = \"ADD32\"\n",
       "t.toml:1: program is an empty array: give the files to load\n"},
      {"program = \"math.yol\"\n[t]\ncall = \"ADD32\"\nkeys = \"{WAT 3}\"\n",
       "t.toml:4: keys: no key is named {WAT 3}\n"},
      {"program = \"math.yol\"\n[t\ncall = \"ADD32\"\n",
       "t.toml:2: Error while parsing table header: expected ']', saw '\\n'\n"},
      {"program = \"broken.yol\"\n[t]\ncall = \"A\"\n",
       "t.toml:1: broken.yol cannot be loaded\n  broken.yol:2: Undefined symbol: NOWHERE\n"},
      {"program = \"missing.x99\"\n[t]\ncall = \"A\"\n",
       "t.toml:1: missing.x99 cannot be loaded\n  can't read missing.x99: No such file or directory\n"},
  };
  // t.toml is overwritten for each case while the two sources stay as written. The file's text is
  // attached to the checks because the loop would otherwise not tell which case failed.
  for (const auto& c : cases) {
    dir.write("t.toml", c.toml);
    RunResult r = ysim_test(dir, {"t.toml"});
    EXPECT_EQ(r.status, 2) << c.toml;
    // An empty standard output means that neither a PASS or FAIL line nor the closing summary was
    // printed.
    EXPECT_EQ(r.out, "") << c.toml;
    EXPECT_EQ(r.err, c.message) << c.toml;
  }
}

// A routine that never returns fails at the file's timeout with the place it was.
TEST(YsimTest, ARoutineThatNeverReturnsTimesOut) {
  TempDir dir;
  dir.write("math.yol", MATH);
  // INC takes 10 cycles and the taken JMP another 10, so 1000 cycles are 50 rounds or 100
  // instructions, and the run stops with the INC at >A00A next in turn. Changing timeout_cycles
  // changes the numbers checked below.
  dir.write("t.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\ntimeout_cycles = 1000\n"
            "[spin]\ncall = \"SPIN\"\n");
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 1);
  // The first line is compared whole, with its newline; of the trace that follows, just the
  // heading is looked for.
  EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1),
            "FAIL spin: timed out after 1000 cycles at >A00A (SPIN, math.yol:8)\n")
      << r.out;
  EXPECT_NE(r.out.find("after 1000 cycles and 100 instructions, the last ones:\n"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("\n0 passed, 1 failed\n"), std::string::npos);
}

// The file's setup runs before each test, the test's own after it, their cycles not counted;
// each test starts from the machine as loaded, whatever the tests before it changed.
TEST(YsimTest, SetupsAndAFreshMachineForEveryTest) {
  TempDir dir;
  // BUMP counts in a word of the program's memory rather than in a register. If that memory were
  // carried over from one test to the next, second would find COUNT at 1 and end with R0 = 2.
  dir.write("lib.yol",
            "       DEF  INIT\n"
            "INIT   LI   R5,>1000\n"
            "       RT\n"
            "MORE   INC  R5\n"
            "       RT\n"
            "BUMP   INC  @COUNT\n"  // 10 + 8
            "       MOV  @COUNT,R0\n"
            "       RT\n"
            "COUNT  DATA 0\n"
            "       END\n");
  // INIT sets R5 to >1000 for each test, and MORE, the setup of second, adds 1 to it. The result
  // >1001 needs both setups to run, the file's first: in the other order INIT would overwrite the
  // increment. The workspace test shows that R5 from the file's setup is also there when the test
  // chooses its own WP.
  dir.write("t.toml",
            "program = \"lib.yol\"\nmachine = \"bare\"\nsetup = \"INIT\"\n"
            "[first]\ncall = \"BUMP\"\nexpect = { R0 = 1, R5 = 0x1000 }\n"
            "[second]\ncall = \"BUMP\"\nsetup = \"MORE\"\nexpect = { R0 = 1, R5 = 0x1001 }\n"
            "[workspace]\ncall = \"BUMP\"\nWP = 0x2000\nexpect = { R0 = 1, R5 = 0x1000 }\n");
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 0) << r.out;
  // INC @COUNT 18, MOV @COUNT,R0 14 + 8, RT 12.
  EXPECT_EQ(r.out,
            "PASS first (52 cycles)\nPASS second (52 cycles)\nPASS workspace (52 cycles)\n"
            "3 passed, 0 failed\n");
}

// A table of cases: each case its own test, named NAME[i], its inputs and expectations over the
// test's.
TEST(YsimTest, ATableOfCases) {
  TempDir dir;
  dir.write("math.yol", MATH);
  // R3 = 0 and R4 = 1 come from the test and R1 and R2 from each case. The first case has no carry
  // and takes 50 cycles, the second carries and takes 58, both within the test's limit of 60. The
  // third also takes 50 but lowers the limit to 40, so it fails although its sums are right.
  dir.write("t.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\n"
            "[add]\ncall = \"ADD32\"\nR3 = 0\nR4 = 1\nexpect = { max_cycles = 60 }\n"
            "cases = [\n"
            "  { R1 = 0, R2 = 1, expect = { R1 = 0, R2 = 2 } },\n"
            "  { R1 = 0, R2 = 0xFFFF, expect = { R1 = 1, R2 = 0, status = { C = false } } },\n"
            "  { R1 = 5, R2 = 0, expect = { R1 = 5, R2 = 1, max_cycles = 40 } },\n"
            "]\n");
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 1);
  // The text is cut before the trace, which starts with the indented word after, so that the check
  // covers the test lines and the problems alone.
  EXPECT_EQ(r.out.substr(0, r.out.find("    after")),
            "PASS add[0] (50 cycles)\nPASS add[1] (58 cycles)\n"
            "FAIL add[2]: cycles = 50, expected at most 40\n"
            "    cycles = 50, expected at most 40\n");
  EXPECT_NE(r.out.find("\n2 passed, 1 failed\n"), std::string::npos);
}

// Tests run on several threads report exactly as one thread does: the same lines in the files'
// order, the same JUnit report; with several files a test is FILE:NAME.
TEST(YsimTest, ParallelRunsReportAsSerialOnes) {
  // The two files hold the same tests and differ in the machine, so a mix-up between files would
  // show in the cycle counts as well as in the names.
  TempDir dir;
  dir.write("math.yol", MATH);
  std::string a = "program = \"math.yol\"\nmachine = \"bare\"\n";
  std::string b = "program = \"math.yol\"\n";
  // The low words add up to i * 2000 + 30000, which passes 65535 from i = 18 on (66000), so R1
  // ends as 0 for t0 to t17 and as 1 for t18 to t23. The expected i % 3 agrees for 0, 3, 6, 9, 12,
  // 15, 19 and 22: 8 passes and 16 failures in each file, hence 16 and 32 in total.
  for (int i = 0; i < 24; i++) {
    std::string test = "[t" + std::to_string(i) + "]\ncall = \"ADD32\"\nR2 = " +
                       std::to_string(i * 2000) + "\nR4 = 30000\nexpect = { R1 = " +
                       std::to_string(i % 3) + " }\n";
    a += test;
    b += test;
  }
  dir.write("a.toml", a);
  dir.write("b.toml", b);
  // Each run writes its JUnit report under its own name, so that the second doesn't replace the
  // first before they are compared.
  RunResult serial = ysim_test(dir, {"--jobs", "1", "--junit", "s.xml", "a.toml", "b.toml"});
  RunResult parallel = ysim_test(dir, {"--jobs", "8", "--junit", "p.xml", "a.toml", "b.toml"});
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  EXPECT_EQ(serial.out, parallel.out);
  EXPECT_EQ(dir.read("s.xml"), dir.read("p.xml"));
  // The serial output stands for both runs from here on, as the two have just been compared as
  // equal.
  EXPECT_EQ(serial.out.substr(0, serial.out.find('\n')), "PASS a.toml:t0 (50 cycles)");
  // The same routine on the ti99, its code in expansion RAM: four wait states for each of the
  // four fetches, none for the workspace in the scratchpad or B's read at the return address
  // (console ROM).
  EXPECT_NE(serial.out.find("\nPASS b.toml:t0 (66 cycles)\n"), std::string::npos) << serial.out;
  // t23 is the last failure of a.toml and t1 the first of b.toml, so this order means that the
  // first file's failures come out before the second's. The colon after t1 keeps the search from
  // stopping at t10 or a later name that starts the same way.
  EXPECT_LT(serial.out.find("FAIL a.toml:t23"), serial.out.find("FAIL b.toml:t1:"));
  EXPECT_NE(serial.out.find("\nFAIL b.toml:t23: R1 = >0001, expected >0002\n"), std::string::npos);
  // The search for a newline starts at the last character but one, to skip the newline that ends
  // the output, and so finds the one before the summary line.
  EXPECT_EQ(serial.out.substr(serial.out.rfind('\n', serial.out.size() - 2)),
            "\n16 passed, 32 failed\n");
}

}  // namespace

namespace {

// The times in the report are worked out from simulated cycles and not from the clock of the
// computer, which is why the whole XML text can be compared exactly.
TEST(YsimTest, JUnitReportOfSimulatedTime) {
  TempDir dir;
  dir.write("math.yol", MATH);
  // Both tests take 50 cycles, or 16.67 microseconds, printed as 0.000017. The suite's time is
  // rounded from the sum of 100 cycles, 33.3 microseconds, and so is 0.000033 and not twice the
  // printed time of a test. In bad both registers are wrong; R1 is reported first although the
  // file names R2 first, and it supplies the message attribute.
  dir.write("unit.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\n"
            "[ok]\ncall = \"ADD32\"\nR2 = 1\nR4 = 2\nexpect = { R2 = 3 }\n"
            "[bad]\ncall = \"ADD32\"\nR2 = 1\nR4 = 2\nexpect = { R2 = 4, R1 = 1 }\n");
  RunResult r = ysim_test(dir, {"--junit", "report.xml", "unit.toml"});
  EXPECT_EQ(r.status, 1);
  // 50 cycles are 50 / 3,000,000 s.
  EXPECT_EQ(dir.read("report.xml"),
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites>\n"
            "  <testsuite name=\"unit.toml\" tests=\"2\" failures=\"1\" errors=\"0\" skipped=\"0\" "
            "time=\"0.000033\">\n"
            "    <testcase name=\"ok\" classname=\"unit\" time=\"0.000017\"/>\n"
            "    <testcase name=\"bad\" classname=\"unit\" time=\"0.000017\">\n"
            "      <failure message=\"R1 = &gt;0000, expected &gt;0001\">R1 = &gt;0000, expected "
            "&gt;0001\n"
            "R2 = &gt;0003, expected &gt;0004\n"
            "after 50 cycles and 4 instructions, the last ones:\n"
            "  &gt;A000 ADD32 math.yol:3            A    R4,R2\n"
            "  &gt;A002 ADD32+&gt;2 math.yol:4         JNC  ADD1\n"
            "  &gt;A006 ADD1 math.yol:6             A    R3,R1\n"
            "  &gt;A008 ADD1+&gt;2 math.yol:7          B    *R11\n"
            "</failure>\n"
            "    </testcase>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
}

TEST(YsimTest, JUnitReportOnStandardOutputAfterTheTestLines) {
  TempDir dir;
  dir.write("math.yol", MATH);
  dir.write("unit.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\n"
            "[ok]\ncall = \"ADD32\"\nR2 = 1\nR4 = 2\nexpect = { R2 = 3 }\n");
  // The name - selects standard output for the report. The summary line has to be complete before
  // the XML declaration begins.
  RunResult r = ysim_test(dir, {"--junit", "-", "unit.toml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "PASS ok (50 cycles)\n1 passed, 0 failed\n"
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<testsuites>\n"
            "  <testsuite name=\"unit.toml\" tests=\"1\" failures=\"0\" errors=\"0\" skipped=\"0\" "
            "time=\"0.000017\">\n"
            "    <testcase name=\"ok\" classname=\"unit\" time=\"0.000017\"/>\n"
            "  </testsuite>\n"
            "</testsuites>\n");
  // Guards against - being taken as a file name, which would leave a file of that name in the
  // folder.
  EXPECT_FALSE(dir.exists("-"));
}

// The one test in the file passes, so the status 2 comes from the failed output alone: a run whose
// results didn't reach the reader must not count as a success.
TEST(YsimTest, AReportThatCannotBeWrittenFailsTheRun) {
  TempDir dir;
  dir.write("math.yol", MATH);
  dir.write("unit.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\n"
            "[ok]\ncall = \"ADD32\"\nR2 = 1\nR4 = 2\nexpect = { R2 = 3 }\n");
  // run_ysim is called directly here because the test has to supply the output streams itself. The
  // test file is given with its folder for the same reason, since dir isn't passed to the call.
  std::vector<std::string> args = {"ysim", "test", dir.path() + "/unit.toml"};
  std::vector<char*> argv;
  // argv points into the strings of args, so args must not be changed or destroyed before run_ysim
  // has returned.
  for (std::string& a : args) argv.push_back(a.data());
  // The closing null pointer follows the convention for argv and isn't counted: the argument count
  // passed below is args.size(), which is 3.
  argv.push_back(nullptr);
  Console console;
  // On Linux, /dev/full can be opened for writing, but what is written to it fails with "No space
  // left on device". The stream may buffer the text, so the failure can surface as late as the
  // flush.
  console.out = std::fopen("/dev/full", "w");
  ASSERT_NE(console.out, nullptr);
  console.err = std::tmpfile();
  EXPECT_EQ(run_ysim(static_cast<int>(args.size()), argv.data(), console), 2);
  // The C library requires a repositioning between writing to a stream and reading from it; this
  // one also goes back to the start of the message.
  std::rewind(console.err);
  char text[256] = {};
  // At most 255 of the 256 zeroed bytes are filled, so the text stays terminated for the
  // conversion to a string below.
  EXPECT_GT(std::fread(text, 1, sizeof text - 1, console.err), 0u);
  EXPECT_NE(std::string(text).find("ysim test: can't write standard output: No space left on device"),
            std::string::npos)
      << text;
  std::fclose(console.out);
  std::fclose(console.err);
}

// The registers start at 0 in these tests, so ADD32 runs without a carry in 50 cycles, and the
// counts in the expected lines are those of the routines alone.
TEST(YsimTest, FiltersChooseTestsAndOneThatMatchesNoneIsABadCommandLine) {
  TempDir dir;
  dir.write("math.yol", MATH);
  dir.write("t.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\n"
            "[add_one]\ncall = \"ADD32\"\n[add_two]\ncall = \"ADD32\"\n[swap]\nblwp = \"VEC\"\n");
  RunResult r = ysim_test(dir, {"--filter", "add_*", "t.toml"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "PASS add_one (50 cycles)\nPASS add_two (50 cycles)\n2 passed, 0 failed\n");
  // Several filters add up: a test runs if one of them matches. The results keep the order of the
  // file, so add_one comes before swap although its filter is given second.
  r = ysim_test(dir, {"--filter", "swap", "--filter", "*one", "t.toml"});
  EXPECT_EQ(r.out, "PASS add_one (50 cycles)\nPASS swap (60 cycles)\n2 passed, 0 failed\n");
  // A table's name runs its cases; a case's own name, brackets and all, runs that case.
  dir.write("c.toml",
            "program = \"math.yol\"\nmachine = \"bare\"\n[add]\ncall = \"ADD32\"\n"
            "cases = [ { R1 = 1 }, { R1 = 2 } ]\n[add2]\ncall = \"ADD32\"\n");
  // The name add has to match in full, so add2, which merely begins with it, isn't run.
  r = ysim_test(dir, {"--filter", "add", "c.toml"});
  EXPECT_EQ(r.out, "PASS add[0] (50 cycles)\nPASS add[1] (50 cycles)\n2 passed, 0 failed\n");
  r = ysim_test(dir, {"--filter", "add[1]", "c.toml"});
  EXPECT_EQ(r.out, "PASS add[1] (50 cycles)\n1 passed, 0 failed\n");
  // The first filter does match two tests, yet one filter without a match refuses the whole run
  // before a test starts. A misspelt name can thus not pass unnoticed beside a good one.
  r = ysim_test(dir, {"--filter", "add_*", "--filter", "sub*", "t.toml"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "ysim test: --filter sub* matches no test\n");
  // The first element spells out its type so that the braced list has a type to deduce; the others
  // are converted to it. The cases are no test file at all, a job count of 0 and an unknown
  // option.
  for (std::vector<std::string> args : {std::vector<std::string>{}, {"--jobs", "0", "t.toml"},
                                        {"--bogus", "t.toml"}}) {
    EXPECT_EQ(ysim_test(dir, args).status, 2);
  }
}

// The file names no machine and so runs on the ti99, which is what gives the failed test video
// memory and a picture to dump beside its memory and trace.
TEST(YsimTest, DumpsOfAFailedTest) {
  TempDir dir;
  dir.write("math.yol", MATH);
  dir.write("t.toml",
            "program = \"math.yol\"\n"
            "[pass]\ncall = \"ADD32\"\n"
            "[fail]\ncall = \"CLEAR\"\nmemory = { BUFFER = [9, 9] }\nexpect = { R0 = 1 }\n");
  RunResult r = ysim_test(dir, {"--dump-dir", "dumps", "t.toml"});
  EXPECT_EQ(r.status, 1);
  // Dumps go to a folder named after the test file and are named after the test. A test that
  // passes leaves none.
  EXPECT_FALSE(dir.exists("dumps/t/pass.mem"));
  std::string memory = dir.read("dumps/t/fail.mem");
  // The dump holds the whole 64 KB address space, so an address is also the offset into it. The
  // size is asserted because substr below would throw on a dump shorter than >A00E.
  ASSERT_EQ(memory.size(), 65536u);
  EXPECT_EQ(memory.substr(0xA00E, 4), std::string(4, '\0'));  // BUFFER as the routine left it
  EXPECT_EQ(dir.read("dumps/t/fail.vram").size(), 16384u);
  // A PNG file starts with a byte outside ASCII, then the letters PNG, so the comparison begins at
  // the second byte.
  EXPECT_EQ(dir.read("dumps/t/fail.png").substr(1, 3), "PNG");
  std::string trace = dir.read("dumps/t/fail.trace");
  EXPECT_NE(trace.find("CLR  @BUFFER"), std::string::npos) << trace;
  EXPECT_EQ(std::count(trace.begin(), trace.end(), '\n'), 4) << trace;  // the header and 3 lines
  // Two files of one name from two folders keep their dumps apart.
  dir.write("a/t.toml", "program = \"../math.yol\"\n[fail]\ncall = \"ADD32\"\nexpect = { R0 = 1 }\n");
  // Both test files are called t.toml and have a test named fail. The first on the command line
  // keeps the folder t and the second gets t-2; the routine named in each trace tells which is
  // which.
  r = ysim_test(dir, {"--dump-dir", "two", "t.toml", "a/t.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(dir.read("two/t/fail.trace").find("CLR  @BUFFER"), std::string::npos);
  EXPECT_NE(dir.read("two/t-2/fail.trace").find("ADD32"), std::string::npos);
}

// The ti99's video: the screen and video memory as a routine leaves them, and keys typed for a
// routine that scans the keyboard through the console's scan at >000E.
TEST(YsimTest, ScreenVideoMemoryAndKeysOnTheTi99) {
  TempDir dir;
  // The video chip takes an address low byte first, and MOVB sends a register's high byte, hence
  // the SWPB before each write: >4020 goes out as >20 and then >40, where the >40 bit asks for
  // writing. Address >20 is the start of row 1, at 32 columns to a row. WAITK keeps its return
  // address in R10 and comes back to the workspace at >8300 after the scan, so it must also be
  // started in that workspace.
  dir.write("screen.yol",
            "       DEF  HELLO,WAITK\n"
            "HELLO  LI   R0,>4000+32\n"  // row 1
            "       SWPB R0\n"
            "       MOVB R0,@>8C02\n"
            "       SWPB R0\n"
            "       MOVB R0,@>8C02\n"
            "       LI   R1,MSG\n"
            "       LI   R2,5\n"
            "HL1    MOVB *R1+,@>8C00\n"
            "       DEC  R2\n"
            "       JNE  HL1\n"
            "       RT\n"
            "MSG    TEXT 'HELLO'\n"
            "       EVEN\n"
            "WAITK  MOV  R11,R10\n"
            "WAIT1  LWPI >83E0\n"
            "       BL   @>000E\n"
            "       LWPI >8300\n"
            "       MOVB @>837C,R0\n"
            "       ANDI R0,>2000\n"
            "       JEQ  WAIT1\n"
            "       MOVB @>8375,R1\n"
            "       B    *R10\n"
            "       END\n");
  // HELLO covers five of the seven letters placed at >20, and the FG left behind shows that the
  // routine wrote no further. In rows the array is counted from row 0, which must be blank. WAITK
  // moves the key code as a byte into the high half of R1, so Q, which is >51 in ASCII, gives
  // 0x5100.
  dir.write("t.toml",
            "program = \"screen.yol\"\n"
            "[hello]\ncall = \"HELLO\"\n"
            "vram = { 0x0020 = \"ABCDEFG\" }\n"
            "expect = { screen = { 1 = \"HELLOFG\" }, vram = { 0x20 = \"HELLOFG\" } }\n"
            "[rows]\ncall = \"HELLO\"\n"
            "expect = { screen = [\"\", \"HELLO\"] }\n"
            "[wrong]\ncall = \"HELLO\"\n"
            "expect = { screen = [\"HELLO\"], vram = { 0x20 = [0x48, 0x45] } }\n"
            "[key]\ncall = \"WAITK\"\nkeys = \"Q\"\nexpect = { R1 = 0x5100 }\n");
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("PASS hello ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("PASS rows ("), std::string::npos) << r.out;
  // The video memory expected by wrong is right, as >48 and >45 are H and E, so the screen's row 0
  // is what makes it fail.
  EXPECT_NE(r.out.find("FAIL wrong: screen row 0 = \"\", expected \"HELLO\"\n"), std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("PASS key ("), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("3 passed, 1 failed"), std::string::npos) << r.out;
}

// Interrupts stay masked unless the file lets them in; then the interrupt service's cycles
// count too.
TEST(YsimTest, InterruptsOnlyWhenTheFileAsks) {
  TempDir dir;
  // Longer than a frame (50,000 cycles): 3,000 times DEC 10+4 and JNE 10+4.
  dir.write("wait.yol", "       DEF  WAIT\nWAIT   DEC  R0\n       JNE  WAIT\n       RT\n       END\n");
  // The loop lasts longer than one frame, so a video interrupt is bound to fall due during it. A
  // shorter loop could finish before the first one and the test would prove nothing.
  dir.write("masked.toml", "program = \"wait.yol\"\n[wait]\ncall = \"WAIT\"\nR0 = 3000\n");
  // The 9901's mask bit of the video interrupt, cleared through cru, keeps the frame's interrupt
  // out.
  dir.write("open.toml",
            "program = \"wait.yol\"\ninterrupts = true\n[wait]\ncall = \"WAIT\"\nR0 = 3000\n"
            "expect = { writes_only = [] }\n"  // the interrupt service's writes are not the routine's
            "[quiet]\ncall = \"WAIT\"\nR0 = 3000\ncru = { 2 = 0 }\n");
  // The masked run gives the exact cycle count against which the two tests of open.toml are
  // measured.
  RunResult masked = ysim_test(dir, {"masked.toml"});
  RunResult open = ysim_test(dir, {"open.toml"});
  // 2999 taken jumps of 14, one not taken of 12, 3000 DEC of 14, the return 16.
  EXPECT_EQ(masked.out, "PASS wait (84014 cycles)\n1 passed, 0 failed\n");
  // The first parenthesis in the output belongs to the wait test, and stoull stops at the space
  // after the number. The count is compared as a lower bound, leaving the length of the interrupt
  // service open.
  uint64_t cycles = std::stoull(open.out.substr(open.out.find('(') + 1));
  EXPECT_GT(cycles, 84014u) << open.out;
  EXPECT_NE(open.out.find("\nPASS quiet (84014 cycles)\n"), std::string::npos) << open.out;
  // A routine that raises the mask itself lets the interrupt in; its service's writes are still
  // not the routine's.
  dir.write("limi.yol", "       DEF  OPEN\nOPEN   LIMI 2\n       MOVB @>8379,R2\n"
                        "OPEN1  CB   @>8379,R2\n       JEQ  OPEN1\n       LIMI 0\n       RT\n"
                        "       END\n");
  dir.write("limi.toml", "program = \"limi.yol\"\n[open]\ncall = \"OPEN\"\n"
                         "expect = { writes_only = [] }\n");
  // OPEN waits until the byte at >8379, which the console's interrupt service changes, differs
  // from the value it read first. Reaching the return is therefore proof in itself that an
  // interrupt was served; without one the loop would run into the timeout.
  RunResult limi = ysim_test(dir, {"limi.toml"});
  EXPECT_EQ(limi.out.substr(0, 10), "PASS open ") << limi.out;
}

}  // namespace

namespace {

// A program whose counts are known by hand (bare: no wait states): SUB is called three times.
constexpr char COUNTED[] =
    "       DEF  START\n"
    "START  LWPI >2000\n"     // once, 10
    "       LI   R2,3\n"      // once, 12
    "LOOP   BL   @SUB\n"      // 3 x (12 + 8)
    "       DEC  R2\n"        // 3 x 10
    "       JNE  LOOP\n"      // 10 + 10 + 8
    "       LI   R0,>0101\n"  // 12
    "       MOV  R0,@>1FFE\n" // 14 + 8: the exit
    "SUB    INC  R1\n"        // 3 x 10
    "       RT\n"             // 3 x 12
    "NEVER  CLR  R1\n"
    "       RT\n"
    "TABLE  DATA 1,2\n"
    "       END\n";

/// The lines of an annotated listing that hold a statement of the source, and the routines.
std::string statement_lines(const std::string& text) {
  // Collects the lines worth comparing, so that page headings and blank lines of the listing
  // needn't be spelled out in the tests. Once the heading of the routines is met, the rest of the
  // text is kept as it stands, because those lines carry no source line number.
  std::string out;
  size_t start = 0;
  bool routines = false;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (line.rfind("Routines:", 0) == 0) routines = true;
    // The source's line number stands in columns 22-25 of a listing line.
    bool statement = line.size() > 26 && line[25] >= '0' && line[25] <= '9';
    // The second word of an instruction has a line of its own with the same source line number and
    // blank counts, so it is kept along with the first.
    if (routines || statement) out += line + "\n";
  }
  return out;
}

TEST(YsimAnnotate, CountsAndCyclesOfARunKnownByHand) {
  TempDir dir;
  dir.write("counted.yol", COUNTED);
  // The program is run directly rather than through a test file, so it ends by way of its own
  // write to the exit port, and the status it stores there becomes the status of ysim.
  RunResult r = ysim(dir, {"--machine", "bare", "--entry", "START", "--annotate", "ann",
                           "counted.yol"});
  EXPECT_EQ(r.status, 1) << r.err;
  // A dash marks statements that aren't instructions, such as DEF and DATA, and ##### marks
  // instructions that never ran. The cycles are totals over the runs: BL is 3 x 20 = 60, and JNE
  // is 28 because it is taken twice and falls through once. LOOP has no calls since it is reached
  // by running on from START, while SUB takes 10 + 12 = 22 cycles in each of its three calls.
  EXPECT_EQ(statement_lines(dir.read("ann/counted.l99")),
            "       -            -    1 0000   0000            DEF  START\n"
            "       1           10    2 0000   02E0     START  LWPI >2000\n"
            "                         2 0002   2000      \n"
            "       1           12    3 0004   0202            LI   R2,3\n"
            "                         3 0006   0003      \n"
            "       3           60    4 0008   06A0     LOOP   BL   @SUB\n"
            "                         4 000A   0018'     \n"
            "       3           30    5 000C   0602            DEC  R2\n"
            "       3           28    6 000E   16FC            JNE  LOOP\n"
            "       1           12    7 0010   0200            LI   R0,>0101\n"
            "                         7 0012   0101      \n"
            "       1           22    8 0014   C800            MOV  R0,@>1FFE\n"
            "                         8 0016   1FFE      \n"
            "       3           30    9 0018   0581     SUB    INC  R1\n"
            "       3           36   10 001A   045B            RT\n"
            "   #####        #####   11 001C   04C1     NEVER  CLR  R1\n"
            "   #####        #####   12 001E   045B            RT\n"
            "       -            -   13 0020   0001     TABLE  DATA 1,2\n"
            "                        13 0022   0002      \n"
            "       -            -   14                        END\n"
            "Routines: instructions run / instructions, calls, cycles per call min/avg/max\n"
            "  START        2 / 2            0  -\n"
            "  LOOP         5 / 5            0  -\n"
            "  SUB          2 / 2            3  22/22/22\n"
            "  NEVER        0 / 2            0  -\n");
  // The exit instruction is at offset >14 of the code, and LOOP at >8 is the nearest label below
  // it, which gives LOOP+>C.
  EXPECT_NE(r.err.find("exit status 1 at >A014 (LOOP+>C, counted.yol:8)"), std::string::npos)
      << r.err;
  // A page's form feed stays at the start of its line, before the columns.
  std::string text = dir.read("ann/counted.l99");
  EXPECT_NE(text.find("\n\f       -            - "), std::string::npos) << text;
  EXPECT_EQ(text.find(" \f"), std::string::npos) << text;
}

// The tests of a file together: SUB called by the tests and by the routine they call.
TEST(YsimAnnotate, AllTestsOfAFileTogether) {
  TempDir dir;
  dir.write("counted.yol", COUNTED);
  // SUB is called once by each of the first two tests and once by the BL of the third. With R2 = 1
  // the JNE falls through at once to LOOP+8, where the third test ends, so three of LOOP's five
  // instructions run: BL, DEC and JNE.
  dir.write("t.toml",
            "program = \"counted.yol\"\nmachine = \"bare\"\n"
            "[sub]\ncall = \"SUB\"\n"
            "[twice]\ncall = \"SUB\"\nR1 = 5\nexpect = { R1 = 6 }\n"
            "[loop]\njump = \"LOOP\"\nuntil = \"LOOP+8\"\nR2 = 1\n");
  RunResult r = ysim_test(dir, {"--annotate", "ann", "t.toml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  std::string lines = statement_lines(dir.read("ann/counted.l99"));
  EXPECT_NE(lines.find("       1           20    4 0008   06A0     LOOP   BL   @SUB\n"),
            std::string::npos) << lines;
  EXPECT_NE(lines.find("       3           30    9 0018   0581     SUB    INC  R1\n"),
            std::string::npos) << lines;
  // No test starts at START or gets there, so its lines must be marked as never run even though
  // other code of the same program was.
  EXPECT_NE(lines.find("   #####        #####    2 0000   02E0     START  LWPI >2000\n"),
            std::string::npos) << lines;
  EXPECT_NE(lines.find("  LOOP         3 / 5            0  -\n"), std::string::npos) << lines;
  EXPECT_NE(lines.find("  SUB          2 / 2            3  22/22/22\n"), std::string::npos)
      << lines;
  // A setup ran: its runs count too (not in the tests' cycles).
  dir.write("s.toml", "program = \"counted.yol\"\nmachine = \"bare\"\nsetup = \"NEVER\"\n"
                      "[a]\ncall = \"SUB\"\n[b]\ncall = \"SUB\"\n");
  // NEVER runs once as the setup of each test, giving two runs of CLR and 2 x 10 = 20 cycles in
  // the listing. The tests are still reported with the 22 cycles of SUB alone.
  r = ysim_test(dir, {"--annotate", "set", "s.toml"});
  EXPECT_EQ(r.out, "PASS a (22 cycles)\nPASS b (22 cycles)\n2 passed, 0 failed\n");
  lines = statement_lines(dir.read("set/counted.l99"));
  EXPECT_NE(lines.find("       2           20   11 001C   04C1     NEVER  CLR  R1\n"),
            std::string::npos) << lines;
  EXPECT_NE(lines.find("  NEVER        2 / 2            2  22/22/22\n"), std::string::npos)
      << lines;
  // Two modules of one name (from two folders) each get a listing of their own.
  dir.write("a/m.yol", "       DEF  FA\nFA     INC  R1\n       RT\n       END\n");
  dir.write("b/m.yol", "       DEF  FB\nFB     DEC  R1\n       RT\n       END\n");
  dir.write("two.toml", "program = [\"a/m.yol\", \"b/m.yol\"]\nmachine = \"bare\"\n"
                        "[b]\ncall = \"FB\"\n");
  // Both modules belong to one program, so the listings are numbered in the order of its program
  // array: m.l99 for the first and m-2.l99 for the second. FB alone is called, so FA being marked
  // as never run shows that the counts went to the right module.
  r = ysim_test(dir, {"--annotate", "two", "two.toml"});
  EXPECT_EQ(r.err, "");
  EXPECT_NE(dir.read("two/m.l99").find("   #####        #####    2 0000   0581     FA     INC  R1"),
            std::string::npos);
  EXPECT_NE(dir.read("two/m-2.l99").find("       1           10    2 0000   0601     FB     DEC  R1"),
            std::string::npos);
}

// An object file's listing beside it is annotated too; a program without listings is refused
// with a message that says what to give.
TEST(YsimAnnotate, ObjectFilesWithTheirListingsAndInputsWithout) {
  TempDir dir;
  dir.write("counted.yol", COUNTED);
  // Assembles the source to counted.x99 with its listing counted.l99 beside it, the pair that the
  // next run depends on. The assertion stops the test here if that fails.
  RunResult a = run_in_process(dir, {"-ocounted", "-lcounted", "counted"});
  ASSERT_EQ(a.status, 0) << a.out;
  // The program is loaded at >1000, but the annotated listing keeps the offsets it was assembled
  // with, so SUB still stands at 0018. The place of the exit does move, to >1014, and is counted
  // from START here, not from LOOP as it is when the source is given.
  RunResult r = ysim(dir, {"--machine", "bare", "--base", ">1000", "--entry", "START",
                           "--annotate", "ann", "counted.x99"});
  EXPECT_EQ(r.status, 1) << r.err;
  std::string lines = statement_lines(dir.read("ann/counted.l99"));
  EXPECT_NE(lines.find("       3           30    9 0018   0581     SUB    INC  R1\n"),
            std::string::npos) << lines;
  // From the listing, the place of the exit is the listing's line.
  EXPECT_NE(r.err.find("exit status 1 at >1014 (START+>14, counted.l99:"), std::string::npos)
      << r.err;
  dir.write("counted.l99", "");
  // With the listing gone there is nothing to annotate. The run is refused with status 2, and the
  // folder for the annotations isn't created either.
  std::remove((dir.path() + "/counted.l99").c_str());
  r = ysim(dir, {"--machine", "bare", "--entry", "START", "--annotate", "ann2", "counted.x99"});
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("ysim: --annotate needs the program's listings: no NAME.l99 beside "
                       "counted.x99 (assemble with -lNAME, or give the sources)\n"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(dir.exists("ann2"));
}

}  // namespace

namespace {

// The checks of share/yol/ysimtest.yol: each passes where it should, and a failing one ends the
// run with status 1 and names its line.
TEST(YsimTestLibrary, ChecksPassOrEndTheRunAtTheFailingLine) {
  TempDir dir;
  // >FFFF + 1 makes R1 zero and sets the carry, which ASSERTC and then ASSERTZ read, so nothing
  // that changes the status may come between the addition and these two. ASSERTEQB compares the
  // high byte of R3 = >0001, which is 0, and @ONE+1 is the low byte of ONE, which is 1. INC then
  // makes R1 1, with neither carry nor zero.
  const std::string checks =
      "       DEF  TESTS\n"
      "       COPY \"ysimtest.yol\"\n"
      "TESTS  LWPI >8300\n"
      "       LI   R1,>FFFF\n"
      "       LI   R3,1\n"
      "       A    R3,R1\n"
      "       ASSERTC\n"
      "       ASSERTZ\n"
      "       ASSERTI R1,0\n"
      "       ASSERTEQ R1,@ZERO\n"
      "       ASSERTEQB R3,@ZERO\n"
      "       ASSERTNEB @ONE+1,@ZERO\n"
      "       ASSERTNE R3,@ZERO\n"
      "       INC  R1\n"
      "       ASSERTNC\n"
      "       ASSERTNZ\n";
  dir.write("pass.yol", checks + "       TESTPASS\nZERO   DATA 0\nONE    DATA 1\n       END\n");
  // R1 is 1 by now, so this comparison with 0 fails. It is the 17th line of the source, after the
  // 16 in checks; a line added to checks moves the number expected below.
  dir.write("fail.yol", checks + "       ASSERTEQ R1,@ZERO\n       TESTPASS\nZERO   DATA 0\n"
                                 "ONE    DATA 1\n       END\n");
  const std::string include = std::string("--include=") + YOL_SOURCE_DIR + "/share/yol";
  // The same sources run on both machines, so the checks may not depend on hardware that one of
  // them lacks.
  for (const char* machine : {"ti99", "bare"}) {
    RunResult r = ysim(dir, {include, "--machine", machine, "--entry", "TESTS", "pass.yol"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    r = ysim(dir, {include, "--machine", machine, "--entry", "TESTS", "fail.yol"});
    EXPECT_EQ(r.status, 1);
    // Just the start of the address is checked, which leaves the size of the code that the checks
    // expand to free to change. The line checked next must be that of fail.yol, where the check is
    // used, and not a line of ysimtest.yol.
    EXPECT_NE(r.err.find("ysim: exit status 1 at >A0"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", fail.yol:17)\n"), std::string::npos) << r.err;
  }
  // The same checks as one test of a test file.
  dir.write("t.toml", "program = \"fail.yol\"\ninclude = \"" + std::string(YOL_SOURCE_DIR) +
                          "/share/yol\"\n[checks]\njump = \"TESTS\"\nuntil = \"ZERO\"\n"
                          "expect = { exit = 0 }\n");
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("FAIL checks: exit = 1, expected 0, at >A0"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" (TESTS+>"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(", fail.yol:17)\n"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The shipped example passes on the ti99, where the workspace's scratchpad has mirrors that
// writes_only must not take for writes elsewhere.
TEST(YsimTestExample, MathlibTestsPass) {
  TempDir dir;
  // The test file is named by its path in the source tree, while the annotations go to the
  // temporary folder, so the run leaves the tree as it was.
  RunResult r = ysim_test(dir, {"--annotate", "ann", std::string(YOL_SOURCE_DIR) +
                                                        "/examples/mathlib_test.toml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  // Takes the last line, with its newline, so that the lines of the single tests can change
  // without touching this check.
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), "8 passed, 0 failed\n");
  std::string annotated = dir.read("ann/mathlib.l99");
  // The figures are the least, mean and greatest cycles of three calls. Two calls of 78 and one of
  // 66 make 222, or 74 on average.
  EXPECT_NE(annotated.find("  ADD32        3 / 3            3  66/74/78\n"), std::string::npos)
      << annotated;
}

}  // namespace

namespace {

// Each way a routine can end other than by returning, and what the test said about it.
TEST(YsimTest, EachWayOfEndingAndItsMessage) {
  TempDir dir;
  // From >A000 on, RET takes 2 bytes, WILD 4, BAD 2 and EXIT3 8, which puts IDLE at >A010. A place
  // is given from the nearest label below it, so even >B000, far beyond the program, is reported
  // as IDLE+>FF0.
  dir.write("ends.yol",
            "       DEF  RET\n"
            "RET    RT\n"
            "WILD   B    @>B000\n"  // RAM nothing loaded or wrote
            "BAD    DATA >0000\n"   // an illegal opcode
            "EXIT3  LI   R0,3\n"
            "       MOV  R0,@>1FFE\n"
            "IDLE   LIMI 0\n"
            "       IDLE\n"
            "       END\n");
  // The same ending can pass or fail by what the test expects: leaving through the exit port
  // satisfies returns = false, but fails a jump that should have reached its until. LIMI 0 before
  // IDLE matters, since with interrupts masked nothing can wake the processor and the test ends
  // there.
  struct {
    const char* test;
    const char* first_line;
  } const cases[] = {
      {"call = \"WILD\"",
       "FAIL t: jumped into a word never loaded or written at >B000 (IDLE+>FF0)"},
      {"call = \"BAD\"", "FAIL t: ran into an illegal opcode at >A006 (BAD, ends.yol:4)"},
      {"call = \"IDLE\"", "FAIL t: idled at >A014 (IDLE+>4, ends.yol:8): IDLE with interrupts masked"},
      {"call = \"EXIT3\"\nexpect = { exit = 4 }",
       "FAIL t: exit = 3, expected 4, at >A00C (EXIT3+>4, ends.yol:6)"},
      {"call = \"RET\"\nexpect = { exit = 0 }", "FAIL t: returned, expected exit 0"},
      {"call = \"RET\"\nexpect = { returns = false }", "FAIL t: returned, expected it not to"},
      {"call = \"EXIT3\"\nexpect = { returns = false }", "PASS t (34 cycles)"},
      {"jump = \"EXIT3\"\nuntil = \"IDLE\"",
       "FAIL t: ended through the exit port with status 3 at >A00C (EXIT3+>4, ends.yol:6), "
       "expected to reach until"},
  };
  for (const auto& c : cases) {
    dir.write("t.toml", std::string("program = \"ends.yol\"\nmachine = \"bare\"\n[t]\n") + c.test +
                            "\n");
    RunResult r = ysim_test(dir, {"t.toml"});
    // Just the first line is compared, as it holds the outcome and its message. The trace is left
    // to the check after the loop.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n')), c.first_line) << c.test << "\n" << r.out;
  }
  // A run of a single instruction must be worded in the singular, both in the count and in the
  // last one.
  dir.write("t.toml", "program = \"ends.yol\"\nmachine = \"bare\"\n[t]\ncall = \"RET\"\n"
                      "expect = { exit = 0 }\n");
  EXPECT_NE(ysim_test(dir, {"t.toml"}).out.find("    after 12 cycles and 1 instruction, the last "
                                                "one:\n      >A000 RET"),
            std::string::npos);
}

}  // namespace

namespace {

// The status register and CRU bits as inputs: a routine that branches on the carry, and one that
// reads a pin of the 9901 back (an I/O pin reads as written, 1 before it is written).
TEST(YsimTest, StatusAndCruInputs) {
  TempDir dir;
  // TB copies the pin into the equal bit, so JNE skips the SETO when the pin reads 0. R12 holds
  // the CRU base and is cleared so that TB 21 means bit 21 itself.
  dir.write("bits.yol",
            "       DEF  CARRY\n"
            "CARRY  JNC  CARRY1\n"
            "       INC  R0\n"
            "CARRY1 RT\n"
            "PIN    CLR  R12\n"
            "       CLR  R0\n"
            "       TB   21\n"
            "       JNE  PIN1\n"
            "       SETO R0\n"
            "PIN1   RT\n"
            "       END\n");
  // With the carry given, JNC falls through and R0 becomes 1; without it the INC is skipped, and
  // the status is still 0 at the end. In pin_high the pin was never written and reads 1, so SETO
  // leaves >FFFF, which the file may write as -1. pin_low sets the pin to 0 beforehand and leaves
  // R0 cleared.
  dir.write("t.toml",
            "program = \"bits.yol\"\n"
            "[carry]\ncall = \"CARRY\"\nstatus = { C = true, LGT = true, mask = 5 }\n"
            // INC sets the bits anew from its result, and keeps the mask.
            "expect = { R0 = 1, status = { C = false, LGT = true, AGT = true, EQ = false, mask = 5 } }\n"
            "[no_carry]\ncall = \"CARRY\"\nexpect = { R0 = 0, status = { C = false, mask = 0 } }\n"
            "[pin_high]\ncall = \"PIN\"\nexpect = { R0 = -1 }\n"
            "[pin_low]\ncall = \"PIN\"\ncru = { 21 = 0 }\nexpect = { R0 = 0 }\n");
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("4 passed, 0 failed"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// Paths of a test file are its folder's, and a source's COPY files beside it are found from
// wherever ysim test runs.
TEST(YsimTest, PathsAreTheTestFilesFolders) {
  TempDir dir;
  // The two COPY files are found in different ways: values.inc lies beside the source in
  // suite/lib, and more.inc is reached through the include folder of the test file.
  dir.write("suite/lib/a.yol", "       DEF  A\n       COPY \"values.inc\"\n       COPY \"more.inc\"\n"
                               "A      LI   R0,ONE+TWO\n       RT\n       END\n");
  dir.write("suite/lib/values.inc", "ONE    EQU  1\n");
  dir.write("suite/inc/more.inc", "TWO    EQU  2\n");
  // lib/a.yol and inc are meant from suite, while the command runs one folder higher. The sum 1 +
  // 2 = 3 comes out only if both copied files were found.
  dir.write("suite/t.toml", "program = \"lib/a.yol\"\ninclude = \"inc\"\nmachine = \"bare\"\n"
                            "[t]\ncall = \"A\"\nexpect = { R0 = 3 }\n");
  RunResult r = ysim_test(dir, {"suite/t.toml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "PASS t (24 cycles)\n1 passed, 0 failed\n");
}

}  // namespace

namespace {

// Programs other than sources: a raw image with its symbols from a file, and an object file
// linked at a base.
TEST(YsimTest, RawImagesWithSymbolsAndObjectFilesAtABase) {
  TempDir dir;
  // The bytes are the two instruction words with the high byte first, >0581 and >045B. A raw image
  // carries neither an address nor names, so the test file has to supply load and sym; the run
  // then takes 10 + 12 = 22 cycles.
  dir.write("bump.bin", std::string("\x05\x81\x04\x5B", 4));  // INC R1; B *R11
  dir.write("bump.sym", ">A000 BUMP\n");
  dir.write("raw.toml", "program = \"bump.bin\"\nload = \">A000\"\nsym = \"bump.sym\"\n"
                        "machine = \"bare\"\n[bump]\ncall = \"BUMP\"\nR1 = 1\nexpect = { R1 = 2 }\n");
  RunResult r = ysim_test(dir, {"raw.toml"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, "PASS bump (22 cycles)\n1 passed, 0 failed\n");

  dir.write("math.yol", MATH);
  // Assembles without asking for a listing, so that math.x99 is all the runner gets to see of the
  // program besides math.yol, which the test file doesn't name.
  RunResult a = run_in_process(dir, {"-omath", "math"});
  ASSERT_EQ(a.status, 0) << a.out;
  // The registers start at 0, so R1 stays 0 and the expected 1 fails on purpose: a failed test is
  // what prints the trace that is looked at below.
  dir.write("based.toml", "program = \"math.x99\"\nbase = \">1000\"\nmachine = \"bare\"\n"
                          "[add]\ncall = \"ADD32\"\nexpect = { R1 = 1 }\n");
  r = ysim_test(dir, {"based.toml"});
  EXPECT_EQ(r.status, 1);
  // Without the listing beside the object file, the places have no lines.
  EXPECT_NE(r.out.find("      >1000 ADD32                       A    R4,R2\n"), std::string::npos)
      << r.out;
}

}  // namespace
