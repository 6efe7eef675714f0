#pragma once
#include "output/console.h"

struct AssemblyState;

/// Runs one whole assembly for the arguments after the program name, as yol does; gives the exit
/// status.
int run_assembly(int count, const char* const* arguments, const Console& console);
/// The same in a run state the caller keeps, to look at once the run has ended.
int run_assembly(AssemblyState& state, int count, const char* const* arguments,
                 const Console& console);
/// Assembles with the run state set up (console, switches, file names); true in stopped_early
/// after a fatal stop or a stop request. Gives the exit status.
int run_configured_assembly(AssemblyState& s, bool& stopped_early);
