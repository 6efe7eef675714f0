#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sim/cpu.h"
#include "sim/cru.h"
#include "sim/memory.h"

// A machine: the CPU, its memory map and CRU bus, the host ports a program prints and ends with,
// and a run that stops for a reason with an exit status. `bare` is 64 KiB of RAM; `ti99` has the
// TI-99/4A's memory map and wait states, to which the console's devices (video, 9901, sound,
// GROM, speech) and stand-ins are attached from outside through map_device, the CRU bus, the
// interrupt line, scheduled events and stand-ins.

namespace sim {

enum class MachineKind : uint8_t { BARE, TI99 };

enum class StopReason : uint8_t {
  NONE,
  EXIT,              // a host port's exit (the status is the byte stored)
  UNTIL,             // the stop address was reached
  FRAMES,            // the frames asked for were shown
  MAX_CYCLES,
  MAX_INSTRUCTIONS,
  TIME_LIMIT,        // 1,800,000,000 cycles without another limit
  IDLE,              // IDLE with nothing to wake it, or a loop that writes nothing
  WAITING_FOR_KEY,
  RESET,
  ILLEGAL_OPCODE,
  UNMAPPED,          // a jump into memory where nothing answers
  UNINITIALISED,     // a jump into a word never loaded or written
  STAND_IN,          // a stand-in stopped the run (a routine it cannot stand in for)
};

/// The name of a reason as the final state shows it ("max-cycles", ...).
std::string_view stop_name(StopReason reason);
/// The exit status a reason gives (EXIT's is the program's byte).
int stop_status(StopReason reason);

/// The detail of a stop at the cycle limit that no instruction reached: the processor hangs in
/// a chain of X.
constexpr std::string_view HUNG_IN_X =
    "a chain of X instructions that never reaches an instruction boundary";
/// The detail of a stop at the cycle limit reached inside a chain of X (X executing X...).
constexpr std::string_view CUT_IN_X = "inside a chain of X instructions";

struct Stop {
  StopReason reason = StopReason::NONE;
  int status = 0;
  uint16_t address = 0;  // the offending word for an error, else the next instruction's
  std::string detail;    // what a stand-in or device said
};

/// The time limit of a run without another limit: ten minutes of a 3 MHz console.
constexpr uint64_t TIME_LIMIT_CYCLES = 1'800'000'000;
/// The idle rule: a loop of at most IDLE_LOOP_INSTRUCTIONS instruction addresses that writes
/// nothing (memory, registers or CRU) for IDLE_CYCLES cycles.
constexpr uint64_t IDLE_CYCLES = 100'000;
constexpr int IDLE_LOOP_INSTRUCTIONS = 4;

struct RunLimits {
  std::optional<uint16_t> until;
  std::optional<uint64_t> max_cycles;
  std::optional<uint64_t> max_instructions;
  /// The time limit of a run without until, max_cycles or max_instructions (0: none, as for a
  /// run that shows a number of frames); reaching it stops the run as time-limit.
  uint64_t time_limit = TIME_LIMIT_CYCLES;
  bool idle_rule = true;
};

/// A routine done natively instead of the instructions at its address.
class StandIn {
 public:
  virtual ~StandIn() = default;
  /// Does the routine's work and its return (sets PC, and WP and ST as a return would), or
  /// stops the run (Machine::request_stop). Counts as one instruction; add_cycles for its time.
  virtual void run(class Machine& machine, uint16_t address) = 0;
};

/// A device's action at a cycle time.
class Timed {
 public:
  virtual ~Timed() = default;
  virtual void on_time(class Machine& machine, uint64_t now) = 0;
};

/// Where the bytes the program prints go.
class HostOutput {
 public:
  virtual ~HostOutput() = default;
  virtual void print(uint8_t byte) = 0;
};

/// How the cartridge ROM's banks are selected by a write to >6000 + 2 * n.
enum class Banking : uint8_t {
  NORMAL,    // bank n
  INVERTED,  // bank (banks - 1 - n); the last bank at power-up
};

/// The host ports.
constexpr uint16_t PRINT_PORT = 0x1FFC;
constexpr uint16_t EXIT_PORT = 0x1FFE;

class Machine {
 public:
  explicit Machine(MachineKind kind);
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;
  ~Machine();

  MachineKind kind() const { return kind_; }
  Cpu& cpu() { return cpu_; }
  const Cpu& cpu() const { return cpu_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  CruBus& cru() { return cru_; }

  /// Copies bytes into RAM from an address, marking them loaded; false when a byte falls where
  /// there is no RAM (it is not stored).
  bool load(uint16_t address, std::span<const uint8_t> bytes);
  /// The cartridge ROM at >6000->7FFF (ti99): banks of up to 8 KiB, selected by a write.
  void set_cartridge(std::vector<std::vector<uint8_t>> banks, Banking banking);
  int cartridge_bank() const { return bank_; }
  /// The console ROM's words at >0000->1FFF (ti99; nothing answers there unless words are put).
  void set_console_word(uint16_t address, uint16_t value);

  /// Runs until a stop. Another run continues from where this one stopped.
  Stop run(const RunLimits& limits);
  /// Stops the run after the instruction in progress (or now, from a stand-in or an event).
  void request_stop(StopReason reason, int status, std::string detail = {});
  /// The last run's stop.
  const Stop& stop() const { return stop_; }

  /// Runs a stand-in instead of the instructions at an address (a null one removes it).
  void place_stand_in(uint16_t address, StandIn* stand_in);
  /// Calls a device at a cycle time (one call; schedule again from on_time for the next).
  void schedule(uint64_t at, Timed* device);
  void cancel(Timed* device);
  /// The interrupt request line (level 0-15; -1: none).
  void set_interrupt_request(int level) { cpu_.set_interrupt_request(level); }
  /// A device says that what a waiting program reads has changed or is about to (keys still to
  /// come, memory the console's interrupt service keeps): the idle rule's watch starts over.
  void note_activity() { ++activity_; }

  /// The bytes printed go here (default: kept, see printed()).
  void set_output(HostOutput* output) { output_ = output; }
  const std::string& printed() const { return printed_; }
  void print(uint8_t byte);

  void set_observer(InstructionObserver* o) { cpu_.set_observer(o); }
  void set_profile(ProfileCounters* p) { cpu_.set_profile(p); }

  /// The stand-ins' own accesses: no cycles, not the program's writes (the idle rule ignores
  /// them).
  uint16_t peek_word(uint16_t address) const { return memory_.peek_word(address); }
  uint8_t peek_byte(uint16_t address) const { return memory_.peek_byte(address); }
  void poke_word(uint16_t address, uint16_t value) { memory_.poke_word(address, value); }
  void poke_byte(uint16_t address, uint8_t value) { memory_.poke_byte(address, value); }
  uint16_t register_value(unsigned n) const { return cpu_.peek_register(n); }
  void set_register(unsigned n, uint16_t value) {
    poke_word(static_cast<uint16_t>(cpu_.wp() + 2 * n), value);
  }

 private:
  class HostPorts;
  class CartridgePort;
  struct Event {
    uint64_t at;
    Timed* device;
  };
  void map_bare();
  void map_ti99();
  void select_bank(unsigned n);
  void fire_events();
  uint64_t next_event() const;
  void handle_flagged(const RunLimits& limits);
  void handle_illegal();
  void handle_idle(uint64_t cycle_limit);
  void check_idle_loop();

  MachineKind kind_;
  Memory memory_;
  CruBus cru_;
  Cpu cpu_;
  std::vector<uint16_t> ram_;         // bare: 64 KiB; ti99: 32K expansion, then the scratchpad
  std::vector<uint16_t> console_rom_; // ti99: >0000->1FFF
  std::vector<std::vector<uint16_t>> banks_;
  Banking banking_ = Banking::NORMAL;
  int bank_ = 0;
  std::unique_ptr<HostPorts> host_ports_;
  std::unique_ptr<CartridgePort> cartridge_port_;
  std::vector<uint8_t> pc_flags_;
  std::vector<std::pair<uint16_t, StandIn*>> stand_ins_;
  std::vector<Event> events_;
  HostOutput* output_ = nullptr;
  std::string printed_;
  Stop stop_;
  bool stop_requested_ = false;
  bool idle_rule_ = true;
  // The idle rule: a check every IDLE_CHECK cycles.
  uint64_t next_idle_check_ = 0;
  uint64_t writes_at_check_ = 0;
  uint64_t activity_ = 0;
  uint64_t watch_start_ = 0;
};

}  // namespace sim
