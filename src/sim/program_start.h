#pragma once
// A loaded program put into a machine and started as its kind is started.
#include <string>

#include "sim/loader.h"
#include "sim/machine.h"

/// Puts the program's memory and cartridge ROM into the machine and sets the processor to the
/// start (start_state): WP, PC and ST, memory elsewhere as the machine made it (zero). On bare,
/// a one-bank cartridge is copied into RAM at >6000. false with the reason when a byte falls
/// where the machine has no RAM, a cartridge needs bank switching that bare lacks, or there is
/// no start.
bool start_program(const LoadedProgram& program, sim::Banking banking, int program_number,
                   sim::Machine* machine, std::string* error);
