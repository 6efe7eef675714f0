#include "sim/final_state.h"

std::string final_state_json(const FinalState& s) {
  std::string registers;
  for (size_t i = 0; i < s.registers.size(); i++)
    registers += (i == 0 ? "" : ", ") + std::to_string(s.registers[i]);
  // The stop's name is one of a fixed set of plain words: no character needs escaping.
  return "{\n"
         "  \"pc\": " + std::to_string(s.pc) + ",\n"
         "  \"wp\": " + std::to_string(s.wp) + ",\n"
         "  \"st\": " + std::to_string(s.st) + ",\n"
         "  \"registers\": [" + registers + "],\n"
         "  \"cycles\": " + std::to_string(s.cycles) + ",\n"
         "  \"instructions\": " + std::to_string(s.instructions) + ",\n"
         "  \"frames\": " + std::to_string(s.frames) + ",\n"
         "  \"stop\": \"" + s.stop + "\",\n"
         "  \"exit\": " + std::to_string(s.exit) + "\n"
         "}\n";
}
