/*
 * Writes console text to the streams in g_state.console, ends a run by throwing FatalStop, and
 * reaches files and folders through the console's hooks. The fatal stops share one pattern: the
 * message goes out first, to the console, the editor report or the records as the options ask, and
 * the exception follows.
 */
#include "driver/console.h"

#include <dirent.h>

#include <cstdarg>

#include "driver/records.h"
#include "driver/state.h"
#include "output/diagnostics.h"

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

void console_err_text(const char* text, size_t length) {
  if (length > 0) std::fwrite(text, 1, length, g_state.console.err);
}

/// Prints the classic text of a fatal stop on the stream, then its form for editors. Under JSON
/// standard error carries records only, so the record stands for a classic text meant for it.
static void print_fatal(std::FILE* stream, const char* format, va_list args) {
  // vfprintf uses up args, so the second formatting below needs a copy made beforehand.
  va_list again;
  va_copy(again, args);
  bool json = g_state.options.diagnostics == DiagnosticsFormat::JSON;
  if (!json || stream != g_state.console.err) std::vfprintf(stream, format, args);
  if (g_state.options.diagnostics != DiagnosticsFormat::CLASSIC || g_state.records != nullptr) {
    // Room for a file name of the longest kind with the words around it.
    char text[FILE_NAME_SIZE + 256];
    std::vsnprintf(text, sizeof text, format, again);
    report_fatal_for_editors(text);
    if (g_state.records != nullptr) record_fatal(text);
  }
  va_end(again);
}

void fatal_stop(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_fatal(g_state.console.out, format, args);
  va_end(args);
  throw FatalStop{status};
}

// Writes no classic text itself; the message goes unformatted to the editor report and, when
// records are kept, to them.
void fatal_stop_printed(int status, const char* message) {
  report_fatal_for_editors(message);
  if (g_state.records != nullptr) record_fatal(message);
  throw FatalStop{status};
}

void fatal_stop_stderr(int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_fatal(g_state.console.err, format, args);
  va_end(args);
  throw FatalStop{status};
}

// Needs a non-null g_state.stop, which pass 1 tests before calling. The stopped mark tells this
// end apart from a fatal stop that also carries status 1.
void check_stop_request() {
  if (!g_state.stop->load(std::memory_order_relaxed)) return;
  g_state.stopped = true;
  throw FatalStop{1};
}

std::FILE* open_output_file(const char* name) {
  return without_stream_buffer(open_file(name, "wb"));
}

std::FILE* open_file(const char* name, const char* mode) {
  return console_open(g_state.console, name, mode);
}

bool list_folder(const char* folder, FolderVisit visit, void* state) {
  const Console& console = g_state.console;
  if (console.lister != nullptr)
    return console.lister(folder, visit, state, console.lister_context);
  // With an opener but no lister the folder counts as unreadable, so a search does not bypass the
  // opener and read the real file system.
  if (console.opener != nullptr) return false;
  DIR* dir = opendir(folder[0] == '\0' ? "." : folder);
  if (dir == nullptr) return false;
  while (const dirent* entry = readdir(dir)) {
    // Ending the walk early still gives true. The name lasts only until the next readdir, so visit
    // must copy what it keeps.
    if (!visit(entry->d_name, state)) break;
  }
  closedir(dir);
  return true;
}
