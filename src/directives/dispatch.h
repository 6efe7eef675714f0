#pragma once

struct DirectiveContext;

/// Carries out the directive named, or hands the word to the macro caller; consumes the line.
void process_directive(DirectiveContext& s, const char* name, char delimiter);
