/*
 * Collects the messages of the current source line and prints them together once the line is done.
 * Each message is built as a Diagnostic, appended to the line's text block, and passed at once to
 * the editor output and, if the run keeps them, the records. Only pass 2 reports anything. The
 * block is shared state that flush_line_errors prints and then empties for the next line.
 */
#include "output/line_errors.h"

#include "output/console.h"
#include "output/diagnostics.h"
#include "output/listing.h"
#include "output/output_context.h"
#include "output/records.h"

// The last separator may land at ERROR_TEXT_SIZE - 2, which leaves the final byte for the
// terminator.
static void store_separator(LineErrors& e, char c) {
  // A separator is kept only while it and the terminator still fit.
  if (e.length <= ERROR_TEXT_SIZE - 2) e.text[e.length++] = c;
}

static void store_message_text(LineErrors& e, const char* text) {
  for (const char* p = text; *p != '\0' && e.length < ERROR_TEXT_LIMIT; p++)
    e.text[e.length++] = *p;
}

/// The classic form: the message joins the line's block, cut at 400 characters of text.
static void store_in_error_block(OutputContext& s, const Diagnostic& d) {
  LineErrors& e = s.line_errors;
  // Messages after the first start with a tab, so A and B are stored as "A\n\tB\n".
  if (e.length > 0) store_separator(e, '\t');
  store_message_text(e, d.message);
  if (d.subject != nullptr) store_message_text(e, d.subject);
  store_separator(e, '\n');
  e.text[e.length] = '\0';
  e.has_errors = 1;
}

void add_line_diagnostic(OutputContext& s, const Diagnostic& diagnostic) {
  if (s.pass_number != 2) return;
  s.error_count++;
  store_in_error_block(s, diagnostic);
  report_for_editors(s, diagnostic);
  if (s.records != nullptr) record_message(s, diagnostic, true);
}

/// Pass 1 finds the same messages again in pass 2: no record is made of them.
static void add_message(OutputContext& s, Severity severity, const char* message,
                        const char* subject) {
  // Returning here also saves asking the source layer for a place in pass 1.
  if (s.pass_number != 2) return;
  add_line_diagnostic(s, line_diagnostic(s, severity, message, subject));
}

void add_line_error(OutputContext& s, const char* message) {
  add_message(s, Severity::ERROR, message, nullptr);
}

void add_line_error_about(OutputContext& s, const char* message, const char* subject) {
  add_message(s, Severity::ERROR, message, subject);
}

void add_line_warning(OutputContext& s, const char* message) {
  add_message(s, Severity::WARNING, message, nullptr);
}

void add_line_warning_about(OutputContext& s, const char* message, const char* subject) {
  add_message(s, Severity::WARNING, message, subject);
}

// Shown like any other warning, but error_count stays as it is and the record is told so by the
// false.
void add_uncounted_warning_about(OutputContext& s, const char* message, const char* subject) {
  if (s.pass_number != 2) return;
  Diagnostic d = line_diagnostic(s, Severity::WARNING, message, subject);
  store_in_error_block(s, d);
  report_for_editors(s, d);
  if (s.records != nullptr) record_message(s, d, false);
}

void print_line_errors(OutputContext& s) {
  if (s.pass_number != 2) return;
  console_out(s, "---------------------------------------------------------------\n");
  console_out(s, "%4d %s\n", s.line_number, s.source_view.line_text);
  console_out(s, "**** Error(s): %s\n", s.line_errors.text);
  s.listing.lines_on_page++;
  listing_write_error_block(s, s.line_errors.text);
}

void flush_line_errors(OutputContext& s) {
  LineErrors& e = s.line_errors;
  // Lines without messages cost nothing, and a second call after a flush prints nothing.
  if (!e.has_errors) return;
  print_line_errors(s);
  // Length 0 also makes the next line's first message start without the tab.
  e.length = 0;
  e.has_errors = 0;
  e.text[0] = '\0';
}
