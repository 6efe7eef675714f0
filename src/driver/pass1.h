#pragma once

struct AssemblyState;

/// Pass 1: gives every label its address; returns after the END directive.
void pass1_scan(AssemblyState& s);
