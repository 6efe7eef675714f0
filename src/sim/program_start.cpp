/*
 * Puts a loaded program into a machine and sets the registers it starts with. Memory blocks go in
 * first, then the cartridge banks, because the start state is worked out from the bytes then
 * visible at >6000. A failure returns false with a message, and whatever was loaded before it
 * stays in the machine.
 */
#include "sim/program_start.h"

#include <vector>

bool start_program(const LoadedProgram& program, sim::Banking banking, int program_number,
                   sim::Machine* machine, std::string* error) {
  const char* machine_name = machine->kind() == sim::MachineKind::BARE ? "bare" : "ti99";
  for (const MemoryBlock& block : program.memory) {
    if (!machine->load(block.address, block.bytes)) {
      *error = "the program loads bytes from " + hex_word(block.address) + " to " +
               hex_word(block.address + block.bytes.size() - 1) +
               ", where the " + machine_name + " machine has no RAM";
      // Code placed in the cartridge's space runs from a ROM.
      uint32_t last = block.address + block.bytes.size() - 1;
      // Tests whether the block overlaps the cartridge space: 64 bytes at >5FF0 end at >602F and
      // so touch it.
      if (machine->kind() == sim::MachineKind::TI99 && block.address < 0x8000 && last >= 0x6000)
        *error += " (>6000->7FFF is the cartridge's ROM: make one with yld --cart, or run on "
                  "--machine bare)";
      return false;
    }
  }
  if (!program.banks.empty()) {
    if (machine->kind() == sim::MachineKind::TI99) {
      // A program marked as inverted overrides the banking the caller passed.
      machine->set_cartridge(program.banks, program.inverted_banking ? sim::Banking::INVERTED
                                                                     : banking);
    } else if (program.banks.size() == 1) {
      // The bare machine has RAM here, so a single bank is loaded like any other block.
      machine->load(0x6000, program.banks[0]);
    } else {
      *error = "the cartridge has " + std::to_string(program.banks.size()) +
               " banks, and the bare machine switches none: use --machine ti99";
      return false;
    }
  }
  // The header is read as the console reads it: in the bank selected at power-up.
  std::vector<uint8_t> rom(0x2000);
  for (uint32_t i = 0; i < rom.size(); i++) rom[i] = machine->peek_byte(0x6000 + i);
  StartState start;
  if (!start_state(program, rom, program_number, &start, error)) return false;
  // The registers are set only once start_state has succeeded, so a failure leaves them as they
  // were.
  machine->cpu().set_wp(start.wp);
  machine->cpu().set_pc(start.pc);
  machine->cpu().set_st(start.st);
  return true;
}
