/*
 * Keeps the per-pass state of the Editor/Assembler rules and settles a statement's operation and
 * starting address before it is processed. A pass begins with start_dialect_pass; pass 1 then
 * calls start_dialect_statement ahead of placing held labels, so a label on an instruction gets
 * the aligned address.
 */
#include "driver/dialect.h"

#include <cstring>

#include "common/ascii_case.h"
#include "directives/dxop_names.h"
#include "driver/state.h"
#include "output/object_file.h"

void start_dialect_pass(AssemblyState& s) {
  DialectState& d = s.dialect;
  d.relocatable_high = 0;
  d.dxop_count = 0;
  d.held_label_count = 0;
}

void track_relocatable_high(AssemblyState& s) {
  if (s.relocatable_mode && s.object.object_enabled &&
      s.location_counter > s.dialect.relocatable_high) {
    s.dialect.relocatable_high = s.location_counter;
  }
}

/// True when the statement of this operation goes to an even address: instructions and DATA.
static bool statement_is_word_aligned(const char* operation, char format) {
  return format != 'P' || equal_ignoring_case(operation, "DATA");
}

/// An odd location counter advances by one, a waiting byte written with a zero low half.
static void align_location_counter(AssemblyState& s) {
  if ((s.location_counter & 1) == 0) return;
  // Comes before the counter moves, since the call needs the odd address: at >0101 the word is
  // completed first, then the counter becomes >0102.
  if (s.pass_number == 2) complete_pending_word(s, s.location_counter);
  s.location_counter = static_cast<uint16_t>(s.location_counter + 1);
}

OpcodeMatch start_dialect_statement(AssemblyState& s, const char* operation, OpcodeMatch match,
                                    bool label_directive) {
  if (label_directive) return match;
  // Done before the alignment test, because the format found here decides whether the statement
  // needs an even address.
  if (match.format == 'P') match = dxop_operation(s, operation);
  if (statement_is_word_aligned(operation, match.format)) align_location_counter(s);
  return match;
}

bool labels_follow_statement(const char* operation, bool label_directive) {
  return !label_directive &&
         (equal_ignoring_case(operation, "BES") || equal_ignoring_case(operation, "EVEN"));
}

static_assert(HELD_LABEL_SIZE == LABEL_SIZE, "a held label is a copy of the current label");

bool hold_label(AssemblyState& s, const char* label) {
  DialectState& d = s.dialect;
  // On false, pass 1 defines the label at once with the current location counter.
  if (d.held_label_count == HELD_LABEL_LIMIT) return false;
  std::strcpy(d.held_labels[d.held_label_count++], label);
  return true;
}
