#include "driver/state.h"

AssemblyState g_state;

void reset_state(const Console& console) {
  g_state = AssemblyState{};
  g_state.console = console;
}

void set_in_pass2(uint16_t& field, uint16_t value) {
  if (g_state.pass_number == 2) field = value;
}
