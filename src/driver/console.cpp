#include "driver/console.h"

#include <cstdarg>
#include <cstring>

#include "driver/state.h"

void console_out(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(g_state.console.out, format, args);
  va_end(args);
}

void console_err(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(g_state.console.err, format, args);
  va_end(args);
}

void fatal_stop(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(g_state.console.out, format, args);
  va_end(args);
  throw FatalStop{status};
}

void fatal_stop_stderr(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(g_state.console.err, format, args);
  va_end(args);
  throw FatalStop{status};
}

std::FILE* open_output_file(const char* name) {
  std::FILE* file = open_file(name, "wb");
  if (file != nullptr) std::setvbuf(file, nullptr, _IONBF, 0);
  return file;
}

bool write_output_block(OutputBuffer& buffer, std::FILE* file) {
  bool written = std::fwrite(buffer.data, 1, OUTPUT_BUFFER_SIZE, file) == OUTPUT_BUFFER_SIZE;
  buffer.used -= OUTPUT_BUFFER_SIZE;
  std::memmove(buffer.data, buffer.data + OUTPUT_BUFFER_SIZE, static_cast<size_t>(buffer.used));
  return written && !std::ferror(file);
}

bool flush_output(OutputBuffer& buffer, std::FILE* file) {
  size_t length = static_cast<size_t>(buffer.used);
  buffer.used = 0;
  if (length == 0) return true;
  return std::fwrite(buffer.data, 1, length, file) == length && !std::ferror(file);
}

std::FILE* open_file(const char* name, const char* mode) {
  if (g_state.console.opener != nullptr) {
    return g_state.console.opener(name, mode, g_state.console.opener_context);
  }
  return std::fopen(name, mode);
}
