#pragma once
#include <cstdint>

struct OutputContext;

constexpr int ERROR_TEXT_LIMIT = 400;
constexpr int ERROR_TEXT_SIZE = 404;

/// The messages collected for the current source line in pass 2.
struct LineErrors {
  char text[ERROR_TEXT_SIZE] = {};
  int16_t length = 0;
  uint16_t has_errors = 0;
};

struct Diagnostic;

/// Records a complete message for the current line (pass 2 only) and counts it.
void add_line_error(OutputContext& s, const char* message);
/// Records a message followed directly by its subject (pass 2 only) and counts it.
void add_line_error_about(OutputContext& s, const char* message, const char* subject);
/// The same for a message that is a warning by its nature; it is counted like the others.
void add_line_warning(OutputContext& s, const char* message);
/// The same with a subject.
void add_line_warning_about(OutputContext& s, const char* message, const char* subject);
/// A warning that is not counted as an error: a choice the user made, not a fault of the source.
void add_uncounted_warning_about(OutputContext& s, const char* message, const char* subject);
/// Records a message of the current line built by the caller (pass 2 only) and counts it: in the
/// line's error block and in the form --diagnostics asks for.
void add_line_diagnostic(OutputContext& s, const Diagnostic& diagnostic);
/// Writes the current line's error block to the console and the listing.
void print_line_errors(OutputContext& s);
/// Prints and empties the line's messages when it has any.
void flush_line_errors(OutputContext& s);
