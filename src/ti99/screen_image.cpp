/*
 * Makes a finished frame or the name table readable outside the simulator. The PNG path maps each
 * pixel's colour number through the palette and hands rows to libpng, whose callbacks append the
 * output to the caller's vector and carry a failure back by a long jump. The text path reads video
 * memory directly and needs no rendered frame.
 */
#include "ti99/screen_image.h"

#include <png.h>

#include <csetjmp>

const std::array<uint32_t, 16> kPalette = {
    0x000000, 0x000000, 0x21C842, 0x5EDC78, 0x5455ED, 0x7D76FC, 0xD4524D, 0x42EBF5,
    0xFC5554, 0xFF7978, 0xD4C154, 0xE6CE80, 0x21B03B, 0xC95BBA, 0xCCCCCC, 0xFFFFFF,
};

namespace {

struct PngSink {
  std::vector<uint8_t>* bytes;
  std::string message;
};

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->bytes->insert(sink->bytes->end(), data, data + length);
}

// Passed instead of null, for which libpng would use its own flush on a stdio file, and the sink
// is not one.
void flush_nothing(png_structp) {}

// libpng requires that an error handler does not return, so the message is saved before the jump
// to the setjmp in encode_png.
void on_error(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->message = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

}  // namespace

bool encode_png(const Vdp::Frame& frame, std::vector<uint8_t>* png, std::string* error) {
  png->clear();
  PngSink sink{png, {}};
  png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
  if (!writer) {
    *error = "cannot start the PNG encoder";
    return false;
  }
  png_infop info = png_create_info_struct(writer);
  // Built before setjmp, so that a jump back does not skip its destructor.
  std::vector<uint8_t> row(Vdp::kWidth * 3);
  if (!info || setjmp(png_jmpbuf(writer))) {
    // Reached directly or by a jump from any later libpng call; the output vector may then hold
    // part of a picture.
    png_destroy_write_struct(&writer, &info);
    *error = "PNG encoder: " + (sink.message.empty() ? std::string("out of memory") : sink.message);
    return false;
  }
  png_set_write_fn(writer, &sink, append_bytes, flush_nothing);
  png_set_IHDR(writer, info, Vdp::kWidth, Vdp::kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer, info);
  for (int y = 0; y < Vdp::kHeight; ++y) {
    for (int x = 0; x < Vdp::kWidth; ++x) {
      const uint32_t rgb = kPalette[frame[y * Vdp::kWidth + x] & 0x0F];
      row[x * 3] = static_cast<uint8_t>(rgb >> 16);
      row[x * 3 + 1] = static_cast<uint8_t>(rgb >> 8);
      row[x * 3 + 2] = static_cast<uint8_t>(rgb);
    }
    png_write_row(writer, row.data());
  }
  png_write_end(writer, info);
  png_destroy_write_struct(&writer, &info);
  return true;
}

std::string screen_text(const Vdp& vdp) {
  const int columns = vdp.mode() == Vdp::Mode::Text ? 40 : 32;
  const unsigned names = vdp.name_table();
  std::string text;
  text.reserve((columns + 1) * 24);
  for (int row = 0; row < 24; ++row) {
    for (int column = 0; column < columns; ++column) {
      // The mask wraps the address within the 16 KB of video memory.
      const uint8_t byte = vdp.vram()[(names + row * columns + column) & 0x3FFF];
      text.push_back(byte >= 32 && byte <= 126 ? static_cast<char>(byte) : '.');
    }
    text.push_back('\n');
  }
  return text;
}
