#pragma once

struct AssemblyState;

/// Pass 2: checks the labels, encodes every statement and writes the outputs.
void run_pass2(AssemblyState& s);
