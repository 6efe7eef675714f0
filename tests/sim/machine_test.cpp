// The machines around the CPU: host ports, every way a run stops and its status, interrupts,
// IDLE, the TI-99/4A memory map and cartridge banks, stand-ins and scheduled devices.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/machine.h"
#include "sim/sim_support.h"

using namespace sim;

namespace {

/// A machine with a program assembled at >1000 (bare) or >A000 (ti99), WP >8300, PC at its
/// start.
struct Program {
  Machine machine;
  explicit Program(const std::string& body, MachineKind kind = MachineKind::BARE) : machine(kind) {
    std::string origin = kind == MachineKind::BARE ? ">1000" : ">A000";
    std::string error = load_source(machine, "       AORG " + origin + "\n" + body + "       END\n");
    EXPECT_EQ(error, "");
    machine.cpu().set_wp(0x8300);
    machine.cpu().set_pc(kind == MachineKind::BARE ? 0x1000 : 0xA000);
  }
  Stop run(RunLimits limits = {}) { return machine.run(limits); }
};

TEST(HostPorts, PrintByteAndWord) {
  Program r("       LI R1,>4142\n"
        "       MOVB R1,@>1FFC\n"  // A
        "       MOV R1,@>1FFC\n"   // the word's high byte: A
        "       SWPB R1\n"
        "       MOVB R1,@>1FFC\n"  // B
        "       MOVB R1,@>1FFD\n"  // no port
        "       MOV @>1FFC,R2\n"   // reads >0000
        "       MOVB @>1FFF,R3\n"
        "       CLR @>1FFE\n");
  r.machine.set_register(3, 0xFFFF);
  Stop s = r.run();
  EXPECT_EQ(r.machine.printed(), "AAB");
  EXPECT_EQ(r.machine.register_value(2), 0);
  EXPECT_EQ(r.machine.register_value(3), 0x00FF);
  EXPECT_EQ(s.reason, StopReason::EXIT);
  EXPECT_EQ(s.status, 0);
  EXPECT_FALSE(r.machine.memory().written(0x1FFC));  // the RAM beneath is not written
}

TEST(HostPorts, ExitStatusByTheByteStored) {
  struct ExitCase {
    const char* store;
    int status;
  };
  const ExitCase cases[] = {
      {"MOVB R1,@>1FFE", 0x12},  // a byte at >1FFE: that byte
      {"MOVB R1,@>1FFF", 0x12},  // a byte at >1FFF: that byte
      {"MOV R1,@>1FFE", 0x34},   // a word: its low byte
      {"MOV R1,@>1FFF", 0x34},   // the word at >1FFE
      {"SOCB R1,@>1FFF", 0x12},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.store);
    for (MachineKind kind : {MachineKind::BARE, MachineKind::TI99}) {
      Program r(std::string("       LI R1,>1234\n       ") + c.store + "\n       LI R2,1\n", kind);
      Stop s = r.run();
      EXPECT_EQ(s.reason, StopReason::EXIT);
      EXPECT_EQ(s.status, c.status);
      // The run ends after the storing instruction.
      EXPECT_EQ(r.machine.cpu().instructions(), 2u);
      EXPECT_EQ(r.machine.register_value(2), 0);
    }
  }
}

TEST(Stops, UntilStopsBeforeTheInstruction) {
  Program r("       INC R0\n       INC R0\nHERE   INC R0\n       DATA 0\n");
  RunLimits limits;
  limits.until = 0x1004;
  Stop s = r.run(limits);
  EXPECT_EQ(s.reason, StopReason::UNTIL);
  EXPECT_EQ(stop_status(s.reason), 0);
  EXPECT_EQ(r.machine.cpu().pc(), 0x1004);
  EXPECT_EQ(r.machine.cpu().instructions(), 2u);
  EXPECT_EQ(r.machine.register_value(0), 2);
  // Running on continues past it.
  s = r.run();
  EXPECT_EQ(s.reason, StopReason::ILLEGAL_OPCODE);
  EXPECT_EQ(r.machine.register_value(0), 3);
}

TEST(Stops, Limits) {
  const char* loop = "L      INC R0\n       JMP L\n";
  {
    Program r(loop);
    RunLimits limits;
    limits.max_instructions = 1001;
    Stop s = r.run(limits);
    EXPECT_EQ(s.reason, StopReason::MAX_INSTRUCTIONS);
    EXPECT_EQ(s.status, 124);
    EXPECT_EQ(r.machine.cpu().instructions(), 1001u);
    EXPECT_EQ(r.machine.register_value(0), 501);
  }
  {
    Program r(loop);
    RunLimits limits;
    limits.max_cycles = 200;  // INC 10, JMP 10
    Stop s = r.run(limits);
    EXPECT_EQ(s.reason, StopReason::MAX_CYCLES);
    EXPECT_EQ(s.status, 124);
    EXPECT_EQ(r.machine.cpu().cycles(), 200u);
  }
  {
    Program r(loop);
    RunLimits limits;
    limits.time_limit = 100'000;
    Stop s = r.run(limits);
    EXPECT_EQ(s.reason, StopReason::TIME_LIMIT);
    EXPECT_EQ(s.status, 124);
    EXPECT_GE(r.machine.cpu().cycles(), 100'000u);
    EXPECT_LT(r.machine.cpu().cycles(), 100'020u);
  }
  {
    // Another limit replaces the time limit.
    Program r(loop);
    RunLimits limits;
    limits.time_limit = 1000;
    limits.max_cycles = 5000;
    EXPECT_EQ(r.run(limits).reason, StopReason::MAX_CYCLES);
    EXPECT_EQ(r.machine.cpu().cycles(), 5000u);
  }
  EXPECT_EQ(TIME_LIMIT_CYCLES, 1'800'000'000u);
  EXPECT_EQ(RunLimits{}.time_limit, TIME_LIMIT_CYCLES);
}

TEST(Stops, IdleWithInterruptsMasked) {
  Program r("       LIMI 0\n       IDLE\n       INC R0\n");
  Stop s = r.run();
  EXPECT_EQ(s.reason, StopReason::IDLE);
  EXPECT_EQ(s.status, 0);
  EXPECT_EQ(r.machine.cpu().instructions(), 2u);
  EXPECT_EQ(r.machine.cpu().cycles(), 28u);
}

TEST(Stops, IdleLoops) {
  struct LoopCase {
    const char* body;
    bool idle;
  };
  const LoopCase cases[] = {
      {"L      JMP L\n", true},
      {"L      C R1,R2\n       JEQ L\n", true},
      {"L      MOV @>2000,R1\n       JNE L\n       JMP L\n", false},  // writes R1
      {"L      C R1,R2\n       JNE $\n       C R1,R2\n       JEQ L\n", true},
      // Five instructions that write nothing are not taken for idle.
      {"L      C R1,R2\n       C R1,R2\n       C R1,R2\n       C R1,R2\n       JMP L\n", false},
      {"L      SBO 0\n       JMP L\n", false},  // CRU output
  };
  for (const LoopCase& c : cases) {
    SCOPED_TRACE(c.body);
    Program r(c.body);
    RunLimits limits;
    limits.max_cycles = 400'000;
    Stop s = r.run(limits);
    EXPECT_EQ(s.reason, c.idle ? StopReason::IDLE : StopReason::MAX_CYCLES);
    if (c.idle) {
      EXPECT_GE(r.machine.cpu().cycles(), IDLE_CYCLES);
      EXPECT_LE(r.machine.cpu().cycles(), IDLE_CYCLES + 25'000);
    }
  }
  // The rule can be switched off.
  Program r("L      JMP L\n");
  RunLimits limits;
  limits.max_cycles = 300'000;
  limits.idle_rule = false;
  EXPECT_EQ(r.run(limits).reason, StopReason::MAX_CYCLES);
}

TEST(Stops, BadWordsWithTheirAddress) {
  {
    Program r("       INC R0\n       DATA >0C00\n");
    Stop s = r.run();
    EXPECT_EQ(s.reason, StopReason::ILLEGAL_OPCODE);
    EXPECT_EQ(s.status, 125);
    EXPECT_EQ(s.address, 0x1002);
    EXPECT_EQ(r.machine.cpu().pc(), 0x1002);
    EXPECT_EQ(r.machine.cpu().instructions(), 1u);
    EXPECT_EQ(r.machine.cpu().cycles(), 10u);
    uint16_t recent[Cpu::RECENT];
    ASSERT_EQ(r.machine.cpu().recent(recent), 1);
    EXPECT_EQ(recent[0], 0x1000);
  }
  for (uint16_t word : {0x0000, 0x01FF, 0x0320, 0x033F, 0x0780, 0x07FF, 0x0FFF}) {
    Program r("       DATA >" + std::to_string(0) + "\n");
    r.machine.poke_word(0x1000, word);
    EXPECT_EQ(r.run().reason, StopReason::ILLEGAL_OPCODE) << word;
  }
  {
    Program r("       B @>5000\n");  // RAM never loaded or written
    Stop s = r.run();
    EXPECT_EQ(s.reason, StopReason::UNINITIALISED);
    EXPECT_EQ(s.status, 125);
    EXPECT_EQ(s.address, 0x5000);
  }
  {
    Program r("       B @>4000\n", MachineKind::TI99);  // nothing answers there
    Stop s = r.run();
    EXPECT_EQ(s.reason, StopReason::UNMAPPED);
    EXPECT_EQ(s.address, 0x4000);
  }
  {
    Program r("       BL @>000E\n", MachineKind::TI99);  // console ROM: no stand-in placed
    EXPECT_EQ(r.run().reason, StopReason::UNMAPPED);
  }
  {
    Program r("       B @>3000\n", MachineKind::TI99);
    EXPECT_EQ(r.run().reason, StopReason::UNINITIALISED);
  }
  {
    // A word cleared through one mirror of the scratchpad is written at every mirror.
    Program r("       CLR @>8320\n       B @>8020\n", MachineKind::TI99);
    EXPECT_EQ(r.run().reason, StopReason::ILLEGAL_OPCODE);
    Program never("       B @>8022\n", MachineKind::TI99);
    EXPECT_EQ(never.run().reason, StopReason::UNINITIALISED);
  }
  {
    Program r("       X @W\nW      DATA >0200\n");  // X of an illegal word stops at the word
    r.machine.poke_word(0x1004, 0x0100);
    Stop s = r.run();
    EXPECT_EQ(s.reason, StopReason::ILLEGAL_OPCODE);
    EXPECT_EQ(s.address, 0x1004);
  }
}

TEST(Stops, ChainOfXThatNeverEnds) {
  Program r("       X *R1\n");
  r.machine.set_register(1, 0x1000);
  RunLimits limits;
  limits.max_cycles = 1'000'000;
  Stop s = r.run(limits);
  EXPECT_EQ(s.reason, StopReason::MAX_CYCLES);
  EXPECT_EQ(r.machine.cpu().cycles(), 1'000'000u);
}

/// Raises the interrupt line at a given cycle.
class Raiser : public Timed {
 public:
  int level;
  explicit Raiser(int l) : level(l) {}
  void on_time(Machine& machine, uint64_t) override { machine.set_interrupt_request(level); }
};

/// LIMI 2, IDLE, INC R0 at >1000; a level-1 request at cycle 10,000 enters an RTWP at >1200 (WP
/// >8340). The routine returns with the request still up and would take it again after each
/// RTWP, so the request is lowered at 10,030, once it has been seen.
struct IdleThenInterrupt {
  Program r{"       LIMI 2\n       IDLE\n       INC R0\n       DATA 0\n"};
  Raiser raise{1};
  Raiser lower{-1};
  IdleThenInterrupt() {
    r.machine.poke_word(0x0004, 0x8340);
    r.machine.poke_word(0x0006, 0x1200);
    r.machine.poke_word(0x1200, 0x0380);  // RTWP
    r.machine.schedule(10'000, &raise);
    r.machine.schedule(10'030, &lower);
  }
};

TEST(Interrupts, TakenAtTheBoundaryWhenTheMaskAllows) {
  Program r("       LIMI 0\n       INC R0\n       LIMI 1\n       INC R0\n       DATA 0\n");
  r.machine.poke_word(0x0004, 0x8340);  // level 1: WP, PC
  r.machine.poke_word(0x0006, 0x1200);
  r.machine.poke_word(0x1200, 0x0C00);  // stop there
  r.machine.set_interrupt_request(1);
  r.machine.cpu().set_st(0x000F);
  // The mask is 15 at the start: taken before the first instruction.
  RunLimits limits;
  limits.until = 0x1200;
  Stop s = r.run(limits);
  EXPECT_EQ(s.reason, StopReason::UNTIL);
  EXPECT_EQ(r.machine.cpu().pc(), 0x1200);
  EXPECT_EQ(r.machine.cpu().wp(), 0x8340);
  EXPECT_EQ(r.machine.cpu().st() & ST_MASK, 0);
  EXPECT_EQ(r.machine.peek_word(0x835C), 0x1000);
  EXPECT_EQ(r.machine.peek_word(0x835E), 0x000F);
  EXPECT_EQ(r.machine.cpu().cycles(), 22u);

  Program t("       LIMI 0\n       INC R0\n       LIMI 1\n       INC R0\n       DATA 0\n");
  t.machine.poke_word(0x0004, 0x8340);
  t.machine.poke_word(0x0006, 0x1200);
  t.machine.poke_word(0x1200, 0x0C00);
  t.machine.set_interrupt_request(1);
  s = t.run();
  EXPECT_EQ(s.address, 0x1200);
  EXPECT_EQ(t.machine.peek_word(0x835C), 0x100A);  // after LIMI 1
  EXPECT_EQ(t.machine.register_value(0), 0);       // in the interrupt's workspace
  EXPECT_EQ(t.machine.peek_word(0x8300), 1);
  EXPECT_EQ(t.machine.cpu().cycles(), 16u + 10 + 16 + 22);
}

TEST(Interrupts, NotRightAfterBlwpXopOrAContextSwitch) {
  // A request that arrives during BLWP or XOP waits for the first instruction of the routine.
  for (const char* call : {"BLWP @V", "XOP @V,0"}) {
    SCOPED_TRACE(call);
    Program r(std::string("       ") + call + "\n       DATA 0\n"
          "V      DATA >8320,SUB\nSUB    INC R0\n       INC R0\n");
    r.machine.poke_word(0x0040, 0x8320);
    r.machine.poke_word(0x0042, 0x100A);
    r.machine.poke_word(0x0004, 0x8340);
    r.machine.poke_word(0x0006, 0x1200);
    r.machine.poke_word(0x1200, 0x0C00);
    r.machine.cpu().set_st(0x0001);
    Raiser raiser(1);
    r.machine.schedule(5, &raiser);
    Stop s = r.run();
    EXPECT_EQ(s.address, 0x1200);
    EXPECT_EQ(r.machine.peek_word(0x8320), 1);
    EXPECT_EQ(r.machine.peek_word(0x835C), 0x100C);
  }
  // A level-1 request during a level-2 switch waits for the level-2 routine's first instruction.
  Program r("       DATA 0\n");
  r.machine.poke_word(0x0008, 0x8320);  // level 2
  r.machine.poke_word(0x000A, 0x1100);
  r.machine.poke_word(0x1100, 0x0580);  // INC R0
  r.machine.poke_word(0x1102, 0x0580);
  r.machine.poke_word(0x0004, 0x8340);  // level 1
  r.machine.poke_word(0x0006, 0x1200);
  r.machine.poke_word(0x1200, 0x0C00);
  r.machine.cpu().set_st(0x0002);
  r.machine.set_interrupt_request(2);
  Raiser raiser(1);
  r.machine.schedule(10, &raiser);
  Stop s = r.run();
  EXPECT_EQ(s.address, 0x1200);
  EXPECT_EQ(r.machine.peek_word(0x8320), 1);
  EXPECT_EQ(r.machine.peek_word(0x835C), 0x1102);
  EXPECT_EQ(r.machine.peek_word(0x835E), 0xC001);  // INC R0's status, the level-2 mask
}

TEST(Interrupts, IdleWaitsForOne) {
  IdleThenInterrupt idle;
  Program& r = idle.r;
  Stop s = r.run();
  EXPECT_EQ(s.reason, StopReason::ILLEGAL_OPCODE);
  EXPECT_EQ(s.address, 0x1008);
  EXPECT_EQ(r.machine.register_value(0), 1);
  EXPECT_EQ(r.machine.cpu().cycles(), 10'000u + 22 + 14 + 10);
}

/// Stands in for a routine: adds R0 and R1 into R2 and returns with B *R11.
class Adder : public StandIn {
 public:
  int calls = 0;
  void run(Machine& m, uint16_t) override {
    calls++;
    m.set_register(2, static_cast<uint16_t>(m.register_value(0) + m.register_value(1)));
    m.cpu().set_pc(m.register_value(11));
    m.cpu().add_cycles(100);
  }
};

TEST(StandIns, RunInsteadOfTheInstructions) {
  Program r("       LI R0,2\n       LI R1,3\n       BL @>3000\n       MOV R2,@>1FFE\n");
  Adder adder;
  r.machine.place_stand_in(0x3000, &adder);
  struct Seen : InstructionObserver {
    std::vector<uint16_t> before_pcs, stand_ins;
    uint64_t cycles_at_first = 99;
    Machine* m = nullptr;
    void before(uint16_t pc) override {
      if (before_pcs.empty()) cycles_at_first = m->cpu().cycles();
      before_pcs.push_back(pc);
    }
    void after(uint16_t) override {}
    void stand_in(uint16_t pc) override { stand_ins.push_back(pc); }
  } seen;
  seen.m = &r.machine;
  ProfileCounters profile;
  r.machine.set_observer(&seen);
  r.machine.set_profile(&profile);
  Stop s = r.run();
  EXPECT_EQ(s.reason, StopReason::EXIT);
  EXPECT_EQ(s.status, 5);
  EXPECT_EQ(adder.calls, 1);
  EXPECT_EQ(seen.before_pcs, (std::vector<uint16_t>{0x1000, 0x1004, 0x1008, 0x100C}));
  EXPECT_EQ(seen.stand_ins, (std::vector<uint16_t>{0x3000}));
  EXPECT_EQ(seen.cycles_at_first, 0u);  // before the instruction word is read
  EXPECT_EQ(profile.at(0x3000).executions, 1u);
  EXPECT_EQ(profile.at(0x3000).cycles, 100u);
  EXPECT_EQ(profile.at(0x3000).calls, 1u);
  EXPECT_EQ(r.machine.cpu().instructions(), 5u);
  EXPECT_EQ(r.machine.cpu().cycles(), 12u + 12 + 20 + 100 + 22);
}

TEST(StandIns, WritesOfTheirOwnAreNotTheProgramsForIdleness) {
  // The loop only reads a word that a device changes: idle all the same.
  struct Counter : Timed {
    void on_time(Machine& m, uint64_t now) override {
      m.poke_word(0x2000, static_cast<uint16_t>(m.peek_word(0x2000) + 1));
      m.schedule(now + 1000, this);
    }
  } counter;
  Program r("L      MOV @>2000,@>2000\n       JMP L\n");
  r.machine.schedule(1000, &counter);
  RunLimits limits;
  limits.max_cycles = 400'000;
  EXPECT_EQ(r.run(limits).reason, StopReason::MAX_CYCLES);  // the MOV writes
  Program q("L      C @>2000,R0\n       JMP L\n");
  q.machine.schedule(1000, &counter);
  EXPECT_EQ(q.run(limits).reason, StopReason::IDLE);
}

/// Records every access to its page.
class Recorder : public Device {
 public:
  std::vector<std::string> log;
  uint16_t value = 0x1234;
  uint16_t read(uint16_t a) override {
    log.push_back("r" + hex(a));
    return value;
  }
  void write(uint16_t a, uint16_t v, Lane lane) override {
    log.push_back("w" + hex(a) + "=" + hex(v) + (lane == Lane::WORD ? "" : lane == Lane::HIGH ? "h" : "l"));
  }
  static std::string hex(uint16_t v) {
    char t[8];
    std::snprintf(t, sizeof t, "%04X", v);
    return t;
  }
};

TEST(Devices, EveryAccessReachesThemAsTheProcessorMakesIt) {
  struct DeviceCase {
    const char* code;
    std::vector<std::string> log;
    uint64_t cycles;
  };
  // Code in the scratchpad (no wait states), the device's page with the console's 4.
  const DeviceCase cases[] = {
      {"MOVB R1,@>4001", {"r4000", "w4000=12AB" "l"}, 22 + 8},  // the word read, one byte changed
      {"MOVB R1,@>4000", {"r4000", "w4000=AB34" "h"}, 22 + 8},
      {"CLR @>4002", {"r4002", "w4002=0000"}, 18 + 8},          // the read before the write
      {"MOV @>4000,R2", {"r4000"}, 22 + 4},
      {"C @>4000,@>4002", {"r4000", "r4002"}, 30 + 8},
      {"B @>4004", {"r4004"}, 16 + 4},                          // the word read at the target
      {"STCR @>4006,8", {"r4006", "w4006=0034" "h"}, 44 + 8 + 8},
  };
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.code);
    Machine m(MachineKind::TI99);
    Recorder recorder;
    m.memory().map_device(0x4000, 0x100, &recorder);
    ASSERT_EQ(load_source(m, std::string("       AORG >8300\n       ") + c.code + "\n       END\n"), "");
    m.cpu().set_wp(0x8380);
    m.cpu().set_pc(0x8300);
    m.set_register(1, 0xAB00);
    RunLimits limits;
    limits.max_instructions = 1;
    m.run(limits);
    EXPECT_EQ(recorder.log, c.log);
    EXPECT_EQ(m.cpu().cycles(), c.cycles);
  }
}

TEST(Ti99, MemoryMap) {
  Machine m(MachineKind::TI99);
  m.poke_word(0x8000, 0x1234);  // the scratchpad's mirrors
  EXPECT_EQ(m.peek_word(0x8300), 0x1234);
  EXPECT_EQ(m.peek_word(0x8200), 0x1234);
  m.poke_word(0x4000, 0x5555);  // unmapped: reads >0000, writes do nothing
  EXPECT_EQ(m.peek_word(0x4000), 0);
  EXPECT_EQ(m.peek_word(0x6000), 0);
  m.poke_word(0x2000, 1);
  m.poke_word(0xA000, 2);
  m.poke_word(0xFFFE, 3);
  EXPECT_EQ(m.peek_word(0x2000), 1);
  EXPECT_EQ(m.peek_word(0xA000), 2);
  EXPECT_EQ(m.peek_word(0xFFFE), 3);
  EXPECT_EQ(m.peek_word(0xE000), 0);
  uint8_t bytes[] = {1, 2, 3};
  EXPECT_FALSE(m.load(0x5FFF, bytes));
  EXPECT_TRUE(m.load(0x3FFD, bytes));
  EXPECT_EQ(m.peek_word(0x3FFE), 0x0203);
  EXPECT_EQ(m.memory().page(0x1000).wait, 0);
  EXPECT_EQ(m.memory().page(0x8300).wait, 0);
  EXPECT_EQ(m.memory().page(0x8400).wait, 4);
  EXPECT_EQ(m.memory().page(0x2000).wait, 4);
  EXPECT_EQ(m.memory().page(0x6000).wait, 4);
}

std::vector<std::vector<uint8_t>> banks(int count) {
  std::vector<std::vector<uint8_t>> b(count, std::vector<uint8_t>(8192, 0));
  for (int i = 0; i < count; i++) b[i][0] = static_cast<uint8_t>(0xB0 + i);
  return b;
}

TEST(Ti99, CartridgeBanks) {
  Machine m(MachineKind::TI99);
  m.set_cartridge(banks(4), Banking::NORMAL);
  EXPECT_EQ(m.peek_byte(0x6000), 0xB0);
  // A program's write selects the bank: >6000 + 2n, the address's higher bits ignored.
  ASSERT_EQ(load_source(m, "       AORG >A000\n       CLR @>6004\n       MOVB R0,@>6002\n"
                           "       CLR @>600E\n       CLR @>7FFE\n       END\n"), "");
  m.cpu().set_wp(0x8300);
  m.cpu().set_pc(0xA000);
  const int expected[] = {2, 1, 3, 3};
  for (int i = 0; i < 4; i++) {
    RunLimits limits;
    limits.max_instructions = i + 1;
    m.run(limits);
    EXPECT_EQ(m.cartridge_bank(), expected[i]);
    EXPECT_EQ(m.peek_byte(0x6000), 0xB0 + expected[i]);
  }
  EXPECT_EQ(m.peek_word(0x6002), 0);  // ROM: the writes changed nothing in it

  Machine inverted(MachineKind::TI99);
  inverted.set_cartridge(banks(2), Banking::INVERTED);
  EXPECT_EQ(inverted.cartridge_bank(), 1);
  inverted.poke_word(0x6002, 0);
  EXPECT_EQ(inverted.cartridge_bank(), 0);
  inverted.poke_word(0x6000, 0);
  EXPECT_EQ(inverted.cartridge_bank(), 1);
}

TEST(Profile, CountsPerAddress) {
  Program r("       LI R1,3\nL      BL @SUB\n       DEC R1\n       JNE L\n       CLR @>1FFE\n"
        "SUB    B *R11\n");
  ProfileCounters profile;
  r.machine.set_profile(&profile);
  r.run();
  EXPECT_EQ(profile.at(0x1008).executions, 3u);  // DEC
  EXPECT_EQ(profile.at(0x1008).cycles, 30u);
  EXPECT_EQ(profile.at(0x1010).calls, 3u);       // SUB
  EXPECT_EQ(profile.at(0x1010).cycles, 36u);
  EXPECT_EQ(profile.at(0x100C).executions, 1u);
}

TEST(Profile, EveryCycleOfTheRunIsCounted) {
  // IDLE's wait counts as the IDLE's, an interrupt's switch in the routine it enters: the
  // profile's cycles add up to the run's.
  IdleThenInterrupt idle;
  Program& r = idle.r;
  ProfileCounters profile;
  r.machine.set_profile(&profile);
  r.run();
  uint64_t total = 0;
  for (const ProfileCounters::Word& w : profile.words) total += w.cycles;
  EXPECT_EQ(total, r.machine.cpu().cycles());
  EXPECT_EQ(profile.at(0x1004).cycles, 10'000u - 16);  // IDLE: its 12 cycles and the wait
  EXPECT_EQ(profile.at(0x1200).cycles, 22u + 14);      // the switch and the RTWP
  EXPECT_EQ(profile.at(0x1200).calls, 1u);
}

TEST(Runs, SameResultEveryTime) {
  const char* program =
      "       LI R0,>1234\n       LI R1,100\nL      SRC R0,3\n       A R0,R2\n       DEC R1\n"
      "       JNE L\n       MOV R2,@>1FFE\n";
  Program a(program);
  Program b(program);
  Stop sa = a.run();
  Stop sb = b.run();
  EXPECT_EQ(sa.status, sb.status);
  EXPECT_EQ(a.machine.cpu().cycles(), b.machine.cpu().cycles());
  EXPECT_EQ(a.machine.register_value(2), b.machine.register_value(2));
}

}  // namespace
