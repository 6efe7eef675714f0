#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/machine.h"
#include "ti99/keyboard.h"
#include "ti99/tms9901.h"
#include "ti99/vdp.h"

// The TI-99/4A around the processor, without the console's ROM and GROMs: the memory-mapped
// ports at >8400->9FFF (sound, VDP, speech, GROM), the 9901 on the CRU, the frames, the keys,
// and natively run stand-ins for the parts of the console's ROM that programs rely on: the
// vectors, the level-1 interrupt service, the keyboard scan at >000E, and the Editor/Assembler's
// utilities for programs it starts.

namespace sim {

/// The console's fixed addresses.
namespace console {
inline constexpr uint16_t kGplWorkspace = 0x83E0;
inline constexpr uint16_t kInterruptWorkspace = 0x83C0;
inline constexpr uint16_t kResetEntry = 0x0024;       // the reset vector's PC
inline constexpr uint16_t kInterruptEntry = 0x0900;   // the level-1 vector's PC
inline constexpr uint16_t kHookReturn = 0x0A00;       // where a >83C4 hook's B *R11 returns
inline constexpr uint16_t kScanEntry = 0x000E;        // the keyboard scan, BL @>000E
inline constexpr uint16_t kNoRoutine = 0x0000;        // where a BLWP through empty RAM lands
inline constexpr uint16_t kXopMissing = 0x0B00;       // XOPs the console gives no routine
inline constexpr uint16_t kUtilityWorkspace = 0x20BA; // the Editor/Assembler's utilities'
inline constexpr uint16_t kUtilityVectors = 0x2100;   // GPLLNK's vector; ten follow, 4 bytes each
inline constexpr uint16_t kUtilityCode = 0x2130;      // the stand-ins' addresses, 2 bytes each
inline constexpr uint64_t kFrameCycles = 50000;
}  // namespace console

/// A write to the sound chip's port.
struct SoundWrite {
  uint64_t cycle;
  uint8_t value;
};

class Ti99Console final : public Device, public CruDevice, public StandIn, public Timed {
 public:
  explicit Ti99Console(Machine& machine);
  Ti99Console(const Ti99Console&) = delete;
  Ti99Console& operator=(const Ti99Console&) = delete;

  /// Puts the console ROM's vectors into the machine, maps the ports (>8400->9FFF) and the
  /// 9901 (CRU bits 0-1023), places the stand-ins and schedules the first frame's end.
  void install();

  /// The state the console (and, for an Editor/Assembler start, the cartridge) leaves: VDP
  /// registers and VRAM, the scratchpad bytes, the 9901's mask; with ea_utilities the
  /// utilities' vectors at >2100.
  void start(bool ea_utilities);
  /// A cartridge's GROM file, served from GROM address >6000.
  void set_grom(std::vector<uint8_t> grom) { grom_ = std::move(grom); }

  /// Keys typed by scripts (--keys, --keys-at).
  KeyPlayer& keys() { return key_player_; }

  /// Frames shown since the start.
  uint64_t frames() const { return frames_; }
  /// Stops the run (reason frames, status 0) once this many frames have been shown; the
  /// waiting-for-key rule does not end such a run before.
  void set_frame_limit(uint64_t frames) { frame_limit_ = frames; }
  /// Sets the CPU's interrupt request from the 9901.
  void update_interrupt();

  Vdp& vdp() { return vdp_; }
  const Vdp& vdp() const { return vdp_; }
  const std::vector<SoundWrite>& sound_writes() const { return sound_; }
  /// --sound-log's text: a line per write, the cycle count (decimal) and the byte (>HH).
  std::string sound_log() const;
  /// --screen's bytes: the picture as PNG; false and error set when encoding fails.
  bool screen_png(std::vector<uint8_t>* png, std::string* error) const;
  /// Notes for standard error, once each (sprite auto-motion, sound lists).
  std::vector<std::string> take_notes();

  // The ports.
  uint16_t read(uint16_t address) override;
  void write(uint16_t address, uint16_t value, Lane lane) override;
  uint16_t peek(uint16_t address) override;
  // The 9901.
  bool read_bit(uint16_t bit) override;
  void write_bit(uint16_t bit, bool value) override;
  // The stand-ins.
  void run(Machine& machine, uint16_t address) override;
  // A frame's end: the VDP's F flag, the next keys, the interrupt request, the frame limit and
  // the waiting-for-key rule.
  void on_time(Machine& machine, uint64_t now) override;

 private:
  uint8_t read_port(uint16_t address);
  void write_port(uint16_t address, uint8_t value);
  uint8_t grom_byte(uint16_t address) const;
  void grom_advance() { grom_address_ = (grom_address_ & 0xE000) | ((grom_address_ + 1) & 0x1FFF); }

  uint16_t word(uint16_t address) const { return machine_.peek_word(address); }
  void set_word(uint16_t address, uint16_t value) { machine_.poke_word(address, value); }
  uint8_t byte(uint16_t address) const { return machine_.peek_byte(address); }
  void set_byte(uint16_t address, uint8_t value) { machine_.poke_byte(address, value); }
  uint16_t reg(unsigned n) const { return machine_.register_value(n); }
  void set_reg(unsigned n, uint16_t value) { machine_.set_register(n, value); }
  void stop(StopReason reason, int status, std::string detail) {
    machine_.request_stop(reason, status, std::move(detail));
  }
  /// RTWP: back to the workspace, PC and ST in R13-R15.
  void return_rtwp();

  void interrupt_service();
  bool loop_reads_service_bytes() const;
  void interrupt_finish();
  void keyboard_scan();
  void utility(int index);
  void no_routine();
  void missing_xop();

  Machine& machine_;
  Cpu& cpu_;
  Vdp vdp_;
  KeyMatrix matrix_;
  Tms9901 tms9901_{&matrix_};
  KeyPlayer key_player_;
  KeyboardScanner scanner_;
  std::vector<SoundWrite> sound_;
  std::vector<uint8_t> grom_;
  uint16_t grom_address_ = 0;
  uint8_t grom_buffer_ = 0;
  bool grom_address_low_next_ = false;  // the next address write or read is the low byte
  bool ea_utilities_ = false;
  uint64_t frames_ = 0;
  uint64_t frame_limit_ = 0;  // 0: none
  bool scanned_ = false;       // the scan stand-ins ran during this frame
  bool serviced_ = false;      // the interrupt service ran during this frame
  bool quit_watched_ = false;  // and looked for QUIT
  uint64_t scanning_frames_ = 0;
  bool noted_motion_ = false;
  bool noted_sound_ = false;
  std::vector<std::string> notes_;
};

}  // namespace sim
