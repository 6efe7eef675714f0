#pragma once
#include <cstdint>

class KeyMatrix;

/// The TMS9901 programmable systems interface as the TI-99/4A wires it, seen through its 32 CRU
/// bits (the console decodes it at CRU bits 0 to 511, every 32 bits the same chip):
/// - bit 0 selects the mode: 0 interrupt mode, 1 clock mode;
/// - interrupt mode: writing bits 1-15 sets the interrupt mask, reading them gives the interrupt
///   inputs INT1-INT15, low while active (INT1 the peripherals, INT2 the VDP, INT3-INT10 the
///   keyboard's rows, INT3 also the timer); writing bit 3 also clears the timer's interrupt;
/// - clock mode: writing bits 1-14 loads the clock register (and restarts the decrementer),
///   reading them gives the decrementer as it was latched on entering clock mode; bit 15 reads
///   the interrupt request, and writing 0 to it resets the chip (mask cleared);
/// - bits 16-31 are the I/O pins P0-P15; a written pin reads back its value, the others read 1.
///   P2-P4 select the keyboard column (6 and 7 are the joysticks), P5 low reads the alpha lock
///   on INT7. Any access to them leaves clock mode.
/// The decrementer counts down once every 64 clock cycles of the CPU (its phi input) and raises
/// the timer interrupt when it reaches zero, then reloads from the clock register.
class Tms9901 {
 public:
  explicit Tms9901(const KeyMatrix* keys) : keys_(keys) {}

  bool read_bit(unsigned bit, uint64_t cycle);
  void write_bit(unsigned bit, bool value, uint64_t cycle);

  /// The level of an interrupt input from outside the chip (INT1 or INT2).
  void set_input(int line, bool active);
  /// True when an unmasked input is active: the console then requests interrupt level 1.
  bool interrupt_request(uint64_t cycle);

  uint16_t mask() const { return mask_; }
  bool clock_mode() const { return clock_mode_; }
  /// The keyboard column P2-P4 select (0-7).
  int column() const { return (pins_ >> 2) & 7; }
  /// True once since the last call when the program read the keyboard's rows.
  bool take_keyboard_read() {
    bool read = keyboard_read_;
    keyboard_read_ = false;
    return read;
  }

 private:
  uint16_t inputs();  // the active inputs, bit n for INTn
  void advance(uint64_t cycle);

  const KeyMatrix* keys_;
  uint16_t mask_ = 0;        // bit n enables INTn
  uint16_t external_ = 0;    // INT1, INT2 from outside
  uint16_t pins_ = 0xFFFF;   // P0-P15 as written
  uint16_t written_ = 0;     // pins that are outputs
  bool clock_mode_ = false;
  uint16_t clock_ = 0;       // 14-bit clock register
  uint16_t decrementer_ = 0;
  uint16_t latched_ = 0;
  bool timer_interrupt_ = false;
  uint64_t last_cycle_ = 0;  // the decrementer's time
  bool keyboard_read_ = false;
};
