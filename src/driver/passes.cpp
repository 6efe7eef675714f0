#include "driver/passes.h"

#include <cstring>

#include "common/ascii_case.h"
#include "directives/dispatch.h"
#include "driver/dialect.h"
#include "driver/state.h"
#include "encoding/formats.h"
#include "encoding/opcode_table.h"
#include "macros/expansion.h"
#include "output/diagnostics.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/source_records.h"
#include "source/tokenizer.h"

/// The module length is the highest location reached while relocatable code is being placed.
static void track_module_length(AssemblyState& s) {
  if (s.relocatable_mode && s.object.object_enabled &&
      s.location_counter > s.object.module_length) {
    s.object.module_length = s.location_counter;
  }
}

static void define_label(AssemblyState& s, const char* label) {
  insert_symbol(s, label, s.location_counter,
                s.relocatable_mode ? KIND_RELOCATABLE : KIND_ABSOLUTE);
}

/// The per-pass state of every part goes back to its start, and whatever pass 1 left open ends.
static void start_pass2(AssemblyState& s) {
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

static void keep_label_site(AssemblyState& s, LabelSite& site) {
  site.at = line_diagnostic(s, Severity::ERROR, "", nullptr);
  site.line_number = s.line_number;
  bool ends_line = s.source.line_cursor > LAST_TOKEN_COLUMN;
  if (ends_line && s.options.diagnostics != DiagnosticsFormat::CLASSIC) {
    std::memcpy(site.line, s.source.line_buffer, LINE_BUFFER_SIZE);
    site.at.line_text = site.line;
  }
}

static void report_label(AssemblyState& s, const LabelSite& site, const char* message,
                         const char* label) {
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
  if (slot == 0) {
    report_label(s, site, "Phase error - symbol undefined 2nd Pass: ", label);
    value = 0;
  }
  note_definition(s, slot, site.line_number);
  if (static_cast<uint16_t>(value) != s.location_counter) {
    report_label(s, site, "Multiple definition of symbol: ", label);
  }
}

/// The label of an EQU statement is defined where the label stands.
static void note_equate(AssemblyState& s, const LabelSite& site) {
  if (!s.symbol_sites.tracking) return;
  int32_t value = 0;
  note_definition(s, find_symbol(s, s.current_label, &value), site.line_number);
}

/// A copy of a label's site that points into its own copy of the line.
static void copy_label_site(LabelSite& to, const LabelSite& from) {
  to.at = from.at;
  to.line_number = from.line_number;
  if (from.at.line_text == from.line) {
    std::memcpy(to.line, from.line, LINE_BUFFER_SIZE);
    to.at.line_text = to.line;
  }
}

/// The sites of the labels that the Editor/Assembler rules hold back until their statement's
/// address is known.
struct HeldSites {
  LabelSite site[HELD_LABEL_LIMIT];
};

static void check_held_labels(AssemblyState& s, const HeldSites& held) {
  DialectState& d = s.dialect;
  for (int i = 0; i < d.held_label_count; i++) check_label_value(s, d.held_labels[i], held.site[i]);
  d.held_label_count = 0;
}

namespace {

/// Pass 1: the labels are defined, each instruction takes the size of its words.
struct ScanPass {
  void label_read(AssemblyState&) {}
  void label_placed(AssemblyState& s) { define_label(s, s.current_label); }
  void label_held(AssemblyState&) {}
  void held_labels_placed(AssemblyState& s) {
    DialectState& d = s.dialect;
    for (int i = 0; i < d.held_label_count; i++) define_label(s, d.held_labels[i]);
    d.held_label_count = 0;
  }
  void operation(AssemblyState& s, const char* token, char delimiter, OpcodeMatch match) {
    if (match.format == 'P') {
      process_directive(s, token, delimiter);
      return;
    }
    InstructionWords words;
    encode_instruction(s, words, match.format, match.opcode, delimiter);
    s.location_counter = static_cast<uint16_t>(s.location_counter + words.size());
  }
  void statement_end(AssemblyState& s, bool) { track_module_length(s); }
};

/// Pass 2: the labels are checked against the addresses pass 1 gave them, each instruction
/// places its words, and the statement's messages follow it.
struct AssemblePass {
  LabelSite label_site;
  HeldSites held;

  void label_read(AssemblyState& s) {
    keep_label_site(s, label_site);
    check_label_character(s, s.current_label);
  }
  void label_placed(AssemblyState& s) { check_label_value(s, s.current_label, label_site); }
  void label_held(AssemblyState& s) {
    copy_label_site(held.site[s.dialect.held_label_count - 1], label_site);
  }
  void held_labels_placed(AssemblyState& s) { check_held_labels(s, held); }
  void operation(AssemblyState& s, const char* token, char delimiter, OpcodeMatch match) {
    if (match.format == 'P') {
      process_directive(s, token, delimiter);
      return;
    }
    InstructionWords words;
    words.placed_as_read = true;
    encode_instruction(s, words, match.format, match.opcode, delimiter);
    s.location_counter = static_cast<uint16_t>(s.location_counter + words.size());
    s.placed_word_address = words.word_address;
  }
  void statement_end(AssemblyState& s, bool equate) {
    if (equate) note_equate(s, label_site);
    flush_line_errors(s);
  }
};

}  // namespace

/// The operation after the labels under the Editor/Assembler rules, where the labels wait for
/// the statement's own address: an even one for instructions and DATA, the end of the block for
/// BES. Out of line: the plain rules' path through a statement stays short.
template <class Pass>
[[gnu::noinline]] static void run_dialect_operation(AssemblyState& s, Pass& pass,
                                                    const char* token, char delimiter,
                                                    OpcodeMatch match, bool label_directive) {
  match = start_dialect_statement(s, token, match, label_directive);
  if (labels_follow_statement(token, label_directive)) {
    pass.operation(s, token, delimiter, match);
    pass.held_labels_placed(s);
  } else {
    pass.held_labels_placed(s);
    pass.operation(s, token, delimiter, match);
  }
  track_relocatable_high(s);
}

/// One statement, read the same way in both passes: its labels, each handed to the pass as it
/// is read, then its operation. A label before EQU or MACRO is the directive's own.
template <class Pass>
static void run_statement(AssemblyState& s, Pass& pass) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  bool equate = false;
  bool directive = false;
  while (delimiter == ':') {
    std::strcpy(s.current_label, token);
    if (s.records != nullptr) record_label_site(s, token);
    pass.label_read(s);
    next_token(s, token, &delimiter);
    equate = equal_ignoring_case(token, "EQU");
    if (equate || equal_ignoring_case(token, "MACRO")) {
      if (s.records != nullptr) record_label_is_equate(s);
      directive = true;
      break;
    }
    if (editor_assembler_rules(s) && hold_label(s, s.current_label)) {
      pass.label_held(s);
    } else {
      pass.label_placed(s);
    }
  }
  OpcodeMatch match = directive ? OpcodeMatch{'P', 0} : lookup_opcode(s, token);
  if (s.records != nullptr) record_operation(s, token);
  if (editor_assembler_rules(s)) {
    run_dialect_operation(s, pass, token, delimiter, match, directive);
  } else {
    pass.operation(s, token, delimiter, match);
  }
  pass.statement_end(s, equate);
}

/// The statements up to END; the caller's stop request is read between them.
template <class Pass>
static void run_statements(AssemblyState& s, Pass& pass) {
  for (;;) {
    s.current_label[0] = '\0';
    if (s.end_seen) return;
    if (s.stop != nullptr) check_stop_request(s);
    run_statement(s, pass);
  }
}

void pass1_scan(AssemblyState& s) {
  s.location_counter = 0;
  s.end_seen = 0;
  start_dialect_pass(s);
  ScanPass pass;
  run_statements(s, pass);
}

void run_pass2(AssemblyState& s) {
  start_pass2(s);
  AssemblePass pass;
  run_statements(s, pass);
}
