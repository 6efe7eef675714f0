#include "driver/pass2.h"

#include <cstring>

#include "directives/dispatch.h"
#include "driver/state.h"
#include "encoding/formats.h"
#include "encoding/opcode_table.h"
#include "macros/expansion.h"
#include "output/diagnostics.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/tokenizer.h"
#include "common/ascii_case.h"

/// The per-pass state of every part goes back to its start, and whatever pass 1 left open ends.
static void start_pass2() {
  AssemblyState& s = g_state;
  s.end_seen = 0;
  s.line_errors = LineErrors{};
  s.listing.lines_on_page = PAGE_LINE_LIMIT;
  s.listing.page_number = 0;
  s.listing.listing_on = 1;
  std::memset(s.listing.title, ' ', TITLE_SIZE);
  s.listing.title[TITLE_SIZE] = '\0';
  s.line_number = 0;
  s.record.length = 0;
  s.record.sequence_number = 0;
  s.object.byte_pending = 0;
  s.object.object_enabled = 1;
  close_source_files(1);
  s.source.cond_active = 0;
  s.source.cond_skip = 0;
  s.expansion.label_generator[0] = 'a';
  s.expansion.label_generator[1] = 'a';
  end_macro_expansion();
  s.listing.macro_call_text[0] = '\0';
  write_object_header();
  s.relocatable_mode = 1;
  s.location_counter = 0;
}

static void check_label_character(const char* label) {
  unsigned char first = to_upper_ascii(static_cast<unsigned char>(label[0]));
  if ((first >= 'A' && first <= 'Z') || first == '$' || first == '.' || first == '_') return;
  if (first == '?') {
    if (!g_state.expansion.macro_expansion_active) {
      add_line_error_about("Labels with ? only allowed in macros: ", label);
    }
    return;
  }
  add_line_error_about("Label must begin with a-z, $, _ or .: ", label);
}

/// Where a label stands, for the messages about it found once the next token has been read.
struct LabelSite {
  Diagnostic at;
  /// The label's line, kept when the label ends it and the line buffer moves on.
  char line[LINE_BUFFER_SIZE];
};

static void keep_label_site(LabelSite& site) {
  const AssemblyState& s = g_state;
  site.at = line_diagnostic(Severity::ERROR, "", nullptr);
  bool ends_line = s.source.line_cursor > LAST_TOKEN_COLUMN;
  if (ends_line && s.options.diagnostics != DiagnosticsFormat::CLASSIC) {
    std::memcpy(site.line, s.source.line_buffer, LINE_BUFFER_SIZE);
    site.at.line_text = site.line;
  }
}

static void report_label(const LabelSite& site, const char* message, const char* label) {
  Diagnostic d = site.at;
  d.message = message;
  d.subject = label;
  add_line_diagnostic(d);
}

static void check_label_value(const char* label, const LabelSite& site) {
  AssemblyState& s = g_state;
  int32_t value = 0;
  if (find_symbol(label, &value) == 0) {
    report_label(site, "Phase error - symbol undefined 2nd Pass: ", label);
    value = 0;
  }
  if (static_cast<uint16_t>(value) != s.location_counter) {
    report_label(site, "Multiple definition of symbol: ", label);
  }
}

static void assemble_instruction(char format, uint16_t opcode, char delimiter) {
  AssemblyState& s = g_state;
  s.current_word_address = s.location_counter;
  if (format == 'A') {
    emit_absolute_word(s.location_counter, opcode, s.source.line_buffer);
  } else if (delimiter != ' ') {
    add_line_error("Missing operand(s) or bad syntax");
    s.source.line_cursor = LINE_CONSUMED;
    emit_absolute_word(s.location_counter, 0, s.source.line_buffer);
  } else {
    encode_instruction(format, opcode);
  }
  s.location_counter = static_cast<uint16_t>(s.location_counter + 2);
  s.source.line_cursor = LINE_CONSUMED;
}

void run_pass2() {
  AssemblyState& s = g_state;
  char* token = s.source.token_buffer;
  LabelSite label_site;
  start_pass2();
  for (;;) {
    s.current_label[0] = '\0';
    if (s.end_seen) return;
    char delimiter = 0;
    if (!next_token(token, &delimiter)) return;
    bool directive = false;
    while (delimiter == ':') {
      std::strcpy(s.current_label, token);
      keep_label_site(label_site);
      check_label_character(s.current_label);
      next_token(token, &delimiter);
      if (equal_ignoring_case(token, "EQU") || equal_ignoring_case(token, "MACRO")) {
        directive = true;
        break;
      }
      check_label_value(s.current_label, label_site);
    }
    OpcodeMatch match = directive ? OpcodeMatch{'P', 0} : lookup_opcode(token);
    if (match.format == 'P') {
      process_directive(token, delimiter);
    } else {
      assemble_instruction(match.format, match.opcode, delimiter);
    }
    flush_line_errors();
  }
}
