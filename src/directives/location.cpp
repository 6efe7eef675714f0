// AORG, RORG, DORG, EVEN, BSS and END.
#include "directives/handlers.h"
#include "driver/state.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"

/// The origin directives share their steps; they differ in mode, kind check and object output.
static void set_origin(const char* name, char delimiter, const char* directive) {
  AssemblyState& s = g_state;
  check_directive_delimiter(name, delimiter, DelimiterRule::BLANK);
  // A byte still waiting for its partner belongs to the section being left: it is written now,
  // so that it is neither loaded into the next section nor dropped by a dummy one.
  if (s.pass_number == 2 && s.object.byte_pending) flush_pending_word();
  bool absolute = directive[0] == 'A';
  bool relocatable = directive[0] == 'R';
  bool dummy = directive[0] == 'D';
  if (absolute) s.relocatable_mode = 0;
  if (relocatable) s.relocatable_mode = 1;
  if (s.pass_number == 2) list_source_line(s.source.line_buffer);
  ExprValue v = read_single_operand(directive);
  bool refused = relocatable ? v.kind == KIND_EXTERNAL : v.kind != KIND_ABSOLUTE;
  char message[48];
  if (refused) {
    std::snprintf(message, sizeof message, "%s address cannot be REF", directive);
    add_line_error(message);
  }
  uint16_t value = v.value;
  if (value & 1) {
    std::snprintf(message, sizeof message, "%s must be even address, rounded up", directive);
    add_line_error(message);
    value = static_cast<uint16_t>(value + 1);
  }
  s.location_counter = value;
  s.object.object_enabled = dummy ? 0 : 1;
  s.object.last_word_address = dummy ? 0 : 0xFFFF;
}

void directive_aorg(const char* name, char delimiter) { set_origin(name, delimiter, "AORG"); }
void directive_rorg(const char* name, char delimiter) { set_origin(name, delimiter, "RORG"); }
void directive_dorg(const char* name, char delimiter) { set_origin(name, delimiter, "DORG"); }

void directive_even(const char*, char) {
  AssemblyState& s = g_state;
  if (s.pass_number == 2 && s.object.byte_pending) emit_byte(s.location_counter, 0);
  s.location_counter = static_cast<uint16_t>((s.location_counter + 2) & 0xFFFE);
  if (s.pass_number == 2) list_source_line(s.source.line_buffer);
}

void directive_bss(const char* name, char delimiter) {
  AssemblyState& s = g_state;
  check_directive_delimiter(name, delimiter, DelimiterRule::BLANK);
  if (s.pass_number == 2) list_object_line(s.location_counter, 0, s.source.line_buffer, ' ');
  ExprValue v = read_single_operand("BSS");
  if (v.kind != KIND_ABSOLUTE) add_line_error("BSS value MUST be ABSOLUTE");
  s.location_counter = static_cast<uint16_t>(s.location_counter + v.value);
}

void directive_end(const char*, char) {
  AssemblyState& s = g_state;
  if (s.pass_number == 2) list_source_line(s.source.line_buffer);
  s.end_seen = 1;
}
