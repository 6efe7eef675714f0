/*
 * Hands buffered bytes to a stream, either one full block as soon as there is one or the shorter
 * rest at the end.
 */
#include "common/output_buffer.h"

#include <cstring>

bool write_output_block(OutputBuffer& buffer, std::FILE* file) {
  bool written = std::fwrite(buffer.data, 1, OUTPUT_BUFFER_SIZE, file) == OUTPUT_BUFFER_SIZE;
  buffer.used -= OUTPUT_BUFFER_SIZE;
  // With 131100 bytes used, the last 28 move to the front, even after a failed write, so the next
  // item has room again.
  std::memmove(buffer.data, buffer.data + OUTPUT_BUFFER_SIZE, static_cast<size_t>(buffer.used));
  return written && !std::ferror(file);
}

bool flush_output(OutputBuffer& buffer, std::FILE* file) {
  size_t length = static_cast<size_t>(buffer.used);
  buffer.used = 0;
  if (length == 0) return true;
  return std::fwrite(buffer.data, 1, length, file) == length && !std::ferror(file);
}

std::FILE* without_stream_buffer(std::FILE* file) {
  // The C library allows this only before the first read or write on the stream.
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}
