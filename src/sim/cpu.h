#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "isa/isa.h"
#include "sim/cru.h"
#include "sim/memory.h"

// The TMS9900 as its data sheet describes it: sixteen registers in memory at WP, PC and ST, every
// instruction in every addressing mode, and for every instruction the data sheet's clock cycles
// and memory accesses, each access made at its address so that the memory's wait states count.
// The CPU runs instructions until a cycle count, an instruction count, a flagged address (a stop
// address or a stand-in), an illegal word, IDLE or a halt; the machine around it decides what
// each means.

namespace sim {

// Status register bits.
constexpr uint16_t ST_LGT = 0x8000;  // logical greater than
constexpr uint16_t ST_AGT = 0x4000;  // arithmetic greater than
constexpr uint16_t ST_EQ = 0x2000;
constexpr uint16_t ST_C = 0x1000;
constexpr uint16_t ST_OV = 0x0800;
constexpr uint16_t ST_OP = 0x0400;   // odd parity of a byte result
constexpr uint16_t ST_X = 0x0200;    // in an XOP
constexpr uint16_t ST_MASK = 0x000F; // interrupt mask

/// Flags on word addresses (one byte for each even address) that make the CPU stop before the
/// instruction there runs.
constexpr uint8_t PC_STOP = 1;      // a stop address (--until)
constexpr uint8_t PC_STAND_IN = 2;  // a native stand-in runs instead of the instruction

/// Why run() returned.
enum class RunExit : uint8_t {
  BUDGET,   // the cycle or instruction budget is used up
  HALT,     // halt() was called (a host port, a device, a stand-in)
  FLAGGED,  // the next instruction's address is flagged (PC_STOP, PC_STAND_IN)
  ILLEGAL,  // the next word is one the TMS9900 does not execute (not run; PC at it)
  IDLE,     // IDLE ran and no interrupt was taken: the CPU waits
};

/// Per-word counters of a profile, indexed by address / 2: the instructions run there, their
/// cycles, and the calls to there (BL, BLWP, XOP and interrupts).
struct ProfileCounters {
  struct Word {
    uint64_t executions = 0;
    uint64_t cycles = 0;
    uint64_t calls = 0;
  };
  std::array<Word, 32768> words{};
  const Word& at(uint16_t address) const { return words[address >> 1]; }
};

/// Called around every instruction when attached (trace, coverage, debugger).
class InstructionObserver {
 public:
  virtual ~InstructionObserver() = default;
  /// Before the instruction at pc runs (after any interrupt is taken).
  virtual void before(uint16_t pc) = 0;
  /// After it ran.
  virtual void after(uint16_t pc) = 0;
  /// After a stand-in ran in place of the instruction at pc (it counts as one instruction).
  virtual void stand_in(uint16_t pc) { (void)pc; }
};

/// Links of a chain of X instructions (X executing X...) after which the chain is taken to
/// never end: more than one X at every word address.
constexpr int X_CHAIN_LIMIT = 65536;

class Cpu {
 public:
  Cpu(Memory& memory, CruBus& cru);
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  uint16_t pc() const { return pc_; }
  uint16_t wp() const { return wp_; }
  uint16_t st() const { return st_; }
  void set_pc(uint16_t v) { pc_ = v & 0xFFFE; }
  void set_wp(uint16_t v) { wp_ = v & 0xFFFE; }
  void set_st(uint16_t v) { st_ = v; update_interrupt(); }

  /// Clock cycles since the start, wait states and interrupt switches included.
  uint64_t cycles() const { return cycles_; }
  void add_cycles(uint64_t n) { cycles_ += n; }
  /// Cycles the processor waits after IDLE: in a profile they are the IDLE's.
  void wait_idle(uint64_t n);
  /// Sets the clock (a run that ends in a hung X chain ends at its limit).
  void set_cycles(uint64_t n) { cycles_ = n; }
  /// Instructions since the start (an X and the instruction it executes count as one).
  uint64_t instructions() const { return instructions_; }
  void count_instruction() { instructions_++; }
  /// Writes by the program since the start (the idle rule watches it).
  uint64_t writes() const { return writes_; }
  /// CRU output bits set by the program since the start.
  uint64_t cru_writes() const { return cru_writes_; }

  /// The interrupt request line: a level 0-15, or -1 for none. Taken at an instruction boundary
  /// when the mask is at least the level, except right after BLWP, XOP or a context switch.
  void set_interrupt_request(int level) { request_ = level; update_interrupt(); }
  int interrupt_request() const { return request_; }
  /// Takes a level's context switch now (22 cycles, 5 accesses), whatever the mask.
  void interrupt(int level);

  /// Whether IDLE has stopped the CPU until an interrupt.
  bool idle() const { return idle_; }
  void set_idle(bool idle) { idle_ = idle; }
  /// Whether an interrupt would be taken at the next boundary.
  bool interrupt_ready() const { return irq_ready_ && inhibit_at_ != instructions_; }

  /// Runs instructions while cycles() < cycle_end and instructions() < instruction_end.
  RunExit run(uint64_t cycle_end, uint64_t instruction_end);
  /// Runs the instruction at PC whatever its flag (the flagged one after a stop address).
  RunExit step();
  /// Makes run() return HALT after the instruction in progress.
  void halt() { halt_ = true; cycle_end_ = 0; }
  void clear_halt() { halt_ = false; illegal_ = false; hung_ = false; cut_in_x_ = false; }
  /// After ILLEGAL, or a HALT from an X of an illegal word: the word's address.
  bool illegal() const { return illegal_; }
  uint16_t illegal_address() const { return illegal_address_; }
  /// After a HALT from an X whose chain of executed X instructions never ends.
  bool hung() const { return hung_; }
  /// The run's cycle limit: a chain of X still going on there halts at it (cut_in_x()), so that
  /// one long chain cannot carry the run far past its limit.
  void set_cycle_limit(uint64_t limit) { cycle_limit_ = limit; }
  bool cut_in_x() const { return cut_in_x_; }

  /// Flags per word address (PC_STOP, PC_STAND_IN), 32768 bytes owned by the caller; null for
  /// none.
  void set_pc_flags(const uint8_t* flags) { pc_flags_ = flags; }
  /// Observer and profile: either makes every instruction take the slower path.
  void set_observer(InstructionObserver* o) { observer_ = o; update_slow(); }
  void set_profile(ProfileCounters* p) { profile_ = p; update_slow(); }
  InstructionObserver* observer() const { return observer_; }
  ProfileCounters* profile() const { return profile_; }
  /// Watching a loop for the idle rule: the distinct instruction addresses seen since
  /// watch_loop(true) (up to 5; more are not recorded), and the writes made meanwhile.
  void watch_loop(bool on);
  bool watching_loop() const { return watching_; }
  int loop_addresses() const { return loop_count_; }
  /// The loop's instruction addresses recorded so far (at most 5).
  std::span<const uint16_t> loop_pcs() const {
    return {loop_pcs_.data(), static_cast<std::size_t>(loop_count_)};
  }

  /// The addresses of the last instructions run, oldest first (at most RECENT).
  static constexpr int RECENT = 16;
  int recent(uint16_t* out) const;
  /// The first words of those instructions as they ran (the memory may hold others since: a
  /// bank switched, code overwritten), in the same order.
  int recent_words(uint16_t* out) const;

  /// The register n of the current workspace, without side effects.
  uint16_t peek_register(unsigned n) const { return memory_.peek_word(static_cast<uint16_t>(wp_ + 2 * n)); }

 private:
  enum class Path { FAST, PROFILE, OBSERVED };
  template <Path PATH>
  RunExit run_loop();
  RunExit dispatch();
  void execute(uint16_t op);
  void execute_x(uint16_t target, uint16_t target_word);
  void update_interrupt() {
    irq_ready_ = request_ >= 0 && request_ <= static_cast<int>(st_ & ST_MASK);
  }
  void update_slow() {
    path_ = observer_ || watching_ ? Path::OBSERVED : profile_ ? Path::PROFILE : Path::FAST;
  }
  void slow_before(uint16_t pc);
  void slow_after(uint16_t pc, uint64_t cycles_before);

  uint16_t rd(uint16_t a) {
    const Page& p = pages_[a >> PAGE_SHIFT];
    cycles_ += p.wait;
    if (p.read) [[likely]] return p.read[(a & 0xFE) >> 1];
    return p.device ? p.device->read(a & 0xFFFE) : 0;
  }
  void wr(uint16_t a, uint16_t v, Lane lane = Lane::WORD) {
    const Page& p = pages_[a >> PAGE_SHIFT];
    cycles_ += p.wait;
    writes_++;
    if (p.write) [[likely]] {
      p.write[(a & 0xFE) >> 1] = v;
      written_[a >> 1] = 1;
      return;
    }
    if (p.device) p.device->write(a & 0xFFFE, v, lane);
  }
  uint16_t fetch() {
    uint16_t w = rd(pc_);
    pc_ += 2;
    return w;
  }
  uint16_t reg_address(unsigned n) const { return static_cast<uint16_t>(wp_ + 2 * n); }
  uint16_t read_reg(unsigned n) { return rd(reg_address(n)); }
  void write_reg(unsigned n, uint16_t v) { wr(reg_address(n), v); }
  /// The effective address of a general operand, with its mode's cycles and accesses.
  uint16_t address(unsigned t, unsigned reg, bool byte);
  /// Writes a byte as the TMS9900 does: into the word read before.
  void write_byte(uint16_t a, uint16_t word, uint16_t byte) {
    if (a & 1) wr(a, static_cast<uint16_t>((word & 0xFF00) | (byte & 0xFF)), Lane::LOW);
    else wr(a, static_cast<uint16_t>((word & 0x00FF) | byte << 8), Lane::HIGH);
  }
  void set_lae(uint16_t v);
  void set_lae_byte(uint16_t b);
  void context_switch(uint16_t vector, bool own_writes);
  void shift(isa::Op op, uint16_t w);
  void cru_multiple(isa::Op op, uint16_t w);
  void cru_bit(isa::Op op, uint16_t w);
  void two_operand(isa::Op op, uint16_t w);
  void single_operand(isa::Op op, uint16_t w);
  bool jump_taken(isa::Op op) const;

  Memory& memory_;
  CruBus& cru_;
  const Page* pages_;
  uint8_t* written_;
  std::array<uint8_t, 65536> decode_{};

  uint16_t pc_ = 0;
  uint16_t wp_ = 0;
  uint16_t st_ = 0;
  uint64_t cycles_ = 0;
  uint64_t instructions_ = 0;
  uint64_t writes_ = 0;
  uint64_t cru_writes_ = 0;
  uint64_t cycle_end_ = 0;
  uint64_t instruction_end_ = 0;
  uint64_t cycle_limit_ = ~uint64_t{0};
  uint64_t inhibit_at_ = ~uint64_t{0};
  int request_ = -1;
  bool irq_ready_ = false;
  bool idle_ = false;
  bool halt_ = false;
  bool illegal_ = false;
  bool hung_ = false;
  bool cut_in_x_ = false;
  uint16_t illegal_address_ = 0;
  Path path_ = Path::FAST;
  const uint8_t* pc_flags_ = nullptr;
  InstructionObserver* observer_ = nullptr;
  ProfileCounters* profile_ = nullptr;
  // The idle rule's watch.
  bool watching_ = false;
  int loop_count_ = 0;
  std::array<uint16_t, 5> loop_pcs_{};
  // The last instructions' addresses.
  std::array<uint16_t, RECENT> recent_{};
  std::array<uint16_t, RECENT> recent_words_{};
  uint32_t recent_next_ = 0;
};

}  // namespace sim
