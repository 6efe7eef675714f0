#pragma once
// The part of a run that the macros own: the stored definitions and the running expansion.
#include "encoding/encoding_context.h"
#include "macros/expansion.h"
#include "macros/macro_store.h"

struct MacroContext : EncodingContext {
  MacroTable macros;
  MacroExpansion expansion;
};
