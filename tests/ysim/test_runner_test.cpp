// `ysim test` end to end, in-process: test files and sources written to a folder, the runner's
// report, exit status and files checked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"
#include "ysim/ysim.h"

namespace {

RunResult ysim(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ysim");
  return run_entry_in_process(dir, args, run_ysim);
}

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

TEST(YsimTest, PassesAndFailuresWithExpectedAndActualSideBySide) {
  TempDir dir;
  dir.write("math.yol", MATH);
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
            "expect = { R1 = 2, status = { EQ = true }, max_cycles = 49 }\n"
            "[clear]\n"
            "call = \"CLEAR\"\n"
            "memory = { BUFFER = [1, 2, 3, 4], OTHER = \"AB\" }\n"
            "expect = { memory = { BUFFER = { words = [0, 0] }, OTHER = \"AB\" }, writes_only = "
            "\"BUFFER:BUFFER+4\" }\n"
            "[walls]\n"
            "call = \"CLEAR\"\n"
            "memory = { BUFFER = [1, 2, 3, 4] }\n"
            "expect = { writes_only = [\"BUFFER\"], memory = { BUFFER = [0, 0, 3, 5] } }\n"
            "[swap]\n"
            "blwp = \"VEC\"\n"
            "R0 = 0x1234\n"
            "expect = { R0 = 0x3412 }\n"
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
  RunResult r = ysim_test(dir, {"t.toml"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out,
            "PASS carry (58 cycles)\n"
            "FAIL wrong: R1 = >0001, expected >0002\n"
            "    R1 = >0001, expected >0002\n"
            "    status EQ = false, expected true\n"
            "    cycles = 50, expected at most 49\n"
            "    after 50 cycles and 4 instructions, the last ones:\n"
            "      >A000 ADD32 math.yol:3            A    R4,R2\n"
            "      >A002 ADD32+>2 math.yol:4         JNC  ADD1\n"
            "      >A006 ADD1 math.yol:6             A    R3,R1\n"
            "      >A008 ADD1+>2 math.yol:7          B    *R11\n"
            "PASS clear (48 cycles)\n"
            "FAIL walls: memory at BUFFER (>A00E) = >00 >00 >00 >00, expected >00 >00 >03 >05\n"
            "    memory at BUFFER (>A00E) = >00 >00 >00 >00, expected >00 >00 >03 >05\n"
            "    wrote outside writes_only: >A010 (BUFFER+>2) >03 -> >00, >A011 (BUFFER+>3) "
            ">04 -> >00\n"
            "    after 48 cycles and 3 instructions, the last ones:\n"
            "      >A014 CLEAR math.yol:12           CLR  @BUFFER\n"
            "      >A018 CLEAR+>4 math.yol:13        CLR  @>A010\n"
            "      >A01C CLEAR+>8 math.yol:14        B    *R11\n"
            "PASS swap (60 cycles)\n"
            "PASS exit (34 cycles)\n"
            "FAIL unexpected_exit: ended through the exit port with status 3 at EXIT+>4 "
            "(math.yol:21), expected it to return\n"
            "    ended through the exit port with status 3 at EXIT+>4 (math.yol:21), expected "
            "it to return\n"
            "    after 34 cycles and 2 instructions, the last ones:\n"
            "      >A02A EXIT math.yol:20            LI   R0,>0003\n"
            "      >A02E EXIT+>4 math.yol:21         MOV  R0,@>1FFE\n"
            "PASS loop (14 cycles)\n"
            "5 passed, 3 failed\n");
}

}  // namespace
