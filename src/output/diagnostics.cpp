/*
 * Turns messages into text for standard error in the form the run's options select: nothing for
 * classic, GNU-style lines, or one JSON object per line. Ordinary messages start in
 * line_diagnostic, which lets the source layer fill in the place, and go through
 * report_for_editors to one of two renderers. Fatal stops take their own path, because their
 * classic text must first be reduced to a bare message. All output passes through an ErrorStream,
 * which collects it in a small block and writes the rest when it goes out of scope.
 */
#include "output/diagnostics.h"

#include <cstdio>
#include <cstring>

#include "output/console.h"
#include "output/output_context.h"

Diagnostic line_diagnostic(const OutputContext& s, Severity severity, const char* message,
                           const char* subject) {
  // The diagnostic keeps the pointers it is given and copies no text, so message and subject must
  // outlive it.
  Diagnostic d;
  d.severity = severity;
  d.message = message;
  d.subject = subject;
  if (s.source_view.describe_line != nullptr) s.source_view.describe_line(s, d);
  return d;
}

namespace {
/// Text for standard error, written a block at a time.
class ErrorStream {
 public:
  explicit ErrorStream(OutputContext& s) : s_(s) {}
  // A copy would hold the same pending bytes, and both destructors would write them.
  ErrorStream(const ErrorStream&) = delete;
  ErrorStream& operator=(const ErrorStream&) = delete;
  // Renderers never flush by themselves; the last partial block goes out here, also when the scope
  // is left by an early return.
  ~ErrorStream() { flush(); }

  void put(char c) {
    // Flushing before the store keeps the index below 512, and text longer than the block simply
    // leaves in several writes.
    if (length_ == sizeof buffer_) flush();
    buffer_[length_++] = c;
  }
  void put(const char* text) {
    for (; *text != '\0'; text++) put(*text);
  }
  void put_number(int32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", static_cast<int>(number));
    put(digits);
  }
  /// A JSON string: quotes and backslashes escaped, every byte outside printable ASCII as
  /// \u00XX, so that any bytes give valid JSON.
  void put_json_text(const char* text) {
    for (; *text != '\0'; text++) {
      unsigned char c = static_cast<unsigned char>(*text);
      if (c == '"' || c == '\\') {
        put('\\');
        put(*text);
      } else if (c < 0x20 || c > 0x7E) {
        static const char HEX[] = "0123456789abcdef";
        put("\\u00");
        put(HEX[c >> 4]);
        put(HEX[c & 0xF]);
      } else {
        put(*text);
      }
    }
  }
  void put_json_string(const char* text) {
    // A null pointer becomes the bare word null, while an empty text becomes a pair of quotes, so
    // readers can tell "none" from "empty".
    if (text == nullptr) {
      put("null");
      return;
    }
    put('"');
    put_json_text(text);
    put('"');
  }
  /// A number, or null for 0 (no line, no column).
  void put_json_number(int32_t number) {
    if (number == 0) {
      put("null");
    } else {
      put_number(number);
    }
  }
  void flush() {
    console_err_text(s_, buffer_, length_);
    length_ = 0;
  }

 private:
  OutputContext& s_;
  char buffer_[512];
  size_t length_ = 0;
};
}  // namespace

static const char* gnu_severity(Severity severity) {
  switch (severity) {
    case Severity::ERROR:
      return "error";
    case Severity::WARNING:
      return "warning";
    case Severity::NOTE:
      return "note";
    case Severity::FATAL:
      return "fatal error";
  }
  return "error";
}

static const char* json_severity(Severity severity) {
  // Only the fatal severity differs between the two forms: "fatal" here, "fatal error" in GNU
  // lines.
  return severity == Severity::FATAL ? "fatal" : gnu_severity(severity);
}

/// The name of the place's file, "?" when it is not known.
static const char* file_text(const MessagePlace& at) { return at.file != nullptr ? at.file : "?"; }

/// "FILE:LINE:COLUMN: ", the line and the column left out where there is none.
static void put_gnu_place(ErrorStream& out, const MessagePlace& at, bool with_column) {
  out.put(file_text(at));
  out.put(':');
  if (at.line != 0) {
    out.put_number(at.line);
    out.put(':');
    if (with_column && at.column != 0) {
      out.put_number(at.column);
      out.put(':');
    }
  }
  out.put(' ');
}

/// The note that follows a message from a macro expansion: the call line and the definition.
static void expansion_note(const Diagnostic& d, char* text, size_t size) {
  // The macro name must not be null, which both renderers check before they call. A text too long
  // for the buffer is cut but still terminated.
  std::snprintf(text, size, "in expansion of macro %s defined at %s:%d", d.macro_name,
                file_text(d.macro_definition), static_cast<int>(d.macro_definition.line));
}

/// Room for the note: the macro's name and the name of the file that defines it.
constexpr size_t NOTE_SIZE = EXPANSION_NAME_SIZE + FILE_NAME_SIZE + 64;

static void report_gnu(OutputContext& s, const Diagnostic& d) {
  ErrorStream out(s);
  put_gnu_place(out, d.position, true);
  out.put(gnu_severity(d.severity));
  out.put(": ");
  out.put(d.message);
  if (d.subject != nullptr) out.put(d.subject);
  out.put('\n');
  if (d.macro_name == nullptr) return;
  char note[NOTE_SIZE];
  expansion_note(d, note, sizeof note);
  // The note repeats the message's line without its column, as it speaks of the whole call.
  put_gnu_place(out, d.position, false);
  out.put("note: ");
  out.put(note);
  out.put('\n');
}

static void put_json_record(ErrorStream& out, const MessagePlace& at, Severity severity,
                            const char* message, const char* subject, const char* line_text) {
  out.put("{\"file\":");
  out.put_json_string(at.file);
  out.put(",\"line\":");
  out.put_json_number(at.line);
  out.put(",\"column\":");
  out.put_json_number(at.column);
  out.put(",\"severity\":\"");
  out.put(json_severity(severity));
  out.put("\",\"message\":\"");
  // Message and subject share one JSON string, so both go out unquoted between the quotes written
  // by hand around them.
  out.put_json_text(message);
  if (subject != nullptr) out.put_json_text(subject);
  out.put("\",\"source\":");
  out.put_json_string(line_text);
  out.put("}\n");
}

static void report_json(OutputContext& s, const Diagnostic& d) {
  ErrorStream out(s);
  put_json_record(out, d.position, d.severity, d.message, d.subject, d.line_text);
  if (d.macro_name == nullptr) return;
  char note[NOTE_SIZE];
  expansion_note(d, note, sizeof note);
  MessagePlace call = d.position;
  // Column 0 comes out as null, which matches the GNU note's missing column.
  call.column = 0;
  put_json_record(out, call, Severity::NOTE, note, nullptr, nullptr);
}

void report_for_editors(OutputContext& s, const Diagnostic& diagnostic) {
  switch (s.options.diagnostics) {
    case DiagnosticsFormat::CLASSIC:
      return;
    case DiagnosticsFormat::GNU:
      report_gnu(s, diagnostic);
      return;
    case DiagnosticsFormat::JSON:
      report_json(s, diagnostic);
      return;
  }
}

/// The prefixes by which the classic texts of fatal stops say what they are.
static const char* const FATAL_PREFIXES[] = {"Fatal Error: ", "FATAL error: ", "Error: "};

// The result points into classic_text and is not terminated at length, so callers must use the
// length. "\nFATAL error: Out of space \n" loses its newline, then the 13 characters of its
// prefix, and the length stops after "space".
const char* fatal_message_text(const char* classic_text, size_t& length) {
  const char* start = classic_text;
  while (*start == '\n') start++;
  for (const char* prefix : FATAL_PREFIXES) {
    size_t prefix_length = std::strlen(prefix);
    // The loop goes on after a match, so a text that opens with several prefixes in table order
    // loses each of them.
    if (std::strncmp(start, prefix, prefix_length) == 0) start += prefix_length;
  }
  length = std::strcspn(start, "\n");
  while (length > 0 && start[length - 1] == ' ') length--;
  return start;
}

void report_fatal_for_editors(OutputContext& s, const char* classic_text) {
  // Fatal stops also arrive here in classic mode when the run keeps records, and then nothing more
  // may be printed.
  if (s.options.diagnostics == DiagnosticsFormat::CLASSIC) return;
  size_t length = 0;
  const char* start = fatal_message_text(classic_text, length);
  char message[FILE_NAME_SIZE + 200];
  // Leaves one byte for the terminator; a longer message is cut.
  if (length >= sizeof message) length = sizeof message - 1;
  std::memcpy(message, start, length);
  message[length] = '\0';
  StopPlace place;
  if (s.source_view.stop_place != nullptr) place = s.source_view.stop_place(s);
  Diagnostic d;
  d.severity = Severity::FATAL;
  d.message = message;
  d.line_text = nullptr;
  if (place.file_open) d.position.file = place.file;
  // Only the JSON record carries a line. The GNU form below names just the file, or the program
  // when no file is open.
  if (s.options.diagnostics == DiagnosticsFormat::JSON) {
    // The line where the run stopped: the statement read, or the call of the running expansion.
    if (place.file_open) d.position.line = place.at_in_file ? place.at.line : place.file_line;
    ErrorStream out(s);
    put_json_record(out, d.position, d.severity, d.message, nullptr, nullptr);
    return;
  }
  ErrorStream out(s);
  out.put(place.file_open ? file_text(d.position) : "yol");
  out.put(": fatal error: ");
  out.put(message);
  out.put('\n');
}
