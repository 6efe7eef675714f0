// AORG, RORG, DORG, EVEN, BSS, BES and END.
#include "directives/directives_context.h"
#include "directives/handlers.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"

static void set_location(DirectiveContext& s, uint16_t value, bool dummy) {
  s.location_counter = value;
  s.object.object_enabled = dummy ? 0 : 1;
  s.object.last_word_address = dummy ? 0 : 0xFFFF;
}

/// The origin directives share their steps; they differ in mode, kind check and object output.
static void set_origin(DirectiveContext& s, const char* name, char delimiter,
                       const char* directive) {
  bool relocatable = directive[0] == 'R';
  // RORG alone resumes the relocatable code where it stood before an AORG or a DORG block.
  bool resume = relocatable && delimiter == '\0' && editor_assembler_rules(s);
  if (!resume) check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  // A byte still waiting for its partner belongs to the section being left: it is written now,
  // so that it is neither loaded into the next section nor dropped by a dummy one.
  if (s.pass_number == 2 && s.object.byte_pending) flush_pending_word(s);
  bool absolute = directive[0] == 'A';
  bool dummy = directive[0] == 'D';
  if (absolute) s.relocatable_mode = 0;
  if (relocatable) s.relocatable_mode = 1;
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  if (resume) {
    set_location(s, s.dialect.relocatable_high, false);
    return;
  }
  ExprValue v = read_single_operand(s, directive);
  // A dummy block at an absolute address describes fixed memory (the scratchpad, a device):
  // its labels are absolute even inside relocatable code.
  if (dummy && v.kind == KIND_ABSOLUTE && editor_assembler_rules(s)) s.relocatable_mode = 0;
  bool refused = relocatable ? v.kind == KIND_EXTERNAL : v.kind != KIND_ABSOLUTE;
  char message[48];
  if (refused) {
    std::snprintf(message, sizeof message, "%s address cannot be REF", directive);
    add_line_error(s, message);
  }
  uint16_t value = v.value;
  if (value & 1) {
    std::snprintf(message, sizeof message, "%s must be even address, rounded up", directive);
    add_line_error(s, message);
    value = static_cast<uint16_t>(value + 1);
  }
  set_location(s, value, dummy);
}

void directive_aorg(DirectiveContext& s, const char* name, char delimiter) {
  set_origin(s, name, delimiter, "AORG");
}
void directive_rorg(DirectiveContext& s, const char* name, char delimiter) {
  set_origin(s, name, delimiter, "RORG");
}
void directive_dorg(DirectiveContext& s, const char* name, char delimiter) {
  set_origin(s, name, delimiter, "DORG");
}

void directive_even(DirectiveContext& s, const char*, char) {
  if ((s.location_counter & 1) == 0 && editor_assembler_rules(s)) {
    if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
    return;
  }
  if (s.pass_number == 2) complete_pending_word(s, s.location_counter);
  s.location_counter = static_cast<uint16_t>((s.location_counter + 2) & 0xFFFE);
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
}

/// The block of BSS and BES: the location counter advances by the operand.
static void reserve_block(DirectiveContext& s, const char* directive) {
  ExprValue v = read_single_operand(s, directive);
  if (v.kind != KIND_ABSOLUTE) {
    char message[32];
    std::snprintf(message, sizeof message, "%s value MUST be ABSOLUTE", directive);
    add_line_error(s, message);
  }
  s.location_counter = static_cast<uint16_t>(s.location_counter + v.value);
}

void directive_bss(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  if (s.pass_number == 2) list_object_line(s, s.location_counter, 0, s.source.line_buffer, ' ');
  reserve_block(s, "BSS");
}

/// BES: the block's labels take the address after it, so the listing shows that address.
void directive_bes(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  reserve_block(s, "BES");
  if (s.pass_number == 2) list_object_line(s, s.location_counter, 0, s.source.line_buffer, ' ');
}

/// END with a label of this module names the program's entry point, for the object file.
static void read_entry_point(DirectiveContext& s) {
  char* token = s.source.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  int32_t value = 0;
  int slot = find_symbol(s, token, &value);
  if (slot == 0 || s.symbols.symbol_kind[slot] == KIND_EXTERNAL) {
    add_line_error_about(s, "END operand must be a label of this program: ", token);
    return;
  }
  set_in_pass2(s, s.object.entry_set, 1);
  set_in_pass2(s, s.object.entry_address, static_cast<uint16_t>(value));
  set_in_pass2(s, s.object.entry_relocatable, s.symbols.symbol_kind[slot] == KIND_RELOCATABLE);
}

void directive_end(DirectiveContext& s, const char*, char delimiter) {
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  if (delimiter == ' ' && editor_assembler_rules(s)) read_entry_point(s);
  s.end_seen = 1;
}
