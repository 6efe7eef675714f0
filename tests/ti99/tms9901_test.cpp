/*
 * Drives the TMS9901 through single CRU bits and checks its interrupt mask, keyboard lines and
 * timer. The last argument of each access is the time in cycles, which the tests pass in
 * themselves, so the timer moves without any waiting. Bit 0 selects what the low bits mean:
 * interrupt inputs and mask, or the clock's count.
 */
#include "ti99/tms9901.h"

#include <gtest/gtest.h>

#include "ti99/keyboard.h"

namespace {

// The column goes out low bit first on bits 18 to 20: column 5 writes 1, 0, 1.
void select_column(Tms9901* chip, int column) {
  for (int i = 0; i < 3; ++i) chip->write_bit(18 + i, (column >> i) & 1, 0);
}

// Collects bits 3 to 10 with row 0 lowest. A pressed key reads 0, so row 5 alone gives >FF - >20 =
// >DF.
uint8_t read_rows(Tms9901* chip) {
  uint8_t rows = 0;
  for (int i = 0; i < 8; ++i) rows |= static_cast<uint8_t>(chip->read_bit(3 + i, 0) << i);
  return rows;
}

TEST(Tms9901, VdpInterruptThroughTheMask) {
  Tms9901 chip(nullptr);
  EXPECT_TRUE(chip.read_bit(2, 0)) << "an idle input reads 1";
  chip.set_input(2, true);
  EXPECT_FALSE(chip.read_bit(2, 0));
  EXPECT_FALSE(chip.interrupt_request(0)) << "masked";
  chip.write_bit(2, true, 0);
  EXPECT_TRUE(chip.interrupt_request(0));
  EXPECT_EQ(chip.mask(), 0x0004);
  chip.set_input(2, false);
  EXPECT_FALSE(chip.interrupt_request(0));
  // The console decodes the chip every 32 CRU bits.
  chip.write_bit(32 + 1, true, 0);
  // Bit 33 acts as bit 1, which adds >0002 to the >0004 already set.
  EXPECT_EQ(chip.mask(), 0x0006);
}

TEST(Tms9901, KeyboardColumnsRowsAndAlphaLock) {
  KeyMatrix keys;
  Tms9901 chip(&keys);
  keys.pressed = uint64_t{1} << key_place(5, 5);  // A
  select_column(&chip, 5);
  EXPECT_EQ(chip.column(), 5);
  // Selecting a column does not count as a keyboard read; reading the rows does.
  EXPECT_TRUE(chip.take_keyboard_read() == false);
  EXPECT_EQ(read_rows(&chip), 0xDF) << "row 5 pulled low";
  EXPECT_TRUE(chip.take_keyboard_read());
  select_column(&chip, 4);
  EXPECT_EQ(read_rows(&chip), 0xFF);
  // The alpha lock shows on INT7 only with P5 low.
  keys.alpha_lock_down = true;
  EXPECT_EQ(read_rows(&chip), 0xFF);
  chip.write_bit(21, false, 0);
  // INT7 is bit 3 + 4, so the lock pulls down row 4: >FF - >10 = >EF.
  EXPECT_EQ(read_rows(&chip), 0xEF);
  // The lock is still down and would pull row 4 low in the joystick check too, so P5 goes high
  // first.
  chip.write_bit(21, true, 0);
  // Joystick 1 up and fire in column 6.
  keys.pressed = (uint64_t{1} << key_place(6, keys::kJoystickUp)) |
                 (uint64_t{1} << key_place(6, keys::kJoystickFire));
  select_column(&chip, 6);
  EXPECT_EQ(read_rows(&chip), 0xEE);
  EXPECT_TRUE(chip.read_bit(16 + 2, 0) == false) << "P2 reads back as written";
  EXPECT_TRUE(chip.read_bit(16 + 0, 0)) << "an unwritten pin reads 1";
}

TEST(Tms9901, TimerCountsEverySixtyFourCycles) {
  Tms9901 chip(nullptr);
  chip.write_bit(0, true, 0);  // clock mode
  // The 14-bit count of 100 is loaded low bit first into bits 1 to 14.
  for (int i = 0; i < 14; ++i) chip.write_bit(1 + i, (100 >> i) & 1, 0);
  // Clock mode has to end first, since bit 3 would otherwise belong to the count and not to the
  // mask.
  chip.write_bit(0, false, 0);
  chip.write_bit(3, true, 0);  // enable the timer's interrupt
  EXPECT_FALSE(chip.interrupt_request(64 * 99));
  EXPECT_TRUE(chip.interrupt_request(64 * 100));
  EXPECT_FALSE(chip.read_bit(3, 64 * 100)) << "INT3 reads active";
  chip.write_bit(3, true, 64 * 100);  // writing the mask bit clears it
  EXPECT_FALSE(chip.interrupt_request(64 * 150));
  // Entering clock mode latches the decrementer for reading: 50 ticks into the second count.
  chip.write_bit(0, true, 64 * 150);
  uint16_t value = 0;
  // Read at tick 170, the value is still the 50 latched at tick 150, not the 30 that remain by
  // then.
  for (int i = 0; i < 14; ++i) value |= static_cast<uint16_t>(chip.read_bit(1 + i, 64 * 170) << i);
  EXPECT_EQ(value, 50);
  EXPECT_TRUE(chip.clock_mode());
  EXPECT_TRUE(chip.read_bit(16, 64 * 170));
  EXPECT_FALSE(chip.clock_mode()) << "an I/O pin's access leaves clock mode";
  EXPECT_TRUE(chip.interrupt_request(64 * 200)) << "the second count ended";
}

TEST(Tms9901, SoftwareResetClearsTheMask) {
  Tms9901 chip(nullptr);
  chip.write_bit(2, true, 0);
  chip.write_bit(0, true, 0);
  // In clock mode, writing 0 to bit 15 is the reset; it also ends clock mode.
  chip.write_bit(15, false, 0);
  EXPECT_EQ(chip.mask(), 0);
  EXPECT_FALSE(chip.clock_mode());
}

}  // namespace
