/*
 * Runs the yld linker on small object files in a temporary directory and checks its exit status,
 * its messages and the files it leaves. The usual path is a Linkable, run_yld calls on its
 * directory, then a look at the RunResult and the directory, which carries files from one run to
 * the next. The expected status separates a refused command line (2) from a link or write that
 * failed (1) and from success (0). Signals need a real process, which start_yld forks; a full
 * standard output is swapped into an in-process run.
 */
#include "linker/run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include "linker/link_support.h"

namespace {

using linktest::run_yld;

// LWPI and B take four bytes apiece, so WS lies at offset 8 and the module is 8 + 32 = 40 bytes
// long, >0028. The BSS block loads nothing, which is why the outputs below hold 8 program bytes.
// At the default base, START is >A000 and WS is >A008.
const char PROGRAM[] =
    "       IDT  'PROG'\n       DEF  START\nSTART  LWPI WS\n       B    @START\n"
    "WS     BSS  32\n       END\n";

/// A directory holding prog.x99 assembled from PROGRAM.
struct Linkable {
  TempDir dir;
  Linkable() { dir.write("prog.x99", linktest::assembled(PROGRAM)); }
};

TEST(LinkerCommandLine, HelpNamesEveryOption) {
  TempDir dir;
  RunResult help = run_yld(dir, {"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* option :
       {"--ea5 FILE", "--bin FILE", "--range FROM:TO", "--map FILE", "--equ FILE", "--sym FILE",
        "--base ADDR", "--entry NAME", "--ea-utilities", "--dump", "--help", "--version"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  RunResult version = run_yld(dir, {"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "yld (yol toolchain) 1.0\n");
}

TEST(LinkerCommandLine, BadCommandLinesExitWith2) {
  // A row is one refused command line: 70000 is above the 65535 a 16-bit address can hold, and
  // 0x1G00 has a letter that is no hex digit. The rows with ./m and ./prog.x99 demand that two
  // spellings of one path count as the same file, even for m, which does not exist yet.
  struct {
    std::vector<std::string> args;
    const char* message;
  } const cases[] = {
      {{}, "yld: no object files given\n"},
      {{"--frobnicate", "prog.x99"}, "yld: unknown option '--frobnicate'\n"},
      {{"prog.x99", "--map"}, "yld: option '--map' needs a value\n"},
      {{"--ea5=", "prog.x99"}, "yld: option '--ea5=' needs a value\n"},
      {{"--range", ">A000:>B000", "prog.x99"}, "yld: --range needs --bin\n"},
      {{"--bin", "b", "--range", ">B000:>A000", "prog.x99"},
       "yld: --range >B000:>A000: expected FROM:TO with FROM below TO, addresses >HHHH, 0xHHHH or "
       "decimal\n"},
      {{"--base", "0x1G00", "prog.x99"},
       "yld: --base 0x1G00: expected an address >HHHH, 0xHHHH or decimal\n"},
      {{"--base", "70000", "prog.x99"},
       "yld: --base 70000: expected an address >HHHH, 0xHHHH or decimal\n"},
      {{"--base", ">A001", "prog.x99"}, "yld: --base >A001: the base must be even\n"},
      {{"--map", "m", "--sym", "m", "prog.x99"}, "yld: two outputs are written to m\n"},
      {{"--map", "prog.x99", "prog.x99"},
       "yld: an output would overwrite the object file prog.x99\n"},
      {{"--map", "./prog.x99", "prog.x99"},
       "yld: an output would overwrite the object file prog.x99\n"},
      {{"--map", "m", "--sym", "./m", "prog.x99"}, "yld: two outputs are written to m\n"},
      {{"-xy", "prog.x99"}, "yld: unknown option '-x'\n"},
      {{"prog.x99", "./prog.x99"}, "yld: the object file ./prog.x99 is named twice\n"},
      {{"--cart", "GAMEC.BIN", "prog.x99"},
       "yld: --cart GAMEC.BIN: give the name without C.BIN (--cart GAME writes GAMEC.BIN)\n"},
      {{"--cart", "out/game.bin", "prog.x99"},
       "yld: --cart out/game.bin: give the name without C.BIN (--cart GAME writes GAMEC.BIN)\n"},
      {{"--dump", "--map", "m", "prog.x99"},
       "yld: --dump writes no files: give it no output options\n"},
  };
  Linkable l;
  for (const auto& c : cases) {
    RunResult run = run_yld(l.dir, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, std::string(c.message) + "Try 'yld --help' for more information.\n");
  }
}

TEST(LinkerCommandLine, EveryOptionWithAValueRefusesAnEmptyOne) {
  Linkable l;
  // The options are taken from the help, so that a new one is covered as well.
  std::string help = run_yld(l.dir, {"--help"}).out;
  std::vector<std::string> options;
  for (size_t at = help.find("\n  --"); at != std::string::npos; at = help.find("\n  --", at + 1)) {
    size_t end = help.find_first_of(" \n", at + 3);
    // One blank and then text means a value name follows, as in "--map FILE"; two blanks or a line
    // end mean the option stands alone, and it is skipped. With at = 100, the name --map starts at
    // 103, end is 108 and the length is 108 - 100 - 3 = 5.
    if (help[end] == ' ' && help[end + 1] != ' ')
      options.push_back(help.substr(at + 3, end - at - 3));
  }
  // Guards the scan itself: if the help changed its layout, the loop could collect nothing and the
  // checks below would pass without testing an option.
  EXPECT_GE(options.size(), 13u);
  for (const std::string& option : options) {
    // An empty value can be "--map=" in one argument or "--map" followed by an empty argument. The
    // message quotes args[0], so the first form is expected with its equals sign and the second
    // without.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{option + "=", "prog.x99"}, {option, "", "prog.x99"}}) {
      RunResult run = run_yld(l.dir, args);
      EXPECT_EQ(run.status, 2) << option;
      EXPECT_EQ(run.err, "yld: option '" + args[0] +
                             "' needs a value\nTry 'yld --help' for more information.\n");
    }
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(l.dir.path()), {}), 1);
}

TEST(LinkerCommandLine, AddressesInThreeNotations) {
  Linkable l;
  for (const char* base : {">3000", "0x3000", "12288"}) {
    RunResult run = run_yld(l.dir, {"--base", base, "--sym", "s", "prog.x99"});
    EXPECT_EQ(run.status, 0) << base << run.err;
    EXPECT_EQ(l.dir.read("s"), ">3000 START\n") << base;
  }
}

TEST(LinkerOutputs, AFileOf80ByteRecordsLinksAsItsLinesDo) {
  Linkable l;
  std::string records = l.dir.read("prog.x99");
  // Without the newlines the records touch, so the reader has to cut them by their length of 80
  // and still arrive at the same bytes.
  records.erase(std::remove(records.begin(), records.end(), '\n'), records.end());
  l.dir.write("PROG80", records + std::string(80, '\0'));  // and a padded sector
  ASSERT_EQ(run_yld(l.dir, {"--bin", "lines.bin", "prog.x99"}).status, 0);
  RunResult run = run_yld(l.dir, {"--bin", "records.bin", "PROG80"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(l.dir.read("records.bin"), l.dir.read("lines.bin"));
  EXPECT_EQ(l.dir.read("lines.bin").size(), 8u);
}

TEST(LinkerOutputs, NoOutputIsWrittenWhenTheLinkFails) {
  Linkable l;
  // This module loads one word at offset 0, and its symbol item makes that word depend on NOSUCH,
  // which nothing defines. prog.x99 links by itself, so the failure comes from the second file
  // alone.
  l.dir.write("bad.x99", linktest::object({linktest::module_item(2, "BAD") + "A0000B0000" +
                                           linktest::symbol_item('3', 0, "NOSUCH")}));
  l.dir.write("old.map", "previous map\n");
  RunResult run = run_yld(l.dir, {"--map", "old.map", "--ea5", "P1", "prog.x99", "bad.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "yld: unresolved REF NOSUCH, used by BAD (bad.x99)\n");
  EXPECT_EQ(l.dir.read("old.map"), "previous map\n");
  EXPECT_FALSE(l.dir.exists("P1"));
}

TEST(LinkerOutputs, AnOutputThatCannotBeWrittenLeavesTheOthersAsTheyWere) {
  Linkable l;
  l.dir.write("old.map", "previous map\n");
  // The map could be written but the binary cannot, as its directory is missing. Replacing old.map
  // therefore has to wait until the other output is known to succeed.
  RunResult run = run_yld(l.dir, {"--map", "old.map", "--bin", "missing/dir/p.bin", "prog.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("missing/dir/p.bin"), std::string::npos) << run.err;
  EXPECT_EQ(l.dir.read("old.map"), "previous map\n");
  for (const auto& entry : std::filesystem::directory_iterator(l.dir.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

/// Starts the yld binary in dir with its output and errors thrown away; gives its process id.
pid_t start_yld(const TempDir& dir, const std::vector<std::string>& args) {
  pid_t pid = ::fork();
  if (pid == 0) {
    // _Exit skips exit handlers and the flushing of stdio buffers, which in the child are copies
    // of the test runner's. 127 is the shell's status for a command that could not be run.
    if (::chdir(dir.path().c_str()) != 0) std::_Exit(127);
    // As a program started from a shell has them, whatever the test runner's are.
    for (int s : {SIGINT, SIGPIPE}) std::signal(s, SIG_DFL);
    // The signal mask and ignored signals survive execv, so both are reset. With SIGINT blocked or
    // SIGPIPE ignored, the interrupt test would see no death by signal.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, 1);
    ::dup2(null, 2);
    std::vector<char*> argv{const_cast<char*>(YLD_BINARY)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(YLD_BINARY, argv.data());
    std::_Exit(127);
  }
  return pid;
}

// Looks for the name part that yld's staged files carry; the interrupt test polls it to learn that
// outputs are prepared but not yet in place.
bool has_temporary(const TempDir& dir) {
  for (const std::string& name : files_in(dir)) {
    if (name.find(".tmp-") != std::string::npos) return true;
  }
  return false;
}

TEST(LinkerOutputs, AFailedDeviceOutputLeavesEveryFileAsItWas) {
  Linkable l;
  l.dir.write("PROG1", "previous program\n");
  l.dir.write("prog.sym", "previous symbols\n");
  // /dev/full can be opened but refuses writes with ENOSPC, so the failure comes while data is
  // being written. The two regular outputs around it must keep their old text.
  RunResult run = run_yld(l.dir, {"--sym", "prog.sym", "--map", "/dev/full", "--ea5", "PROG1",
                                  "--entry", "START", "prog.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "yld: can't write /dev/full: No space left on device\n");
  EXPECT_EQ(l.dir.read("PROG1"), "previous program\n");
  EXPECT_EQ(l.dir.read("prog.sym"), "previous symbols\n");
  EXPECT_EQ(files_in(l.dir), (std::vector<std::string>{"PROG1", "prog.sym", "prog.x99"}));
  // Written to a device that takes it, the files are replaced as well.
  run = run_yld(l.dir, {"--sym", "prog.sym", "--map", "/dev/null", "--ea5", "PROG1", "prog.x99"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(l.dir.read("prog.sym"), ">A000 START\n");
}

/// Runs yld in-process with its standard output on /dev/full.
RunResult run_yld_to_full_device(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "yld");
  return run_entry_in_process(dir, args, [](int argc, char** v, const Console& console) {
    // A copy with just the output stream exchanged: messages still go to the captured error
    // stream, which the test reads.
    Console full = console;
    full.out = std::fopen("/dev/full", "w");
    // A short text can sit in the stdio buffer, where the device has not refused it yet. The
    // status is taken before fclose, so a lost output is noticed only if run_linker flushes and
    // checks the stream itself.
    int status = run_linker(argc, v, full);
    std::fclose(full.out);
    return status;
  });
}

TEST(LinkerOutputs, ALostStandardOutputFailsTheRunAndLeavesEveryFileAsItWas) {
  Linkable l;
  l.dir.write("prog.sym", "previous symbols\n");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--map", "-", "--sym", "prog.sym", "prog.x99"},
        std::vector<std::string>{"--dump", "prog.x99"}, std::vector<std::string>{"--help"}}) {
    RunResult run = run_yld_to_full_device(l.dir, args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "yld: can't write standard output: No space left on device\n") << args[0];
  }
  EXPECT_EQ(l.dir.read("prog.sym"), "previous symbols\n");
  EXPECT_EQ(files_in(l.dir), (std::vector<std::string>{"prog.sym", "prog.x99"}));
}

TEST(LinkerOutputs, StandardOutputAndCharacterDevicesTakeSeveralOutputs) {
  Linkable l;
  RunResult run = run_yld(l.dir, {"--sym", "-", "--equ", "-", "--map", "/dev/null", "--bin",
                                  "/dev/null", "prog.x99"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The EQU text precedes the symbol list although --sym comes first in the arguments, so the
  // order is the linker's own.
  EXPECT_EQ(run.out, "START  EQU  >A000\n>A000 START\n");
  EXPECT_EQ(files_in(l.dir), (std::vector<std::string>{"prog.x99"}));
  // Two outputs to one regular file stay refused, also on the way through a link.
  l.dir.write("m", "previous\n");
  // The target is relative, so it resolves inside the directory that holds the link. The paths
  // to-m and m differ, so comparing names would not find the clash.
  ASSERT_EQ(::symlink("m", (l.dir.path() + "/to-m").c_str()), 0);
  run = run_yld(l.dir, {"--map", "to-m", "--sym", "m", "prog.x99"});
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, "yld: two outputs are written to to-m\nTry 'yld --help' for more information.\n");
  EXPECT_EQ(l.dir.read("m"), "previous\n");
}

TEST(LinkerOutputs, AnInterruptOrAClosedPipeLeavesEveryFileAsItWas) {
  Linkable l;
  l.dir.write("PROG1", "previous program\n");
  ASSERT_EQ(::mkfifo((l.dir.path() + "/map.pipe").c_str(), 0600), 0);
  // A pipe nobody reads yet: yld waits in its open until the interrupt comes.
  pid_t pid = start_yld(l.dir, {"--map", "map.pipe", "--ea5", "PROG1", "--sym", "s", "prog.x99"});
  ASSERT_GT(pid, 0);
  // Waits at most 2500 times 2 ms, about 5 seconds, so a linker that stages nothing fails the next
  // check instead of hanging the test.
  for (int i = 0; i < 2500 && !has_temporary(l.dir); i++) ::usleep(2000);
  EXPECT_TRUE(has_temporary(l.dir));  // staged, not yet renamed
  ::usleep(20000);
  ::kill(pid, SIGINT);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  // Death by the signal itself is required, not an exit with a chosen status, since that is how a
  // parent such as a shell recognizes an interrupted program. The listing below shows that the
  // temporaries were removed first.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << status;
  EXPECT_EQ(l.dir.read("PROG1"), "previous program\n");
  EXPECT_EQ(files_in(l.dir), (std::vector<std::string>{"PROG1", "map.pipe", "prog.x99"}));

  // A reader that has gone: the write to the pipe ends the run as it would end any program.
  int ends[2];
  // pipe() sets no close-on-exec flag, so the write end stays open in the child under the same
  // number and /dev/fd can name it. The read end is closed before the fork; if a copy of it lived
  // on, the write would not raise SIGPIPE.
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  pid = start_yld(l.dir,
                  {"--map", "/dev/fd/" + std::to_string(ends[1]), "--ea5", "PROG1", "prog.x99"});
  ::close(ends[1]);
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
  EXPECT_EQ(l.dir.read("PROG1"), "previous program\n");
  EXPECT_EQ(files_in(l.dir), (std::vector<std::string>{"PROG1", "map.pipe", "prog.x99"}));
}

TEST(LinkerOutputs, ALaterProgramFileMayNotOverwriteAnotherOutput) {
  TempDir dir;
  // The words at >B000 and >C000 go to separate program files, P1 and then P2. The clash with the
  // map thus lies in a name that --ea5 does not spell out, and the status is 1, not 2.
  dir.write("two.x99",
            linktest::object({linktest::module_item(0, "TWO") + "9B000B0001" + "9C000B0002"}));
  dir.write("P2", "kept\n");
  RunResult run = run_yld(dir, {"--ea5", "P1", "--map", "P2", "two.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("yld: P2 would be written twice\n"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("P2"), "kept\n");
  EXPECT_FALSE(dir.exists("P1"));
}

TEST(LinkerOutputs, BadRecordsStopTheLinkWithFileRecordAndColumn) {
  Linkable l;
  std::string damaged = l.dir.read("prog.x99");
  // Index 3 is column 4, since columns count from 1. Column 1 holds the tag and columns 2 to 5 the
  // length 0028, so the X replaces the digit 2.
  damaged[3] = 'X';
  l.dir.write("damaged.x99", damaged);
  RunResult run = run_yld(l.dir, {"--ea5", "P1", "damaged.x99", "missing.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("yld: can't read missing.x99: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("damaged.x99: record 1, column 4: bad hex digit 'X'\n"), std::string::npos)
      << run.err;
  EXPECT_FALSE(l.dir.exists("P1"));
  // The object file named as yol's source is named, without its extension.
  run = run_yld(l.dir, {"prog"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "yld: can't read prog: No such file or directory (did you mean prog.x99?)\n");
}

TEST(LinkerDump, DecodesEveryRecordAndFailsOnABadOne) {
  Linkable l;
  RunResult good = run_yld(l.dir, {"--dump", "prog.x99"});
  EXPECT_EQ(good.status, 0) << good.err;
  EXPECT_EQ(good.err, "");
  // Columns follow from the item sizes: 13 characters for the module (tag, four digits, eight for
  // the name), 11 for the DEF (six for the name) and 5 for the load address. The first word is
  // therefore at 1 + 13 + 11 + 5 = 30 and the next at 35. An apostrophe marks a relocatable value.
  EXPECT_NE(good.out.find("  col  1  0  module    PROG      length >0028\n"), std::string::npos)
      << good.out;
  EXPECT_NE(good.out.find("  col 30  B  word      >0000'  >02E0\n"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("  col 35  C  word      >0002'  >0008'\n"), std::string::npos)
      << good.out;
  EXPECT_NE(good.out.find("DEF       START   >0000'\n"), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("prog.x99: intact\n"), std::string::npos) << good.out;
  std::string damaged = l.dir.read("prog.x99");
  damaged[20] = damaged[20] == '0' ? '1' : '0';
  l.dir.write("damaged.x99", damaged);
  RunResult bad = run_yld(l.dir, {"--dump", "damaged.x99"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.out.find(" BAD, computed "), std::string::npos) << bad.out;
  EXPECT_NE(bad.err.find("damaged.x99: record 1, column "), std::string::npos) << bad.err;
  // A listing is no object file: one line, not a fault for each of its lines.
  l.dir.write("prog.l99", "yol 9900 Cross Assembler\n   1 0000 02E0 START LWPI WS\n");
  RunResult listing = run_yld(l.dir, {"--dump", "prog.l99"});
  EXPECT_EQ(listing.status, 1);
  EXPECT_EQ(listing.out,
            "prog.l99: not an object file: it does not start with a module item (tag 0)\n");
}

TEST(LinkerBinary, LinksThroughTheProgram) {
  Linkable l;
  std::string command = std::string(YLD_BINARY) + " --ea5 PROG1 --entry START prog.x99";
  std::string full = "cd '" + l.dir.path() + "' && " + command + " 2>.err";
  EXPECT_EQ(std::system(full.c_str()), 0) << l.dir.read(".err");
  std::string image = l.dir.read("PROG1");
  ASSERT_EQ(image.size(), 6u + 8u);
  // The header is three big-endian words: >0000, the length >000E = 6 + 8, and the load address
  // >A000. LWPI follows as >02E0 with WS relocated to >A000 + 8 = >A008. The explicit count of 10
  // is needed because the literal contains NULs.
  EXPECT_EQ(image.substr(0, 10), std::string("\x00\x00\x00\x0E\xA0\x00\x02\xE0\xA0\x08", 10));
  std::string bad = "cd '" + l.dir.path() + "' && " + YLD_BINARY + " --bogus prog.x99 2>/dev/null";
  int raw = std::system(bad.c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
  struct stat st;
  ASSERT_EQ(stat((l.dir.path() + "/PROG1").c_str(), &st), 0);
  EXPECT_NE(st.st_mode & S_IRGRP, 0u);  // not the 0600 of a temporary file
}

}  // namespace

namespace {

TEST(LinkerOutputs, ATableLoadedPastSlastIsNamedWhenTheProgramFilesLeaveItOut) {
  TempDir dir;
  // The two instructions fill >A000 to >A007, so SLAST is >A008. The three words of TABLE lie from
  // there to >A00D: 6 bytes that are loaded but not saved, which leaves a program file of 6 + 8
  // bytes.
  dir.write("saved.x99", linktest::assembled("       DEF  SFIRST,SLAST,SLOAD\n"
                                             "SFIRST\nSLOAD  LWPI >8300\n       B    @SLOAD\n"
                                             "SLAST\nTABLE  DATA 1,2,3\n       END  SLOAD\n"));
  RunResult run = run_yld(dir, {"--ea5", "SAVED1", "saved.x99"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err,
            "yld: warning: SFIRST..SLAST (>A000->A007) leaves 6 loaded bytes out of the program "
            "files: >A008->A00D\n");
  EXPECT_EQ(dir.read("SAVED1").size(), 6u + 8u);
}

}  // namespace

namespace {

TEST(LinkerMessages, AMissingOrUnusableEntryPointNamesTheDefsThatCouldBeMeant) {
  TempDir dir;
  // FIRST takes four bytes at >A000 and the other instructions two apiece, so T1 is >A004, START
  // >A008 and T4 >A00C. Of the nine DEFs, K, BUF and ODD (>A001) drop out; five of the remaining
  // six are listed and T4 is the "1 more".
  dir.write("p.x99", linktest::assembled("       DEF  FIRST,T1,T2,START,T3,T4,BUF,ODD,K\n"
                                         "K      EQU  >1234\nFIRST  LWPI >8300\nT1     CLR  R0\n"
                                         "T2     CLR  R1\nSTART  CLR  R2\nT3     CLR  R3\n"
                                         "T4     JMP  FIRST\nODD    EQU  FIRST+1\n"
                                         "BUF    BSS  4\n       END\n"));
  // The usual name of a start first, then the start of the code, then by address; never a
  // word not loaded (K, BUF) or an odd address.
  const std::string names =
      "one of the DEF'd names START (>A008), FIRST (>A000), T1 (>A004), T2 (>A006), T3 (>A00A) "
      "and 1 more";
  RunResult run = run_yld(dir, {"--ea5", "P1", "p.x99"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err,
            "yld: warning: no entry point: the program starts at >A000, the load address of its "
            "first file; to start elsewhere, give --entry NAME with " +
                names + "\n");
  run = run_yld(dir, {"--ea5", "P1", "--entry", "K", "p.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yld: the entry point >1234 (--entry K) is not in the program's memory: give --entry "
            "NAME with " +
                names + "\n");
  run = run_yld(dir, {"--ea5", "P1", "--entry", "BEGIN", "p.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yld: --entry BEGIN: no module DEFs this name; give --entry NAME with " + names + "\n");
}

TEST(LinkerMessages, WordsAtOddAddressesLeadToTheEditorAssemblerDialectOncePerModule) {
  TempDir dir;
  // The byte at >A000 pushes the words to >A001 and >A003. The processor ignores the lowest
  // address bit for words, hence >A000 and >A002 in the messages. The dialect hint comes with the
  // first message and is not repeated.
  const char* source = "       IDT  'EA'\n       BYTE 1\n       DATA 2,3\n       END\n";
  dir.write("ea.x99", linktest::assembled(source));
  RunResult run = run_yld(dir, {"--bin", "b", "ea.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yld: EA (ea.x99): data word at odd load address >A001 (record 1, column 19): the "
            "processor would write it at >A000; a source written for the Editor/Assembler is "
            "assembled with yol --dialect=ea, which aligns such words\n"
            "yld: EA (ea.x99): data word at odd load address >A003 (record 1, column 39): the "
            "processor would write it at >A002\n");
  // What the hint says: the dialect aligns the words, and the link succeeds.
  dir.write("ea.x99", assemble_text(source, {"--dialect=ea"}).object);
  run = run_yld(dir, {"--bin", "b", "ea.x99"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(dir.read("b"), std::string("\x01\x00\x00\x02\x00\x03", 6));
}

TEST(LinkerMessages, ACompressedObjectFileIsNamedAsSuch) {
  TempDir dir;
  dir.write("PROGO", "\x01\x00\x10PROG    " + std::string(66, ' ') + "0001");
  for (const char* mode : {"--map", "--dump"}) {
    std::vector<std::string> args = {mode, "m", "PROGO"};
    // --map needs m as its file name, while --dump takes no value and would read m as an object
    // file.
    if (std::string(mode) == "--dump") args = {mode, "PROGO"};
    RunResult run = run_yld(dir, args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "PROGO: an object file in the Editor/Assembler's compressed form: compressed "
              "object files are not read; assemble without compression\n");
  }
}

}  // namespace
