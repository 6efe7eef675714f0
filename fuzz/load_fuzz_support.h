#pragma once
// The loaders' fuzz check, shared by fuzz_load and the replay test: arbitrary bytes read as the
// file of a program, then disassembled and started. The first byte chooses how:
//   bits 0-1  0: a file named P1, its kind found from its content (an object file, a program
//             file whose chain goes on to P2, a TIFILES file, a ROM); 1: a ROM file GAMEC.BIN;
//             2: a package G.rpk; 3: a raw image at the address in the next two bytes
//   bit 2     the bytes also read as symbol lines, each line's text as an address
// Loading must fail with a message or give memory inside 64 KiB in ascending blocks and banks of
// 8 KiB (the last one shorter); every instruction disassembles to 1 to 3 words.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sim/disassembler.h"
#include "sim/loader.h"
#include "sim/machine.h"
#include "sim/program_start.h"

namespace loadfuzz {

inline std::string check_loaded(const LoadedProgram& p) {
  uint32_t end = 0;
  for (const MemoryBlock& b : p.memory) {
    if (b.address < end || b.address + b.bytes.size() > 0x10000) return "memory blocks overlap";
    end = b.address + static_cast<uint32_t>(b.bytes.size());
  }
  for (size_t i = 0; i + 1 < p.banks.size(); i++) {
    if (p.banks[i].size() != 8192) return "a bank before the last is not 8 KiB";
  }
  if (!p.banks.empty() && (p.banks.back().empty() || p.banks.back().size() > 8192))
    return "the last bank is empty or too long";
  return "";
}

inline std::string check_disassembly(const LoadedProgram& p) {
  for (const MemoryBlock& b : p.memory) {
    std::vector<uint16_t> words;
    for (size_t i = 0; i + 1 < b.bytes.size() && words.size() < 64; i += 2)
      words.push_back(static_cast<uint16_t>(b.bytes[i] << 8 | b.bytes[i + 1]));
    for (size_t i = 0; i < words.size(); i++) {
      size_t left = std::min<size_t>(3, words.size() - i);
      Disassembled d = disassemble(static_cast<uint16_t>(b.address + 2 * i),
                                   std::span<const uint16_t>(words.data() + i, left), &p.symbols);
      if (d.words < 1 || static_cast<size_t>(d.words) > left) return "a disassembly's length";
    }
  }
  if (!p.memory.empty()) {
    std::vector<uint8_t> memory(65536), loaded(65536);
    const MemoryBlock& b = p.memory.front();
    for (size_t i = 0; i < b.bytes.size(); i++) {
      memory[b.address + i] = b.bytes[i];
      loaded[b.address + i] = 1;
    }
    SimRange range{b.address, std::min<uint32_t>(b.address + 512, 0x10000)};
    if (disassembly_source(memory, loaded, range, p.symbols, "fuzz").find("       END\n") ==
        std::string::npos)
      return "the disassembly has no END";
  }
  return "";
}

/// The problem found, or empty.
inline std::string load_problem(yolfuzz::Scratch& scratch, const uint8_t* data, size_t size) {
  uint8_t flags = size > 0 ? data[0] : 0;
  std::string bytes(reinterpret_cast<const char*>(data) + (size > 0 ? 1 : 0),
                    size > 0 ? size - 1 : 0);
  scratch.clear();
  LoadOptions options;
  static const char* const NAMES[] = {"P1", "GAMEC.BIN", "G.rpk", "RAW"};
  const char* name = NAMES[flags & 3];
  if ((flags & 3) == 3 && bytes.size() >= 2) {
    options.load = std::to_string((static_cast<uint8_t>(bytes[0]) << 8) | static_cast<uint8_t>(bytes[1]));
    bytes.erase(0, 2);
  }
  scratch.write(name, bytes);
  options.files = {scratch.path_of(name)};
  if (flags & 4) {
    scratch.write("S", bytes);
    options.symbol_file = scratch.path_of("S");
  }
  LoadedProgram program;
  std::vector<std::string> errors;
  bool loaded = load_program(options, &program, &errors);
  if (!loaded) return errors.empty() ? "a load failed without a message" : "";
  std::string problem = check_loaded(program);
  if (problem.empty()) problem = check_disassembly(program);
  if (!problem.empty()) return problem;
  sim::Machine machine(program.banks.size() > 1 ? sim::MachineKind::TI99 : sim::MachineKind::BARE);
  std::string error;
  if (!start_program(program, sim::Banking::NORMAL, 1, &machine, &error) && error.empty())
    return "a start failed without a message";
  return "";
}

}  // namespace loadfuzz
