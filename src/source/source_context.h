#pragma once
// The part of a run that reading the source owns: the line and the token in hand, the files and
// the expansion lines come from, the statement's label.
#include "output/console.h"
#include "output/output_context.h"
#include "source/tokenizer.h"

constexpr int LABEL_SIZE = 80;

struct SourceContext : OutputContext {
  SourceState source;
  /// The label of the statement in hand.
  char current_label[LABEL_SIZE] = {};
};

/// Tells the messages and the listing what they need of the source: the line buffer, and how to
/// find the place of a message or of a fatal stop.
void install_source_view(SourceContext& s);
