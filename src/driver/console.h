#pragma once
#include <cstdio>

/// Opens a file for the assembler; a test or fuzz target may install its own to confine paths.
using FileOpener = std::FILE* (*)(const char* name, const char* mode, void* context);

/// Where the run's console output goes and how it opens files.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  FileOpener opener = nullptr;
  void* opener_context = nullptr;
};

/// Thrown by fatal_stop; carries the exit status up to run_assembly.
struct FatalStop {
  int status;
};

constexpr int FATAL_EXIT_STATUS = 999;

/// Formatted text on the run's standard output.
void console_out(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Formatted text on the run's standard error.
void console_err(const char* format, ...) __attribute__((format(printf, 1, 2)));
/// Prints a message on standard output and ends the run with the status.
[[noreturn]] void fatal_stop(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/// Prints a message on standard error and ends the run with the status.
[[noreturn]] void fatal_stop_stderr(int status, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
/// Opens a file through the installed opener (fopen when there is none).
std::FILE* open_file(const char* name, const char* mode);

/// Bytes an output file collects before each write to the system.
constexpr size_t OUTPUT_BUFFER_SIZE = 32768;
/// Opens a file for writing ("wb") with buffer, OUTPUT_BUFFER_SIZE bytes that outlive the open
/// file, as its stream buffer: a large listing then takes few system calls.
std::FILE* open_output_file(const char* name, char* buffer);
