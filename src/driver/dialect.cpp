#include "driver/dialect.h"

#include <cstring>

#include "common/ascii_case.h"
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

static DxopRow* find_dxop(AssemblyState& s, const char* name) {
  DialectState& d = s.dialect;
  for (int i = 0; i < d.dxop_count; i++) {
    if (equal_ignoring_case(d.dxops[i].name, name)) return &d.dxops[i];
  }
  return nullptr;
}

constexpr uint16_t XOP_OPCODE = 0x2C00;

/// A name that DXOP defined, as an instruction of format O (XOP with its number); format P
/// for any other name.
static OpcodeMatch dxop_operation(AssemblyState& s, const char* name) {
  if (s.dialect.dxop_count == 0) return OpcodeMatch{'P', 0};
  const DxopRow* row = find_dxop(s, name);
  if (row == nullptr) return OpcodeMatch{'P', 0};
  return OpcodeMatch{'O', static_cast<uint16_t>(XOP_OPCODE | row->number << 6)};
}

bool define_dxop(AssemblyState& s, const char* name, uint16_t number) {
  DialectState& d = s.dialect;
  DxopRow* row = find_dxop(s, name);
  if (row == nullptr) {
    if (d.dxop_count == DXOP_LIMIT) return false;
    row = &d.dxops[d.dxop_count++];
    std::strncpy(row->name, name, DXOP_NAME_SIZE - 1);
    row->name[DXOP_NAME_SIZE - 1] = '\0';
  }
  row->number = static_cast<uint16_t>(number & 15);
  return true;
}

/// True when the statement of this operation goes to an even address: instructions and DATA.
static bool statement_is_word_aligned(const char* operation, char format) {
  return format != 'P' || equal_ignoring_case(operation, "DATA");
}

/// An odd location counter advances by one, a waiting byte written with a zero low half.
static void align_location_counter(AssemblyState& s) {
  if ((s.location_counter & 1) == 0) return;
  if (s.pass_number == 2) complete_pending_word(s, s.location_counter);
  s.location_counter = static_cast<uint16_t>(s.location_counter + 1);
}

OpcodeMatch start_dialect_statement(AssemblyState& s, const char* operation, OpcodeMatch match,
                                    bool label_directive) {
  if (label_directive) return match;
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
  if (d.held_label_count == HELD_LABEL_LIMIT) return false;
  std::strcpy(d.held_labels[d.held_label_count++], label);
  return true;
}

void insert_command_line_symbols(AssemblyState& s) {
  const AssemblerOptions& o = s.options;
  for (int i = 0; i < o.define_count; i++)
    insert_symbol(s, o.defines[i].name, o.defines[i].value, KIND_ABSOLUTE);
}

bool is_command_line_symbol(AssemblyState& s, const char* name) {
  return s.options.define_count != 0 && find_define(s.options, name) != nullptr;
}
