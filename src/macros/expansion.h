#pragma once
#include <cstdint>

struct MacroContext;

constexpr int MACRO_PARAMETER_SPACE = 180;
constexpr int MACRO_PARAMETER_COUNT = 9;
constexpr int EXPANDED_LINE_LIMIT = 179;

/// The running macro expansion.
struct MacroExpansion {
  /// Written only by call_macro and end_macro_expansion, which keep the listing's in_expansion
  /// the same.
  uint16_t macro_expansion_active = 0;
  int16_t read_position = 0;
  int16_t macro_index = 0;
  int16_t parameters[MACRO_PARAMETER_COUNT + 1] = {};  // -1 when the call did not give it
  char parameter_text[MACRO_PARAMETER_SPACE] = {};
  int16_t parameter_used_space = 0;
  uint8_t parameter_used[MACRO_PARAMETER_COUNT + 1] = {};
  char label_generator[2] = {'a', 'a'};
  /// The generator has advanced for this expansion's ?x labels.
  uint8_t generator_advanced = 0;
};

/// Starts the expansion of the macro named by the opcode, or reports an unknown opcode.
void call_macro(MacroContext& s, const char* name, char delimiter);
/// Builds the next expanded line into buffer; false when the body is exhausted.
bool next_macro_line(MacroContext& s, char* buffer);
/// The end of the body: reports the parameters never used, prints the line's messages and ends
/// the expansion.
void finish_macro_expansion(MacroContext& s);
/// Ends whatever expansion is running, without its end checks.
void end_macro_expansion(MacroContext& s);
