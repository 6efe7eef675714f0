// ysim's TI-99/4A machine end to end: the shipped examples run with typed keys and their
// screens checked as text, and the machine's own options.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "linker/run.h"
#include "support/run_support.h"
#include "ysim/ysim.h"

namespace {

// Puts the program name in front as argv[0], so callers give only the options and files. The
// vector is taken by value, so the insert changes a copy.
RunResult ysim(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ysim");
  return run_entry_in_process(dir, args, run_ysim);
}

RunResult yld(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "yld");
  return run_entry_in_process(dir, args, [](int argc, char** v, const Console& c) {
    return run_linker(argc, v, c);
  });
}

// Copies a shipped example into dir and assembles it there to NAME.x99. A failing ASSERT leaves
// just this helper, which must therefore return void; the calling test carries on.
void assemble_example(const TempDir& dir, const std::string& name) {
  dir.write(name + ".yol", read_file(std::string(YOL_SOURCE_DIR) + "/examples/" + name + ".yol"));
  ASSERT_EQ(run_in_process(dir, {"-o" + name, name}).status, 0) << name;
}

// Builds the expected screen dump: 24 lines of width spaces, each closed by a newline, with the
// given texts laid over their starts. {4, "Hi!"} makes the fifth line "Hi!" and 29 spaces. A row
// must be 0 to 23, as it indexes lines unchecked, and a text longer than width would lengthen its
// line.
std::string screen(const std::vector<std::pair<int, std::string>>& rows, int width = 32) {
  std::vector<std::string> lines(24, std::string(width, ' '));
  for (const auto& [row, text] : rows) lines[row].replace(0, text.size(), text);
  std::string all;
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

std::string stop_of(const std::string& state) { return nlohmann::json::parse(state)["stop"]; }

TEST(YsimExamples, TyperShowsTheTypedKeysAndEndsOnEnter) {
  TempDir dir;
  for (const char* name : {"typer", "typer_screen", "typer_keys"}) assemble_example(dir, name);
  ASSERT_EQ(yld(dir, {"--ea5", "TYPER1", "--entry", "START", "typer.x99", "typer_screen.x99",
                      "typer_keys.x99"}).status, 0);
  // The screen text takes standard output here, so the state goes to a file. With no ENTER among
  // the keys the program is still asking when they run out, which counts as a normal end with
  // status 0.
  RunResult r = ysim(dir, {"--keys", "Hi!", "--screen-text", "-", "--state", "state.json", "TYPER1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, screen({{1, "     TYPE AWAY - ENTER ENDS"}, {4, "Hi!"}}));
  EXPECT_EQ(stop_of(dir.read("state.json")), "waiting-for-key");
  EXPECT_NE(r.err.find("the program waits for a key"), std::string::npos) << r.err;
  // ENTER goes back to the title screen through the reset vector: the run ends there.
  r = ysim(dir, {"--keys", "ok{ENTER}", "--state", "-", "TYPER1"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stop_of(r.out), "reset");
  EXPECT_EQ(nlohmann::json::parse(r.out)["frames"], 12) << "ENTER seen in its first frame, 12";
}

TEST(YsimExamples, HelloCartridgeGreetsIdlesAndQuits) {
  TempDir dir;
  assemble_example(dir, "hellocart");
  ASSERT_EQ(yld(dir, {"--cart", "HELLO", "--title", "HELLO CARTRIDGE", "--entry", "START",
                      "hellocart.x99"}).status, 0);
  // yld made HELLOC.BIN from the name HELLO given to --cart.
  RunResult r = ysim(dir, {"--screen-text", "-", "--state", "state.json", "HELLOC.BIN"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, screen({{11, "     HELLO FROM A CARTRIDGE"}}));
  EXPECT_EQ(stop_of(dir.read("state.json")), "idle") << "interrupts on, yet nothing written";
  r = ysim(dir, {"--keys", "{WAIT 10}{QUIT}", "--state", "-", "HELLOC.BIN"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(stop_of(r.out), "reset") << "not idle while the QUIT key is still to come";
  // QUIT as the very first key, with no wait before it, must still be noticed.
  r = ysim(dir, {"--keys", "{QUIT}", "--state", "-", "HELLOC.BIN"});
  EXPECT_EQ(stop_of(r.out), "reset");
}

// Sends two bytes to the sound chip, writes a screen line in text mode, then waits frames.
constexpr char MACHINE_PROGRAM[] =
    "       DEF  START\n"
    "START  LWPI >8300\n"
    "       MOVB @TONE,@>8400\n"
    "       MOVB @TONE+1,@>8400\n"
    "       LI   R0,>81F0          register 1: text mode\n"
    "       SWPB R0\n"
    "       MOVB R0,@>8C02\n"
    "       SWPB R0\n"
    "       MOVB R0,@>8C02\n"
    "       MOVB @ONE,@>8C02\n"
    "       MOVB @WRITE,@>8C02\n"
    "       MOVB @TEXT,@>8C00\n"
    "       MOVB @TEXT+1,@>8C00\n"
    "LOOP   INC  R1\n"
    "       JMP  LOOP\n"
    "TONE   BYTE >9F,>BF\n"
    "ONE    BYTE 1\n"
    "WRITE  BYTE >40\n"
    "TEXT   BYTE 'X',>80\n"
    "       END  START\n";

// Runs MACHINE_PROGRAM once with several outputs and checks each. The program ends in an endless
// loop, so --frames is what stops it. It sets VDP address >0001 (low byte 1, then >40 for a
// write), so its two characters land in columns 1 and 2 of the top line.
TEST(YsimMachine, FramesSoundLogScreensAndVideoMemory) {
  TempDir dir;
  dir.write("m.yol", MACHINE_PROGRAM);
  ASSERT_EQ(run_in_process(dir, {"-om", "m"}).status, 0);
  RunResult r = ysim(dir, {"--frames", "4", "--sound-log", "sound.txt", "--screen", "s.png",
                           "--screen-text", "s.txt", "--vram-dump", "vram.bin", "--state", "-",
                           "--entry", "START", "m.x99"});
  EXPECT_EQ(r.status, 0) << r.err;
  const nlohmann::json state = nlohmann::json::parse(r.out);
  EXPECT_EQ(state["stop"], "frames");
  EXPECT_EQ(state["frames"], 4);
  // A frame is about 50,000 cycles (3 MHz at 60 Hz), so four frames come to 200,000.
  EXPECT_GE(state["cycles"].get<uint64_t>(), 200000u);
  const std::string sound = dir.read("sound.txt");
  ASSERT_EQ(std::count(sound.begin(), sound.end(), '\n'), 2) << sound;
  const std::string first = sound.substr(0, sound.find('\n') + 1);
  const std::string second = sound.substr(first.size());
  // Without five characters the size() - 5 below would wrap round and substr would throw.
  ASSERT_GE(first.size(), 5u);
  EXPECT_EQ(first.substr(first.size() - 5), " >9F\n");
  EXPECT_EQ(second.substr(second.size() - 5), " >BF\n");
  // stoull reads the number that opens the line and stops at the space, so this compares when the
  // two bytes were sent.
  EXPECT_LT(std::stoull(first), std::stoull(second)) << "cycle counts";
  const std::string text = dir.read("s.txt");
  // 40 columns and a newline make 41 characters a line, 984 in all.
  EXPECT_EQ(text.size(), 24u * 41) << "text mode: 40 columns";
  // Column 0 was not written, 'X' is in column 1, and the unprintable >80 is shown as a dot.
  EXPECT_EQ(text.substr(0, 4), " X. ");
  EXPECT_EQ(dir.read("vram.bin").size(), 16384u);
  // A PNG file opens with the byte >89, then these three letters.
  EXPECT_EQ(dir.read("s.png").substr(1, 3), "PNG");
}

TEST(YsimMachine, CartridgeGromServedFromSixThousandAndGromAloneRefused) {
  TempDir dir;
  dir.write("g.yol",
            "       DEF  START\n"
            "START  LWPI >8300\n"
            "       LI   R0,>6001\n"
            "       MOVB R0,@>9C02         GROM address >6001, high byte first\n"
            "       SWPB R0\n"
            "       MOVB R0,@>9C02\n"
            "       MOVB @>9800,@>1FFE     exit with the GROM's byte\n"
            "       END\n");
  ASSERT_EQ(run_in_process(dir, {"-og", "g"}).status, 0);
  ASSERT_EQ(yld(dir, {"--cart", "GAME", "--title", "GAME", "--entry", "START", "g.x99"}).status, 0);
  // Named beside GAMEC.BIN, this file is picked up although the command line gives the ROM alone.
  // Its first byte answers at >6000, so address >6001 reads >42, which the program stores to >1FFE
  // as its exit status.
  dir.write("GAMEG.BIN", std::string("\xAA\x42\x43", 3));
  RunResult r = ysim(dir, {"GAMEC.BIN"});
  EXPECT_EQ(r.status, 0x42) << r.err;
  TempDir alone;
  // The length is given because the text holds zero bytes, where a plain C string would end.
  alone.write("ONLYG.BIN", std::string("\xAA\x01\x00\x00", 4));
  r = ysim(alone, {"ONLYG.BIN"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("GROM-only cartridge is not run"), std::string::npos) << r.err;
}

TEST(YsimMachine, BadMachineOptionsAreBadCommandLines) {
  TempDir dir;
  dir.write("m.yol", MACHINE_PROGRAM);
  ASSERT_EQ(run_in_process(dir, {"-om", "m"}).status, 0);
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--machine", "bare", "--screen", "s.png"}, "are options of --machine ti99"},
      {{"--keys", "{NOPE}"}, "ysim: --keys: no key is named {NOPE}"},
      {{"--keys-at", "soon:A"}, "--keys-at soon:A: expected FRAME:TEXT"},
      {{"--frames", "0"}, "--frames 0: expected a count of frames from 1"},
      {{"--screen", "same", "--vram-dump", "same"}, "two outputs are written to same"},
  };
  // Adds the same valid entry and program to each set of options, so the fault under test is the
  // one left to report. Status 2 marks a bad command line, and the message is looked for as a part
  // of standard error.
  for (const auto& [options, message] : cases) {
    std::vector<std::string> args = options;
    args.insert(args.end(), {"--entry", "START", "m.x99"});
    RunResult r = ysim(dir, args);
    EXPECT_EQ(r.status, 2) << options[0];
    EXPECT_NE(r.err.find(message), std::string::npos) << r.err;
  }
}

}  // namespace
