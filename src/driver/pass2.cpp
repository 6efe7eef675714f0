/*
 * Walks the source a second time, once the symbol table holds the addresses from pass 1. The reset
 * comes first; then each turn of the loop reads the labels of a statement, compares them with the
 * location counter, and passes the operation to the directive code or the instruction encoder,
 * which moves the counter on. Under the Editor/Assembler rules the labels may be held and are
 * checked just before or just after the operation. Messages collect during a statement and are
 * flushed at its end.
 */
#include "driver/pass2.h"

#include <cstring>

#include "common/ascii_case.h"
#include "directives/dispatch.h"
#include "driver/dialect.h"
#include "driver/records.h"
#include "driver/state.h"
#include "encoding/formats.h"
#include "encoding/opcode_table.h"
#include "macros/expansion.h"
#include "output/diagnostics.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/tokenizer.h"

/// The per-pass state of every part goes back to its start, and whatever pass 1 left open ends.
static void start_pass2(AssemblyState& s) {
  // Pass 1 stopped because this flag was set; left set, it would end pass 2 before its first
  // statement.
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
  // A LIST "file" statement requests a listing in pass 1 already.
  s.symbol_sites.tracking = s.options.symbol_table && s.listing.listing_requested;
  close_source_files(s, 1);
  s.source.cond_active = 0;
  s.source.cond_skip = 0;
  s.expansion.label_generator[0] = 'a';
  s.expansion.label_generator[1] = 'a';
  end_macro_expansion(s);
  s.listing.macro_call_text[0] = '\0';
  write_object_header(s);
  start_dialect_pass(s);
  s.relocatable_mode = 1;
  // Pass 1 also counts from 0. Another start here would make the label comparisons fail.
  s.location_counter = 0;
}

static void check_label_character(AssemblyState& s, const char* label) {
  unsigned char first = to_upper_ascii(static_cast<unsigned char>(label[0]));
  if ((first >= 'A' && first <= 'Z') || first == '$' || first == '.' || first == '_') return;
  if (first == '?') {
    if (!s.expansion.macro_expansion_active) {
      add_line_error_about(s, "Labels with ? only allowed in macros: ", label);
    }
    return;
  }
  add_line_error_about(s, "Label must begin with a-z, $, _ or .: ", label);
}

/// Where a label stands, for the messages about it found once the next token has been read.
struct LabelSite {
  Diagnostic at;
  int32_t line_number;
  /// The label's line, kept when the label ends it and the line buffer moves on.
  char line[LINE_BUFFER_SIZE];
};

// Must run before the token after the label is read, since that read can replace the line buffer
// and the line number.
static void keep_label_site(AssemblyState& s, LabelSite& site) {
  site.at = line_diagnostic(s, Severity::ERROR, "", nullptr);
  site.line_number = s.line_number;
  // A cursor beyond the last token column means the next token comes from a following line, so
  // only then is the text copied.
  bool ends_line = s.source.line_cursor > LAST_TOKEN_COLUMN;
  if (ends_line && s.options.diagnostics != DiagnosticsFormat::CLASSIC) {
    std::memcpy(site.line, s.source.line_buffer, LINE_BUFFER_SIZE);
    site.at.line_text = site.line;
  }
}

static void report_label(AssemblyState& s, const LabelSite& site, const char* message,
                         const char* label) {
  // Works on a copy, because one site can serve two messages about the same label.
  Diagnostic d = site.at;
  d.message = message;
  d.subject = label;
  add_line_diagnostic(s, d);
}

static void check_label_value(AssemblyState& s, const char* label, const LabelSite& site) {
  if (is_command_line_symbol(s, label)) {
    report_label(s, site, "Label of a name given with --define: ", label);
    return;
  }
  int32_t value = 0;
  int slot = find_symbol(s, label, &value);
  // With value set to 0, a missing symbol also fails the comparison below unless the counter is 0:
  // at address 16 both messages appear, at 0 only this one.
  if (slot == 0) {
    report_label(s, site, "Phase error - symbol undefined 2nd Pass: ", label);
    value = 0;
  }
  note_definition(s, slot, site.line_number);
  // The table gives one value per name, so a label standing at both 16 and 32 differs from it at
  // one place at least. The cast compares in 16 bits: a stored -2 equals address 65534.
  if (static_cast<uint16_t>(value) != s.location_counter) {
    report_label(s, site, "Multiple definition of symbol: ", label);
  }
}

static void assemble_instruction(AssemblyState& s, char format, uint16_t opcode, char delimiter) {
  InstructionWords words;
  words.placed_as_read = true;
  encode_instruction(s, words, format, opcode, delimiter);
  // The sum wraps at 16 bits: a size of 4 at 65534 leaves the counter at 2.
  s.location_counter = static_cast<uint16_t>(s.location_counter + words.size());
  s.placed_word_address = words.word_address;
}

/// The label of an EQU statement is defined where the label stands.
static void note_equate(AssemblyState& s, const LabelSite& site) {
  if (!s.symbol_sites.tracking) return;
  int32_t value = 0;
  // Relies on current_label still holding the name before EQU after the directive has run.
  note_definition(s, find_symbol(s, s.current_label, &value), site.line_number);
}

/// A copy of a label's site that points into its own copy of the line.
static void copy_label_site(LabelSite& to, const LabelSite& from) {
  to.at = from.at;
  to.line_number = from.line_number;
  // Copying the pointer alone would leave it aimed at the source site's buffer, which the next
  // label may overwrite.
  if (from.at.line_text == from.line) {
    std::memcpy(to.line, from.line, LINE_BUFFER_SIZE);
    to.at.line_text = to.line;
  }
}

/// The sites of the labels that the Editor/Assembler rules hold back until their statement's
/// address is known.
struct HeldSites {
  // Entry i belongs to held_labels[i] of the dialect state; the two are filled and read in step.
  LabelSite site[HELD_LABEL_LIMIT];
};

static void check_held_labels(AssemblyState& s, const HeldSites& held) {
  DialectState& d = s.dialect;
  for (int i = 0; i < d.held_label_count; i++) check_label_value(s, d.held_labels[i], held.site[i]);
  d.held_label_count = 0;
}

static void run_operation(AssemblyState& s, const char* token, char delimiter, OpcodeMatch match) {
  if (match.format == 'P') {
    process_directive(s, token, delimiter);
  } else {
    assemble_instruction(s, match.format, match.opcode, delimiter);
  }
}

/// Under the Editor/Assembler rules the labels are checked against the statement's own
/// address, as pass 1 gave it.
static void run_dialect_operation(AssemblyState& s, const char* token, char delimiter,
                                  OpcodeMatch match, bool label_directive, const HeldSites& held) {
  match = start_dialect_statement(s, token, match, label_directive);
  // The order decides which address the labels are compared with: the counter after the operation,
  // or the one before it.
  if (labels_follow_statement(token, label_directive)) {
    run_operation(s, token, delimiter, match);
    check_held_labels(s, held);
  } else {
    check_held_labels(s, held);
    run_operation(s, token, delimiter, match);
  }
  track_relocatable_high(s);
}

void run_pass2(AssemblyState& s) {
  char* token = s.source.token_buffer;
  LabelSite label_site;
  start_pass2(s);
  bool dialect = editor_assembler_rules(s);
  HeldSites held;
  for (;;) {
    // Keeps a statement without a label from inheriting the name of the previous one.
    s.current_label[0] = '\0';
    if (s.end_seen) return;
    if (s.stop != nullptr) check_stop_request(s);
    char delimiter = 0;
    next_token(s, token, &delimiter);
    bool equate = false;
    bool directive = false;
    // Several labels may precede one operation: "A: B: MOV" takes two turns, and the loop ends
    // when a token is not followed by a colon.
    while (delimiter == ':') {
      std::strcpy(s.current_label, token);
      keep_label_site(s, label_site);
      check_label_character(s, s.current_label);
      next_token(s, token, &delimiter);
      equate = equal_ignoring_case(token, "EQU");
      // The name belongs to the directive, so it skips the comparison with the location counter.
      if (equate || equal_ignoring_case(token, "MACRO")) {
        directive = true;
        break;
      }
      if (dialect && hold_label(s, s.current_label)) {
        // hold_label has already counted this label, so its index is the count less one.
        copy_label_site(held.site[s.dialect.held_label_count - 1], label_site);
      } else {
        check_label_value(s, s.current_label, label_site);
      }
    }
    OpcodeMatch match = directive ? OpcodeMatch{'P', 0} : lookup_opcode(s, token);
    if (s.records != nullptr) record_operation(s, token);
    if (dialect) {
      run_dialect_operation(s, token, delimiter, match, directive, held);
    } else {
      run_operation(s, token, delimiter, match);
    }
    if (equate) note_equate(s, label_site);
    flush_line_errors(s);
  }
}
