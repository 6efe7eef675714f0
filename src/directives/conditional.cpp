// IFLT, IFLE, IFGT, IFGE, IFEQ, IFNE (and IF), ELSE and ENDIF.
#include "directives/handlers.h"
#include "driver/state.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/tokenizer.h"

enum class Condition { LT, LE, GT, GE, EQ, NE };

// Reads one operand and tests it against zero. The outcome lives in two flags, cond_active for an
// open block and cond_skip for a condition that failed; directive_endif clears both.
static void conditional(const char* name, char delimiter, Condition condition) {
  AssemblyState& s = g_state;
  check_directive_delimiter(name, delimiter, DelimiterRule::BLANK);
  char* token = s.source.token_buffer;
  char operand_delimiter = 0;
  // This overwrites the shared token buffer; name stays valid because process_directive passes its
  // own copy.
  next_token(token, &operand_delimiter);
  ExprValue v = evaluate_expression(token);
  if (v.kind != KIND_ABSOLUTE) add_line_error_about("IF operand must be absolute, not REF: ", name);
  // There is one flag and no depth count, so an inner IF is reported but still evaluated, and the
  // first ENDIF closes everything.
  if (s.source.cond_active) add_line_error_about("IF Blocks cannot contain IF's: ", name);
  s.source.cond_active = 1;
  // The comparison is signed and 16 bits wide: 0xFFFF counts as -1, so IFLT holds and IFGT does
  // not.
  int16_t value = static_cast<int16_t>(v.value);
  bool holds = false;
  switch (condition) {
    case Condition::LT: holds = value < 0; break;
    case Condition::LE: holds = value <= 0; break;
    case Condition::GT: holds = value > 0; break;
    case Condition::GE: holds = value >= 0; break;
    case Condition::EQ: holds = value == 0; break;
    case Condition::NE: holds = value != 0; break;
  }
  // A condition that holds leaves the flag alone, so an inner IF can't end a skip already in
  // force.
  if (!holds) s.source.cond_skip = 1;
  if (s.pass_number == 2) list_source_line(s.source.line_buffer);
}

void directive_iflt(const char* name, char delimiter) {
  conditional(name, delimiter, Condition::LT);
}
void directive_ifle(const char* name, char delimiter) {
  conditional(name, delimiter, Condition::LE);
}
void directive_ifgt(const char* name, char delimiter) {
  conditional(name, delimiter, Condition::GT);
}
void directive_ifge(const char* name, char delimiter) {
  conditional(name, delimiter, Condition::GE);
}
void directive_ifeq(const char* name, char delimiter) {
  conditional(name, delimiter, Condition::EQ);
}
void directive_ifne(const char* name, char delimiter) {
  conditional(name, delimiter, Condition::NE);
}

// Changes neither flag; without an open IF the error is added and the line is still listed in pass
// 2.
void directive_else(const char* name, char) {
  AssemblyState& s = g_state;
  if (!s.source.cond_active) add_line_error_about("ELSE without preceding IF: ", name);
  if (s.pass_number == 2) list_source_line(s.source.line_buffer);
}

// Both flags are cleared even when no IF is open, so assembly goes on outside any block after the
// error.
void directive_endif(const char* name, char) {
  AssemblyState& s = g_state;
  if (!s.source.cond_active) add_line_error_about("ENDIF statement not preceded by an IF: ", name);
  s.source.cond_active = 0;
  s.source.cond_skip = 0;
  if (s.pass_number == 2) list_source_line(s.source.line_buffer);
}
