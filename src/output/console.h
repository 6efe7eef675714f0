#pragma once
#include <cstdio>

#include "common/console.h"
#include "common/output_buffer.h"

struct OutputContext;

/// Thrown by fatal_stop; carries the exit status up to run_assembly.
struct FatalStop {
  int status;
};

constexpr int FATAL_EXIT_STATUS = 999;

/// Formatted text on the run's standard output.
void console_out(OutputContext& s, const char* format, ...) __attribute__((format(printf, 2, 3)));
/// Writes length bytes of text on the run's standard error.
void console_err_text(OutputContext& s, const char* text, size_t length);
/// Prints a message on standard output and ends the run with the status.
[[noreturn]] void fatal_stop(OutputContext& s, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/// Ends the run with the status after its classic text was printed on standard output; message
/// is the stop's text for editors and the library's records, one line.
[[noreturn]] void fatal_stop_printed(OutputContext& s, int status, const char* message);
/// Prints a message on standard error and ends the run with the status.
[[noreturn]] void fatal_stop_stderr(OutputContext& s, int status, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
/// Ends the run when its caller has asked it to stop (the run's stop flag is set).
void check_stop_request(OutputContext& s);
/// Opens a file through the run's opener (fopen when there is none).
std::FILE* open_file(OutputContext& s, const char* name, const char* mode);

/// Lists a folder through the run's lister (the system's when there is neither lister nor opener).
bool list_folder(OutputContext& s, const char* folder, FolderVisit visit, void* state);

/// Opens a file for writing ("wb") without a stream buffer: every byte reaches it through an
/// OutputBuffer.
std::FILE* open_output_file(OutputContext& s, const char* name);
