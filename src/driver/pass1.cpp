#include "driver/pass1.h"

#include <cstring>

#include "common/ascii_case.h"
#include "directives/dispatch.h"
#include "driver/dialect.h"
#include "driver/records.h"
#include "driver/state.h"
#include "encoding/formats.h"
#include "encoding/opcode_table.h"
#include "source/tokenizer.h"

static bool defines_its_label(const char* token) {
  return equal_ignoring_case(token, "EQU") || equal_ignoring_case(token, "MACRO");
}

/// The module length is the highest location reached while relocatable code is being placed.
static void track_module_length() {
  AssemblyState& s = g_state;
  if (s.relocatable_mode && s.object.object_enabled && s.location_counter > s.object.module_length) {
    s.object.module_length = s.location_counter;
  }
}

static void define_label(const char* label) {
  AssemblyState& s = g_state;
  insert_symbol(label, s.location_counter, s.relocatable_mode ? KIND_RELOCATABLE : KIND_ABSOLUTE);
}

static void define_held_labels() {
  DialectState& d = g_state.dialect;
  for (int i = 0; i < d.held_label_count; i++) define_label(d.held_labels[i]);
  d.held_label_count = 0;
}

/// The statement's operation: its directive, or its size.
static void scan_operation(const char* token, char delimiter, char format) {
  AssemblyState& s = g_state;
  if (format == 'P') {
    process_directive(token, delimiter);
  } else {
    // Without an operand field the statement is one zero word, as pass 2 emits it.
    uint16_t size = (format != 'A' && delimiter != ' ') ? 2 : instruction_size(format);
    s.location_counter = static_cast<uint16_t>(s.location_counter + size);
    s.source.line_cursor = LINE_CONSUMED;
  }
}

/// Under the Editor/Assembler rules the labels wait for the statement's own address: an even
/// one for instructions and DATA, the end of the block for BES.
static void scan_dialect_operation(const char* token, char delimiter, OpcodeMatch match,
                                   bool label_directive) {
  match = start_dialect_statement(token, match, label_directive);
  if (labels_follow_statement(token, label_directive)) {
    scan_operation(token, delimiter, match.format);
    define_held_labels();
  } else {
    define_held_labels();
    scan_operation(token, delimiter, match.format);
  }
  track_relocatable_high();
}

/// One statement: its labels, then its size or its directive.
static void scan_statement() {
  AssemblyState& s = g_state;
  char* token = s.source.token_buffer;
  char delimiter = 0;
  s.current_label[0] = '\0';
  next_token(token, &delimiter);
  bool directive = false;
  bool dialect = editor_assembler_rules();
  while (delimiter == ':') {
    std::strcpy(s.current_label, token);
    if (s.records != nullptr) record_label_site(token);
    next_token(token, &delimiter);
    if (defines_its_label(token)) {
      if (s.records != nullptr) record_label_is_equate();
      directive = true;
      break;
    }
    if (!dialect || !hold_label(s.current_label)) define_label(s.current_label);
  }
  OpcodeMatch match = directive ? OpcodeMatch{'P', 0} : lookup_opcode(token);
  if (s.records != nullptr) record_operation(token);
  if (dialect) {
    scan_dialect_operation(token, delimiter, match, directive);
  } else {
    scan_operation(token, delimiter, match.format);
  }
  track_module_length();
}

void pass1_scan() {
  AssemblyState& s = g_state;
  s.location_counter = 0;
  s.end_seen = 0;
  start_dialect_pass();
  do {
    if (s.stop != nullptr) check_stop_request();
    scan_statement();
  } while (!s.end_seen);
}
