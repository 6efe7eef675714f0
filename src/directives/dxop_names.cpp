/*
 * Keeps the names defined by DXOP in the dialect state's table, matched without regard to case,
 * and turns a word found there into an XOP instruction.
 */
#include "directives/dxop_names.h"

#include <cstring>

#include "common/ascii_case.h"
#include "directives/directives_context.h"

static DxopRow* find_dxop(DirectiveContext& s, const char* name) {
  DialectState& d = s.dialect;
  for (int i = 0; i < d.dxop_count; i++) {
    if (equal_ignoring_case(d.dxops[i].name, name)) return &d.dxops[i];
  }
  return nullptr;
}

constexpr uint16_t XOP_OPCODE = 0x2C00;

OpcodeMatch dxop_operation(DirectiveContext& s, const char* name) {
  if (s.dialect.dxop_count == 0) return OpcodeMatch{'P', 0};
  const DxopRow* row = find_dxop(s, name);
  if (row == nullptr) return OpcodeMatch{'P', 0};
  // The number goes into bits 6 to 9: 3 gives 0x2C00 | 0x00C0 = 0x2CC0.
  return OpcodeMatch{'O', static_cast<uint16_t>(XOP_OPCODE | row->number << 6)};
}

bool define_dxop(DirectiveContext& s, const char* name, uint16_t number) {
  DialectState& d = s.dialect;
  DxopRow* row = find_dxop(s, name);
  if (row == nullptr) {
    if (d.dxop_count == DXOP_LIMIT) return false;
    row = &d.dxops[d.dxop_count++];
    std::strncpy(row->name, name, DXOP_NAME_SIZE - 1);
    row->name[DXOP_NAME_SIZE - 1] = '\0';
  }
  // Only four bits are kept, so 17 becomes 1.
  row->number = static_cast<uint16_t>(number & 15);
  return true;
}
