#include "driver/console.h"

#include <cstdarg>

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

std::FILE* open_output_file(const char* name, char* buffer) {
  std::FILE* file = open_file(name, "wb");
  if (file != nullptr) std::setvbuf(file, buffer, _IOFBF, OUTPUT_BUFFER_SIZE);
  return file;
}

std::FILE* open_file(const char* name, const char* mode) {
  if (g_state.console.opener != nullptr) {
    return g_state.console.opener(name, mode, g_state.console.opener_context);
  }
  return std::fopen(name, mode);
}
