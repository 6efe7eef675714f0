#pragma once
// The trace of a run, a line per instruction, and the profile, a table per routine: what the
// processor did, named with the program's symbols.
#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>

#include "sim/cpu.h"
#include "sim/symbols.h"

namespace sim {
class Machine;
}

/// One instruction as it ran: where, its words, its cost, and the state before and after.
struct TraceRecord {
  uint64_t cycles = 0;  // at the start of the instruction
  uint32_t cost = 0;    // its cycles, wait states included
  uint16_t pc = 0;
  /// The instruction's words as they were when it started.
  std::array<uint16_t, 3> words{};
  uint16_t wp_before = 0, st_before = 0;
  uint16_t wp_after = 0, st_after = 0;
  /// The sixteen registers at WP before, and at the new WP after.
  std::array<uint16_t, 16> before{};
  std::array<uint16_t, 16> after{};
  /// For an X: the words of the instruction it executes (its first word the operand's value).
  std::array<uint16_t, 3> executed{};
  /// True when PC or WP changed since the instruction before, without an instruction (an
  /// interrupt's context switch, a stand-in's work): from where.
  bool switched = false;
  uint16_t switched_pc = 0, switched_wp = 0;
  /// True for a routine the simulator did natively in place of the instructions at pc.
  bool stand_in = false;
};

/// The line at the top of a trace that names its columns.
std::string trace_header();

/// One trace line: the cycle count at the start, the instruction's cycles, its address and
/// SYMBOL+OFFSET, the instruction in yol's syntax (an X followed by the one it executes), and
/// what it changed (the registers that changed; on a change of workspace WP and the registers a
/// context switch sets; ST); before it, a line that tells of a switch between instructions.
std::string trace_line(const TraceRecord& record, const SymbolMap& symbols);

/// Per-word counts of a run, indexed by address / 2: executions, cycles, and calls (BL, BLWP,
/// XOP and interrupts to the word).
struct ProfileCounts {
  std::span<const uint64_t> executions;
  std::span<const uint64_t> cycles;
  std::span<const uint64_t> calls;
};

/// The profile: a line per routine (the addresses from a symbol up to the next; without a symbol
/// below, a block of 256 bytes) that ran, the most cycles first: cycles, their share, calls,
/// instructions, the name and the range; then the totals.
std::string profile_text(const ProfileCounts& counts, const SymbolMap& symbols);

/// The bytes of trace text a run keeps at most: past them the trace is cut (a run that long is
/// traced in parts with a window or --trace-last).
constexpr size_t TRACE_TEXT_LIMIT = size_t{1} << 29;

/// Records the trace of a run: every instruction, or those inside a window (from each time the
/// instruction at `from` starts until the one at `to` has run), all of them or the last N.
class TraceRecorder : public sim::InstructionObserver {
 public:
  TraceRecorder(const sim::Machine& machine, const SymbolMap& symbols)
      : machine_(machine), symbols_(symbols) {}
  void set_window(std::optional<uint16_t> from, std::optional<uint16_t> to);
  /// Keeps only the last n records (0: every line).
  void keep_last(size_t n) { last_ = n; }

  void before(uint16_t pc) override;
  void after(uint16_t pc) override;
  void stand_in(uint16_t pc) override;

  /// The header and the lines kept.
  std::string text() const;
  /// The lines kept, without the header.
  std::string lines() const;
  /// True when the trace outgrew TRACE_TEXT_LIMIT and its end is missing.
  bool cut() const { return cut_; }

 private:
  /// Reads the words of the instruction an X executes, as the X will find them.
  void note_executed();
  /// Takes the state after an instruction or stand-in and keeps the record.
  void finish(TraceRecord& record);

  const sim::Machine& machine_;
  const SymbolMap& symbols_;
  std::optional<uint16_t> from_, to_;
  bool active_ = true;
  size_t last_ = 0;
  TraceRecord current_;
  std::deque<TraceRecord> ring_;
  std::string text_;
  bool cut_ = false;
  bool ran_ = false;  // an instruction was recorded: last_pc_ and last_wp_ hold
  uint16_t last_pc_ = 0, last_wp_ = 0, last_st_ = 0;
  uint64_t last_cycles_ = 0;
  std::array<uint16_t, 16> last_registers_{};
};
