#pragma once
// The names that DXOP makes extended operations (the Editor/Assembler rules).
#include <cstdint>

#include "encoding/opcode_table.h"

struct DirectiveContext;

/// Defines or redefines a DXOP name; false when the table is full.
bool define_dxop(DirectiveContext& s, const char* name, uint16_t number);
/// A name that DXOP defined, as an instruction of format O (XOP with its number); format P for
/// any other name.
OpcodeMatch dxop_operation(DirectiveContext& s, const char* name);
