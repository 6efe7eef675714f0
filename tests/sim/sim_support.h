#pragma once
// Test helpers for the simulator: a source assembled by yol in-process and loaded into a
// machine, so that cases read as the programs they run.
#include <string>

#include "sim/machine.h"

/// Assembles source (yol syntax; absolute code, AORG where it goes) and loads its words.
/// Returns yol's console output when the assembly fails, else "".
std::string load_source(sim::Machine& machine, const std::string& source);
