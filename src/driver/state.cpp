#include "driver/state.h"

#include <new>
#include <type_traits>

#include "macros/expansion.h"
#include "output/listing.h"
#include "source/source_context.h"
#include "source/source_stack.h"

static_assert(std::is_trivially_destructible_v<AssemblyState>, "a run state is simply replaced");

void reset_state(AssemblyState& s, const Console& console) {
  // Built in place: an assignment from a temporary would first build the whole state, hundreds
  // of KiB, on the stack.
  new (&s) AssemblyState{};
  install_console(s, console);
}

void install_console(AssemblyState& s, const Console& console) {
  s.console = console;
  install_source_view(s);
  // Pass 2 lists the lines the tokenizer passes by; expansions supply lines over the files.
  s.source.stack.hooks =
      SourceHooks{[](SourceContext& c, const char* line) { list_source_line(c, line); },
                  [](SourceContext& c, char* buffer) {
                    return next_macro_line(static_cast<MacroContext&>(c), buffer);
                  },
                  [](SourceContext& c) { finish_macro_expansion(static_cast<MacroContext&>(c)); }};
}
