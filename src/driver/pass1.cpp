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
static void track_module_length(AssemblyState& s) {
  if (s.relocatable_mode && s.object.object_enabled && s.location_counter > s.object.module_length) {
    s.object.module_length = s.location_counter;
  }
}

static void define_label(AssemblyState& s, const char* label) {
  insert_symbol(s, label, s.location_counter,
                s.relocatable_mode ? KIND_RELOCATABLE : KIND_ABSOLUTE);
}

static void define_held_labels(AssemblyState& s) {
  DialectState& d = s.dialect;
  for (int i = 0; i < d.held_label_count; i++) define_label(s, d.held_labels[i]);
  d.held_label_count = 0;
}

/// The statement's operation: its directive, or its size, which the encoder that makes pass 2's
/// words gives.
static void scan_operation(AssemblyState& s, const char* token, char delimiter, OpcodeMatch match) {
  if (match.format == 'P') {
    process_directive(s, token, delimiter);
  } else {
    InstructionWords words;
    encode_instruction(s, words, match.format, match.opcode, delimiter);
    s.location_counter = static_cast<uint16_t>(s.location_counter + words.size());
  }
}

/// Under the Editor/Assembler rules the labels wait for the statement's own address: an even
/// one for instructions and DATA, the end of the block for BES.
static void scan_dialect_operation(AssemblyState& s, const char* token, char delimiter,
                                   OpcodeMatch match, bool label_directive) {
  match = start_dialect_statement(s, token, match, label_directive);
  if (labels_follow_statement(token, label_directive)) {
    scan_operation(s, token, delimiter, match);
    define_held_labels(s);
  } else {
    define_held_labels(s);
    scan_operation(s, token, delimiter, match);
  }
  track_relocatable_high(s);
}

/// One statement: its labels, then its size or its directive.
static void scan_statement(AssemblyState& s) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  s.current_label[0] = '\0';
  next_token(s, token, &delimiter);
  bool directive = false;
  bool dialect = editor_assembler_rules(s);
  while (delimiter == ':') {
    std::strcpy(s.current_label, token);
    if (s.records != nullptr) record_label_site(s, token);
    next_token(s, token, &delimiter);
    if (defines_its_label(token)) {
      if (s.records != nullptr) record_label_is_equate(s);
      directive = true;
      break;
    }
    if (!dialect || !hold_label(s, s.current_label)) define_label(s, s.current_label);
  }
  OpcodeMatch match = directive ? OpcodeMatch{'P', 0} : lookup_opcode(s, token);
  if (s.records != nullptr) record_operation(s, token);
  if (dialect) {
    scan_dialect_operation(s, token, delimiter, match, directive);
  } else {
    scan_operation(s, token, delimiter, match);
  }
  track_module_length(s);
}

void pass1_scan(AssemblyState& s) {
  s.location_counter = 0;
  s.end_seen = 0;
  start_dialect_pass(s);
  do {
    if (s.stop != nullptr) check_stop_request(s);
    scan_statement(s);
  } while (!s.end_seen);
}
