#pragma once

struct AssemblyState;

/// Pass 1: gives every label its address; returns after the END directive.
void pass1_scan(AssemblyState& s);
/// Pass 2: checks the labels, encodes every statement and writes the outputs.
void run_pass2(AssemblyState& s);
