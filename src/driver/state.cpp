#include "driver/state.h"

#include <new>
#include <type_traits>

#include "macros/expansion.h"
#include "output/listing.h"

static_assert(std::is_trivially_destructible_v<AssemblyState>, "a run state is simply replaced");

void reset_state(AssemblyState& s, const Console& console) {
  // Built in place: an assignment from a temporary would first build the whole state, hundreds
  // of KiB, on the stack.
  new (&s) AssemblyState{};
  install_console(s, console);
}

void install_console(AssemblyState& s, const Console& console) {
  s.console = console;
  // Pass 2 lists the lines the tokenizer passes by; expansions supply lines over the files.
  s.source.stack.hooks = SourceHooks{list_source_line, next_macro_line, finish_macro_expansion};
}

void set_in_pass2(AssemblyState& s, uint16_t& field, uint16_t value) {
  if (s.pass_number == 2) field = value;
}
