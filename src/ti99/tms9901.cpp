/*
 * Models the chip lazily: nothing runs between accesses, and each timed call first brings the
 * decrementer up to the given CPU cycle. Bit reads, bit writes and the interrupt request then work
 * on that state, with the keyboard rows taken live from the key matrix. Cycles should not go back;
 * an earlier one leaves the timer as it is.
 */
#include "ti99/tms9901.h"

#include "ti99/keyboard.h"

namespace {
constexpr unsigned kCyclesPerTick = 64;
}

void Tms9901::advance(uint64_t cycle) {
  if (cycle <= last_cycle_) return;
  // Counts the multiples of 64 passed, so no remainder is lost between calls: from cycle 60 to 130
  // is 2 ticks.
  uint64_t ticks = cycle / kCyclesPerTick - last_cycle_ / kCyclesPerTick;
  last_cycle_ = cycle;
  if (clock_ == 0 || ticks == 0) return;
  // Ticks down to zero raise the interrupt, then the count starts again from the register.
  if (ticks >= decrementer_) {
    ticks -= decrementer_;
    timer_interrupt_ = true;
    // With the register at 10, 3 left and 25 ticks, 22 remain after zero, and the count stands at
    // 10 - 2 = 8.
    decrementer_ = static_cast<uint16_t>(clock_ - ticks % clock_);
  } else {
    decrementer_ = static_cast<uint16_t>(decrementer_ - ticks);
  }
}

uint16_t Tms9901::inputs() {
  uint16_t active = external_ & 0x0006;
  if (keys_) {
    const bool alpha_select = (pins_ & 0x20) == 0;
    active |= static_cast<uint16_t>(keys_->rows(column(), alpha_select) << 3);
  }
  if (timer_interrupt_) active |= 0x0008;
  return active;
}

bool Tms9901::read_bit(unsigned bit, uint64_t cycle) {
  advance(cycle);
  bit &= 31;
  if (bit == 0) return clock_mode_;
  if (bit >= 16) {
    clock_mode_ = false;
    const uint16_t pin = static_cast<uint16_t>(1u << (bit - 16));
    return (written_ & pin) ? (pins_ & pin) != 0 : true;
  }
  if (clock_mode_) {
    if (bit == 15) return interrupt_request(cycle);
    return (latched_ >> (bit - 1)) & 1;
  }
  if (bit >= 3 && bit <= 10) keyboard_read_ = true;
  return (inputs() & (1u << bit)) == 0;
}

void Tms9901::write_bit(unsigned bit, bool value, uint64_t cycle) {
  advance(cycle);
  bit &= 31;
  if (bit == 0) {
    // Latches only on entering clock mode, so a program reading bit by bit sees one steady value.
    if (value && !clock_mode_) latched_ = decrementer_;
    clock_mode_ = value;
    return;
  }
  if (bit >= 16) {
    clock_mode_ = false;
    const uint16_t pin = static_cast<uint16_t>(1u << (bit - 16));
    written_ |= pin;
    pins_ = value ? (pins_ | pin) : (pins_ & ~pin);
    return;
  }
  if (clock_mode_) {
    if (bit == 15) {
      if (!value) {  // software reset
        mask_ = 0;
        written_ = 0;
        pins_ = 0xFFFF;
        clock_mode_ = false;
      }
      return;
    }
    const uint16_t place = static_cast<uint16_t>(1u << (bit - 1));
    clock_ = value ? (clock_ | place) : (clock_ & ~place);
    // Each bit written restarts the count, so timing runs from the last one.
    decrementer_ = clock_;
    return;
  }
  const uint16_t place = static_cast<uint16_t>(1u << bit);
  mask_ = value ? (mask_ | place) : (mask_ & ~place);
  // Either value clears it, so a program can acknowledge the timer while leaving it enabled.
  if (bit == 3) timer_interrupt_ = false;
}

void Tms9901::set_input(int line, bool active) {
  const uint16_t place = static_cast<uint16_t>(1u << line);
  external_ = active ? (external_ | place) : (external_ & ~place);
}

bool Tms9901::interrupt_request(uint64_t cycle) {
  advance(cycle);
  return (inputs() & mask_ & 0xFFFE) != 0;
}
