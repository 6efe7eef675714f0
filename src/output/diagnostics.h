#pragma once
#include <cstddef>
#include <cstdint>

struct OutputContext;

enum class Severity : uint8_t { ERROR, WARNING, NOTE, FATAL };

/// Longest macro name kept for messages about its expansion, terminator included.
constexpr int EXPANSION_NAME_SIZE = 80;

/// A place as messages show it: the file by its name, a line and a column.
struct MessagePlace {
  /// nullptr when the place is in no known file (the name store was full, or there is none).
  const char* file = nullptr;
  /// 0 when there is no line.
  int32_t line = 0;
  /// 1-based; 0 when there is none.
  int32_t column = 0;
};

/// One message of the run, before any renderer has shaped it.
struct Diagnostic {
  Severity severity = Severity::ERROR;
  /// The fixed text of the message.
  const char* message = "";
  /// What the message is about, written right after it; nullptr when it has none.
  const char* subject = nullptr;
  MessagePlace position;
  /// The text of the line as it was assembled; nullptr when there is none.
  const char* line_text = nullptr;
  /// Set when the line came from a macro expansion: the macro and its MACRO statement.
  const char* macro_name = nullptr;
  MessagePlace macro_definition;
};

/// A message of the current line: its place, line text and macro as the source layer tells them.
Diagnostic line_diagnostic(const OutputContext& s, Severity severity, const char* message,
                           const char* subject);
/// Writes the message to standard error in the form --diagnostics asks for (none for classic).
void report_for_editors(OutputContext& s, const Diagnostic& diagnostic);
/// The editor form of a fatal stop whose classic text is given; its first line, without the
/// blank lines around it and a leading "Fatal Error: ", is the message.
void report_fatal_for_editors(OutputContext& s, const char* classic_text);
/// The message of a fatal stop's classic text: its first line, without the blank lines before
/// it, a leading "Fatal Error: " (or its like) and the blanks after it; length bytes at the start.
const char* fatal_message_text(const char* classic_text, size_t& length);
