#include "driver/console.h"

#include <dirent.h>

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

std::FILE* open_output_file(const char* name) {
  return without_stream_buffer(open_file(name, "wb"));
}

std::FILE* open_file(const char* name, const char* mode) {
  return console_open(g_state.console, name, mode);
}

bool list_folder(const char* folder, FolderVisit visit, void* state) {
  const Console& console = g_state.console;
  if (console.lister != nullptr) return console.lister(folder, visit, state, console.lister_context);
  if (console.opener != nullptr) return false;
  DIR* dir = opendir(folder[0] == '\0' ? "." : folder);
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    if (!visit(entry->d_name, state)) break;
  }
  closedir(dir);
  return true;
}
