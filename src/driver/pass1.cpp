#include "driver/pass1.h"

#include <cstring>

#include "directives/dispatch.h"
#include "driver/state.h"
#include "encoding/formats.h"
#include "encoding/opcode_table.h"
#include "source/tokenizer.h"
#include "common/ascii_case.h"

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

/// One statement: its labels, then its size or its directive.
static void scan_statement() {
  AssemblyState& s = g_state;
  char* token = s.source.token_buffer;
  char delimiter = 0;
  s.current_label[0] = '\0';
  next_token(token, &delimiter);
  bool directive = false;
  while (delimiter == ':') {
    std::strcpy(s.current_label, token);
    next_token(token, &delimiter);
    if (defines_its_label(token)) {
      directive = true;
      break;
    }
    insert_symbol(s.current_label, s.location_counter, s.relocatable_mode ? KIND_RELOCATABLE : KIND_ABSOLUTE);
  }
  char format = directive ? 'P' : lookup_opcode(token).format;
  if (format == 'P') {
    process_directive(token, delimiter);
  } else {
    // Without an operand field the statement is one zero word, as pass 2 emits it.
    uint16_t size = (format != 'A' && delimiter != ' ') ? 2 : instruction_size(format);
    s.location_counter = static_cast<uint16_t>(s.location_counter + size);
    s.source.line_cursor = LINE_CONSUMED;
  }
  track_module_length();
}

void pass1_scan() {
  AssemblyState& s = g_state;
  s.location_counter = 0;
  s.end_seen = 0;
  do {
    scan_statement();
  } while (!s.end_seen);
}
