#pragma once
#include <cstdint>

/// Labels of one statement held back until the statement's address is known.
constexpr int HELD_LABEL_LIMIT = 16;
/// Room for a held label: as much as the statement's current label has.
constexpr int HELD_LABEL_SIZE = 80;
/// Instruction names that DXOP can define.
constexpr int DXOP_LIMIT = 32;
constexpr int DXOP_NAME_SIZE = 80;

/// A name that DXOP made an extended operation.
struct DxopRow {
  char name[DXOP_NAME_SIZE] = {};
  uint16_t number = 0;
};

/// What the Editor/Assembler source rules keep during a pass.
struct DialectState {
  /// The highest location reached in relocatable code, where RORG without operand resumes.
  uint16_t relocatable_high = 0;
  DxopRow dxops[DXOP_LIMIT];
  int dxop_count = 0;
  char held_labels[HELD_LABEL_LIMIT][HELD_LABEL_SIZE] = {};
  int held_label_count = 0;
};
