/*
 * Runs one test on a simulated machine of its own and gathers what differs from what the test
 * expects. The program is loaded first, then the file's setup and the test's setup are called,
 * then the inputs are set, and the routine runs until it reaches a known address or another stop.
 * Judging compares registers, status, memory, video memory, screen, costs and changed RAM with the
 * expectations, adding a message for each mismatch. A failed test can be run a second time on a
 * fresh machine to write its dumps. The steps depend on their order: cycle counts, the RAM
 * snapshot and the failure details all count from the state that preparation leaves.
 */
#include "ysim/test_run.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

#include "common/atomic_file.h"
#include "sim/disassembler.h"
#include "sim/machine.h"
#include "sim/ti99_console.h"
#include "sim/trace.h"
#include "ti99/screen_image.h"

namespace {

/// The test's workspace when it gives none.
constexpr uint16_t DEFAULT_WORKSPACE = 0x8300;
/// The interrupt mask of a test that lets interrupts in (the console's programs use LIMI 2).
constexpr uint8_t INTERRUPTS_MASK = 2;
/// Instructions shown before a failure.
constexpr int LAST_INSTRUCTIONS = 8;

// Two digits always, so that 10 shows as >0A.
std::string hex2(uint8_t v) {
  char text[8];
  std::snprintf(text, sizeof text, ">%02X", v);
  return text;
}

// Quotes and backslashes get a backslash, and bytes outside printable ASCII become \xNN, so a
// message stays on one line whatever memory holds: the bytes 41 22 07 show as "A\"\x07".
std::string quoted(const std::vector<uint8_t>& bytes) {
  std::string text = "\"";
  for (uint8_t b : bytes) {
    if (b == '"' || b == '\\') {
      text += '\\';
      text += static_cast<char>(b);
    } else if (b >= 32 && b < 127) {
      text += static_cast<char>(b);
    } else {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\x%02X", b);
      text += esc;
    }
  }
  return text + "\"";
}

/// Bytes shown as the test gave them: a text, bytes or words.
std::string shown(const std::vector<uint8_t>& bytes, MemoryValue::Kind kind) {
  if (kind == MemoryValue::Kind::TEXT) return quoted(bytes);
  std::string text;
  constexpr size_t SHOWN = 16;
  // Words are taken two bytes at a time and the limit counts units, not bytes: 20 words show as 16
  // words and " ...", while exactly 16 end without the dots.
  size_t step = kind == MemoryValue::Kind::WORDS ? 2 : 1;
  for (size_t i = 0; i + step <= bytes.size(); i += step) {
    if (i / step == SHOWN) {
      text += " ...";
      break;
    }
    text += i ? " " : "";
    text += step == 2 ? hex_word(static_cast<uint32_t>(bytes[i] << 8 | bytes[i + 1]))
                      : hex2(bytes[i]);
  }
  return text;
}

std::string status_text(bool v) { return v ? "true" : "false"; }

// Bits not given count as 0. With EQ and C true and the mask 2 this makes >2000 | >1000 | 2 =
// >3002; the default mask is used only when the test gives none.
uint16_t status_word(const StatusBits& s, uint8_t default_mask) {
  uint16_t st = 0;
  for (size_t i = 0; i < s.bits.size(); i++) {
    if (s.bits[i].value_or(false)) st |= STATUS_MASKS[i];
  }
  return static_cast<uint16_t>(st | s.mask.value_or(default_mask));
}

// Gives a phrase without a subject, which callers finish with " at " and a place. Returns and
// exits have no text of their own here because the callers word them separately.
std::string stop_description(sim::StopReason reason) {
  switch (reason) {
    case sim::StopReason::MAX_CYCLES: return "timed out";
    case sim::StopReason::IDLE: return "idled";
    case sim::StopReason::ILLEGAL_OPCODE: return "ran into an illegal opcode";
    case sim::StopReason::UNMAPPED: return "jumped into unmapped memory";
    case sim::StopReason::UNINITIALISED: return "jumped into a word never loaded or written";
    case sim::StopReason::STAND_IN: return "called a routine the simulator does not stand in for";
    case sim::StopReason::RESET: return "reset the console";
    case sim::StopReason::WAITING_FOR_KEY: return "waits for a key";
    case sim::StopReason::MAX_INSTRUCTIONS: return "ran past its instruction limit";
    default: return "stopped (" + std::string(sim::stop_name(reason)) + ")";
  }
}

/// A machine with the program loaded as its kind is loaded, the console started.
class TestMachine {
 public:
  // Keeps a reference to the file, which must outlive the machine. Any machine name other than
  // "bare" gives a TI-99.
  explicit TestMachine(const TestFile& file)
      : file_(file),
        machine_(file.machine == "bare" ? sim::MachineKind::BARE : sim::MachineKind::TI99) {}

  sim::Machine& machine() { return machine_; }
  // Null on the bare machine, and on the TI-99 until load has run, so callers test it before
  // touching video memory, keys or the screen.
  sim::Ti99Console* console() { return console_.get(); }

  /// Loads; false with the reason when a byte has no RAM to go to.
  bool load(std::string* error) {
    // The console is started before the program's blocks are loaded, so where both fill the same
    // RAM the program's bytes are the ones that stay.
    const LoadedProgram& p = file_.program;
    if (machine_.kind() == sim::MachineKind::TI99) {
      console_ = std::make_unique<sim::Ti99Console>(machine_);
      console_->install();
      console_->start(p.ea_utilities);
      console_->set_grom(p.grom);
    }
    for (const MemoryBlock& b : p.memory) {
      if (!machine_.load(b.address, b.bytes)) {
        *error = "the program loads bytes at " + hex_word(b.address) + ", where the " +
                 file_.machine + " machine has no RAM";
        return false;
      }
    }
    if (!p.banks.empty()) {
      if (machine_.kind() == sim::MachineKind::TI99) {
        machine_.set_cartridge(p.banks, p.inverted_banking ? sim::Banking::INVERTED
                                                           : sim::Banking::NORMAL);
      } else if (p.banks.size() == 1) {
        // With a single bank there is nothing to switch, so it is loaded at >6000 as plain memory.
        machine_.load(0x6000, p.banks[0]);
      } else {
        *error = "the cartridge has several banks, and the bare machine switches none";
        return false;
      }
    }
    // Picked before any call, since both setups and the routine itself need an address to come
    // back to.
    return_address_ = pick_return_address();
    return true;
  }

  /// The address the runner's calls return to: an address no program code is at.
  uint16_t return_address() const { return return_address_; }

  /// Calls a routine with BL in the workspace wp, up to its return; false with what happened.
  /// With a profile and a call tracker, what the routine runs counts for the annotation.
  bool call(uint16_t routine, uint16_t wp, std::string* error,
            sim::ProfileCounters* profile = nullptr, CallTracker* tracker = nullptr) {
    sim::Cpu& cpu = machine_.cpu();
    // The workspace pointer has to be set before R11, because registers live in memory at the
    // workspace: R11 of >8300 is the word at >8316. The zero status also sets the interrupt mask
    // to 0, so a setup starts with interrupts masked unless it raises the mask itself.
    cpu.set_wp(wp);
    cpu.set_st(0);
    machine_.set_register(11, return_address_);
    cpu.set_pc(routine);
    sim::RunLimits limits;
    limits.until = return_address_;
    // The limit is a point on the CPU's running cycle count, not a length, so the count so far is
    // added. Each setup thereby gets the full timeout for itself.
    limits.max_cycles = cpu.cycles() + file_.timeout_cycles;
    limits.time_limit = 0;
    if (tracker) tracker->enter(routine, return_address_, wp);
    machine_.set_observer(tracker);
    machine_.set_profile(profile);
    sim::Stop stop = machine_.run(limits);
    // The tracker has not been shown the arrival at the return address, so it is told here that
    // the call is over. On any other stop the routine did not come back.
    if (tracker && stop.reason == sim::StopReason::UNTIL) tracker->before(cpu.pc());
    machine_.set_observer(nullptr);
    machine_.set_profile(nullptr);
    // Only reaching the return address counts as success. For an exit, the text built next is
    // replaced as a whole by one that gives the exit status.
    if (stop.reason == sim::StopReason::UNTIL) return true;
    *error = stop_description(stop.reason) + " at " +
             describe_place(stop.reason == sim::StopReason::EXIT ? cpu.pc() : stop.address,
                            file_.program.symbols, file_.sources);
    if (stop.reason == sim::StopReason::EXIT)
      *error = "ended through the exit port (status " + std::to_string(stop.status) + ")";
    return false;
  }

 private:
  uint16_t pick_return_address() const {
    // The console's ROM space holds no program on the ti99; on bare, the highest word the
    // program does not load.
    if (machine_.kind() == sim::MachineKind::TI99) return 0x1FF0;
    // One flag for each of the 32768 words, indexed by address / 2; a block byte at >A001 marks
    // the same word as >A000.
    std::vector<bool> loaded(32768);
    for (const MemoryBlock& b : file_.program.memory) {
      for (size_t i = 0; i < b.bytes.size(); i++) loaded[(b.address + i) >> 1] = true;
    }
    // Searches downwards from >FFFE, leaving out the two port words, since reaching one of those
    // addresses has a meaning of its own. If >FFFE is loaded and >FFFC is free and no port, the
    // answer is >FFFC. Word 0 is not tried; 0 is what comes back when nothing is free.
    for (uint32_t w = 32767; w > 0; w--) {
      if (!loaded[w] && w != (sim::EXIT_PORT >> 1) && w != (sim::PRINT_PORT >> 1))
        return static_cast<uint16_t>(w * 2);
    }
    return 0;
  }

  const TestFile& file_;
  sim::Machine machine_;
  // Declared after machine_, which it is built on, so that it is destroyed first.
  std::unique_ptr<sim::Ti99Console> console_;
  uint16_t return_address_ = 0;
};

/// A test once prepared: the machine at the routine's first instruction.
struct Prepared {
  // The counts when the routine starts; judge subtracts them, so that the setups' cycles and
  // instructions are not charged to the routine.
  uint64_t start_cycles = 0;
  uint64_t start_instructions = 0;
  uint16_t wp = DEFAULT_WORKSPACE;
  /// A BLWP routine's own workspace (its registers are its to change).
  std::optional<uint16_t> routine_wp;
  // All 32768 words of the address space, indexed by address / 2, filled only when the test has
  // writes_only.
  std::vector<uint16_t> ram_before;
};

// One run of one test: prepare, then run, then judge, each once and in that order. An object is
// not reused, since its machine keeps the state the routine left.
class Run {
 public:
  Run(const TestFile& file, const TestCase& test) : file_(file), test_(test), tm_(file) {}

  /// Everything up to the routine's first instruction; false with the failure.
  bool prepare(std::string* error, sim::ProfileCounters* profile = nullptr,
               CallTracker* tracker = nullptr) {
    if (!tm_.load(error)) return false;
    sim::Machine& m = tm_.machine();
    sim::Cpu& cpu = m.cpu();
    p_.wp = test_.inputs.wp.value_or(DEFAULT_WORKSPACE);
    // Runs before the test's own setup, so that one can build on it. Both use the test's
    // workspace, and the inputs are set after both and so override what they leave there.
    if (file_.setup && !tm_.call(*file_.setup, p_.wp, error, profile, tracker)) {
      *error = "the setup at " + describe_place(*file_.setup, file_.program.symbols, file_.sources) +
               " " + *error;
      return false;
    }
    if (test_.setup && !tm_.call(*test_.setup, p_.wp, error, profile, tracker)) {
      *error = "the test's setup at " +
               describe_place(*test_.setup, file_.program.symbols, file_.sources) + " " + *error;
      return false;
    }
    const TestInputs& in = test_.inputs;
    // Set again because a setup may have changed the workspace pointer, and the register inputs
    // are stored through it.
    cpu.set_wp(p_.wp);
    for (unsigned r = 0; r < 16; r++) {
      if (in.registers[r]) m.set_register(r, *in.registers[r]);
    }
    // After the registers, so a memory input that overlaps the workspace wins over a register
    // input. Addresses wrap from >FFFF to >0000.
    for (const MemoryValue& v : in.memory) {
      for (size_t i = 0; i < v.bytes.size(); i++)
        m.poke_byte(static_cast<uint16_t>(v.address + i), v.bytes[i]);
    }
    if (sim::Ti99Console* console = tm_.console()) {
      auto vram = console->vdp().vram();
      // Video memory is 16K, so the address wraps there: the byte after >3FFF goes to >0000.
      for (const MemoryValue& v : in.vram) {
        for (size_t i = 0; i < v.bytes.size(); i++) vram[(v.address + i) & 0x3FFF] = v.bytes[i];
      }
      if (in.keys) {
        std::string key_error;
        // The script is added at the console's present frame, as the setups may already have let
        // frames pass.
        if (!console->keys().add_script(console->frames(), *in.keys, &key_error)) {
          *error = key_error;
          return false;
        }
      }
    }
    for (const auto& [bit, on] : in.cru) m.cru().write(bit, on);
    // A mask given by the test wins over the default, which is 2 when the file lets interrupts in
    // and 0 when it does not.
    uint16_t st = status_word(in.status, file_.interrupts ? INTERRUPTS_MASK : 0);
    cpu.set_st(st);
    switch (test_.entry) {
      case EntryKind::CALL:
        // Set after the inputs, so for a CALL the return address replaces any value the test gave
        // R11. A JUMP leaves R11 as it is.
        m.set_register(11, tm_.return_address());
        cpu.set_pc(test_.target);
        break;
      case EntryKind::BLWP: {
        // The context switch a BLWP makes, without its cycles.
        uint16_t wp = m.peek_word(test_.target) & 0xFFFE;
        uint16_t pc = m.peek_word(static_cast<uint16_t>(test_.target + 2));
        cpu.set_wp(wp);
        p_.routine_wp = wp;
        // These go into the routine's workspace, which is already the current one. Its RTWP then
        // restores the test's workspace from R13, goes to the return address from R14 and takes
        // the status from R15.
        m.set_register(13, p_.wp);
        m.set_register(14, tm_.return_address());
        m.set_register(15, st);
        cpu.set_pc(pc);
        break;
      }
      case EntryKind::JUMP:
        cpu.set_pc(test_.target);
        break;
    }
    if (test_.expect.writes_only) {
      // Taken last, after setups, inputs and linkage registers, so that none of these count as the
      // routine's writes.
      p_.ram_before.resize(32768);
      for (uint32_t a = 0; a < 65536; a += 2) p_.ram_before[a >> 1] = m.peek_word(static_cast<uint16_t>(a));
    }
    p_.start_cycles = cpu.cycles();
    p_.start_instructions = cpu.instructions();
    return true;
  }

  // The observer sees the instructions; the tracker is passed apart from it because it must also
  // hear of the entry and the return. A plain run passes the tracker as both, a dump run passes a
  // trace and no tracker.
  sim::Stop run(sim::InstructionObserver* observer, sim::ProfileCounters* profile,
                CallTracker* tracker) {
    sim::Machine& m = tm_.machine();
    // A JUMP has no return address, so no call is opened for it. For a BLWP the workspace passed
    // is still the test's, the one in force again after the return.
    if (tracker && test_.entry != EntryKind::JUMP)
      tracker->enter(m.cpu().pc(), tm_.return_address(), p_.wp);
    m.set_observer(observer);
    m.set_profile(profile);
    sim::RunLimits limits;
    // A JUMP must have its until address, which is read here without a check.
    limits.until = test_.entry == EntryKind::JUMP ? *test_.until : tm_.return_address();
    // Counted from the routine's start: with a timeout of 1000000 and 50000 cycles spent on
    // setups, the run stops at 1050000.
    limits.max_cycles = p_.start_cycles + file_.timeout_cycles;
    limits.time_limit = 0;
    sim::Stop stop = m.run(limits);
    // The stop comes before the observer sees the instruction at the return address.
    if (tracker && stop.reason == sim::StopReason::UNTIL) tracker->before(m.cpu().pc());
    m.set_observer(nullptr);
    m.set_profile(nullptr);
    return stop;
  }

  // Checks go on after a failure, so one run reports all the mismatches it finds. The helpers
  // below add to the same list through failures_, which must therefore be set first.
  void judge(const sim::Stop& stop, TestOutcome* out) {
    sim::Machine& m = tm_.machine();
    const sim::Cpu& cpu = m.cpu();
    const TestExpect& e = test_.expect;
    out->cycles = cpu.cycles() - p_.start_cycles;
    out->instructions = cpu.instructions() - p_.start_instructions;
    std::vector<std::string>& f = out->failures;
    failures_ = &f;
    const SymbolMap& symbols = file_.program.symbols;
    bool returned = stop.reason == sim::StopReason::UNTIL;
    bool exited = stop.reason == sim::StopReason::EXIT;
    // An exit is named by the store that made it, the last instruction run.
    uint16_t recent[sim::Cpu::RECENT];
    int n = cpu.recent(recent);
    bool last_run = (exited || stop.reason == sim::StopReason::IDLE) && n > 0;
    // After an exit or idling, the last instruction run is the one to blame; after a return, the
    // PC is the place reached; otherwise the stop brings its own address.
    uint16_t where = last_run ? recent[n - 1] : returned ? cpu.pc() : stop.address;
    if (stop.reason == sim::StopReason::MAX_CYCLES) {
      f.push_back("timed out after " + std::to_string(file_.timeout_cycles) + " cycles at " +
                  describe_place(where, symbols, file_.sources));
    } else if (!returned && !exited && (e.returns != false || sim::stop_status(stop.reason) == 125)) {
      f.push_back(stop_description(stop.reason) + " at " +
                  describe_place(where, symbols, file_.sources) +
                  (stop.detail.empty() ? "" : ": " + stop.detail));
    }
    if (e.exit) {
      if (!exited) {
        if (returned) f.push_back(std::string(test_.entry == EntryKind::JUMP ? "reached until" : "returned") +
                                  ", expected exit " + std::to_string(*e.exit));
      } else if (stop.status != *e.exit) {
        f.push_back("exit = " + std::to_string(stop.status) + ", expected " +
                    std::to_string(*e.exit) + ", at " + describe_place(where, symbols, file_.sources));
      }
    } else if (exited && e.returns != false) {
      f.push_back("ended through the exit port with status " + std::to_string(stop.status) +
                  " at " + describe_place(where, symbols, file_.sources) +
                  (test_.entry == EntryKind::JUMP ? ", expected to reach until" : ", expected it to return"));
    }
    if (e.returns == false && returned) f.push_back("returned, expected it not to");
    // Registers of the test's workspace.
    for (unsigned r = 0; r < 16; r++) {
      if (!e.registers[r]) continue;
      // Read from memory at the test's workspace rather than through the CPU, whose workspace
      // pointer may be elsewhere when the run stops. With >8300, R5 is the word at >830A.
      uint16_t v = m.peek_word(static_cast<uint16_t>(p_.wp + 2 * r));
      if (v != *e.registers[r])
        f.push_back("R" + std::to_string(r) + " = " + hex_word(v) + ", expected " +
                    hex_word(*e.registers[r]));
    }
    // The status at the stop. After a BLWP routine's RTWP it is what the routine left in its R15,
    // not the flags of its last comparison.
    uint16_t st = cpu.st();
    for (size_t i = 0; i < e.status.bits.size(); i++) {
      if (!e.status.bits[i]) continue;
      bool v = (st & STATUS_MASKS[i]) != 0;
      if (v != *e.status.bits[i])
        f.push_back(std::string("status ") + STATUS_NAMES[i] + " = " + status_text(v) +
                    ", expected " + status_text(*e.status.bits[i]));
    }
    if (e.status.mask && (st & 0xF) != *e.status.mask)
      f.push_back("status mask = " + std::to_string(st & 0xF) + ", expected " +
                  std::to_string(*e.status.mask));
    for (const MemoryValue& v : e.memory) {
      std::vector<uint8_t> actual;
      for (size_t i = 0; i < v.bytes.size(); i++)
        actual.push_back(m.peek_byte(static_cast<uint16_t>(v.address + i)));
      compare("memory", v, actual);
    }
    if (sim::Ti99Console* console = tm_.console()) {
      auto vram = console->vdp().vram();
      for (const MemoryValue& v : e.vram) {
        std::vector<uint8_t> actual;
        for (size_t i = 0; i < v.bytes.size(); i++) actual.push_back(vram[(v.address + i) & 0x3FFF]);
        compare("vram", v, actual);
      }
      if (!e.screen.empty()) compare_screen(screen_text(console->vdp()));
    }
    if (e.max_cycles && out->cycles > *e.max_cycles)
      f.push_back("cycles = " + std::to_string(out->cycles) + ", expected at most " +
                  std::to_string(*e.max_cycles));
    if (e.max_instructions && out->instructions > *e.max_instructions)
      f.push_back("instructions = " + std::to_string(out->instructions) + ", expected at most " +
                  std::to_string(*e.max_instructions));
    if (e.writes_only) check_writes(*e.writes_only);
    // Only now is the list complete, and the last instructions are added as details, not as
    // failures.
    out->passed = f.empty();
    if (!out->passed) last_instructions(out);
  }

  sim::Machine& machine() { return tm_.machine(); }
  sim::Ti99Console* console() { return tm_.console(); }

 private:
  void compare(const char* what, const MemoryValue& v, const std::vector<uint8_t>& actual) {
    if (actual == v.bytes) return;
    // The address is added only when the test wrote something else, such as a symbol, so a plain
    // address is not shown twice.
    std::string name = v.where;
    std::string place = hex_word(v.address);
    if (name != place) name += " (" + place + ")";
    failures_->push_back(std::string(what) + " at " + name + " = " + shown(actual, v.kind) +
                        ", expected " + shown(v.bytes, v.kind));
  }

  void compare_screen(const std::string& text) {
    std::vector<std::string> rows;
    size_t start = 0;
    // A newline at the end opens no further row: "A\nB\n" gives two rows, numbered from 0.
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      rows.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    // Trailing blanks are dropped on both sides, so a test need not pad its text to the screen's
    // width. A row past the end of the text compares as empty.
    auto trimmed = [](std::string s) {
      while (!s.empty() && s.back() == ' ') s.pop_back();
      return s;
    };
    for (const ScreenRow& r : test_.expect.screen) {
      std::string actual = r.row < static_cast<int>(rows.size()) ? trimmed(rows[r.row]) : "";
      std::string expected = trimmed(r.text);
      if (actual != expected)
        failures_->push_back("screen row " + std::to_string(r.row) + " = " +
                            quoted({actual.begin(), actual.end()}) + ", expected " +
                            quoted({expected.begin(), expected.end()}));
    }
  }

  // Works by comparing RAM before and after, so what counts is a byte whose value has changed at
  // the end, not the act of writing. The ranges are taken by value because more are added here;
  // their end is exclusive.
  void check_writes(std::vector<SimRange> allowed) {
    sim::Machine& m = tm_.machine();
    // A workspace is 16 registers of two bytes, hence 32. The test's own workspace is left out
    // further down.
    if (p_.routine_wp) allowed.push_back({*p_.routine_wp, *p_.routine_wp + 32u});
    // The console's interrupt service counts its runs at >8379: when it ran (let in by the file
    // or by a routine that raised the mask itself), what it keeps in the scratchpad and its
    // context switch's R13-R15 in the interrupt workspace (>83C0) are not the routine's writes.
    bool serviced = (m.peek_word(0x8378) & 0xFF) != (p_.ram_before[0x8378 >> 1] & 0xFF);
    if (tm_.console() && (file_.interrupts || serviced)) {
      // The last range is R13 to R15: >83C0 + 2 * 13 = >83DA, up to but not including >83E0.
      for (SimRange r : {SimRange{0x8379, 0x837C}, SimRange{0x83CE, 0x83D0},
                         SimRange{0x83D6, 0x83D8}, SimRange{0x83DA, 0x83E0}})
        allowed.push_back(r);
    }
    std::vector<std::string> changes;
    size_t count = 0;
    // Each word of RAM once: a mirror (the scratchpad's at >8000->82FF) is passed over, the
    // highest address of a page's words taken as its own.
    std::vector<const uint16_t*> seen;
    std::vector<bool> mirror(256);
    for (int p = 255; p >= 0; p--) {
      // Pages are 256 bytes. Two pages with the same write pointer are the same RAM, and going
      // down from >FF00 meets >8300 before >8000 to >8200, so those three are the mirrors.
      const uint16_t* words = m.memory().page(static_cast<uint16_t>(p << 8)).write;
      if (words == nullptr) continue;
      mirror[p] = std::find(seen.begin(), seen.end(), words) != seen.end();
      seen.push_back(words);
    }
    for (uint32_t a = 0; a < 65536; a += 2) {
      const sim::Page& page = m.memory().page(static_cast<uint16_t>(a));
      if (page.write == nullptr || mirror[a >> 8]) continue;  // RAM only: ports are not memory
      uint16_t now = m.peek_word(static_cast<uint16_t>(a));
      uint16_t before = p_.ram_before[a >> 1];
      if (now == before) continue;
      // A changed word is split so that only the bytes that differ are reported, the even address
      // holding the high byte: >1234 becoming >1256 at >A000 names >A001 alone, as >34 -> >56.
      for (uint32_t b = a; b < a + 2; b++) {
        uint8_t nb = static_cast<uint8_t>(b & 1 ? now : now >> 8);
        uint8_t bb = static_cast<uint8_t>(b & 1 ? before : before >> 8);
        if (nb == bb) continue;
        if (b >= p_.wp && b < p_.wp + 32u) continue;
        bool inside = std::any_of(allowed.begin(), allowed.end(),
                                  [&](const SimRange& r) { return b >= r.first && b < r.end; });
        if (inside) continue;
        // The first four bytes are named and the others only counted: seven changes give four
        // places and "and 3 more bytes".
        if (count++ < 4)
          changes.push_back(describe_place(static_cast<uint16_t>(b), file_.program.symbols,
                                           file_.sources) +
                            " " + hex2(bb) + " -> " + hex2(nb));
      }
    }
    if (count == 0) return;
    std::string text = "wrote outside writes_only: ";
    for (size_t i = 0; i < changes.size(); i++) text += (i ? ", " : "") + changes[i];
    if (count > changes.size()) text += " and " + std::to_string(count - changes.size()) + " more bytes";
    failures_->push_back(text);
  }

  void last_instructions(TestOutcome* out) {
    sim::Machine& m = tm_.machine();
    const sim::Cpu& cpu = m.cpu();
    uint16_t recent[sim::Cpu::RECENT];
    int n = cpu.recent(recent);
    // The CPU's list also holds instructions of the setups, so the routine's own count limits what
    // is shown: a routine that ran three instructions shows three, not eight.
    int shown_count = static_cast<int>(std::min<uint64_t>(
        {static_cast<uint64_t>(n), static_cast<uint64_t>(LAST_INSTRUCTIONS), out->instructions}));
    char head[128];
    std::snprintf(head, sizeof head, "after %" PRIu64 " cycle%s and %" PRIu64 " instruction%s%s",
                  out->cycles, out->cycles == 1 ? "" : "s", out->instructions,
                  out->instructions == 1 ? "" : "s",
                  shown_count == 0 ? "." : shown_count == 1 ? ", the last one:" : ", the last ones:");
    out->details.push_back(head);
    for (int i = n - shown_count; i < n; i++) {
      uint16_t words[3];
      // An instruction takes at most three words. They are read from memory as it is now, so code
      // that has changed itself is shown in its changed form.
      for (int k = 0; k < 3; k++) words[k] = m.peek_word(static_cast<uint16_t>(recent[i] + 2 * k));
      Disassembled d = ::disassemble(recent[i], words, &file_.program.symbols);
      // The place is padded to 34 characters so that the instructions line up; a longer one is
      // followed by two spaces.
      std::string where = hex_word(recent[i]) + " " + file_.program.symbols.describe(recent[i]);
      std::string at = file_.sources.where(recent[i]);
      if (!at.empty()) where += " " + at;
      where.resize(std::max<size_t>(where.size() + 2, 34), ' ');
      out->details.push_back("  " + where + shown_text(d));
    }
  }

  // Points into the outcome being judged. It is null until judge sets it, so compare,
  // compare_screen and check_writes are called only from there.
  std::vector<std::string>* failures_ = nullptr;
  const TestFile& file_;
  const TestCase& test_;
  TestMachine tm_;
  Prepared p_;
};

/// A test's name as a file name inside the dump folder: no folder separators, no "." or "..".
std::string file_name(const std::string& name) {
  std::string out;
  for (char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                 c == '_' || c == '-' || c == '.' || c == '[' || c == ']';
    // A name such as add/carry[2] becomes add_carry[2], so it cannot lead to another folder.
    out += plain ? c : '_';
  }
  // An empty name or one starting with a dot gets a leading underscore: ".." becomes "_..".
  if (out.empty() || out[0] == '.') out.insert(out.begin(), '_');
  return out;
}

/// DIR/STEM/TEST.mem, .vram, .png and .trace of a failed test, run again with a trace.
bool write_dumps(const TestFile& file, const TestCase& test, const std::string& dir,
                 std::mutex* file_lock, std::string* error) {
  // A fresh machine goes through the same preparation, so the dumps show the state after this
  // second run. The trace is attached after prepare and so leaves out the setups.
  Run run(file, test);
  if (!run.prepare(error)) return false;
  TraceRecorder trace(run.machine(), file.program.symbols);
  run.run(&trace, nullptr, nullptr);
  std::string folder = dir + "/" + (file.dump_folder.empty() ? file.stem : file.dump_folder);
  if (!make_folders(folder, error)) return false;
  std::string base = folder + "/" + file_name(test.name);
  // Taken only after the simulation, so tests running side by side wait for each other just while
  // files are written. Declared before the file set, it is still held when that is destroyed.
  std::unique_lock<std::mutex> lock;
  if (file_lock) lock = std::unique_lock<std::mutex>(*file_lock);
  // The files are staged one by one and commit is reached only when all stages succeeded; any
  // failure before it returns early.
  AtomicFileSet files;
  std::vector<uint8_t> memory(65536);
  for (uint32_t a = 0; a < 65536; a++) memory[a] = run.machine().peek_byte(static_cast<uint16_t>(a));
  if (!files.stage(base + ".mem", memory, error)) return false;
  // The bare machine has no video, so its dump is only .mem and .trace.
  if (sim::Ti99Console* console = run.console()) {
    auto vram = console->vdp().vram();
    if (!files.stage(base + ".vram", std::vector<uint8_t>(vram.begin(), vram.end()), error))
      return false;
    std::vector<uint8_t> png;
    if (!console->screen_png(&png, error)) return false;
    if (!files.stage(base + ".png", png, error)) return false;
  }
  std::string text = trace.text();
  if (!files.stage(base + ".trace", std::vector<uint8_t>(text.begin(), text.end()), error))
    return false;
  return files.commit(error);
}

}  // namespace

bool program_fits_machine(const TestFile& file, std::string* error) {
  // Loads into a throwaway machine to get the same answer, and the same message, that a test's own
  // load would give.
  TestMachine machine(file);
  return machine.load(error);
}

TestOutcome run_test(const TestFile& file, const TestCase& test, const TestExtras& extras) {
  TestOutcome out;
  Run run(file, test);
  std::string error;
  // The setups' runs count for the annotation too: they ran.
  std::unique_ptr<sim::ProfileCounters> profile;
  // Declared after run, whose machine it refers to, so it is destroyed before that machine.
  std::unique_ptr<CallTracker> tracker;
  if (extras.coverage) {
    profile = std::make_unique<sim::ProfileCounters>();
    tracker = std::make_unique<CallTracker>(run.machine(), extras.coverage);
  }
  if (!run.prepare(&error, profile.get(), tracker.get())) {
    out.failures.push_back(error);
    // A setup that failed still ran instructions, so its counts are added on this path as well.
    if (profile) extras.coverage->add(*profile);
    return out;
  }
  sim::Stop stop = run.run(tracker.get(), profile.get(), tracker.get());
  run.judge(stop, &out);
  if (profile) extras.coverage->add(*profile);
  // The dump's second run takes no profile, so it does not count twice in the coverage. If writing
  // fails, that is added to the failures of a test that has already failed.
  if (!out.passed && !extras.dump_dir.empty() && !write_dumps(file, test, extras.dump_dir, extras.file_lock, &error))
    out.failures.push_back("the dump: " + error);
  return out;
}
