/*
 * Runs short TMS9900 programs on a simulated TI-99/4A and checks how each run stopped and what it
 * left in memory, registers, the VDP and the console. A case builds a Console99, scripts keys or
 * sets limits if it needs them, then calls run, which assembles the text, loads it at >A000 and
 * simulates until something stops it. Programs report back through two addresses: a byte written
 * to >1FFE ends the run with that byte as its status, and a byte written to >1FFC is printed.
 */
#include "sim/ti99_console.h"

#include <gtest/gtest.h>

#include <string>

#include "sim/sim_support.h"

namespace {

// A TI-99/4A with the console's stand-ins, running a test program from >A000 (workspace >8300).
struct Console99 {
  // With ea_utilities the Editor/Assembler's routines can be called through their vectors from
  // >2100 up; without it the word at >2108 stays 0.
  explicit Console99(bool ea_utilities = false) {
    console.install();
    console.start(ea_utilities);
  }
  // The text is placed between an AORG and an END, so a source brings neither, and its last line
  // needs its newline. Its first line must be an instruction, because the run starts at >A000. A
  // frame takes about 50,000 cycles, so the default limit is some 40 frames; cases that wait
  // longer pass their own.
  sim::Stop run(const std::string& source, uint64_t max_cycles = 2'000'000) {
    const std::string error = load_source(machine, "       AORG >A000\n" + source + "       END\n");
    EXPECT_EQ(error, "");
    machine.cpu().set_pc(0xA000);
    machine.cpu().set_wp(0x8300);
    sim::RunLimits limits;
    limits.max_cycles = max_cycles;
    return machine.run(limits);
  }
  // To be called before run, which returns only when the program has stopped. A script that can't
  // be parsed fails the test with the parser's own message.
  bool type(const std::string& keys) {
    std::string error;
    const bool ok = console.keys().add_script(0, keys, &error);
    EXPECT_TRUE(ok) << error;
    return ok;
  }
  // Declared before console, which is built on a reference to it: members are constructed in this
  // order and destroyed in the reverse one.
  sim::Machine machine{sim::MachineKind::TI99};
  sim::Ti99Console console{machine};
};

TEST(Ti99Start, VectorsVideoAndScratchpad) {
  Console99 ti;
  const sim::Machine& m = ti.machine;
  EXPECT_EQ(m.peek_word(0x0000), 0x83E0);
  EXPECT_EQ(m.peek_word(0x0004), 0x83C0);
  // The XOP vectors start at >0040 with four bytes each, so number 2 has its workspace at >0040 +
  // 2 * 4 = >0048 and its entry point in the word after.
  EXPECT_EQ(m.peek_word(0x0048), 0x83A0);  // XOP 2
  EXPECT_EQ(m.peek_word(0x004A), 0x8300);
  const Vdp& vdp = ti.console.vdp();
  EXPECT_EQ(vdp.mode(), Vdp::Mode::GraphicsI);
  EXPECT_EQ(vdp.reg(1), 0xE0);
  EXPECT_EQ(vdp.vram()[0x0000], ' ');
  // A vertical position of >D0 in the first sprite entry ends the sprite list, so no sprite is
  // shown.
  EXPECT_EQ(vdp.vram()[0x0300], 0xD0);
  // Patterns start at >0800 with 8 bytes a character: 'A' is 65, so its second row is at >0800 +
  // 520 + 1 = >0A09.
  EXPECT_EQ(vdp.vram()[0x0800 + 'A' * 8 + 1], 0x44);
  // The console's copy of VDP register 1, which has to agree with the register itself at the
  // start.
  EXPECT_EQ(m.peek_byte(0x83D4), 0xE0);
  EXPECT_EQ(m.peek_word(0x8370), 0x37D7);
  EXPECT_EQ(m.peek_word(0x2108), 0x0000) << "no utilities' vectors outside the Editor/Assembler";
}

TEST(Ti99Console, VdpPortsFromTheProcessor) {
  Console99 ti;
  // The second address byte carries the direction in its top two bits: >41 is 01 and the high part
  // of >0100, for writing, while >01 is 00, for reading. The wait loop works on signs: MOVB
  // compares the status with zero, and the frame flag in the top bit makes it negative, so neither
  // JGT nor JEQ jumps any more.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       MOVB @ADDR+1,@>8C02    write address >0100, low byte first\n"
      "       MOVB @ADDR,@>8C02\n"
      "       MOVB @BYTES,@>8C00\n"
      "       MOVB @BYTES+1,@>8C00\n"
      "       MOVB @RADDR+1,@>8C02   read address >0100\n"
      "       MOVB @RADDR,@>8C02\n"
      "       MOVB @>8800,R3\n"
      "       MOVB @>8800,R6\n"
      "WAIT   MOVB @>8802,R4         until a frame has ended\n"
      "       JGT  WAIT\n"
      "       JEQ  WAIT\n"
      "       MOVB @>8802,R5         the read cleared it\n"
      "       MOVB R4,@>1FFE\n"
      "ADDR   DATA >4100\n"
      "RADDR  DATA >0100\n"
      "BYTES  BYTE >12,>34\n");
  EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
  EXPECT_EQ(stop.status, 0x80);
  EXPECT_EQ(ti.console.vdp().vram()[0x0100], 0x12);
  EXPECT_EQ(ti.console.vdp().vram()[0x0101], 0x34);
  // MOVB changes only a register's high byte, so the whole word >1200 also shows that the low byte
  // was still zero.
  EXPECT_EQ(ti.machine.register_value(3), 0x1200);
  EXPECT_EQ(ti.machine.register_value(6) >> 8, 0x34);
  EXPECT_EQ(ti.machine.register_value(5) >> 8, 0x00);
  EXPECT_EQ(ti.console.frames(), 1u);
}

TEST(Ti99Console, InterruptServiceAndUserHook) {
  Console99 ti;
  // The hook's address goes to >83C4 before LIMI 2 lets interrupts in. The program then waits
  // until the frame counter at >8379 is no longer below 3, and LIMI 0 holds further interrupts off
  // while COUNT is reported; its low byte is at COUNT+1. The hook runs in the service's workspace,
  // so its STWP into R0 leaves the program's R0 alone.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       LI   R0,HOOK\n"
      "       MOV  R0,@>83C4\n"
      "       LI   R7,>1234\n"
      "       LIMI 2\n"
      "WAIT   CB   @>8379,@THREE\n"
      "       JL   WAIT\n"
      "       LIMI 0\n"
      "       MOVB @COUNT+1,@>1FFE\n"
      "HOOK   INC  @COUNT\n"
      "       STWP R0\n"
      "       MOV  R0,@HOOKWP\n"
      "       MOV  R11,@HOOKRT\n"
      "       B    *R11\n"
      "THREE  BYTE 3\n"
      "       EVEN\n"
      "COUNT  DATA 0\n"
      "HOOKWP DATA 0\n"
      "HOOKRT DATA 0\n");
  EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
  EXPECT_EQ(stop.status, 3) << "the hook ran once a frame";
  const sim::Machine& m = ti.machine;
  EXPECT_EQ(m.cpu().wp(), 0x8300) << "the service returned to the program's workspace";
  EXPECT_EQ(m.register_value(7), 0x1234);
  EXPECT_EQ(m.peek_byte(0x837B) & 0x80, 0x80) << "the VDP status as the service read it";
  // Three frames at 2 each make 6.
  EXPECT_EQ(m.peek_word(0x83D6), 6) << "the screen time-out counts 2 a frame";
  EXPECT_EQ(ti.console.vdp().status() & 0x80, 0) << "the service's status read cleared F";
  // The hook's WP and R11: the GPL workspace, and the service's return address.
  bool found = false;
  // HOOKWP and HOOKRT are neighbouring words whose address depends on the length of the code
  // before them, so the pair is looked for at each even address instead of at a fixed one.
  for (uint16_t a = 0xA000; a < 0xA100; a += 2) {
    if (m.peek_word(a) == 0x83E0 && m.peek_word(a + 2) == sim::console::kHookReturn) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(Ti99Console, QuitEndsTheRunUnlessTheFlagsDisableIt) {
  // LIMI 2 followed by LIMI 0 opens a short window in each round, in which the frame interrupt is
  // taken and the service can see QUIT. The byte moved to >83C2 holds the flags that each case
  // sets for itself.
  const std::string idle =
      "       LWPI >8300\n"
      "       MOVB @FLAGS,@>83C2\n"
      "LOOP   LIMI 2\n"
      "       LIMI 0\n"
      "       JMP  LOOP\n";
  {
    Console99 ti;
    ti.type("{QUIT}");
    const sim::Stop stop = ti.run(idle + "FLAGS  BYTE 0\n");
    EXPECT_EQ(stop.reason, sim::StopReason::RESET);
    EXPECT_EQ(stop.status, 0);
  }
  {
    Console99 ti;  // the loop is not idle while a QUIT may come
    ti.type("{WAIT 5}{QUIT}");
    const sim::Stop stop = ti.run(idle + "FLAGS  BYTE 0\n");
    EXPECT_EQ(stop.reason, sim::StopReason::RESET);
    EXPECT_EQ(ti.console.frames(), 5u);
  }
  {
    Console99 ti;
    ti.type("{FCTN-=}");
    // With >10 in the flags the same key leaves the program running. Only a reset is ruled out
    // here; which other stop ends the 400,000 cycles, about 8 frames, is left open.
    const sim::Stop stop = ti.run(idle + "FLAGS  BYTE >10\n", 400'000);
    EXPECT_NE(stop.reason, sim::StopReason::RESET);
  }
}

TEST(Ti99Console, IdleLoopWithInterruptsYetAHooksWritesCount) {
  {
    Console99 ti;
    const sim::Stop stop = ti.run(
        "       LWPI >8300\n"
        "LOOP   LIMI 2\n"
        "       LIMI 0\n"
        "       JMP  LOOP\n");
    EXPECT_EQ(stop.reason, sim::StopReason::IDLE);
  }
  {
    Console99 ti;
    // The same loop as before, but now the hook adds 1 to >8320 in each frame. Memory keeps
    // changing, so the run is not idle and goes on to its limit of 600,000 cycles, about 12
    // frames.
    const sim::Stop stop = ti.run(
        "       LWPI >8300\n"
        "       LI   R0,HOOK\n"
        "       MOV  R0,@>83C4\n"
        "LOOP   LIMI 2\n"
        "       LIMI 0\n"
        "       JMP  LOOP\n"
        "HOOK   INC  @>8320\n"
        "       B    *R11\n",
        600'000);
    EXPECT_EQ(stop.reason, sim::StopReason::MAX_CYCLES);
  }
}

// Loops that write nothing yet wait for something that comes: a key typed later (read through
// the matrix), or a number of frames counted by the interrupt service at >8379.
TEST(Ti99Console, LoopsWaitingForAKeyOrFramesAreNotIdle) {
  {
    Console99 ti;
    ti.type("{WAIT 10}A");
    // R12 holds twice the CRU bit number: >0024 is bit 18, where the three column bits go, and
    // >0006 is bit 3, the first row. LDCR with a count of 8 or less takes the register's high
    // byte, hence >0500 for column 5. A row reads 1 while its key is up, which TB reports as
    // equal, so JEQ loops until the key pulls it low.
    const sim::Stop stop = ti.run(
        "       LWPI >8300\n"
        "       LI   R12,>0024\n"
        "       LI   R1,>0500          column 5\n"
        "       LDCR R1,3\n"
        "       LI   R12,>0006\n"
        "LOOP   TB   5                 A's row\n"
        "       JEQ  LOOP\n"
        "       MOVB @ONE,@>1FFE\n"
        "ONE    BYTE 1\n",
        1'000'000);
    EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
    EXPECT_EQ(ti.console.frames(), 10u);
  }
  {
    Console99 ti;
    // MOVB puts the counter in R2's high byte, so adding >0A00 adds ten to it. The loop tests for
    // equality, which also works when the sum wraps past 255. Interrupts stay enabled, since the
    // service has to move the counter.
    const sim::Stop stop = ti.run(
        "       LWPI >8300\n"
        "       MOVB @>8379,R2\n"
        "       AI   R2,>0A00          ten frames on\n"
        "LOOP   LIMI 2\n"
        "       CB   @>8379,R2\n"
        "       JNE  LOOP\n"
        "       MOVB @ONE,@>1FFE\n"
        "ONE    BYTE 1\n",
        1'000'000);
    EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
    EXPECT_EQ(ti.console.frames(), 10u);
  }
  // Waits for a key on the keyboard's first row.
  const char* const key_loop =
      "       LWPI >8300\n"
      "       LI   R12,>0006\n"
      "LOOP   TB   0\n"
      "       JEQ  LOOP\n";
  {
    Console99 ti;  // no keys at all: the waiting-for-key rule ends it, not the idle rule
    // Sixty frames take about 3,000,000 cycles, so the limit of 4,000,000 leaves it to the key
    // rule to end the run.
    const sim::Stop stop = ti.run(key_loop, 4'000'000);
    EXPECT_EQ(stop.reason, sim::StopReason::WAITING_FOR_KEY);
    EXPECT_EQ(ti.console.frames(), 60u);
  }
  {
    Console99 ti;  // a run of a number of frames shows them all
    // Seventy is past the 60 frames at which the key rule ended the case before, so reaching it
    // shows that a frame limit puts that rule off.
    ti.console.set_frame_limit(70);
    const sim::Stop stop = ti.run(key_loop, 4'000'000);
    EXPECT_EQ(stop.reason, sim::StopReason::FRAMES);
    EXPECT_EQ(ti.console.frames(), 70u);
  }
}

TEST(Ti99Console, TimerInterruptsAreClearedByTheService) {
  Console99 ti;
  // >00C9 is 201 = 2 * 100 + 1: the 1 selects clock mode and the 100 is the timer's start value.
  // The timer counts once in 64 cycles, so it interrupts every 6,400 cycles, some 46 times in this
  // run. If the service didn't clear the interrupt, it would be pending again on each return and
  // R5 would hardly move.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       CLR  R12\n"
      "       LI   R1,>00C9          clock mode (bit 0), the timer at 100 (bits 1-14)\n"
      "       LDCR R1,15\n"
      "       SBZ  0                 interrupt mode again\n"
      "       SBO  3                 the timer's interrupt enabled\n"
      "       LIMI 2\n"
      "LOOP   INC  R5\n"
      "       JMP  LOOP\n",
      300'000);
  EXPECT_EQ(stop.reason, sim::StopReason::MAX_CYCLES);
  EXPECT_GT(ti.machine.register_value(5), 5000) << "the program runs between the interrupts";
  EXPECT_EQ(ti.console.frames(), 6u);
}

TEST(Ti99Console, KeysThroughTheMatrix) {
  Console99 ti;
  ti.type("a");
  // STCR reads eight rows into R2's high byte, the first row in its lowest bit. All rows are high
  // while no key is down, which gives >FF, the value the loop waits to see change.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       LI   R12,>0024         P2-P4: column 5\n"
      "       LI   R1,>0500\n"
      "       LDCR R1,3\n"
      "       LI   R12,>0006         INT3-INT10: the rows\n"
      "LOOP   STCR R2,8\n"
      "       CB   R2,@NONE\n"
      "       JEQ  LOOP\n"
      "       MOVB R2,@>1FFE\n"
      "NONE   BYTE >FF\n");
  EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
  // Row 5 is the bit >20, and >FF less >20 is >DF.
  EXPECT_EQ(stop.status, 0xDF) << "A's row (5) low";
}

TEST(Ti99Console, KeysThroughTheConsoleScanThenWaitingForKey) {
  Console99 ti;
  ti.type("Hi{ENTER}");
  // The word >E281 sets register 1 to >E2 behind the console's back, as its copy at >83D4 still
  // holds >E0. The scan at >000E is called with BL in the workspace >83E0, so the program switches
  // there and back in each round. Bit >20 of >837C tells of a new key, whose code is then at
  // >8375.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       LI   R0,>E281          register 1 written, >83D4 left as it is\n"
      "       MOVB R0,@>8C02\n"
      "       SWPB R0\n"
      "       MOVB R0,@>8C02\n"
      "       LI   R0,>0500          BASIC's codes\n"
      "       MOVB R0,@>8374\n"
      "LOOP   LWPI >83E0\n"
      "       BL   @>000E\n"
      "       LWPI >8300\n"
      "       MOVB @>837C,R0\n"
      "       ANDI R0,>2000\n"
      "       JEQ  LOOP\n"
      "       MOVB @>8375,@>1FFC\n"
      "       JMP  LOOP\n",
      5'000'000);
  EXPECT_EQ(ti.machine.printed(), "Hi\r");
  EXPECT_EQ(stop.reason, sim::StopReason::WAITING_FOR_KEY);
  EXPECT_EQ(stop.status, 0);
  EXPECT_EQ(ti.console.frames(), 18u + 60u) << "three keys of 6 frames, then 60 frames of scans";
  EXPECT_EQ(ti.console.vdp().reg(1), 0xE0) << "a key sets register 1 from >83D4";
}

TEST(Ti99Console, EditorAssemblerUtilities) {
  Console99 ti(true);
  ti.type("Z");
  // The utilities take their arguments from the caller's R0 to R2: a VDP address, then a byte in
  // R1's high half or a buffer's address, then a length. For VWTR the high byte of R0 is the
  // register and the low byte the value, so >07F4 puts >F4 in register 7.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       LI   R0,>0100\n"
      "       LI   R1,>4100\n"
      "       BLWP @>210C            VSBW\n"
      "       LI   R0,>0101\n"
      "       LI   R1,TEXT\n"
      "       LI   R2,3\n"
      "       BLWP @>2110            VMBW\n"
      "       LI   R0,>0100\n"
      "       LI   R1,>0077\n"
      "       BLWP @>2114            VSBR\n"
      "       MOV  R1,@GOT\n"
      "       LI   R0,>0101\n"
      "       LI   R1,BUF\n"
      "       LI   R2,3\n"
      "       BLWP @>2118            VMBR\n"
      "       LI   R0,>07F4\n"
      "       BLWP @>211C            VWTR\n"
      "       LI   R0,>01E2\n"
      "       BLWP @>211C\n"
      "       LI   R0,>0500\n"
      "       MOVB R0,@>8374\n"
      "LOOP   BLWP @>2108            KSCAN\n"
      "       MOVB @>837C,R0\n"
      "       ANDI R0,>2000\n"
      "       JEQ  LOOP\n"
      "       MOVB @>8375,@>1FFE\n"
      "TEXT   TEXT 'BCD'\n"
      "       EVEN\n"
      "GOT    DATA 0\n"
      "BUF    BSS  4\n");
  EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
  EXPECT_EQ(stop.status, 'Z');
  const Vdp& vdp = ti.console.vdp();
  // VSBW wrote the 'A' at >0100 and VMBW the three letters from >0101 on.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&vdp.vram()[0x100]), 4), "ABCD");
  EXPECT_EQ(vdp.reg(7), 0xF4);
  EXPECT_EQ(vdp.reg(1), 0xE2);
  // Here the copy has followed the register, so the key read later leaves >E2 standing, unlike the
  // direct port write in the console scan's case.
  EXPECT_EQ(ti.machine.peek_byte(0x83D4), 0xE2);
  // What ANDI left of the key status when the loop ended: the new-key bit, in the high byte.
  EXPECT_EQ(ti.machine.register_value(0), 0x2000) << "the program's registers are its own again";
  bool got = false;
  bool buffer = false;
  for (uint16_t a = 0xA000; a < 0xA100; a += 2) {
    if (ti.machine.peek_word(a) == 0x4177) got = true;  // VSBR: the byte high, R1's low kept
    if (ti.machine.peek_word(a) == 0x4243 && ti.machine.peek_byte(a + 2) == 'D') buffer = true;
  }
  EXPECT_TRUE(got);
  EXPECT_TRUE(buffer);
}

TEST(Ti99Console, RoutinesThatAreNotThere) {
  {
    Console99 ti;  // a cartridge: no utilities
    // LWPI takes four bytes from >A000, so the BLWP is at >A004, the address the message has to
    // name.
    const sim::Stop stop = ti.run("       LWPI >8300\n       BLWP @>210C\n");
    EXPECT_EQ(stop.reason, sim::StopReason::STAND_IN);
    EXPECT_EQ(stop.status, 125);
    EXPECT_NE(stop.detail.find("VSBW (BLWP @>210C at >A004)"), std::string::npos) << stop.detail;
    EXPECT_NE(stop.detail.find("--ea-utilities"), std::string::npos);
  }
  {
    Console99 ti(true);
    const sim::Stop stop = ti.run("       LWPI >8300\n       BLWP @>2100\n       DATA >0010\n");
    EXPECT_EQ(stop.status, 125);
    // A search with rfind from position 0 can match only at the very start, so the detail must
    // begin with this text.
    EXPECT_EQ(stop.detail.rfind("GPLLNK called from >A004", 0), 0u) << stop.detail;
  }
  {
    Console99 ti(true);
    const sim::Stop stop = ti.run("       LWPI >8300\n       BLWP @>2120\n       DATA 8\n");
    EXPECT_EQ(stop.detail.rfind("DSRLNK called from >A004", 0), 0u) << stop.detail;
  }
  {
    Console99 ti;
    // BLWP through address 0 takes the reset vector, which counts as a normal end: status 0, not
    // the 125 of a routine that is missing.
    const sim::Stop stop = ti.run("       LWPI >8300\n       BLWP @>0000\n");
    EXPECT_EQ(stop.reason, sim::StopReason::RESET);
    EXPECT_EQ(stop.status, 0);
  }
  {
    Console99 ti;
    const sim::Stop stop = ti.run("       LWPI >8300\n       XOP  R1,5\n");
    EXPECT_EQ(stop.status, 125);
    EXPECT_EQ(stop.detail.rfind("XOP 5 at >A004", 0), 0u) << stop.detail;
  }
}

TEST(Ti99Console, GromSoundAndSpeechPorts) {
  Console99 ti;
  ti.console.set_grom({0x11, 0x22, 0x33});
  // Setting the address fetches the byte at >6000 ahead and moves the counter to >6001. Each of
  // the two data reads hands over the waiting byte and fetches the next, so the counter ends at
  // >6003 and reads back as >60, then >03.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       MOVB @G6000,@>9C02     GROM address >6000, high byte first\n"
      "       MOVB @G6000+1,@>9C02\n"
      "       MOVB @>9800,R1\n"
      "       MOVB @>9800,R2\n"
      "       MOVB @>9802,R3         the address: one past the byte fetched ahead\n"
      "       MOVB @>9802,R4\n"
      "       MOVB @>9000,R5         speech: nothing\n"
      "       MOVB @TONE,@>8400\n"
      "       MOVB @TONE+1,@>8400\n"
      "       MOVB @ZERO,@>1FFE\n"
      "G6000  DATA >6000\n"
      "TONE   BYTE >8E,>0F\n"
      "ZERO   BYTE 0\n");
  EXPECT_EQ(stop.reason, sim::StopReason::EXIT);
  const sim::Machine& m = ti.machine;
  EXPECT_EQ(m.register_value(1) >> 8, 0x11);
  EXPECT_EQ(m.register_value(2) >> 8, 0x22);
  EXPECT_EQ(m.register_value(3) >> 8, 0x60);
  EXPECT_EQ(m.register_value(4) >> 8, 0x03);
  EXPECT_EQ(m.register_value(5) >> 8, 0x00);
  const auto& sound = ti.console.sound_writes();
  ASSERT_EQ(sound.size(), 2u);
  EXPECT_EQ(sound[0].value, 0x8E);
  EXPECT_EQ(sound[1].value, 0x0F);
  // Each write is stored with its cycle, so the order and spacing of the sound can be told
  // afterwards.
  EXPECT_LT(sound[0].cycle, sound[1].cycle);
}

TEST(Ti99Console, FrameLimitAndNotesOfWhatIsNotDone) {
  Console99 ti;
  ti.console.set_frame_limit(3);
  // INC R0 changes a register in each round, which keeps the loop from being idle, so the third
  // frame is what ends the run.
  const sim::Stop stop = ti.run(
      "       LWPI >8300\n"
      "       MOVB @ONE,@>837A       a sprite in motion\n"
      "LOOP   LIMI 2\n"
      "       LIMI 0\n"
      "       INC  R0\n"
      "       JMP  LOOP\n"
      "ONE    BYTE 1\n");
  EXPECT_EQ(stop.reason, sim::StopReason::FRAMES);
  EXPECT_EQ(stop.status, 0);
  EXPECT_EQ(ti.console.frames(), 3u);
  const std::vector<std::string> notes = ti.console.take_notes();
  // The sprite count at >837A stays set for all three frames, yet there is one note, not one a
  // frame.
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_NE(notes[0].find("sprite auto-motion"), std::string::npos);
}

}  // namespace
