#pragma once
// The part of a run that encoding instructions owns: the instruction sets on and the opcode memo.
#include "encoding/opcode_table.h"
#include "symbols/symbols_context.h"

struct EncodingContext : SymbolContext {
  OpcodeMemo opcode_memo;
  uint16_t extended_set_enabled = 1;
  uint16_t tms99000_set_enabled = 0;
};
