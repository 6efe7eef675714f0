#pragma once
// The simulator's fuzz check, shared by fuzz_sim and the replay test: arbitrary bytes run as a
// raw image for a bounded number of cycles. The first byte chooses the set-up:
//   bit 0  the ti99 machine (image at >A000, and also as a cartridge ROM) instead of bare (>0000)
//   bit 1  an interrupt request at level 1 from cycle 1,000 on, lowered after each 3,000 cycles
//   bit 2  the profile's counters; bit 3 an observer (the observed loop)
//   bit 4  inverted cartridge banking; bit 5 a CRU device that echoes the bits written
//   bits 6-7  a stand-in at >A010 (ti99) or >0100 (bare) that returns through R11
// The run must stop for a reason with its status, within the cycle bound, the same way twice.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/machine.h"

namespace simfuzz {

/// Cycles a run may take; an instruction ends at most a few hundred cycles past it.
constexpr uint64_t CYCLE_BOUND = 200'000;

class Echo : public sim::CruDevice {
 public:
  bool bits[sim::CRU_BITS] = {};
  bool read_bit(uint16_t bit) override { return bits[bit]; }
  void write_bit(uint16_t bit, bool value) override { bits[bit] = value; }
};

class Requests : public sim::Timed {
 public:
  bool up = false;
  void on_time(sim::Machine& m, uint64_t now) override {
    up = !up;
    m.set_interrupt_request(up ? 1 : -1);
    m.schedule(now + 3000, this);
  }
};

class Quiet : public sim::InstructionObserver {
 public:
  uint64_t seen = 0;
  void before(uint16_t) override { seen++; }
  void after(uint16_t) override {}
};

class Return : public sim::StandIn {
 public:
  void run(sim::Machine& m, uint16_t) override {
    m.set_register(0, static_cast<uint16_t>(m.register_value(0) + 1));
    m.cpu().set_pc(m.register_value(11));
    m.cpu().add_cycles(30);
  }
};

struct Outcome {
  sim::Stop stop;
  uint16_t pc = 0, wp = 0, st = 0;
  uint64_t cycles = 0, instructions = 0;
  std::string printed;
  bool operator==(const Outcome& o) const {
    return stop.reason == o.stop.reason && stop.status == o.stop.status &&
           stop.address == o.stop.address && pc == o.pc && wp == o.wp && st == o.st &&
           cycles == o.cycles && instructions == o.instructions && printed == o.printed;
  }
};

inline Outcome run_once(const uint8_t* data, size_t size) {
  uint8_t flags = size > 0 ? data[0] : 0;
  std::vector<uint8_t> image(data + (size > 0 ? 1 : 0), data + size);
  if (image.size() > 0x10000) image.resize(0x10000);
  bool ti99 = flags & 1;
  auto m = std::make_unique<sim::Machine>(ti99 ? sim::MachineKind::TI99 : sim::MachineKind::BARE);
  uint16_t origin = ti99 ? 0xA000 : 0x0000;
  size_t fit = std::min<size_t>(image.size(), 0x10000 - origin);
  m->load(origin, std::span<const uint8_t>(image.data(), fit));
  if (ti99) {
    std::vector<std::vector<uint8_t>> banks;
    for (size_t at = 0; at < image.size() && banks.size() < 4; at += 8192) {
      banks.emplace_back(image.begin() + static_cast<long>(at),
                         image.begin() + static_cast<long>(std::min(image.size(), at + 8192)));
    }
    m->set_cartridge(banks, flags & 16 ? sim::Banking::INVERTED : sim::Banking::NORMAL);
  }
  Requests requests;
  if (flags & 2) m->schedule(1000, &requests);
  auto profile = std::make_unique<sim::ProfileCounters>();
  if (flags & 4) m->set_profile(profile.get());
  Quiet quiet;
  if (flags & 8) m->set_observer(&quiet);
  Echo echo;
  if (flags & 32) m->cru().attach(0, sim::CRU_BITS, &echo);
  Return stand_in;
  if (flags & 0xC0) m->place_stand_in(ti99 ? 0xA010 : 0x0100, &stand_in);
  m->cpu().set_wp(0x8300);
  m->cpu().set_pc(origin);
  sim::RunLimits limits;
  limits.max_cycles = CYCLE_BOUND;
  Outcome o;
  o.stop = m->run(limits);
  o.pc = m->cpu().pc();
  o.wp = m->cpu().wp();
  o.st = m->cpu().st();
  o.cycles = m->cpu().cycles();
  o.instructions = m->cpu().instructions();
  o.printed = m->printed();
  return o;
}

/// What is wrong with a run's stop, or nullptr: every run ends with a reason, and its status is
/// the reason's own (an exit's a byte; a stand-in's is the routine's).
inline const char* stop_problem(const sim::Stop& stop) {
  if (stop.reason == sim::StopReason::NONE) return "a run ended without a reason";
  if (stop.reason == sim::StopReason::EXIT) {
    if (stop.status < 0 || stop.status > 255) return "an exit status outside 0-255";
  } else if (stop.reason != sim::StopReason::STAND_IN &&
             stop.status != sim::stop_status(stop.reason)) {
    return "a status that is not its reason's";
  }
  return nullptr;
}

/// "" when the run behaves, else what went wrong.
inline std::string run_problem(const uint8_t* data, size_t size) {
  Outcome a = run_once(data, size);
  if (const char* problem = stop_problem(a.stop)) return problem;
  if (a.cycles > CYCLE_BOUND + 400) return "the run went past its cycle bound";
  if (a.stop.reason == sim::StopReason::MAX_CYCLES && a.cycles < CYCLE_BOUND) {
    return "max-cycles before the bound";
  }
  if (a.pc & 1 || a.wp & 1) return "an odd PC or WP";
  if (!(run_once(data, size) == a)) return "a second run of the same bytes differs";
  return "";
}

}  // namespace simfuzz
