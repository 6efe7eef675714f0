#include "sim/ti99_console.h"

#include <algorithm>
#include <cstdio>

#include "sim/symbols.h"
#include "ti99/charset.h"
#include "ti99/screen_image.h"

namespace sim {

namespace {

// What the stand-ins cost in clock cycles (the console's routines take about this long; the
// exact figure depends on the ROM, which is not here).
constexpr uint64_t kServiceCycles = 2000;
constexpr uint64_t kScanCycles = 1500;
constexpr uint64_t kUtilityCycles = 100;
constexpr uint64_t kUtilityByteCycles = 20;

constexpr uint64_t kWaitingForKeyFrames = 60;

constexpr const char* kUtilityNames[10] = {"GPLLNK", "XMLLNK", "KSCAN", "VSBW", "VMBW",
                                           "VSBR",   "VMBR",   "VWTR",  "DSRLNK", "LOADER"};
enum Utility { GPLLNK, XMLLNK, KSCAN, VSBW, VMBW, VSBR, VMBR, VWTR, DSRLNK, LOADER, kUtilities };

// Scratchpad addresses the console's routines use.
constexpr uint16_t kKeyUnit = 0x8374;
constexpr uint16_t kKeyCode = 0x8375;
constexpr uint16_t kJoystickY = 0x8376;
constexpr uint16_t kJoystickX = 0x8377;
constexpr uint16_t kFrameCounter = 0x8379;
constexpr uint16_t kSpritesInMotion = 0x837A;
constexpr uint16_t kVdpStatusCopy = 0x837B;
constexpr uint16_t kGplStatus = 0x837C;
constexpr uint16_t kInterruptFlags = 0x83C2;
constexpr uint16_t kUserHook = 0x83C4;
constexpr uint16_t kSoundCount = 0x83CE;
constexpr uint16_t kRegister1Copy = 0x83D4;
constexpr uint16_t kScreenTimeout = 0x83D6;

}  // namespace

Ti99Console::Ti99Console(Machine& machine) : machine_(machine), cpu_(machine.cpu()) {}

void Ti99Console::install() {
  auto vector = [this](uint16_t address, uint16_t wp, uint16_t pc) {
    machine_.set_console_word(address, wp);
    machine_.set_console_word(static_cast<uint16_t>(address + 2), pc);
  };
  vector(0x0000, console::kGplWorkspace, console::kResetEntry);
  vector(0x0004, console::kInterruptWorkspace, console::kInterruptEntry);
  for (int n = 0; n < 16; ++n) vector(static_cast<uint16_t>(0x0040 + 4 * n), 0x0000, console::kXopMissing);
  vector(0x0044, 0xFFD8, 0xFFF8);  // XOP 1: into the 32K expansion, for a debugger there
  vector(0x0048, 0x83A0, 0x8300);  // XOP 2: the scratchpad
  machine_.memory().map_device(0x8400, 0x1C00, this);
  machine_.cru().attach(0, 1024, this);
  for (uint16_t address : {console::kNoRoutine, console::kScanEntry, console::kResetEntry,
                           console::kInterruptEntry, console::kHookReturn, console::kXopMissing}) {
    machine_.place_stand_in(address, this);
  }
  machine_.schedule((frames_ + 1) * console::kFrameCycles, this);
}

void Ti99Console::start(bool ea_utilities) {
  static constexpr uint8_t kRegisters[8] = {0x00, 0xE0, 0x00, 0x0E, 0x01, 0x06, 0x00, 0x17};
  for (int n = 0; n < 8; ++n) vdp_.set_register(n, kRegisters[n]);
  auto vram = vdp_.vram();
  std::fill(vram.begin(), vram.end(), 0);
  std::fill(vram.begin(), vram.begin() + 0x300, ' ');      // the screen image, blank
  vram[0x300] = 0xD0;                                      // no sprites
  std::fill(vram.begin() + 0x380, vram.begin() + 0x3A0, 0x10);  // black on the backdrop
  for (int c = 0; c < kCharsetCount; ++c) {
    for (int row = 0; row < 8; ++row) vram[0x800 + (kCharsetFirst + c) * 8 + row] = kCharset[c][row];
  }
  vdp_.set_address(0);

  set_word(0x8370, 0x37D7);  // the highest free VDP address
  set_byte(kKeyUnit, 0);
  set_byte(kKeyCode, 0xFF);
  set_byte(kGplStatus, 0);
  set_byte(kInterruptFlags, 0);
  set_word(kUserHook, 0);
  set_byte(kRegister1Copy, kRegisters[1]);
  set_word(kScreenTimeout, 0);
  set_word(console::kGplWorkspace + 26, 0x9800);  // GPL R13: the GROM read port
  set_word(console::kGplWorkspace + 30, 0x8C02);  // GPL R15: the VDP address port

  tms9901_.write_bit(2, true, cpu_.cycles());  // the VDP's interrupt enabled
  key_player_.at_frame(0, &matrix_);

  ea_utilities_ = ea_utilities;
  if (ea_utilities) {
    for (int i = 0; i < kUtilities; ++i) {
      const uint16_t vector = static_cast<uint16_t>(console::kUtilityVectors + 4 * i);
      const uint16_t code = static_cast<uint16_t>(console::kUtilityCode + 2 * i);
      set_word(vector, console::kUtilityWorkspace);
      set_word(vector + 2, code);
      machine_.place_stand_in(code, this);
    }
  }
  update_interrupt();
}

// --- The ports --------------------------------------------------------------------------

uint8_t Ti99Console::grom_byte(uint16_t address) const {
  // GROMs 0-2 are the console's (not here, read as >00); a cartridge's start at GROM 3.
  if (address < 0x6000) return 0;
  const std::size_t offset = address - 0x6000u;
  return offset < grom_.size() ? grom_[offset] : 0;
}

uint8_t Ti99Console::read_port(uint16_t address) {
  switch (address & 0xFC00) {
    case 0x8800: {
      const uint8_t value = (address & 2) ? vdp_.read_status() : vdp_.read_data();
      update_interrupt();
      return value;
    }
    case 0x9800:
      if (address & 2) {  // the address, high byte first: one past the last byte fetched
        const uint8_t value = grom_address_low_next_ ? static_cast<uint8_t>(grom_address_)
                                                     : static_cast<uint8_t>(grom_address_ >> 8);
        grom_address_low_next_ = !grom_address_low_next_;
        return value;
      } else {
        grom_address_low_next_ = false;
        const uint8_t value = grom_buffer_;
        grom_buffer_ = grom_byte(grom_address_);
        grom_advance();
        return value;
      }
    default:  // sound and write ports, speech (nothing to say)
      return 0;
  }
}

void Ti99Console::write_port(uint16_t address, uint8_t value) {
  switch (address & 0xFC00) {
    case 0x8400:
      sound_.push_back({cpu_.cycles(), value});
      return;
    case 0x8C00:
      if (address & 2) {
        vdp_.write_address(value);
      } else {
        vdp_.write_data(value);
      }
      update_interrupt();
      return;
    case 0x9C00:
      if (address & 2) {  // a byte of the address; the second prefetches
        grom_address_ = static_cast<uint16_t>((grom_address_ << 8) | value);
        if (grom_address_low_next_) {
          grom_buffer_ = grom_byte(grom_address_);
          grom_advance();
        }
        grom_address_low_next_ = !grom_address_low_next_;
      } else {  // GROM is read-only: the write only moves the address on
        grom_address_low_next_ = false;
        grom_advance();
      }
      return;
    default:
      return;
  }
}

uint16_t Ti99Console::read(uint16_t address) {
  return static_cast<uint16_t>(read_port(address) << 8);
}

void Ti99Console::write(uint16_t address, uint16_t value, Lane lane) {
  write_port(address, static_cast<uint8_t>(lane == Lane::LOW ? value : value >> 8));
}

uint16_t Ti99Console::peek(uint16_t) { return 0; }

bool Ti99Console::read_bit(uint16_t bit) {
  const bool value = tms9901_.read_bit(bit, cpu_.cycles());
  return value;
}

void Ti99Console::write_bit(uint16_t bit, bool value) {
  tms9901_.write_bit(bit, value, cpu_.cycles());
  update_interrupt();
}

void Ti99Console::update_interrupt() {
  tms9901_.set_input(2, vdp_.interrupt());
  cpu_.set_interrupt_request(tms9901_.interrupt_request(cpu_.cycles()) ? 1 : -1);
}

// --- Frames -----------------------------------------------------------------------------

void Ti99Console::on_time(Machine& machine, uint64_t) {
  ++frames_;
  vdp_.end_frame();
  const bool scanned = tms9901_.take_keyboard_read() || scanned_;
  scanned_ = false;
  // A loop that reads the keyboard waits for keys, which the waiting-for-key rule below ends;
  // one that reads what the interrupt service counts (a delay of some frames) waits for it; one
  // whose interrupt service watches for QUIT waits for the keys still to come. None is idle,
  // though the stand-ins' writes do not count as the program's.
  const bool quit_to_come = quit_watched_ && !key_player_.used_up(frames_);
  if (scanned || (serviced_ && (quit_to_come || loop_reads_service_bytes()))) {
    machine.note_activity();
  }
  serviced_ = false;
  quit_watched_ = false;
  key_player_.at_frame(frames_, &matrix_);
  update_interrupt();
  machine.schedule((frames_ + 1) * console::kFrameCycles, this);
  if (frame_limit_ != 0 && frames_ >= frame_limit_) {
    stop(StopReason::FRAMES, 0, "");
    return;
  }
  // A run of a number of frames shows them all, though the program waits for a key meanwhile.
  if (frame_limit_ != 0 || !key_player_.used_up(frames_ - 1) || !scanned) {  // the frame that ended
    scanning_frames_ = 0;
    return;
  }
  if (++scanning_frames_ >= kWaitingForKeyFrames) {
    stop(StopReason::WAITING_FOR_KEY, 0,
         "it read the keyboard in each of the " +
             std::to_string(kWaitingForKeyFrames) + " frames after the last key typed");
  }
}

std::string Ti99Console::sound_log() const {
  std::string text;
  for (const SoundWrite& w : sound_) {
    char line[40];
    std::snprintf(line, sizeof line, "%llu >%02X\n", static_cast<unsigned long long>(w.cycle), w.value);
    text += line;
  }
  return text;
}

bool Ti99Console::screen_png(std::vector<uint8_t>* png, std::string* error) const {
  Vdp::Frame frame;
  vdp_.render(&frame);
  return encode_png(frame, png, error);
}

std::vector<std::string> Ti99Console::take_notes() {
  std::vector<std::string> notes;
  notes.swap(notes_);
  return notes;
}

// --- The stand-ins ----------------------------------------------------------------------

void Ti99Console::return_rtwp() {
  const uint16_t wp = reg(13);
  const uint16_t pc = reg(14);
  const uint16_t st = reg(15);
  cpu_.set_wp(wp);
  cpu_.set_pc(pc);
  cpu_.set_st(st);
}

void Ti99Console::run(Machine&, uint16_t pc) {
  switch (pc) {
    case console::kResetEntry:
      stop(StopReason::RESET, 0, "");
      return;
    case console::kInterruptEntry:
      interrupt_service();
      return;
    case console::kHookReturn:
      interrupt_finish();
      return;
    case console::kScanEntry:
      cpu_.add_cycles(kScanCycles);
      keyboard_scan();
      cpu_.set_pc(reg(11));  // B *R11
      return;
    case console::kNoRoutine:
      no_routine();
      return;
    case console::kXopMissing:
      missing_xop();
      return;
    default:
      break;
  }
  if (ea_utilities_ && pc >= console::kUtilityCode && pc < console::kUtilityCode + 2 * kUtilities) {
    utility((pc - console::kUtilityCode) / 2);
    return;
  }
  stop(StopReason::STAND_IN, 125, "no console routine at " + hex_word(pc));
}

// Whether the loop the idle rule watches reads a byte that the interrupt service changes every
// frame (the frame counter, the VDP status copy, the screen time-out) through an @ADDR operand.
bool Ti99Console::loop_reads_service_bytes() const {
  if (!cpu_.watching_loop()) return false;
  auto changing = [](uint16_t address) {
    const uint16_t word_address = address & 0xFFFE;
    return word_address == 0x8378 || word_address == 0x837A || word_address == kScreenTimeout;
  };
  for (const uint16_t pc : cpu_.loop_pcs()) {
    const uint16_t w = word(pc);
    const isa::Op op = isa::decode(w);
    if (op == isa::Op::ILLEGAL) continue;
    uint16_t next = static_cast<uint16_t>(pc + 2);
    auto reads = [&](unsigned t, unsigned r) {
      const isa::Mode mode = isa::mode_of(t, r);
      if (isa::extra_words(mode) == 0) return false;
      const uint16_t address = word(next);
      next = static_cast<uint16_t>(next + 2);
      return mode == isa::Mode::SYMBOLIC && changing(address);
    };
    switch (isa::instruction(op).layout) {
      case isa::Layout::TWO_GENERAL: {
        const bool source = reads(isa::source_t(w), isa::source_reg(w));
        if (source || reads(isa::dest_t(w), isa::dest_reg(w))) return true;
        break;
      }
      case isa::Layout::GENERAL_TO_REGISTER:
      case isa::Layout::CRU_MULTIPLE:
      case isa::Layout::GENERAL:
        if (reads(isa::source_t(w), isa::source_reg(w))) return true;
        break;
      default:
        break;
    }
  }
  return false;
}

void Ti99Console::interrupt_service() {
  cpu_.add_cycles(kServiceCycles);
  serviced_ = true;
  if (!vdp_.interrupt()) {
    // Not the VDP's: the 9901's timer (acknowledged, as the console's cassette code does) or a
    // peripheral's, for which there is no card.
    tms9901_.write_bit(3, (tms9901_.mask() & 0x0008) != 0, cpu_.cycles());
    update_interrupt();
    return_rtwp();
    return;
  }
  const uint8_t flags = byte(kInterruptFlags);
  if ((flags & 0x80) == 0) {
    if ((flags & 0x40) == 0 && byte(kSpritesInMotion) != 0 && !noted_motion_) {
      noted_motion_ = true;
      notes_.push_back("the program starts sprite auto-motion (>837A), which ysim does not do");
    }
    if ((flags & 0x20) == 0 && byte(kSoundCount) != 0 && !noted_sound_) {
      noted_sound_ = true;
      notes_.push_back("the program starts a sound list (>83CE), which ysim does not play");
    }
    if ((flags & 0x10) == 0) {
      quit_watched_ = true;
      if (matrix_.quit()) {
        stop(StopReason::RESET, 0, "QUIT (FCTN-=) pressed");
        return;
      }
    }
  }
  // The screen blanks after about nine minutes without a key.
  const uint16_t timeout = static_cast<uint16_t>(word(kScreenTimeout) + 2);
  set_word(kScreenTimeout, timeout);
  if (timeout == 0) vdp_.set_register(1, byte(kRegister1Copy) & 0xBF);
  set_byte(kVdpStatusCopy, vdp_.read_status());
  update_interrupt();
  set_byte(kFrameCounter, static_cast<uint8_t>(byte(kFrameCounter) + 1));
  const uint16_t hook = word(kUserHook);
  if (hook != 0) {  // BL *R12 in the GPL workspace; the hook's B *R11 comes back to finish
    cpu_.set_wp(console::kGplWorkspace);
    set_reg(12, hook);
    set_reg(11, console::kHookReturn);
    cpu_.set_pc(hook);
    return;
  }
  interrupt_finish();
}

void Ti99Console::interrupt_finish() {
  cpu_.set_wp(console::kInterruptWorkspace);
  return_rtwp();
}

void Ti99Console::keyboard_scan() {
  scanned_ = true;
  const KeyboardScanner::Result result = scanner_.scan(matrix_, byte(kKeyUnit));
  set_byte(kKeyCode, result.key);
  if (result.unit == 1 || result.unit == 2) {
    set_byte(kJoystickY, result.joystick_y);
    set_byte(kJoystickX, result.joystick_x);
  }
  set_byte(kGplStatus, result.new_key ? 0x20 : 0x00);
  if (result.key != 0xFF) {
    // A key restarts the screen time-out and, as the console's scan does to show a blanked
    // screen again, writes >83D4 into register 1: a program that wrote register 1 itself and
    // not >83D4 too finds it set back.
    set_word(kScreenTimeout, 0);
    vdp_.write_address(byte(kRegister1Copy));
    vdp_.write_address(0x81);
    update_interrupt();
  }
}

void Ti99Console::utility(int index) {
  // The caller's registers: its workspace is in the utilities' R13.
  const uint16_t caller = reg(13);
  auto caller_reg = [&](unsigned n) { return word(static_cast<uint16_t>(caller + 2 * n)); };
  auto set_address = [&](uint16_t address, bool writing) {
    vdp_.write_address(static_cast<uint8_t>(address));
    vdp_.write_address(static_cast<uint8_t>(((address >> 8) & 0x3F) | (writing ? 0x40 : 0x00)));
  };
  const uint16_t r0 = caller_reg(0);
  const uint16_t r1 = caller_reg(1);
  const uint16_t r2 = caller_reg(2);
  uint64_t bytes = 0;
  switch (index) {
    case GPLLNK:
    case XMLLNK:
    case DSRLNK:
    case LOADER: {
      static constexpr const char* kWhy[] = {
          "it runs GPL routines of the console's GROMs, which ysim does not have",
          "it calls routines of the console's ROM, which ysim does not have", "", "", "", "", "",
          "", "it runs a peripheral's DSR from its card's ROM, which ysim does not simulate",
          "it is the Editor/Assembler's own loader, which ysim does not have"};
      stop(StopReason::STAND_IN, 125,
           std::string(kUtilityNames[index]) + " called from " + hex_word(static_cast<uint16_t>(reg(14) - 4)) + ": " +
               kWhy[index]);
      return;
    }
    case KSCAN:
      cpu_.add_cycles(kScanCycles);
      keyboard_scan();
      break;
    case VSBW:
      set_address(r0, true);
      vdp_.write_data(static_cast<uint8_t>(r1 >> 8));
      bytes = 1;
      break;
    case VMBW:
      set_address(r0, true);
      for (uint16_t i = 0; i < r2; ++i) vdp_.write_data(byte(static_cast<uint16_t>(r1 + i)));
      bytes = r2;
      break;
    case VSBR:
      set_address(r0, false);
      set_word(static_cast<uint16_t>(caller + 2), static_cast<uint16_t>((vdp_.read_data() << 8) | (r1 & 0xFF)));
      bytes = 1;
      break;
    case VMBR:
      set_address(r0, false);
      for (uint16_t i = 0; i < r2; ++i) set_byte(static_cast<uint16_t>(r1 + i), vdp_.read_data());
      bytes = r2;
      break;
    case VWTR:
      vdp_.write_address(static_cast<uint8_t>(r0));
      vdp_.write_address(static_cast<uint8_t>(0x80 | ((r0 >> 8) & 7)));
      if (((r0 >> 8) & 7) == 1) set_byte(kRegister1Copy, static_cast<uint8_t>(r0));
      break;
    default:
      break;
  }
  cpu_.add_cycles(kUtilityCycles + kUtilityByteCycles * bytes);
  update_interrupt();
  return_rtwp();
}

void Ti99Console::no_routine() {
  uint16_t recent[Cpu::RECENT];
  const int count = cpu_.recent(recent);
  std::string from;
  if (count > 0) {
    const uint16_t at = recent[count - 1];
    from = " from " + hex_word(at);
    if (word(at) == 0x0420) {  // BLWP @vector
      const uint16_t vector = word(static_cast<uint16_t>(at + 2));
      if (vector >= console::kUtilityVectors && vector < console::kUtilityVectors + 4 * kUtilities &&
          (vector & 3) == 0) {
        stop(StopReason::STAND_IN, 125,
                    std::string(kUtilityNames[(vector - console::kUtilityVectors) / 4]) +
                        " (BLWP @" + hex_word(vector) + " at " + hex_word(at) +
                        ") is a routine of the Editor/Assembler cartridge, which is not there "
                        "for this program: run it as an option 5 program or an object file, or "
                        "give --ea-utilities");
        return;
      }
    }
  }
  stop(StopReason::STAND_IN, 125, "the program went to >0000, into the console's ROM," + from);
}

void Ti99Console::missing_xop() {
  uint16_t recent[Cpu::RECENT];
  const int count = cpu_.recent(recent);
  std::string which = "an XOP";
  if (count > 0 && (word(recent[count - 1]) & 0xFC00) == 0x2C00) {
    which = "XOP " + std::to_string((word(recent[count - 1]) >> 6) & 0xF) + " at " + hex_word(recent[count - 1]);
  }
  stop(StopReason::STAND_IN, 125, which + ": the console holds no routine for it (only XOP 1 and 2 lead somewhere)");
}

}  // namespace sim
