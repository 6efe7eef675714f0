#pragma once
// The state a run ends in, as `ysim --state` writes it.
#include <array>
#include <cstdint>
#include <string>

/// The processor and counters at the end of a run.
struct FinalState {
  uint16_t pc = 0;  // the next instruction's address
  uint16_t wp = 0;
  uint16_t st = 0;
  std::array<uint16_t, 16> registers{};  // the workspace at wp
  uint64_t cycles = 0;
  uint64_t instructions = 0;
  uint64_t frames = 0;
  std::string stop;  // "exit", "until", "max-cycles", ...
  int exit = 0;
};

/// The JSON object: pc, wp, st, registers, cycles, instructions, frames, stop, exit; every
/// number an integer, one member a line.
std::string final_state_json(const FinalState& state);
