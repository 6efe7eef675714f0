/*
 * Models the video chip's ports, status and picture. Programs reach memory and registers through
 * the data and address ports, which share one address, a read-ahead byte and a two-byte latch. A
 * picture is computed whole from the memory and registers as they stand when render is called:
 * background first, then sprites. Rendering does not touch the status; end_frame does that with
 * its own sprite scan, which draws nothing. Pixels are colour numbers from 0 to 15, not RGB.
 */
#include "ti99/vdp.h"

namespace {

constexpr int kTextColumns = 40;
constexpr int kTextLeft = 8;  // text mode's 240 pixels sit in the middle of the 256

}  // namespace

// Returns the byte fetched earlier and fetches the next, so a read lags one step behind the
// address. The address wraps from 0x3FFF to 0.
uint8_t Vdp::read_data() {
  latch_full_ = false;
  uint8_t value = read_ahead_;
  read_ahead_ = vram_[address_];
  address_ = (address_ + 1) & 0x3FFF;
  return value;
}

uint8_t Vdp::read_status() {
  // Dropping a half-written address here lets a program bring the byte pairs back in step by
  // reading the status.
  latch_full_ = false;
  uint8_t value = status_;
  status_ = 0;
  return value;
}

void Vdp::write_data(uint8_t value) {
  latch_full_ = false;
  vram_[address_] = value;
  read_ahead_ = value;  // the chip passes written bytes through its read-ahead buffer
  address_ = (address_ + 1) & 0x3FFF;
}

// Takes the low byte or register value first, the command second. 0x34 then 0x12 sets up reading
// at 0x1234 and leaves the address at 0x1235 after the fetch; 0x34 then 0x52 sets up writing at
// 0x1234; 0xF5 then 0x87 puts 0xF5 in register 7.
void Vdp::write_address(uint8_t value) {
  if (!latch_full_) {
    latch_ = value;
    latch_full_ = true;
    return;
  }
  latch_full_ = false;
  if (value & 0x80) {
    registers_[value & 7] = latch_;
    return;
  }
  address_ = static_cast<uint16_t>(((value & 0x3F) << 8) | latch_);
  if ((value & 0x40) == 0) {  // set up for reading: the first byte is fetched ahead
    read_ahead_ = vram_[address_];
    address_ = (address_ + 1) & 0x3FFF;
  }
}

// When several mode bits are set, the order of the tests decides: text, then multicolour, then
// graphics II.
Vdp::Mode Vdp::mode() const {
  if (registers_[1] & 0x10) return Mode::Text;
  if (registers_[1] & 0x08) return Mode::Multicolour;
  if (registers_[0] & 0x02) return Mode::GraphicsII;
  return Mode::GraphicsI;
}

void Vdp::end_frame() {
  status_ |= kStatusFrame;
  // With the picture blanked or in text mode there are no sprites, so only the frame flag changes.
  if ((registers_[1] & 0x40) == 0 || mode() == Mode::Text) return;
  SpriteScan scan = scan_sprites(nullptr);
  if (scan.coincidence) status_ |= kStatusCoincidence;
  if (status_ & kStatusFifth) return;  // the first fifth sprite stays until it is read
  if (scan.fifth) {
    // 0xE0 keeps the three flags, and the sprite number replaces the low five bits.
    status_ = static_cast<uint8_t>((status_ & 0xE0) | kStatusFifth | scan.fifth_number);
  } else {
    status_ = static_cast<uint8_t>((status_ & 0xE0) | scan.last_number);
  }
}

// Walks the sprites line by line, drawing only when a frame is given, so that end_frame and render
// follow the same rules. The fifth sprite recorded is the one on the topmost line that has more
// than four.
Vdp::SpriteScan Vdp::scan_sprites(Frame* frame) const {
  SpriteScan scan;
  const unsigned attributes = (registers_[5] & 0x7F) * 0x80u;
  const unsigned patterns = (registers_[6] & 0x07) * 0x800u;
  const bool large = (registers_[1] & 0x02) != 0;
  const int magnify = registers_[1] & 0x01;
  // Gives 8, 16 or 32 lines; magnifying doubles each dot in both directions.
  const int size = (large ? 16 : 8) << magnify;

  // The sprites in the table up to the first with Y = >D0, which ends it.
  int count = 32;
  for (int i = 0; i < 32; ++i) {
    if (vram_[(attributes + 4 * i) & 0x3FFF] == 0xD0) {
      count = i;
      break;
    }
  }
  // When 0xD0 ends the table, this is the number of the entry holding it.
  scan.last_number = count < 32 ? count : 31;
  if (count == 0) return scan;

  std::array<bool, kWidth> touched;   // a pattern dot of any sprite, for coincidence
  std::array<bool, kWidth> painted;   // a visible colour already there (higher priority)
  for (int y = 0; y < kHeight; ++y) {
    int on_line = 0;
    for (int i = 0; i < count; ++i) {
      const unsigned entry = attributes + 4 * i;
      int top = vram_[entry & 0x3FFF] + 1;
      if (top > 0xD1) top -= 256;  // Y from >D1 on counts from above the screen
      if (y < top || y >= top + size) continue;
      if (on_line == 4) {
        if (!scan.fifth) {
          scan.fifth = true;
          scan.fifth_number = i;
        }
        // Sprites after the fourth on a line are neither drawn nor checked for coincidence there.
        break;
      }
      // Both arrays are uninitialised until the first sprite on a line clears them, so lines
      // without sprites cost nothing.
      if (on_line++ == 0) {
        touched.fill(false);
        painted.fill(false);
      }
      const int x0 = vram_[(entry + 1) & 0x3FFF];
      unsigned name = vram_[(entry + 2) & 0x3FFF];
      const uint8_t colour_byte = vram_[(entry + 3) & 0x3FFF];
      const int left = (colour_byte & 0x80) ? x0 - 32 : x0;  // the early clock
      const int colour = colour_byte & 0x0F;
      // A 16 by 16 sprite uses four patterns in a row, so its name is rounded down to a multiple
      // of four.
      if (large) name &= 0xFC;
      const int row = (y - top) >> magnify;
      const unsigned base = patterns + name * 8 + row;
      // The leftmost dot is bit 15. The right half of a large sprite lies 16 bytes after the left;
      // a small one fills only the high byte.
      const unsigned bits = large ? (vram_[base & 0x3FFF] << 8) | vram_[(base + 16) & 0x3FFF]
                                  : vram_[base & 0x3FFF] << 8;
      for (int dx = 0; dx < size; ++dx) {
        const int x = left + dx;
        if (x < 0 || x >= kWidth) continue;
        if (((bits << (dx >> magnify)) & 0x8000) == 0) continue;
        // Tested before the colour, so transparent sprites collide too. They do not mark painted,
        // which lets a later sprite show through.
        if (touched[x]) scan.coincidence = true;
        touched[x] = true;
        if (colour != 0 && !painted[x]) {
          painted[x] = true;
          if (frame) (*frame)[y * kWidth + x] = static_cast<uint8_t>(colour);
        }
      }
    }
  }
  return scan;
}

void Vdp::render_background(Frame* frame) const {
  const uint8_t backdrop = registers_[7] & 0x0F;
  // Colour 0 is transparent and shows the backdrop.
  auto shown = [backdrop](int colour) { return static_cast<uint8_t>(colour ? colour : backdrop); };
  const unsigned names = name_table();
  const Mode current = mode();
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* line = frame->data() + y * kWidth;
    const int row = y / 8;
    const int dot_row = y % 8;
    switch (current) {
      case Mode::Text: {
        const unsigned patterns = (registers_[4] & 0x07) * 0x800u;
        const uint8_t foreground = shown(registers_[7] >> 4);
        for (int x = 0; x < kWidth; ++x) line[x] = backdrop;
        for (int column = 0; column < kTextColumns; ++column) {
          const uint8_t name = vram_[(names + row * kTextColumns + column) & 0x3FFF];
          const uint8_t bits = vram_[(patterns + name * 8u + dot_row) & 0x3FFF];
          for (int dx = 0; dx < 6; ++dx) {
            line[kTextLeft + column * 6 + dx] = ((bits << dx) & 0x80) ? foreground : backdrop;
          }
        }
        break;
      }
      case Mode::GraphicsI: {
        const unsigned patterns = (registers_[4] & 0x07) * 0x800u;
        const unsigned colours = registers_[3] * 0x40u;
        for (int column = 0; column < 32; ++column) {
          const uint8_t name = vram_[(names + row * 32 + column) & 0x3FFF];
          const uint8_t bits = vram_[(patterns + name * 8u + dot_row) & 0x3FFF];
          // One colour byte serves eight characters: name 65 uses the entry at offset 8.
          const uint8_t colour = vram_[(colours + name / 8) & 0x3FFF];
          for (int dx = 0; dx < 8; ++dx) {
            line[column * 8 + dx] = shown(((bits << dx) & 0x80) ? colour >> 4 : colour & 0x0F);
          }
        }
        break;
      }
      case Mode::GraphicsII: {
        // The screen's thirds each have their own 256 patterns and colours; registers 3 and 4
        // mask the table index, so that programs may share one table between thirds.
        const unsigned pattern_base = (registers_[4] & 0x04) << 11;
        // In row 8, name 1, dot row 2 the index is 0x80A. With both low bits of register 4 set it
        // is used as it is; with both clear it becomes 0x00A, the first third's pattern.
        const unsigned pattern_mask = ((registers_[4] & 0x03) << 11) | 0x7FF;
        const unsigned colour_base = (registers_[3] & 0x80) << 6;
        const unsigned colour_mask = ((registers_[3] & 0x7F) << 6) | 0x3F;
        for (int column = 0; column < 32; ++column) {
          const uint8_t name = vram_[(names + row * 32 + column) & 0x3FFF];
          const unsigned index = ((row / 8) << 11) | (name << 3) | dot_row;
          const uint8_t bits = vram_[pattern_base | (index & pattern_mask)];
          const uint8_t colour = vram_[colour_base | (index & colour_mask)];
          for (int dx = 0; dx < 8; ++dx) {
            line[column * 8 + dx] = shown(((bits << dx) & 0x80) ? colour >> 4 : colour & 0x0F);
          }
        }
        break;
      }
      case Mode::Multicolour: {
        const unsigned patterns = (registers_[4] & 0x07) * 0x800u;
        for (int column = 0; column < 32; ++column) {
          const uint8_t name = vram_[(names + row * 32 + column) & 0x3FFF];
          // Each byte colours two blocks of 4 by 4 dots, the high half on the left. Row 5 with dot
          // row 6 reads byte 1 * 2 + 1 = 3 of the pattern.
          const uint8_t colour =
              vram_[(patterns + name * 8u + (row & 3) * 2 + (dot_row >= 4 ? 1 : 0)) & 0x3FFF];
          for (int dx = 0; dx < 8; ++dx) line[column * 8 + dx] = shown(dx < 4 ? colour >> 4 : colour & 0x0F);
        }
        break;
      }
    }
  }
}

void Vdp::render(Frame* frame) const {
  if ((registers_[1] & 0x40) == 0) {  // blanked: the backdrop only
    frame->fill(registers_[7] & 0x0F);
    return;
  }
  render_background(frame);
  // Sprites must come after the background, which writes every pixel of the frame.
  if (mode() != Mode::Text) scan_sprites(frame);
}
