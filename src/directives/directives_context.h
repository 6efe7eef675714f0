#pragma once
// The part of a run that the directives own besides the tables below them.
#include "directives/dialect_state.h"
#include "macros/macros_context.h"

struct DirectiveContext : MacroContext {
  uint16_t end_seen = 0;
  /// The word an instruction or a DATA item referred to last: a REF term of a statement that
  /// places no word of its own makes it the head of the symbol's chain.
  uint16_t placed_word_address = 0;
  /// LIST TEXT: every byte of a TEXT statement gets a listing line of its own.
  uint16_t text_listing = 0;
  DialectState dialect;
};
