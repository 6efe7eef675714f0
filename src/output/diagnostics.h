#pragma once
#include <cstddef>
#include <cstdint>

#include "source/source_stack.h"

struct AssemblyState;

enum class Severity : uint8_t { ERROR, WARNING, NOTE, FATAL };

/// One message of the run, before any renderer has shaped it.
struct Diagnostic {
  Severity severity = Severity::ERROR;
  /// The fixed text of the message.
  const char* message = "";
  /// What the message is about, written right after it; nullptr when it has none.
  const char* subject = nullptr;
  SourcePosition position;
  /// The text of the line as it was assembled; nullptr when there is none.
  const char* line_text = nullptr;
  /// Set when the line came from a macro expansion: the macro and its MACRO statement.
  const char* macro_name = nullptr;
  SourcePosition macro_definition;
};

/// A message of the current line with its position and line text.
Diagnostic line_diagnostic(AssemblyState& s, Severity severity, const char* message,
                           const char* subject);
/// Writes the message to standard error in the form --diagnostics asks for (none for classic).
void report_for_editors(AssemblyState& s, const Diagnostic& diagnostic);
/// The editor form of a fatal stop whose classic text is given; its first line, without the
/// blank lines around it and a leading "Fatal Error: ", is the message.
void report_fatal_for_editors(AssemblyState& s, const char* classic_text);
