#include "ti99/vdp.h"

#include <gtest/gtest.h>

#include <string>

#include "ti99/charset.h"

namespace {

// A region of the picture as rows of hexadecimal colour digits.
std::string region(const Vdp::Frame& frame, int x, int y, int width, int height) {
  std::string text;
  for (int row = y; row < y + height; ++row) {
    for (int column = x; column < x + width; ++column) {
      text.push_back("0123456789ABCDEF"[frame[row * Vdp::kWidth + column]]);
    }
    text.push_back('\n');
  }
  return text;
}

void set_registers(Vdp* vdp, std::initializer_list<uint8_t> values) {
  int n = 0;
  for (uint8_t value : values) vdp->set_register(n++, value);
}

Vdp::Frame render(const Vdp& vdp) {
  Vdp::Frame frame;
  vdp.render(&frame);
  return frame;
}

TEST(VdpPorts, AddressPairAutoIncrementAndReadAhead) {
  Vdp vdp;
  // Write set-up at >1234, two bytes written through the data port.
  vdp.write_address(0x34);
  vdp.write_address(0x52);
  vdp.write_data(0xAA);
  vdp.write_data(0xBB);
  EXPECT_EQ(vdp.vram()[0x1234], 0xAA);
  EXPECT_EQ(vdp.vram()[0x1235], 0xBB);
  EXPECT_EQ(vdp.address(), 0x1236);
  // Read set-up fetches the first byte ahead: the reads see >1234, >1235, then what follows.
  vdp.vram()[0x1236] = 0xCC;
  vdp.write_address(0x34);
  vdp.write_address(0x12);
  EXPECT_EQ(vdp.address(), 0x1235);
  EXPECT_EQ(vdp.read_data(), 0xAA);
  EXPECT_EQ(vdp.read_data(), 0xBB);
  EXPECT_EQ(vdp.read_data(), 0xCC);
  // A written byte passes through the read-ahead buffer.
  vdp.write_data(0x77);
  EXPECT_EQ(vdp.read_data(), 0x77);
}

TEST(VdpPorts, AddressWrapsAndRegisterWritesLeaveItAlone) {
  Vdp vdp;
  vdp.write_address(0xFF);
  vdp.write_address(0x7F);  // write set-up at >3FFF
  vdp.write_data(0x01);
  vdp.write_data(0x02);
  EXPECT_EQ(vdp.vram()[0x3FFF], 0x01);
  EXPECT_EQ(vdp.vram()[0x0000], 0x02);
  vdp.write_address(0x0E);
  vdp.write_address(0x8B);  // register 3 (the number's low three bits) gets >0E
  EXPECT_EQ(vdp.reg(3), 0x0E);
  EXPECT_EQ(vdp.address(), 0x0001);
}

TEST(VdpPorts, DataAccessOrStatusReadRestartsTheAddressPair) {
  Vdp vdp;
  vdp.write_address(0x12);
  vdp.read_status();       // the pair starts again: the next write is a first byte
  vdp.write_address(0x00);
  vdp.write_address(0x41); // write set-up at >0100
  EXPECT_EQ(vdp.address(), 0x0100);
  vdp.write_address(0x99);
  vdp.write_data(0x05);    // as does a data access
  EXPECT_EQ(vdp.vram()[0x0100], 0x05);
  vdp.write_address(0x00);
  vdp.write_address(0x42);
  EXPECT_EQ(vdp.address(), 0x0200);
}

TEST(VdpStatus, FrameFlagInterruptAndStatusReadClearing) {
  Vdp vdp;
  set_registers(&vdp, {0x00, 0xC0, 0x00, 0x0E, 0x01, 0x06, 0x00, 0x07});
  vdp.vram()[0x300] = 0xD0;  // no sprites
  vdp.end_frame();
  EXPECT_EQ(vdp.status() & 0x80, 0x80);
  EXPECT_FALSE(vdp.interrupt()) << "interrupts are disabled in register 1";
  vdp.set_register(1, 0xE0);
  EXPECT_TRUE(vdp.interrupt()) << "enabling them with F set raises the line";
  EXPECT_EQ(vdp.read_status(), 0x80);  // no fifth sprite: the number of the >D0 entry, 0
  EXPECT_FALSE(vdp.interrupt());
  EXPECT_EQ(vdp.read_status(), 0x00);
}

TEST(VdpModes, GraphicsOneCharacterWithTransparentBackground) {
  Vdp vdp;
  set_registers(&vdp, {0x00, 0xC0, 0x00, 0x0E, 0x01, 0x06, 0x00, 0x07});
  vdp.vram()[0x300] = 0xD0;
  for (int i = 0; i < 8; ++i) vdp.vram()[0x800 + 'A' * 8 + i] = kCharset['A' - kCharsetFirst][i];
  vdp.vram()[0x000] = 'A';
  vdp.vram()[0x001] = 'A';
  vdp.vram()[0x380 + 'A' / 8] = 0x20;  // green on transparent: the backdrop (7) shows
  EXPECT_EQ(region(render(vdp), 0, 0, 10, 8),
            "7722277777\n"
            "7277727772\n"
            "7277727772\n"
            "7222227772\n"
            "7277727772\n"
            "7277727772\n"
            "7277727772\n"
            "7777777777\n");
}

TEST(VdpModes, TextModeFortyColumnsOfSixInsideTheBackdrop) {
  Vdp vdp;
  set_registers(&vdp, {0x00, 0xD0, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF4});
  vdp.vram()[0x800 + 1 * 8] = 0xFC;  // pattern 1, first row: six dots, two that text mode drops
  vdp.vram()[0x800 + 1 * 8 + 1] = 0x84;
  vdp.vram()[0] = 1;
  vdp.vram()[1] = 1;
  vdp.vram()[39] = 1;
  const Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 0, 22, 2),
            "44444444FFFFFFFFFFFF44\n"
            "44444444F4444FF4444F44\n");
  EXPECT_EQ(region(frame, 240, 0, 16, 1), "44FFFFFF44444444\n");
}

TEST(VdpModes, GraphicsTwoThirdsAndTableMasks) {
  Vdp vdp;
  // Patterns at >0000, colours at >2000, names at >1800: each third has its own tables.
  set_registers(&vdp, {0x02, 0xC0, 0x06, 0xFF, 0x03, 0x36, 0x07, 0x01});
  vdp.vram()[0x1B00] = 0xD0;
  vdp.vram()[0x1800 + 8 * 32] = 0x01;      // row 8, the second third, pattern 1
  vdp.vram()[0x0800 + 8] = 0xF0;           // its first dot row
  vdp.vram()[0x2000 + 0x0800 + 8] = 0x6A;  // red on yellow
  vdp.vram()[0x0000 + 8] = 0x0F;           // pattern 1 of the first third
  vdp.vram()[0x2000 + 8] = 0x2C;
  EXPECT_EQ(region(render(vdp), 0, 64, 8, 1), "6666AAAA\n");
  // Register 4 with its mask bits clear: every third takes the first third's patterns (and,
  // with register 3's, its colours).
  vdp.set_register(4, 0x00);
  vdp.set_register(3, 0x9F);
  EXPECT_EQ(region(render(vdp), 0, 64, 8, 1), "CCCC2222\n");
}

TEST(VdpModes, MulticolourBlocksOfFourByFour) {
  Vdp vdp;
  set_registers(&vdp, {0x00, 0xC8, 0x00, 0x00, 0x01, 0x06, 0x00, 0x05});
  vdp.vram()[0x300] = 0xD0;
  vdp.vram()[32] = 0x02;                  // row 1, column 0: pattern 2
  vdp.vram()[0x800 + 2 * 8 + 2] = 0x3C;   // row 1 uses the pattern's bytes 2 and 3
  vdp.vram()[0x800 + 2 * 8 + 3] = 0x90;   // 0 on the right: the backdrop
  const Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 8, 8, 8),
            "3333CCCC\n3333CCCC\n3333CCCC\n3333CCCC\n"
            "99995555\n99995555\n99995555\n99995555\n");
}

TEST(VdpModes, BlankedDisplayShowsTheBackdropOnly) {
  Vdp vdp;
  set_registers(&vdp, {0x00, 0x80, 0x00, 0x0E, 0x01, 0x06, 0x00, 0x0D});
  vdp.vram()[0] = 'A';
  vdp.vram()[0x380 + 8] = 0xF1;
  const Vdp::Frame frame = render(vdp);
  for (uint8_t colour : frame) ASSERT_EQ(colour, 0x0D);
}

// Sprites: the attribute table at >0300, patterns at >0000, a black screen of pattern 0.
class VdpSprites : public ::testing::Test {
 protected:
  void SetUp() override {
    set_registers(&vdp, {0x00, 0xC0, 0x08, 0x00, 0x01, 0x06, 0x00, 0x01});
    vdp.vram()[0x300] = 0xD0;
    for (int i = 0; i < 8; ++i) vdp.vram()[8 + i] = 0xFF;  // sprite pattern 1: solid
    vdp.vram()[16] = 0x81;                                 // pattern 2: two dots on top
  }
  void sprite(int n, int y, int x, int name, int colour) {
    uint8_t* entry = &vdp.vram()[0x300 + 4 * n];
    entry[0] = static_cast<uint8_t>(y);
    entry[1] = static_cast<uint8_t>(x);
    entry[2] = static_cast<uint8_t>(name);
    entry[3] = static_cast<uint8_t>(colour);
    entry[4] = 0xD0;
  }
  Vdp vdp;
};

TEST_F(VdpSprites, PlacementMagnificationAndEarlyClock) {
  sprite(0, 9, 4, 2, 0x06);  // Y 9: the top dot row is line 10
  Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 2, 9, 12, 3), "111111111111\n116111111611\n111111111111\n");
  vdp.set_register(1, 0xC1);  // magnified: each dot 2 by 2
  frame = render(vdp);
  EXPECT_EQ(region(frame, 2, 9, 20, 4),
            "11111111111111111111\n"
            "11661111111111116611\n"
            "11661111111111116611\n"
            "11111111111111111111\n");
  sprite(0, 0xFF, 4, 2, 0x86);  // Y >FF is line 0; the early clock moves it 32 to the left
  vdp.set_register(1, 0xC0);
  frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 0, 8, 1), "11111111\n");
  sprite(0, 0xFF, 35, 2, 0x86);
  frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 0, 12, 1), "111611111161\n");
}

TEST_F(VdpSprites, SixteenBySixteenTakesFourPatternsInColumns) {
  // Pattern 4-7: the left half's rows are bytes 0-15, the right half's 16-31.
  for (int i = 0; i < 32; ++i) vdp.vram()[32 + i] = 0;
  vdp.vram()[32 + 0] = 0x80;   // top left
  vdp.vram()[32 + 15] = 0x01;  // bottom left
  vdp.vram()[32 + 16] = 0x01;  // top right
  vdp.vram()[32 + 31] = 0x80;  // bottom right
  vdp.set_register(1, 0xC2);
  sprite(0, 0xFF, 0, 5, 0x0F);  // name 5 counts as 4
  const Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 0, 16, 1), "F11111111111111F\n");
  EXPECT_EQ(region(frame, 0, 15, 16, 1), "1111111FF1111111\n");
}

TEST_F(VdpSprites, FourPerLineAndTheFifthSpritesNumber) {
  for (int n = 0; n < 6; ++n) sprite(n, 0x1F, n * 16, 1, 0x02 + n);
  Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 32, 96, 1),
            "2222222211111111333333331111111144444444111111115555555511111111"
            "11111111111111111111111111111111\n");
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status(), 0x80 | 0x40 | 4);
  // Only four on each line: moving sprite 2 down a line leaves the fifth (4) alone on line 32
  // with three others, and the sixth (5) becomes the fifth.
  sprite(2, 0x20, 32, 1, 0x04);
  for (int n = 3; n < 6; ++n) sprite(n, 0x1F, n * 16, 1, 0x02 + n);
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status(), 0x80 | 0x40 | 5);
  // The first fifth sprite's number stays until the status is read.
  vdp.end_frame();
  vdp.vram()[0x300 + 4 * 3] = 0xD0;
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status(), 0x80 | 0x40 | 5);
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status(), 0x80 | 3) << "no fifth: the number of the >D0 entry";
}

TEST_F(VdpSprites, CoincidenceOfDotsEvenTransparentOnes) {
  sprite(0, 0x1F, 10, 2, 0x06);  // dots at x 10 and 17
  sprite(1, 0x1F, 17, 2, 0x00);  // transparent, a dot on x 17
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status() & 0x20, 0x20);
  sprite(1, 0x1F, 18, 2, 0x0A);  // dots at 18 and 25: beside, not on
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status() & 0x20, 0x00);
  sprite(1, 0x1F, 3, 2, 0x0A);   // dots at 3 and 10
  const Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 10, 32, 1, 1), "6\n") << "the lower number is in front";
  vdp.end_frame();
  EXPECT_EQ(vdp.read_status() & 0x20, 0x20);
}

TEST_F(VdpSprites, TerminatorAndTextModeShowNoSprites) {
  sprite(0, 0xD0, 0, 1, 0x06);
  sprite(1, 0x00, 0, 1, 0x06);
  vdp.vram()[0x308] = 0xD0;
  Vdp::Frame frame = render(vdp);
  EXPECT_EQ(region(frame, 0, 1, 4, 1), "1111\n");
  sprite(0, 0x00, 0, 1, 0x06);
  vdp.set_register(1, 0xD0);
  frame = render(vdp);
  EXPECT_EQ(region(frame, 8, 1, 4, 1), "1111\n");
}

}  // namespace
