// ysim end to end, in-process: fixtures made with yol, yld and ydisk, run through the program's
// entry as a user runs it, its standard output, messages, exit status and files checked.
#include "ysim/ysim.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "linker/run.h"
#include "support/run_support.h"
#include "ydisk/ydisk.h"

namespace {

// Leaves both NAME.yol and NAME.x99 in dir; some tests later run the source itself. The messages
// in r.out are shown if assembly fails, and the failure returns from this helper but not from the
// test.
void assemble(const TempDir& dir, const std::string& name, const std::string& source) {
  dir.write(name + ".yol", source);
  RunResult r = run_in_process(dir, {"-o" + name, "--dialect=ea", name});
  ASSERT_EQ(r.status, 0) << r.out;
}

// File names in args are relative to dir: what a run writes as "s.json" is read back with
// dir.read("s.json").
RunResult ysim(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ysim");
  return run_entry_in_process(dir, args, run_ysim);
}

// The lambda gives run_linker the shape of an entry function that run_entry_in_process calls.
RunResult yld(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "yld");
  return run_entry_in_process(dir, args, [](int argc, char** v, const Console& c) {
    return run_linker(argc, v, c);
  });
}

// Prints "OK" through the port at >1FFC, by a byte store and by a word store (its high byte),
// then ends with the status in R3's low byte through a word store to >1FFE.
constexpr char PORTS[] =
    "       DEF  START\n"
    "START  LWPI >8300\n"
    "       LI   R1,'O'*256\n"
    "       MOVB R1,@>1FFC\n"
    "       LI   R1,'K'*256+>21\n"
    "       MOV  R1,@>1FFC\n"
    "       MOVB @>1FFC,R2\n"  // reads >00
    "       MOVB R2,@>1FFC\n"
    "       LI   R3,>0107\n"
    "       MOV  R3,@>1FFE\n"
    "       END  START\n";

// PORTS prints three bytes: 'O', then 'K' from the high byte of a word whose low byte >21 must not
// appear, then the >00 that reading the port gave. R3 holds >0107, and its low byte is the status
// 7.
TEST(YsimHostPorts, PrintAndExitOnBothMachines) {
  TempDir dir;
  assemble(dir, "ports", PORTS);
  for (const char* machine : {"ti99", "bare"}) {
    RunResult r = ysim(dir, {"--machine", machine, "ports.x99"});
    EXPECT_EQ(r.status, 7) << machine << r.err;
    // The length 3 keeps the closing zero byte in the comparison; "OK" alone would not match.
    EXPECT_EQ(r.out, std::string("OK\0", 3)) << machine;
    // A failing status is reported with the place of the store that ended the run.
    EXPECT_EQ(r.err, "ysim: exit status 7 at >A020 (START+>20)\n") << machine;
  }
}

TEST(YsimHostPorts, ByteStoresEndTheRunAtEitherByte) {
  TempDir dir;
  for (const char* port : {">1FFE", ">1FFF"}) {
    // Both bytes of R1 are >2A, so the status is 42 whichever half of the word the store reaches.
    assemble(dir, "exit",
             std::string("       DEF  START\nSTART  LWPI >8300\n       LI   R1,>2A2A\n"
                         "       MOVB R1,@") + port + "\n       DATA 0\n       END  START\n");
    RunResult r = ysim(dir, {"--state", "s.json", "exit.x99"});
    EXPECT_EQ(r.status, 42) << port << r.err;
    nlohmann::json state = nlohmann::json::parse(dir.read("s.json"));
    EXPECT_EQ(state["stop"], "exit");
    EXPECT_EQ(state["instructions"], 3);  // ended after the store: the DATA 0 never runs
  }
}

// A routine called three times: the profile's counts and cycles are known by hand (bare: no
// wait states).
constexpr char CALLS[] =
    "       DEF  START,SUB\n"
    "START  LWPI >2000\n"    // 10
    "       LI   R2,3\n"     // 12
    "LOOP   BL   @SUB\n"     // 20, three times
    "       DEC  R2\n"       // 10, three times
    "       JNE  LOOP\n"     // 10 taken twice, 8 once
    "       CLR  R0\n"       // 10
    "       MOVB R0,@>1FFE\n"  // 22
    "SUB    INC  R3\n"       // 10, three times
    "       B    *R11\n"     // 12, three times
    "       END  START\n";

// START's own cycles are 10 + 12 + 3*20 + 3*10 + (2*10 + 8) + 10 + 22 = 172, and SUB's are 3*(10 +
// 12) = 66, of 238 together. LOOP has no DEF, so its instructions count towards START, giving 13
// there and 6 in SUB. START shows no calls because no BL reaches it. Changing CALLS means working
// these figures out again.
TEST(YsimOutputs, ProfileByRoutineMostCyclesFirst) {
  TempDir dir;
  assemble(dir, "calls", CALLS);
  RunResult r = ysim(dir, {"--machine", "bare", "--base", ">1000", "--profile", "-", "calls.x99"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "#       cycles       %        calls  instructions  routine               range\n"
            "           172   72.3%            0            13  START                 "
            ">1000->1015\n"
            "            66   27.7%            3             6  SUB                   "
            ">1016->1019\n"
            "           238  100.0%            3            19  total\n");
}

// Data sheet cycles on bare: LWPI 10, LI 12, BL @ 12+8, SWPB 10, B *R11 8+4, MOVB R,@ 14+8.
constexpr char TRACED[] =
    "       DEF  START,SUB\n"
    "START  LWPI >2000\n"
    "       LI   R1,5\n"
    "       BL   @SUB\n"
    "       MOVB R1,@>1FFE\n"
    "SUB    SWPB R1\n"
    "       B    *R11\n"
    "       END  START\n";

// The first column is the cycle count before the instruction, so each row is the sum of the costs
// above it: 0, 10, 22, 42, 52, 64. The last column lists only what changed: LI sets ST to >C000
// for a positive value, BL leaves the return address >1008 + 4 in R11, and B *R11 changes nothing.
// SWPB moves the 5 into the high byte, which MOVB then stores as the exit status.
TEST(YsimOutputs, TraceLinesWithCyclesSymbolsAndChanges) {
  TempDir dir;
  assemble(dir, "traced", TRACED);
  RunResult r = ysim(dir, {"--machine", "bare", "--base", ">1000", "--trace", "t.txt",
                           "traced.x99"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_EQ(dir.read("t.txt"),
            "#     cycles  cost  address  location              instruction"
            "                     changes\n"
            "           0    10  >1000    START                 LWPI >2000"
            "                      WP=>2000\n"
            "          10    12  >1004    START+>4              LI   R1,>0005"
            "                   R1=>0005 ST=>C000\n"
            "          22    20  >1008    START+>8              BL   @SUB"
            "                       R11=>100C\n"
            "          42    10  >1010    SUB                   SWPB R1"
            "                         R1=>0500\n"
            "          52    12  >1012    SUB+>2                B    *R11\n"
            "          64    22  >100C    START+>C              MOVB R1,@>1FFE\n");

  // A window: from SUB until the B *R11 has run.
  r = ysim(dir, {"--machine", "bare", "--base", ">1000", "--trace", "w.txt", "--trace-from",
                 "SUB", "--trace-to", "SUB+2", "traced.x99"});
  EXPECT_EQ(r.status, 5) << r.err;
  std::string window = dir.read("w.txt");
  // Three newlines are the heading and two instructions, SWPB at SUB and B *R11 at SUB+2: the
  // instruction at --trace-to is itself still traced.
  EXPECT_EQ(std::count(window.begin(), window.end(), '\n'), 3) << window;
  EXPECT_NE(window.find("SWPB"), std::string::npos);
}

// X runs the word in R1, >0581, as INC R1, which turns R1 into >0582 and leaves >05 in its high
// byte for the exit status. The delay loop has to outlast a frame: in RAM at >A000 DEC and JNE
// each pay four wait cycles for their fetch, so a pass costs 28 cycles and 2,000 passes cost
// 56,000.
TEST(YsimOutputs, TraceShowsXsStandInsAndInterrupts) {
  TempDir dir;
  assemble(dir, "x",
           "       DEF  START\n"
           "       REF  VSBW\n"
           "START  LWPI >8300\n"
           "       LI   R1,>0581\n"  // INC R1
           "       X    R1\n"
           "       CLR  R0\n"
           "       BLWP @VSBW\n"  // done by the simulator in place of the utility
           "       LI   R0,2000\n"
           "       LIMI 2\n"  // the frame's interrupt comes after 50,000 cycles
           "LOOP   DEC  R0\n"
           "       JNE  LOOP\n"
           "       MOVB R1,@>1FFE\n"
           "       END  START\n");
  RunResult r = ysim(dir, {"--trace", "-", "x.x99"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.out.find("  X    R1: INC  R1                R1=>0582\n"), std::string::npos) << r.out;
  size_t blwp = r.out.find("BLWP @VSBW");
  ASSERT_NE(blwp, std::string::npos);
  size_t stand_in = r.out.find('\n', blwp) + 1;
  // The change shown is WP going back to >8300, the caller's workspace, as a return from BLWP
  // does.
  EXPECT_NE(r.out.substr(stand_in, 120).find("(done by the simulator's stand-in)  WP=>8300\n"),
            std::string::npos)
      << r.out.substr(blwp, 300);
  // The utility's stand-in is named after it, in the trace and as a routine of the profile.
  EXPECT_NE(r.out.substr(stand_in, 120).find(" VSBW.CODE "), std::string::npos)
      << r.out.substr(blwp, 300);
  RunResult profile = ysim(dir, {"--profile", "-", "x.x99"});
  EXPECT_NE(profile.out.find("  VSBW.CODE             >2136->"), std::string::npos) << profile.out;
  EXPECT_NE(r.out.find("#   between instructions (an interrupt or a stand-in): PC "),
            std::string::npos);
  // Beside the annotation's observer the stand-in keeps its line.
  r = ysim(dir, {"--trace", "-", "--annotate", "ann", "--dialect", "ea", "x.yol"});
  EXPECT_EQ(r.status, 5) << r.err;
  EXPECT_NE(r.out.find("(done by the simulator's stand-in)  WP=>8300\n"), std::string::npos)
      << r.out;
}

// Trace, profile and state all go to standard output, so comparing the two texts covers their
// contents and also the order in which they are written.
TEST(YsimOutputs, TheSameRunGivesTheSameOutputs) {
  TempDir dir;
  assemble(dir, "calls", CALLS);
  std::vector<std::string> args = {"--trace", "-", "--profile", "-", "--state", "-", "calls.x99"};
  RunResult first = ysim(dir, args);
  RunResult second = ysim(dir, args);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, first.status);
  EXPECT_EQ(second.out, first.out);
  EXPECT_EQ(second.err, first.err);
}

constexpr char ILLEGAL[] =
    "       DEF  START\n"
    "START  LWPI >8300\n"
    "       INC  R0\n"
    "BAD    DATA >0000\n"
    "       END  START\n";

// LWPI and INC take >A000 to >A005, so the bad word is at >A006. The pc in the state stays on that
// word, and the instruction count of 2 leaves it out. The trace asked for with --trace-last goes
// to standard error, hence the empty standard output.
TEST(YsimStops, IllegalOpcodeNamesTheAddressAndTheLastInstructions) {
  TempDir dir;
  assemble(dir, "bad", ILLEGAL);
  RunResult r = ysim(dir, {"--trace-last", "1", "--state", "s.json", "bad.x99"});
  EXPECT_EQ(r.status, 125);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("ysim: illegal opcode >0000 at >A006 (START+>6) after"), std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("  >A004 (START+>4)        INC  R0"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("the trace's last instructions"), std::string::npos) << r.err;
  nlohmann::json state = nlohmann::json::parse(dir.read("s.json"));
  EXPECT_EQ(state["stop"], "illegal-opcode");
  EXPECT_EQ(state["exit"], 125);
  EXPECT_EQ(state["pc"], 0xA006);
  EXPECT_EQ(state["instructions"], 2);
}

TEST(YsimStops, TheLastInstructionsAreShownAsTheyRan) {
  // Code overwritten after it ran (as a bank switch replaces it): the word that ran is shown.
  TempDir dir;
  // CLR wipes the opcode of the LWPI at >A000, and SETO at >A008 then overwrites the CLR's own
  // opcode at >A004. The SETO is left as it was, so it is listed as an ordinary instruction. The
  // zero word after it stops the run.
  assemble(dir, "over", "       DEF  START\nSTART  LWPI >8300\n       CLR  @START\n"
                        "       SETO @START+4\n       DATA >0000\n       END  START\n");
  RunResult r = ysim(dir, {"--machine", "bare", "over.x99"});
  EXPECT_EQ(r.status, 125);
  EXPECT_NE(r.err.find("  >A000 (START)           DATA >02E0  (ran as LWPI; the memory there "
                       "holds >0000 now)\n"
                       "  >A004 (START+>4)        DATA >04E0  (ran as CLR; the memory there "
                       "holds >FFFF now)\n"
                       "  >A008 (START+>8)        SETO @>A004\n"),
            std::string::npos)
      << r.err;
}

TEST(YsimStops, EachStopItsReasonAndStatus) {
  TempDir dir;
  // A loop that writes nothing; a jump into RAM nothing loaded; a jump where nothing answers.
  assemble(dir, "spin", "       DEF  START,LOOP\nSTART  LWPI >8300\nLOOP   JMP  LOOP\n       END  START\n");
  assemble(dir, "wild", "       DEF  START\nSTART  B    @>B000\n       END  START\n");
  assemble(dir, "void", "       DEF  START\nSTART  B    @>4000\n       END  START\n");
  // Status 0 is for a run that ended as it may, 124 for one cut off by a limit, 125 for one that
  // could not go on. The same number must come back from the program and in the state's "exit".
  struct {
    std::vector<std::string> args;
    const char* stop;
    int status;
  } const cases[] = {
      {{"spin.x99"}, "idle", 0},
      {{"--until", "LOOP", "spin.x99"}, "until", 0},
      {{"--max-cycles", "1000", "spin.x99"}, "max-cycles", 124},
      {{"--max-instructions", "10", "spin.x99"}, "max-instructions", 124},
      {{"wild.x99"}, "uninitialised", 125},
      {{"void.x99"}, "unmapped", 125},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.args;
    // Options go in front, so the program file stays the last argument.
    args.insert(args.begin(), {"--state", "s.json"});
    RunResult r = ysim(dir, args);
    EXPECT_EQ(r.status, c.status) << c.stop << r.err;
    nlohmann::json state = nlohmann::json::parse(dir.read("s.json"));
    EXPECT_EQ(state["stop"], c.stop);
    EXPECT_EQ(state["exit"], c.status);
  }
  // An X that executes itself without end, with no cycle limit given: told as what it is.
  assemble(dir, "hang", "       DEF  START\nSTART  LI   R1,START+4\n       X    *R1\n"
                        "       END  START\n");
  // LI takes four bytes, so R1 points at the X itself at >A004, and the PC reported is the word
  // after it. The count stays at 2, LI and the X, because the chain does not complete an
  // instruction; the limit of 5 can't be reached, and the run is ended as max-cycles instead.
  RunResult hang = ysim(dir, {"--machine", "bare", "--max-instructions", "5", "hang.x99"});
  EXPECT_EQ(hang.status, 124);
  EXPECT_NE(hang.err.find("ysim: a chain of X instructions that never reaches an instruction "
                          "boundary at >A006 (START+>6) after "),
            std::string::npos)
      << hang.err;
  EXPECT_NE(hang.err.find(", 2 instructions: the run stops as max-cycles\n"), std::string::npos)
      << hang.err;
  // A chain that walks memory (each X reads the next displacement word) stops at the limit
  // given, not thousands of cycles later where the chain would end.
  assemble(dir, "walk", "       DEF  START\nSTART  LI   R12,SELF\nSELF   X    @0(R12)\n"
                        "       END  START\n");
  RunResult walk = ysim(dir, {"--machine", "bare", "--max-cycles", "1000", "--state", "-",
                              "walk.x99"});
  EXPECT_EQ(walk.status, 124) << walk.err;
  nlohmann::json walked = nlohmann::json::parse(walk.out);
  // Exactly the limit: the run stops within the chain and does not wait for an instruction
  // boundary.
  EXPECT_EQ(walked["cycles"], 1000);
  EXPECT_EQ(walked["stop"], "max-cycles");
  EXPECT_NE(walk.err.find(", 2 instructions: inside a chain of X instructions\n"),
            std::string::npos)
      << walk.err;
  RunResult r = ysim(dir, {"--until", "LOOP", "--state", "-", "spin.x99"});
  nlohmann::json state = nlohmann::json::parse(r.out);
  EXPECT_EQ(state["pc"], 0xA004);  // before the instruction at LOOP
  // LWPI alone has run: --until stops before the instruction at its address.
  EXPECT_EQ(state["instructions"], 1);
  r = ysim(dir, {"--max-instructions", "10", "--state", "-", "spin.x99"});
  state = nlohmann::json::parse(r.out);
  EXPECT_EQ(state["instructions"], 10);
}

TEST(YsimOutputs, StateJsonHoldsIntegersOnly) {
  TempDir dir;
  assemble(dir, "ports", PORTS);
  RunResult r = ysim(dir, {"--state", "-", "ports.x99"});
  EXPECT_EQ(r.status, 7);
  ASSERT_EQ(r.out.substr(0, 3), std::string("OK\0", 3));  // the program's bytes come first
  // Skips the three bytes PORTS prints, since the state follows them on the same stream and the
  // parser would reject them.
  nlohmann::json state = nlohmann::json::parse(r.out.substr(3));
  for (const char* key : {"pc", "wp", "st", "cycles", "instructions", "frames", "exit"})
    EXPECT_TRUE(state[key].is_number_integer()) << key;
  ASSERT_EQ(state["registers"].size(), 16u);
  EXPECT_EQ(state["wp"], 0x8300);
  EXPECT_EQ(state["registers"][3], 0x0107);
  // PORTS runs nine instructions and is over long before the first frame ends.
  EXPECT_EQ(state["frames"], 0);
  std::vector<std::string> keys;
  for (auto& [key, value] : state.items()) keys.push_back(key);
  // The seven integers checked above, "registers" and "stop". A field added to the state has to be
  // counted here.
  EXPECT_EQ(keys.size(), 9u);
}

TEST(YsimOutputs, DumpAndFailedOutputsLeaveFilesAsTheyWere) {
  TempDir dir;
  assemble(dir, "ports", PORTS);
  // The end of the range is not included: START to START+4 is four bytes, the LWPI opcode >02E0
  // and its operand >8300. The dump leaves the program's own status 7 as it is.
  RunResult r = ysim(dir, {"--dump", "START:START+4", "d.bin", "ports.x99"});
  EXPECT_EQ(r.status, 7) << r.err;
  EXPECT_EQ(dir.read("d.bin"), std::string("\x02\xE0\x83\x00", 4));
  dir.write("keep.json", "old");
  // The state could be written but the dump can't, as its directory doesn't exist. The run then
  // fails with 1 in place of the program's 7, and the file named first keeps its old contents: the
  // outputs are replaced together or not at all.
  r = ysim(dir, {"--state", "keep.json", "--dump", "0:2", "no/such/dir/d.bin", "ports.x99"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(dir.read("keep.json"), "old");
}

// Calls run_ysim directly, as the console needs a standard output that fails. Paths are absolute
// here because the run does not go through the helper that works inside dir. The first case fails
// on the bytes the program prints; the second also has a state on standard output and a trace file
// that must survive.
TEST(YsimOutputs, AFailedStandardOutputFailsTheRun) {
  TempDir dir;
  assemble(dir, "ports", PORTS);
  std::string program = dir.path() + "/ports.x99";
  // Standard output is written before any file is replaced, so its failure replaces none.
  dir.write("keep.txt", "old");
  std::string keep = dir.path() + "/keep.txt";
  for (std::vector<std::string> args : std::vector<std::vector<std::string>>{
           {"ysim", program},
           {"ysim", "--state", "-", "--trace", keep, "--machine", "bare", program}}) {
    // These pointers lead into the strings of args, so args must not change until run_ysim has
    // returned. The null at the end closes argv as in C and is not counted in argc.
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    Console console;
    // On Linux /dev/full opens normally and refuses what is written to it with "no space left",
    // which may show up only when the buffer is flushed.
    console.out = std::fopen("/dev/full", "w");
    ASSERT_NE(console.out, nullptr);
    // A temporary file can be rewound and read back after the run.
    console.err = std::tmpfile();
    EXPECT_EQ(run_ysim(static_cast<int>(args.size()), argv.data(), console), 1);
    std::rewind(console.err);
    char text[256] = {};
    // Reads one byte less than the zeroed buffer holds, so the text stays terminated.
    EXPECT_EQ(std::fread(text, 1, sizeof text - 1, console.err) > 0, true);
    EXPECT_NE(std::string(text).find("ysim: can't write standard output"), std::string::npos)
        << text;
    std::fclose(console.out);
    std::fclose(console.err);
  }
  EXPECT_EQ(dir.read("keep.txt"), "old");
  // Devices take several outputs.
  RunResult r = ysim(dir, {"--state", "/dev/null", "--trace", "/dev/null", "ports.x99"});
  EXPECT_EQ(r.status, 7) << r.err;
}

TEST(YsimLoading, ProgramFilesCartridgesAndRawImages) {
  TempDir dir;
  assemble(dir, "ports", PORTS);
  ASSERT_EQ(yld(dir, {"--ea5", "PORTS1", "--entry", "START", "ports.x99"}).status, 0);
  ASSERT_EQ(yld(dir, {"--cart", "PORTS", "--title", "PORTS", "--entry", "START", "ports.x99"}).status, 0);
  ASSERT_EQ(yld(dir, {"--bin", "ports.bin", "ports.x99"}).status, 0);
  std::vector<std::string> args = {"ydisk", "rpk", "PORTS.rpk", "PORTSC.BIN"};
  ASSERT_EQ(run_entry_in_process(dir, args, run_ydisk).status, 0);
  // One program in several forms, each of which must print and end alike. A raw image carries no
  // address, so --load gives it; START is its first word, so the run begins there even without
  // --entry. Addresses may be written >A000, 0xA000 or in decimal, 40960 being the same place.
  for (std::vector<std::string> run : std::vector<std::vector<std::string>>{
           {"PORTS1"},
           {"PORTSC.BIN"},
           {"PORTS.rpk"},
           {"--machine", "bare", "PORTSC.BIN"},
           {"--load", ">A000", "ports.bin"},
           {"--load", "0xA000", "--entry", "40960", "ports.bin"}}) {
    RunResult r = ysim(dir, run);
    EXPECT_EQ(r.status, 7) << run.back() << r.err;
    EXPECT_EQ(r.out, std::string("OK\0", 3)) << run.back();
  }
  // Program files and an object file on a disk image, named IMAGE:NAME.
  ASSERT_EQ(yld(dir, {"--ea5", "PORTS1", "--object", "PORTSO", "--disk", "p.dsk", "--entry",
                      "START", "ports.x99"})
                .status,
            0);
  for (const char* name : {"p.dsk:PORTS1", "p.dsk:PORTSO"}) {
    RunResult r = ysim(dir, {name});
    EXPECT_EQ(r.status, 7) << name << r.err;
    EXPECT_EQ(r.out, std::string("OK\0", 3)) << name;
  }
  // No output replaces a file the program came from: the disk image, a ROM found beside.
  std::string image = dir.read("p.dsk");
  // The output is the whole image and the input a file within it, yet they count as the same file.
  // The check comes before the run, with status 2.
  RunResult r = ysim(dir, {"--dump", "0:2", "p.dsk", "p.dsk:PORTS1"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "ysim: an output would overwrite the input p.dsk");
  EXPECT_EQ(dir.read("p.dsk"), image);
  dir.write("ports.sym", ">A000 START\n");
  // The two spellings differ, so the comparison has to be of the files and not of the names as
  // typed. A symbol file is protected like the program.
  r = ysim(dir, {"--sym", "ports.sym", "--state", "./ports.sym", "PORTS1"});
  EXPECT_EQ(r.status, 2) << r.err;
  EXPECT_EQ(dir.read("ports.sym"), ">A000 START\n");
  // A name missing from the disk image is a bad input, status 1, and not a bad command line.
  r = ysim(dir, {"p.dsk:NOSUCH"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("p.dsk:NOSUCH: "), std::string::npos) << r.err;

  r = ysim(dir, {"--program", "2", "PORTSC.BIN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ysim: --program 2: the cartridge lists 1 program: 1 PORTS\n");

  // Inverted banking sees the last bank at power-up: the header is read there.
  std::string rom = dir.read("PORTSC.BIN");
  // Brings the ROM to exactly one 8K bank. In SWAP8.BIN it comes second, after a bank of zeros, so
  // the header is found only if the last bank is the one seen first.
  rom.resize(8192);
  dir.write("SWAP8.BIN", std::string(8192, '\0') + rom);
  r = ysim(dir, {"SWAP8.BIN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "ysim: the cartridge ROM has no header (no >AA at >6000)\n");
  r = ysim(dir, {"--banking", "inverted", "SWAP8.BIN"});
  EXPECT_EQ(r.status, 7) << r.err;
}

// The annotation for ports.x99 reads ports.l99 and writes a file of that name into the directory
// given. With "." the two are the same file, so the run is refused; with "out" it goes ahead and
// ends with the program's 7.
TEST(YsimCommandLine, AnAnnotationNeverReplacesTheListingItReads) {
  TempDir dir;
  dir.write("ports.yol", PORTS);
  ASSERT_EQ(run_in_process(dir, {"-oports", "-lports", "--dialect=ea", "ports"}).status, 0);
  std::string listing = dir.read("ports.l99");
  RunResult r = ysim(dir, {"--annotate", ".", "ports.x99"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
            "ysim: an output would overwrite the input ports.l99");
  EXPECT_EQ(dir.read("ports.l99"), listing);
  EXPECT_EQ(ysim(dir, {"--annotate", "out", "ports.x99"}).status, 7);
}

TEST(YsimCommandLine, ExitStatusesOfBadInputsAndCommandLines) {
  TempDir dir;
  assemble(dir, "ports", PORTS);
  // Status 2 is for a command line that can't be accepted, including a symbol that isn't known or
  // an odd instruction address; 1 is for an input that can't be read or placed. PORTS is 36 bytes
  // long, so loading at >FFF0, with 16 bytes left, runs past the end of memory.
  struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } const cases[] = {
      {{}, 2, "ysim: no program file given\n"},
      {{"--frobnicate", "ports.x99"}, 2, "ysim: unknown option '--frobnicate'\n"},
      {{"--machine", "c64", "ports.x99"}, 2, "ysim: --machine c64: expected ti99 or bare\n"},
      {{"--max-cycles", "many", "ports.x99"}, 2,
       "ysim: --max-cycles many: expected a count (decimal)\n"},
      {{"--until", "NOWHERE", "ports.x99"}, 2,
       "ysim: --until NOWHERE: no symbol NOWHERE is known\n"},
      {{"--entry", "NOWHERE", "ports.x99"}, 2,
       "ysim: --entry NOWHERE: no symbol NOWHERE is known\n"},
      {{"--until", "START+1", "ports.x99"}, 2,
       "ysim: --until START+1: an instruction's address is even\n"},
      {{"--trace", "t.txt", "--trace-from", ">A003", "ports.x99"}, 2,
       "ysim: --trace-from >A003: an instruction's address is even\n"},
      {{"--dump", "0:2"}, 2, "ysim: --dump 0:2 needs a FILE after it\n"},
      {{"--state", "ports.x99", "ports.x99"}, 2,
       "ysim: an output would overwrite the input ports.x99\n"},
      {{"missing.x99"}, 1, "ysim: "},
      {{"--load", ">FFF0", "ports.x99"}, 1, "past the end of memory"},
      {{"--load", ">6000", "ports.x99"}, 1,
       "where the ti99 machine has no RAM (>6000->7FFF is the cartridge's ROM: make one with "
       "yld --cart, or run on --machine bare)\n"},
  };
  for (const auto& c : cases) {
    RunResult r = ysim(dir, c.args);
    EXPECT_EQ(r.status, c.status) << c.message << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refused run prints nothing on standard output, so what reads it can't take a message for
    // the program's text.
    EXPECT_EQ(r.out, "");
  }
  RunResult help = ysim(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  // Walks the help line by line, at being the start of a line and end its newline, so that lines
  // stay under 80 characters. Text after the last newline would not be measured.
  for (size_t at = 0, end; (end = help.out.find('\n', at)) != std::string::npos; at = end + 1)
    EXPECT_LT(end - at, 80u) << help.out.substr(at, end - at);
  EXPECT_EQ(ysim(dir, {"--version"}).out, "ysim (yol toolchain) 1.0\n");
}

// Round trip: the disassembly is assembled again, and both object files are linked to raw images
// and compared byte for byte. The range ends at SUB+4 because INC and B *R11 are two bytes each,
// so it covers the whole program.
TEST(YsimDisassemble, TheProgramAsSourceThatAssemblesBack) {
  TempDir dir;
  assemble(dir, "calls", CALLS);
  RunResult r = ysim(dir, {"--disassemble", "START:SUB+4", "calls.x99"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("START  LWPI >2000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("       BL   @SUB"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("LOOP"), std::string::npos);  // no DEF, so no name
  dir.write("back.yol", r.out);
  // No --dialect here, unlike in assemble: the disassembly has to be accepted by yol's default.
  ASSERT_EQ(run_in_process(dir, {"-oback", "back"}).status, 0);
  ASSERT_EQ(yld(dir, {"--bin", "calls.bin", "calls.x99"}).status, 0);
  ASSERT_EQ(yld(dir, {"--bin", "back.bin", "back.x99"}).status, 0);
  EXPECT_EQ(dir.read("back.bin"), dir.read("calls.bin"));
}

TEST(YsimExamples, CountdownPrintsAndEndsWithItsStatus) {
  TempDir dir;
  // The example needs the shared include directory, and assemble passes neither that nor the
  // default dialect, so yol is called directly.
  std::string include = std::string("--include=") + YOL_SOURCE_DIR + "/share/yol";
  dir.write("countdown.yol", read_file(std::string(YOL_SOURCE_DIR) + "/examples/countdown.yol"));
  ASSERT_EQ(run_in_process(dir, {include, "-ocountdown", "countdown"}).status, 0);
  RunResult r = ysim(dir, {"--entry", "START", "countdown.x99"});
  // The 3 is the status the example itself ends with, not an error of ysim.
  EXPECT_EQ(r.status, 3) << r.err;
  EXPECT_EQ(r.out, "9 8 7 6 5 4 3 2 1 0\n");
}

}  // namespace
