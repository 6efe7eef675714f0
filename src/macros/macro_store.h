#pragma once
#include <cstdint>

#include "source/source_stack.h"

struct MacroContext;

constexpr int MACRO_TEXT_SIZE = 20000;
constexpr int MACRO_ENTRY_LIMIT = 80;

/// One defined macro: where its upper-case name and its stored body start in the text store.
struct MacroEntry {
  int16_t name_start = 0;
  int16_t body_start = 0;
  uint16_t called_in_pass2 = 0;
  /// The MACRO statement, for messages about its expansions.
  SourcePosition definition;
};

/// Names and bodies of all macros, in definition order.
struct MacroTable {
  char text[MACRO_TEXT_SIZE] = {};
  int16_t used = 0;
  MacroEntry entries[MACRO_ENTRY_LIMIT];
  int16_t entry_count = 0;
};

/// Handles a MACRO statement: pass 1 stores the body up to ENDM, pass 2 lists it.
void define_macro(MacroContext& s);
/// Appends a text and one terminator character to the store (pass 1 only).
void append_macro_text(MacroContext& s, const char* text, char terminator);
