#pragma once
#include <array>
#include <cstdint>
#include <span>

/// The TMS9918A video display processor as the CPU sees it through its two ports: 16 KiB of
/// VRAM, eight write-only registers, the status register, and the picture it draws. The picture
/// and the sprite flags are computed once a frame, from VRAM and the registers as they are at the
/// frame's end (the vertical blank), not scan line by scan line as the chip draws them.
class Vdp {
 public:
  static constexpr int kWidth = 256;
  static constexpr int kHeight = 192;
  static constexpr std::size_t kVramSize = 0x4000;

  static constexpr uint8_t kStatusFrame = 0x80;      // F: a frame has ended
  static constexpr uint8_t kStatusFifth = 0x40;      // 5S: a fifth sprite on a line
  static constexpr uint8_t kStatusCoincidence = 0x20;  // C: two sprites touch

  enum class Mode { GraphicsI, GraphicsII, Multicolour, Text };

  /// One frame's picture: a colour number (0-15) per pixel, row by row; colour 0 (transparent)
  /// is already replaced by the backdrop, so 0 is left only where the backdrop is 0 (black).
  using Frame = std::array<uint8_t, kWidth * kHeight>;

  // The ports. Every access but the first write of an address pair resets the pair.
  uint8_t read_data();
  uint8_t read_status();
  void write_data(uint8_t value);
  void write_address(uint8_t value);

  /// The frame's end: sets F and, unless the display is blanked or in text mode, the sprite
  /// flags of the frame (5S with the fifth sprite's number, C), which stay until a status read.
  void end_frame();
  /// The INT output: F set while interrupts are enabled in register 1.
  bool interrupt() const { return (status_ & kStatusFrame) != 0 && (registers_[1] & 0x20) != 0; }

  Mode mode() const;
  void render(Frame* frame) const;

  // Direct access, for starts, dumps and the console's stand-ins.
  std::span<uint8_t, kVramSize> vram() { return vram_; }
  std::span<const uint8_t, kVramSize> vram() const { return vram_; }
  uint8_t reg(int n) const { return registers_[n & 7]; }
  void set_register(int n, uint8_t value) { registers_[n & 7] = value; }
  uint8_t status() const { return status_; }
  uint16_t address() const { return address_; }
  void set_address(uint16_t address) { address_ = address & 0x3FFF; }
  /// The name table's address, as the screen text reads it.
  uint16_t name_table() const { return (registers_[2] & 0x0F) * 0x400; }

 private:
  struct SpriteScan {
    bool fifth = false;
    int fifth_number = 0;
    int last_number = 31;
    bool coincidence = false;
  };
  SpriteScan scan_sprites(Frame* frame) const;
  void render_background(Frame* frame) const;

  std::array<uint8_t, kVramSize> vram_{};
  std::array<uint8_t, 8> registers_{};
  uint8_t status_ = 0;
  uint16_t address_ = 0;
  uint8_t read_ahead_ = 0;
  uint8_t latch_ = 0;
  bool latch_full_ = false;
};
