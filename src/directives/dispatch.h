#pragma once

struct AssemblyState;

/// Carries out the directive named, or hands the word to the macro caller; consumes the line.
void process_directive(AssemblyState& s, const char* name, char delimiter);
