#pragma once
// The Editor/Assembler source rules that --dialect=ea switches on, as both passes use them.
#include "encoding/opcode_table.h"

struct AssemblyState;

/// Empties what a pass builds afresh: the DXOP names, the relocatable high mark, held labels.
void start_dialect_pass(AssemblyState& s);
/// Raises the relocatable high mark to the location counter while relocatable code is placed.
void track_relocatable_high(AssemblyState& s);
/// The operation of a statement under the rules, a DXOP name included; an instruction or DATA
/// statement first moves to an even address. label_directive: EQU or MACRO after a label.
OpcodeMatch start_dialect_statement(AssemblyState& s, const char* operation, OpcodeMatch match,
                                    bool label_directive);
/// True for BES, whose labels take the address after its block, and EVEN, whose labels take the
/// address after the alignment.
bool labels_follow_statement(const char* operation, bool label_directive);
/// Holds a label back until its statement's address is known; false when there is no room.
bool hold_label(AssemblyState& s, const char* label);
