/*
 * Checks two ways of showing a VDP screen: as a PNG and as text. The PNG is decoded again by
 * libpng from memory, so its pixels are compared as RGB values and not as file bytes. The text
 * test writes names straight into video memory and switches between 32 and 40 columns by register
 * 1 alone.
 */
#include "ti99/screen_image.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct PngReader {
  const std::vector<uint8_t>* bytes;
  std::size_t at;
};

// Feeds libpng from the vector and moves the read position on. png_error does not return but jumps
// to the setjmp point in decode, so memcpy never runs past the end of the data.
void read_bytes(png_structp png, png_bytep out, png_size_t length) {
  auto* reader = static_cast<PngReader*>(png_get_io_ptr(png));
  if (reader->at + length > reader->bytes->size()) png_error(png, "past the end");
  std::memcpy(out, reader->bytes->data() + reader->at, length);
  reader->at += length;
}

// Decodes an RGB PNG into 0xRRGGBB pixels.
std::vector<uint32_t> decode(const std::vector<uint8_t>& bytes, unsigned* width, unsigned* height) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  PngReader reader{&bytes, 0};
  std::vector<uint32_t> pixels;
  // An error in the libpng calls below lands here; the caller then gets an empty vector.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return {};
  }
  png_set_read_fn(png, &reader, read_bytes);
  png_read_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  EXPECT_EQ(png_get_color_type(png, info), PNG_COLOR_TYPE_RGB);
  std::vector<uint8_t> row(*width * 3);
  for (unsigned y = 0; y < *height; ++y) {
    png_read_row(png, row.data(), nullptr);
    for (unsigned x = 0; x < *width; ++x) {
      pixels.push_back((row[x * 3] << 16) | (row[x * 3 + 1] << 8) | row[x * 3 + 2]);
    }
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return pixels;
}

TEST(ScreenImage, PngHoldsThePalettesColours) {
  Vdp::Frame frame{};
  for (int colour = 0; colour < 16; ++colour) frame[colour] = static_cast<uint8_t>(colour);
  // The last pixel, index 49151, shows that encoding reaches the end of the bottom row.
  frame[Vdp::kWidth * Vdp::kHeight - 1] = 15;
  std::vector<uint8_t> png;
  std::string error;
  ASSERT_TRUE(encode_png(frame, &png, &error)) << error;
  unsigned width = 0;
  unsigned height = 0;
  const std::vector<uint32_t> pixels = decode(png, &width, &height);
  ASSERT_EQ(width, 256u);
  ASSERT_EQ(height, 192u);
  // Colours 0 and 1 both come out black, so the RGB picture does not tell them apart.
  const uint32_t expected[16] = {0x000000, 0x000000, 0x21C842, 0x5EDC78, 0x5455ED, 0x7D76FC,
                                 0xD4524D, 0x42EBF5, 0xFC5554, 0xFF7978, 0xD4C154, 0xE6CE80,
                                 0x21B03B, 0xC95BBA, 0xCCCCCC, 0xFFFFFF};
  for (int colour = 0; colour < 16; ++colour) EXPECT_EQ(pixels[colour], expected[colour]) << colour;
  EXPECT_EQ(pixels.back(), 0xFFFFFFu);
  // The same frame gives the same bytes.
  std::vector<uint8_t> again;
  ASSERT_TRUE(encode_png(frame, &again, &error));
  EXPECT_EQ(png, again);
}

TEST(ScreenImage, TextOfThirtyTwoOrFortyColumns) {
  Vdp vdp;
  vdp.set_register(1, 0xC0);
  vdp.set_register(2, 0x01);  // names at >0400
  std::memset(vdp.vram().data() + 0x400, ' ', 960);
  // Offset 32 starts row 1 with 32 columns but is column 32 of row 0 with 40, so the same bytes
  // serve both halves of the test. ~ is the last printable code; >7F and >1F become dots.
  std::memcpy(vdp.vram().data() + 0x400 + 32, "HI~\x7F\x1F", 5);
  std::string text = screen_text(vdp);
  // Each of the 24 rows ends in a newline: 32 + 1 characters here, 40 + 1 below.
  ASSERT_EQ(text.size(), 24u * 33);
  EXPECT_EQ(text.substr(33, 33), "HI~..                           \n");
  vdp.set_register(1, 0xD0);
  text = screen_text(vdp);
  ASSERT_EQ(text.size(), 24u * 41);
  EXPECT_EQ(text.substr(0, 41), std::string(32, ' ') + "HI~..   \n");
}

}  // namespace
