/*
 * Turns a run into trace text and a cost table per routine. For an ordinary instruction, before()
 * snapshots the machine into current_ and after() hands that record to finish(), so the two calls
 * must come in pairs around it; stand_in() builds its own record from what the previous one left.
 * finish() either formats the record at once through trace_line() or keeps it raw in the ring,
 * which lines() formats on request. The last_ fields carry the end state of one record to the
 * next, which is how a switch between instructions shows up. profile_text() works apart from this,
 * from per-word counts alone.
 */
#include "sim/trace.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <vector>

#include "isa/isa.h"
#include "sim/disassembler.h"
#include "sim/machine.h"

namespace {

std::string register_change(int n, uint16_t value) {
  return " R" + std::to_string(n) + "=" + hex_word(value);
}

std::string changes(const TraceRecord& r) {
  std::string text;
  if (r.wp_after == r.wp_before) {
    for (int i = 0; i < 16; i++) {
      if (r.before[i] != r.after[i]) text += register_change(i, r.after[i]);
    }
  } else {
    // With a new WP, before and after hold two different workspaces, so comparing them would
    // report meaningless changes. Only what the switch itself writes is listed: R13 to R15 for
    // BLWP and XOP, and R11, which XOP loads with its operand's address.
    text += " WP=" + hex_word(r.wp_after);
    isa::Op op = isa::decode(r.words[0]);
    if (op == isa::Op::XOP) text += register_change(11, r.after[11]);
    if (op == isa::Op::BLWP || op == isa::Op::XOP) {
      for (int i = 13; i < 16; i++) text += register_change(i, r.after[i]);
    }
  }
  if (r.st_after != r.st_before) text += " ST=" + hex_word(r.st_after);
  // Each piece begins with a space, and the first one is dropped here. The test for empty text is
  // needed because substr(1) throws on an empty string.
  return text.empty() ? text : text.substr(1);
}

// Pads but does not cut: longer text comes back whole and pushes the later columns right.
std::string fitted(std::string text, size_t width) {
  if (text.size() < width) text.resize(width, ' ');
  return text;
}

}  // namespace

// The widths match those in trace_line(): 12 for cycles, 5 for cost, 20 for the location and 30
// for the instruction. Change both together.
std::string trace_header() {
  return "#     cycles  cost  address  location              instruction"
         "                     changes\n";
}

/// "X    R1: MOV  R2,R3" for an X, with the instruction it executes.
std::string instruction_text(const TraceRecord& record, const SymbolMap& symbols) {
  if (record.stand_in) return "(done by the simulator's stand-in)";
  Disassembled d = disassemble(record.pc, record.words, &symbols);
  std::string text = shown_text(d);
  if (isa::decode(record.words[0]) != isa::Op::X) return text;
  // The executed instruction's operand words follow the X's own, and its jumps count from there.
  uint16_t at = static_cast<uint16_t>(record.pc + 2 * (d.words - 1));
  return text + ": " + shown_text(disassemble(at, record.executed, &symbols));
}

std::string trace_line(const TraceRecord& record, const SymbolMap& symbols) {
  std::string note;
  if (record.switched) {
    // Before a stand-in the workspace it started in is unknown: only PC is told.
    note = "#   between instructions (an interrupt or a stand-in): PC " +
           hex_word(record.switched_pc) + " -> " + hex_word(record.pc) +
           (record.stand_in ? std::string()
                            : ", WP " + hex_word(record.switched_wp) + " -> " +
                                  hex_word(record.wp_before)) +
           "\n";
  }
  char head[48];
  // The widest values, 20 digits of cycles and 10 of cost, make 42 characters and the terminator,
  // which fit in head.
  std::snprintf(head, sizeof head, "%12" PRIu64 " %5" PRIu32 "  >%04X    ", record.cycles,
                record.cost, record.pc);
  std::string location = symbols.empty() ? "" : symbols.describe(record.pc);
  std::string line = head + fitted(location, 20) + "  " + fitted(instruction_text(record, symbols), 30);
  std::string change = changes(record);
  if (!change.empty()) line += "  " + change;
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return note + line + "\n";
}

namespace {

struct RoutineCost {
  std::string name;
  uint32_t first = 0;
  // Exclusive, and wider than an address because the top routine ends at 0x10000.
  uint32_t end = 0;
  uint64_t cycles = 0;
  uint64_t calls = 0;
  uint64_t instructions = 0;
  uint32_t last_ran = 0;  // the highest word address that ran in it
};

/// The routines: from each symbol (the first-given name of its address) up to the next one's
/// address, and 256-byte blocks where no symbol lies below.
std::vector<RoutineCost> routines(const SymbolMap& symbols) {
  std::vector<RoutineCost> list;
  const std::vector<SimSymbol>& all = symbols.by_address();
  uint32_t first_symbol = all.empty() ? 0x10000 : all.front().address;
  for (uint32_t block = 0; block < first_symbol; block += 256) {
    // The last block stops at the first symbol: with that at 0x6010, the block from 0x6000 covers
    // only 16 bytes.
    list.push_back({hex_word(block), block, std::min<uint32_t>(block + 256, first_symbol)});
  }
  for (size_t i = 0; i < all.size(); i++) {
    // Names sharing an address make one routine, or its words would be counted twice. This relies
    // on by_address() being sorted.
    if (i > 0 && all[i].address == all[i - 1].address) continue;
    size_t next = i + 1;
    while (next < all.size() && all[next].address == all[i].address) next++;
    uint32_t end = next < all.size() ? all[next].address : 0x10000;
    list.push_back({all[i].name, all[i].address, end});
  }
  return list;
}

}  // namespace

std::string profile_text(const ProfileCounts& counts, const SymbolMap& symbols) {
  std::vector<RoutineCost> list = routines(symbols);
  uint64_t total_cycles = 0, total_calls = 0, total_instructions = 0;
  for (RoutineCost& r : list) {
    for (uint32_t a = r.first & ~1u; a < r.end; a += 2) {
      size_t i = a >> 1;
      // Only the length of executions is checked, so cycles and calls must be at least as long.
      if (i >= counts.executions.size()) break;
      r.cycles += counts.cycles[i];
      r.calls += counts.calls[i];
      r.instructions += counts.executions[i];
      if (counts.executions[i] != 0) r.last_ran = a;
    }
    // The last routine has no symbol after it: it is shown up to its last instruction's word.
    if (r.end == 0x10000 && r.instructions != 0) r.end = r.last_ran + 2;
    total_cycles += r.cycles;
    total_calls += r.calls;
    total_instructions += r.instructions;
  }
  // A routine that has calls but no instructions stays in the table.
  std::erase_if(list, [](const RoutineCost& r) { return r.instructions == 0 && r.calls == 0; });
  // The stable sort leaves routines of equal cycles in address order.
  std::stable_sort(list.begin(), list.end(), [](const RoutineCost& a, const RoutineCost& b) {
    return a.cycles > b.cycles;
  });
  std::string text =
      "#       cycles       %        calls  instructions  routine               range\n";
  char line[160];
  for (const RoutineCost& r : list) {
    double share = total_cycles == 0 ? 0.0 : 100.0 * static_cast<double>(r.cycles) /
                                                 static_cast<double>(total_cycles);
    std::snprintf(line, sizeof line, "%14" PRIu64 "  %5.1f%%  %11" PRIu64 "  %12" PRIu64 "  ",
                  r.cycles, share, r.calls, r.instructions);
    // The range is shown with its last byte included: an end of 0x6010 prints as 600F.
    text += line + fitted(r.name, 20) + "  " + hex_word(r.first) + "->" +
            hex_word(r.end - 1).substr(1) + "\n";
  }
  std::snprintf(line, sizeof line, "%14" PRIu64 "  100.0%%  %11" PRIu64 "  %12" PRIu64 "  total\n",
                total_cycles, total_calls, total_instructions);
  return text + line;
}

void TraceRecorder::set_window(std::optional<uint16_t> from, std::optional<uint16_t> to) {
  from_ = from;
  to_ = to;
  // Without a start address recording begins at once, and once the instruction at `to` has run it
  // does not resume.
  active_ = !from.has_value();
}

void TraceRecorder::before(uint16_t pc) {
  if (!active_ && from_ && pc == *from_) active_ = true;
  if (!active_) return;
  const sim::Cpu& cpu = machine_.cpu();
  current_.cycles = cpu.cycles();
  current_.pc = pc;
  // Read before the instruction runs, as it may overwrite its own words. The cast wraps past the
  // top of memory: from >FFFE the next word is at >0000.
  for (int i = 0; i < 3; i++) current_.words[i] = machine_.peek_word(static_cast<uint16_t>(pc + 2 * i));
  current_.wp_before = cpu.wp();
  current_.st_before = cpu.st();
  for (int i = 0; i < 16; i++) current_.before[i] = cpu.peek_register(i);
  // last_pc_ is the PC after the previous instruction ran, so a taken jump is not a switch; an
  // interrupt taken in between is.
  current_.switched = ran_ && (pc != last_pc_ || cpu.wp() != last_wp_);
  current_.switched_pc = last_pc_;
  current_.switched_wp = last_wp_;
  // Comes last because it reads the words, registers and WP stored above. For other instructions
  // executed keeps old values, which instruction_text() does not look at.
  if (isa::decode(current_.words[0]) == isa::Op::X) note_executed();
}

void TraceRecorder::note_executed() {
  uint16_t w = current_.words[0];
  unsigned r = isa::source_reg(w);
  // This start value already serves the two indirect modes; an auto-increment has not happened
  // yet.
  uint16_t address = current_.before[r];
  int length = 1;
  switch (isa::mode_of(isa::source_t(w), r)) {
    case isa::Mode::REGISTER:
      // A register operand is a word of the workspace: with WP at >8300, R1 lies at >8302.
      address = static_cast<uint16_t>(current_.wp_before + 2 * r);
      break;
    case isa::Mode::INDIRECT:
    case isa::Mode::AUTO_INCREMENT:
      break;
    case isa::Mode::SYMBOLIC:
      address = current_.words[1];
      length = 2;
      break;
    case isa::Mode::INDEXED:
      address = static_cast<uint16_t>(current_.words[1] + current_.before[r]);
      length = 2;
      break;
  }
  current_.executed[0] = machine_.peek_word(address);
  // Further words follow the X and its own operand word: for an X at >6000 they start at >6002
  // when length is 1 and at >6004 when it is 2.
  for (int i = 1; i < 3; i++)
    current_.executed[i] = machine_.peek_word(static_cast<uint16_t>(current_.pc + 2 * (length + i - 1)));
}

void TraceRecorder::finish(TraceRecord& record) {
  const sim::Cpu& cpu = machine_.cpu();
  record.cost = static_cast<uint32_t>(cpu.cycles() - record.cycles);
  record.wp_after = cpu.wp();
  record.st_after = cpu.st();
  for (int i = 0; i < 16; i++) record.after[i] = cpu.peek_register(i);
  ran_ = true;
  last_pc_ = cpu.pc();
  last_wp_ = cpu.wp();
  last_cycles_ = cpu.cycles();
  last_st_ = cpu.st();
  last_registers_ = record.after;
  if (last_ > 0) {
    // One record leaves for each that enters, so keep_last() belongs before recording starts.
    if (ring_.size() == last_) ring_.pop_front();
    ring_.push_back(record);
  } else if (text_.size() < TRACE_TEXT_LIMIT) {
    // The limit is tested before the line is added, so the text can pass it by part of one line.
    text_ += trace_line(record, symbols_);
  } else {
    cut_ = true;
  }
}

void TraceRecorder::after(uint16_t pc) {
  if (!active_) return;
  finish(current_);
  // Tested after finish(), so the instruction at `to` is still recorded; equal `from` and `to`
  // give windows of one instruction.
  if (to_ && pc == *to_) {
    active_ = false;
    ran_ = false;  // the next window's first instruction follows no recorded one
  }
}

void TraceRecorder::stand_in(uint16_t pc) {
  if (!active_ && from_ && pc == *from_) active_ = true;
  if (!active_) return;
  // No before() came: the stand-in starts where the instruction before it ended.
  TraceRecord record;
  record.stand_in = true;
  record.pc = pc;
  // As the first record of a window it has no earlier end to start from, so it takes the current
  // count and its cost comes out as 0.
  record.cycles = ran_ ? last_cycles_ : machine_.cpu().cycles();
  record.wp_before = ran_ ? last_wp_ : machine_.cpu().wp();
  record.st_before = last_st_;
  record.before = last_registers_;
  record.switched = ran_ && pc != last_pc_;
  record.switched_pc = last_pc_;
  record.switched_wp = last_wp_;
  // finish() overwrites the last_ fields, so they must be read before this call.
  finish(record);
  if (to_ && pc == *to_) {
    active_ = false;
    ran_ = false;
  }
}

std::string TraceRecorder::lines() const {
  std::string text = text_;
  for (const TraceRecord& r : ring_) text += trace_line(r, symbols_);
  if (cut_) text += "# the trace is cut here: it outgrew its limit of 512 MiB\n";
  return text;
}

std::string TraceRecorder::text() const { return trace_header() + lines(); }
