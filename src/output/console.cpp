#include "output/console.h"

#include <cstdarg>

#include "output/diagnostics.h"
#include "output/output_context.h"
#include "output/records.h"

void console_out(OutputContext& s, const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vfprintf(s.console.out, format, args);
  va_end(args);
}

void console_err_text(OutputContext& s, const char* text, size_t length) {
  if (length > 0) std::fwrite(text, 1, length, s.console.err);
}

/// Prints the classic text of a fatal stop on the stream, then its form for editors. Under JSON
/// standard error carries records only, so the record stands for a classic text meant for it.
static void print_fatal(OutputContext& s, std::FILE* stream, const char* format, va_list args) {
  va_list again;
  va_copy(again, args);
  bool json = s.options.diagnostics == DiagnosticsFormat::JSON;
  if (!json || stream != s.console.err) std::vfprintf(stream, format, args);
  if (s.options.diagnostics != DiagnosticsFormat::CLASSIC || s.records != nullptr) {
    // Room for a file name of the longest kind with the words around it.
    char text[FILE_NAME_SIZE + 256];
    std::vsnprintf(text, sizeof text, format, again);
    report_fatal_for_editors(s, text);
    if (s.records != nullptr) record_fatal(s, text);
  }
  va_end(again);
}

void fatal_stop(OutputContext& s, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_fatal(s, s.console.out, format, args);
  va_end(args);
  throw FatalStop{status};
}

void fatal_stop_printed(OutputContext& s, int status, const char* message) {
  report_fatal_for_editors(s, message);
  if (s.records != nullptr) record_fatal(s, message);
  throw FatalStop{status};
}

void fatal_stop_stderr(OutputContext& s, int status, const char* format, ...) {
  va_list args;
  va_start(args, format);
  print_fatal(s, s.console.err, format, args);
  va_end(args);
  throw FatalStop{status};
}

void check_stop_request(OutputContext& s) {
  if (!s.stop->load(std::memory_order_relaxed)) return;
  s.stopped = true;
  throw FatalStop{1};
}

std::FILE* open_output_file(OutputContext& s, const char* name) {
  return without_stream_buffer(open_file(s, name, "wb"));
}

std::FILE* open_file(OutputContext& s, const char* name, const char* mode) {
  return console_open(s.console, name, mode);
}

bool list_folder(OutputContext& s, const char* folder, FolderVisit visit, void* state) {
  const Console& console = s.console;
  if (console.lister != nullptr)
    return console.lister(folder, visit, state, console.lister_context);
  if (console.opener != nullptr) return false;
  return list_system_folder(folder, visit, state);
}
