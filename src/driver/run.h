#pragma once
#include "driver/console.h"

/// Runs one whole assembly for the arguments after the program name, as yol does; gives the exit
/// status.
int run_assembly(int count, const char* const* arguments, const Console& console);
/// Assembles with the run state set up (console, switches, file names); true in stopped_early
/// after a fatal stop or a stop request. Gives the exit status.
int run_configured_assembly(bool& stopped_early);
