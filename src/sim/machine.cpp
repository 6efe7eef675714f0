#include "sim/machine.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

/// The idle rule's checks: a loop must write nothing from one check to the next, then be
/// watched until IDLE_CYCLES have passed without a write.
constexpr uint64_t IDLE_CHECK = 25'000;
static_assert(IDLE_CYCLES % IDLE_CHECK == 0, "the idle rule's checks fall on its end");

constexpr uint32_t TI99_WAIT_STATES = 4;

}  // namespace

std::string_view stop_name(StopReason reason) {
  switch (reason) {
    case StopReason::NONE: return "none";
    case StopReason::EXIT: return "exit";
    case StopReason::UNTIL: return "until";
    case StopReason::FRAMES: return "frames";
    case StopReason::MAX_CYCLES: return "max-cycles";
    case StopReason::MAX_INSTRUCTIONS: return "max-instructions";
    case StopReason::TIME_LIMIT: return "time-limit";
    case StopReason::IDLE: return "idle";
    case StopReason::WAITING_FOR_KEY: return "waiting-for-key";
    case StopReason::RESET: return "reset";
    case StopReason::ILLEGAL_OPCODE: return "illegal-opcode";
    case StopReason::UNMAPPED: return "unmapped";
    case StopReason::UNINITIALISED: return "uninitialised";
    case StopReason::STAND_IN: return "stand-in";
  }
  return "none";
}

int stop_status(StopReason reason) {
  switch (reason) {
    case StopReason::MAX_CYCLES:
    case StopReason::MAX_INSTRUCTIONS:
    case StopReason::TIME_LIMIT:
      return 124;
    case StopReason::ILLEGAL_OPCODE:
    case StopReason::UNMAPPED:
    case StopReason::UNINITIALISED:
    case StopReason::STAND_IN:
      return 125;
    default:
      return 0;
  }
}

/// The page >1F00->1FFF: the print and exit ports at >1FFC->1FFF (which read >00 and keep
/// nothing), the rest the RAM or ROM beneath.
class Machine::HostPorts : public Device {
 public:
  // beneath points at the first word of the page >1F00, not of the whole memory, so the accesses
  // below index it by the low address byte alone: >1F10 is word 8.
  HostPorts(Machine& machine, uint16_t* beneath, bool writable)
      : machine_(machine), beneath_(beneath), writable_(writable) {}
  uint16_t read(uint16_t address) override { return peek(address); }
  uint16_t peek(uint16_t address) override {
    return address >= PRINT_PORT ? 0 : beneath_[(address & 0xFE) >> 1];
  }
  void write(uint16_t address, uint16_t value, Lane lane) override {
    if (address == PRINT_PORT) {
      // A byte stored to >1FFD is no port.
      if (lane != Lane::LOW) machine_.print(static_cast<uint8_t>(value >> 8));
    } else if (address == EXIT_PORT) {
      // Only a byte stored at the even address takes its status from the high half. A whole word
      // gives its low byte, so storing >0003 exits with 3.
      int status = lane == Lane::HIGH ? value >> 8 : value & 0xFF;
      machine_.request_stop(StopReason::EXIT, status);
    } else if (writable_) {
      // This page has no write pointer in the page table, so the store to RAM has to be made here,
      // along with its written mark.
      beneath_[(address & 0xFE) >> 1] = value;
      machine_.memory().mark_written(address);
    }
  }

 private:
  Machine& machine_;
  uint16_t* beneath_;
  bool writable_;
};

/// Writes to the cartridge ROM select its bank.
class Machine::CartridgePort : public Device {
 public:
  explicit CartridgePort(Machine& machine) : machine_(machine) {}
  uint16_t read(uint16_t) override { return 0; }
  void write(uint16_t address, uint16_t, Lane) override {
    // Two addresses make one bank number: >6000 gives 0, >6002 gives 1. Numbers beyond the last
    // bank are folded by select_bank.
    machine_.select_bank((address - 0x6000u) >> 1);
  }

 private:
  Machine& machine_;
};

Machine::Machine(MachineKind kind) : kind_(kind), cpu_(memory_, cru_), pc_flags_(32768, 0) {
  // The CPU is given the address of the flags, one byte for each of the 32768 words, so the vector
  // must not be resized afterwards.
  cpu_.set_pc_flags(pc_flags_.data());
  if (kind == MachineKind::BARE) map_bare();
  else map_ti99();
}

Machine::~Machine() = default;

void Machine::map_bare() {
  ram_.assign(32768, 0);
  memory_.map_ram(0, 0x10000, ram_.data());
  // The device covers a page of the RAM mapped just above and passes what is not a port to the
  // words it hides.
  host_ports_ = std::make_unique<HostPorts>(*this, ram_.data() + 0x1F00 / 2, true);
  memory_.map_device(0x1F00, 0x100, host_ports_.get());
}

void Machine::map_ti99() {
  // 32K expansion RAM (>2000->3FFF, then >A000->FFFF), then the 256-byte scratchpad.
  ram_.assign(16384 + 128, 0);
  console_rom_.assign(4096, 0);
  // The general value comes first, since the next two calls overwrite it with 0 for the console
  // ROM and the scratchpad. The mapping calls that follow keep each page's wait states.
  memory_.set_wait(0, 0x10000, TI99_WAIT_STATES);
  memory_.set_wait(0, 0x2000, 0);
  memory_.set_wait(0x8000, 0x400, 0);
  memory_.map_rom(0, 0x2000, console_rom_.data(), nullptr);
  host_ports_ = std::make_unique<HostPorts>(*this, console_rom_.data() + 0x1F00 / 2, false);
  memory_.map_device(0x1F00, 0x100, host_ports_.get());
  // This has to follow the two mapping calls, which set mapped to true. The words can still be
  // read, but handle_illegal reports a stop in this range as unmapped.
  memory_.set_mapped(0, 0x2000, false);
  memory_.map_ram(0x2000, 0x2000, ram_.data());
  // The first 8 KiB of the expansion RAM took 4096 words, so this part begins after them.
  memory_.map_ram(0xA000, 0x6000, ram_.data() + 4096);
  // The pages >8000, >8100, >8200 and >8300 all point at the same 128 words, so a write through
  // one is seen through the others.
  for (uint16_t mirror = 0x8000; mirror < 0x8400; mirror += 0x100) {
    memory_.map_ram(mirror, 0x100, ram_.data() + 16384);
  }
  cartridge_port_ = std::make_unique<CartridgePort>(*this);
}

// Addresses wrap after >FFFF to >0000. A byte without RAM is skipped and the rest are still
// stored, so a false result can leave part of the data loaded.
bool Machine::load(uint16_t address, std::span<const uint8_t> bytes) {
  bool all = true;
  uint32_t a = address;
  for (uint8_t b : bytes) {
    uint16_t at = static_cast<uint16_t>(a++);
    const Page& p = memory_.page(at);
    uint16_t* word = nullptr;
    // On the bare machine the host port page has no write pointer, so its bytes go straight to the
    // RAM beneath; loading over a port neither prints nor exits.
    if (p.write) word = &p.write[(at & 0xFE) >> 1];
    else if (kind_ == MachineKind::BARE) word = &ram_[at >> 1];
    if (!word) {
      all = false;
      continue;
    }
    *word = at & 1 ? static_cast<uint16_t>((*word & 0xFF00) | b)
                   : static_cast<uint16_t>((*word & 0x00FF) | b << 8);
    memory_.mark_written(at);
  }
  return all;
}

// The console ROM is mapped without a write pointer, so its words are filled here directly. The
// bare machine leaves console_rom_ empty, which makes the call do nothing.
void Machine::set_console_word(uint16_t address, uint16_t value) {
  if (address < 0x2000 && !console_rom_.empty()) {
    console_rom_[address >> 1] = value;
    memory_.mark_written(address);
  }
}

void Machine::set_cartridge(std::vector<std::vector<uint8_t>> banks, Banking banking) {
  if (kind_ != MachineKind::TI99) return;
  banks_.clear();
  for (const std::vector<uint8_t>& bytes : banks) {
    std::vector<uint16_t> words(4096, 0);
    for (size_t i = 0; i < bytes.size() && i < 8192; i++) {
      // Even bytes form the high half of a word: >12 then >34 give >1234. Short banks keep zeros
      // at their end, and bytes past 8 KiB are dropped.
      words[i >> 1] = static_cast<uint16_t>(words[i >> 1] | (i & 1 ? bytes[i] : bytes[i] << 8));
    }
    banks_.push_back(std::move(words));
  }
  banking_ = banking;
  if (banks_.empty()) {
    memory_.unmap(0x6000, 0x2000);
    return;
  }
  for (uint16_t a = 0x6000; a < 0x8000; a += 2) memory_.mark_written(a);
  select_bank(0);
}

// The number is first cut to the smallest power of two that holds all banks, then inverted if
// asked, then reduced to a bank that exists. With 4 inverted banks, 1 becomes 4 - 1 - 1 = 2. With
// 3 normal banks the span is 4, so 5 becomes 1 and 3 becomes 0.
void Machine::select_bank(unsigned n) {
  if (banks_.empty()) return;
  unsigned count = static_cast<unsigned>(banks_.size());
  unsigned span = 1;
  while (span < count) span <<= 1;
  n &= span - 1;
  if (banking_ == Banking::INVERTED) n = span - 1 - n;
  bank_ = static_cast<int>(n % count);
  // Mapping again only changes the page pointers; the cartridge port is passed each time so that
  // the next write can switch banks too.
  memory_.map_rom(0x6000, 0x2000, banks_[bank_].data(), cartridge_port_.get());
}

void Machine::print(uint8_t byte) {
  if (output_) output_->print(byte);
  else printed_.push_back(static_cast<char>(byte));
}

void Machine::request_stop(StopReason reason, int status, std::string detail) {
  // The first request wins: later ones in the same run are ignored and do not replace its reason
  // or status.
  if (stop_requested_) return;
  stop_requested_ = true;
  stop_ = Stop{reason, status, cpu_.pc(), std::move(detail)};
  cpu_.halt();
}

void Machine::place_stand_in(uint16_t address, StandIn* stand_in) {
  address &= 0xFFFE;
  std::erase_if(stand_ins_, [&](const auto& s) { return s.first == address; });
  pc_flags_[address >> 1] &= static_cast<uint8_t>(~PC_STAND_IN);
  if (stand_in) {
    stand_ins_.emplace_back(address, stand_in);
    pc_flags_[address >> 1] |= PC_STAND_IN;
  }
}

void Machine::schedule(uint64_t at, Timed* device) { events_.push_back(Event{at, device}); }

void Machine::cancel(Timed* device) {
  std::erase_if(events_, [&](const Event& e) { return e.device == device; });
}

uint64_t Machine::next_event() const {
  // With no events the result is the largest value, which leaves the other limits in a minimum
  // unchanged.
  uint64_t next = ~uint64_t{0};
  for (const Event& e : events_) next = std::min(next, e.at);
  return next;
}

// Fires the earliest event first, and among equal times the one scheduled first. Each call
// searches the list anew, so an event that on_time schedules for a time already reached fires in
// this same pass; a device that repeats must therefore choose a later time.
void Machine::fire_events() {
  while (!stop_requested_) {
    auto due = std::min_element(events_.begin(), events_.end(),
                                [](const Event& a, const Event& b) { return a.at < b.at; });
    if (due == events_.end() || due->at > cpu_.cycles()) return;
    Timed* device = due->device;
    // The event is removed before the call because on_time may schedule or cancel, which would
    // invalidate the iterator.
    events_.erase(due);
    device->on_time(*this, cpu_.cycles());
  }
}

void Machine::handle_flagged(const RunLimits& limits) {
  uint16_t pc = cpu_.pc();
  uint8_t flags = pc_flags_[pc >> 1];
  if ((flags & PC_STOP) && limits.until == pc) {
    request_stop(StopReason::UNTIL, 0);
    return;
  }
  if (flags & PC_STAND_IN) {
    auto s = std::find_if(stand_ins_.begin(), stand_ins_.end(),
                          [&](const auto& e) { return e.first == pc; });
    cpu_.count_instruction();
    uint64_t before = cpu_.cycles();
    s->second->run(*this, pc);
    if (ProfileCounters* profile = cpu_.profile()) {
      profile->words[pc >> 1].executions++;
      profile->words[pc >> 1].cycles += cpu_.cycles() - before;
    }
    if (InstructionObserver* observer = cpu_.observer()) observer->stand_in(pc);
    if (!stop_requested_ && cpu_.pc() == pc && !cpu_.interrupt_ready()) {
      char text[64];
      std::snprintf(text, sizeof text, "the stand-in at >%04X did not return", pc);
      request_stop(StopReason::STAND_IN, 125, text);
    }
    return;
  }
  cpu_.step();
}

void Machine::handle_illegal() {
  uint16_t a = cpu_.illegal_address();
  const Page& p = memory_.page(a);
  bool written = memory_.written(a);
  // The scratchpad's four mirrors are one RAM: a word written through any of them was written.
  if (kind_ == MachineKind::TI99 && (a & 0xFC00) == 0x8000) {
    for (uint16_t mirror = 0x8000; mirror < 0x8400; mirror += 0x100)
      written |= memory_.written(static_cast<uint16_t>(mirror | (a & 0xFF)));
  }
  // The order matters: an unmapped page is reported first, and only RAM can be uninitialised,
  // since ROM and device pages have no write pointer.
  StopReason reason = !p.mapped              ? StopReason::UNMAPPED
                      : p.write && !written ? StopReason::UNINITIALISED
                                            : StopReason::ILLEGAL_OPCODE;
  request_stop(reason, stop_status(reason));
  // request_stop recorded the PC; the offending word's address replaces it.
  stop_.address = a;
}

void Machine::handle_idle(uint64_t cycle_limit) {
  if (cpu_.interrupt_ready()) return;
  bool masked = (cpu_.st() & ST_MASK) == 0;
  // Any scheduled event counts as a possible waker, because its device may raise an interrupt when
  // called.
  bool wakeable = !masked && (!events_.empty() || cpu_.interrupt_request() >= 0);
  // Without the idle rule the processor waits until the cycle limit, when there is one.
  if (!wakeable && (idle_rule_ || cycle_limit == ~uint64_t{0})) {
    request_stop(StopReason::IDLE, 0,
                 masked ? "IDLE with interrupts masked" : "IDLE with nothing to raise an interrupt");
    return;
  }
  // The clock jumps to the next event or the limit, and run then fires the event or stops.
  uint64_t until = std::min(next_event(), cycle_limit);
  if (until > cpu_.cycles()) cpu_.wait_idle(until - cpu_.cycles());
}

// Works in two stages: a quiet interval turns the watch on, and later checks either end it or let
// it reach IDLE_CYCLES. If the check at cycle 25,000 finds the sum unchanged, watch_start_ is 0,
// and the check at 100,000 stops the run if nothing was written and the loop stayed small.
void Machine::check_idle_loop() {
  uint64_t now = cpu_.cycles();
  uint64_t writes = cpu_.writes() + cpu_.cru_writes() + activity_;
  if (!cpu_.watching_loop()) {
    if (writes == writes_at_check_) {
      cpu_.watch_loop(true);
      // The interval just ended was already without writes, so it counts towards the total.
      watch_start_ = now - IDLE_CHECK;
    }
  } else if (writes != writes_at_check_ || cpu_.loop_addresses() > IDLE_LOOP_INSTRUCTIONS) {
    cpu_.watch_loop(false);
  } else if (now - watch_start_ >= IDLE_CYCLES) {
    request_stop(StopReason::IDLE, 0, "a loop that writes nothing");
  }
  writes_at_check_ = writes;
  next_idle_check_ = now + IDLE_CHECK;
}

Stop Machine::run(const RunLimits& limits) {
  stop_ = Stop{};
  stop_requested_ = false;
  cpu_.clear_halt();
  idle_rule_ = limits.idle_rule;
  if (limits.until) pc_flags_[*limits.until >> 1] |= PC_STOP;
  // Both limits are compared with the CPU's running totals, which run does not reset, so a
  // continued run needs a limit above what has already been used.
  uint64_t cycle_limit = limits.max_cycles.value_or(~uint64_t{0});
  StopReason limit_reason = StopReason::MAX_CYCLES;
  bool limited = limits.until || limits.max_cycles || limits.max_instructions;
  if (limits.time_limit != 0 && !limited) {
    cycle_limit = limits.time_limit;
    limit_reason = StopReason::TIME_LIMIT;
  }
  uint64_t instruction_limit = limits.max_instructions.value_or(~uint64_t{0});
  cpu_.set_cycle_limit(cycle_limit);
  next_idle_check_ = cpu_.cycles() + IDLE_CHECK;
  writes_at_check_ = cpu_.writes() + cpu_.cru_writes();
  cpu_.watch_loop(false);
  while (!stop_requested_) {
    // Events come before the limit tests, so one due exactly at the cycle limit still fires.
    fire_events();
    if (stop_requested_) break;
    if (cpu_.cycles() >= cycle_limit) {
      request_stop(limit_reason, stop_status(limit_reason));
      break;
    }
    if (cpu_.instructions() >= instruction_limit) {
      request_stop(StopReason::MAX_INSTRUCTIONS, stop_status(StopReason::MAX_INSTRUCTIONS));
      break;
    }
    if (idle_rule_ && cpu_.cycles() >= next_idle_check_) {
      check_idle_loop();
      if (stop_requested_) break;
    }
    uint64_t end = std::min(cycle_limit, next_event());
    if (idle_rule_) end = std::min(end, next_idle_check_);
    switch (cpu_.run(end, instruction_limit)) {
      case RunExit::BUDGET:
        break;
      case RunExit::HALT:
        // A halt with none of these causes comes from request_stop, such as a write to the exit
        // port, and the stop is already recorded.
        if (cpu_.illegal()) {
          handle_illegal();
        } else if (cpu_.hung()) {
          // The processor never reaches an instruction boundary again: the run lasts until
          // its cycle limit.
          if (cycle_limit != ~uint64_t{0}) cpu_.set_cycles(cycle_limit);
          request_stop(limit_reason, stop_status(limit_reason), std::string(HUNG_IN_X));
        } else if (cpu_.cut_in_x()) {
          cpu_.set_cycles(cycle_limit);
          request_stop(limit_reason, stop_status(limit_reason), std::string(CUT_IN_X));
        }
        cpu_.clear_halt();
        if (stop_requested_) cpu_.halt();
        break;
      case RunExit::FLAGGED:
        handle_flagged(limits);
        break;
      case RunExit::ILLEGAL:
        handle_illegal();
        break;
      case RunExit::IDLE:
        handle_idle(cycle_limit);
        break;
    }
  }
  if (limits.until) pc_flags_[*limits.until >> 1] &= static_cast<uint8_t>(~PC_STOP);
  cpu_.watch_loop(false);
  cpu_.clear_halt();
  return stop_;
}

}  // namespace sim
