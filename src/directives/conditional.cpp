// IFLT, IFLE, IFGT, IFGE, IFEQ, IFNE (and IF), ELSE and ENDIF.
#include "directives/directives_context.h"
#include "directives/handlers.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/tokenizer.h"

enum class Condition { LT, LE, GT, GE, EQ, NE };

// Evaluates the operand, compares it with zero and records the outcome in two flags: cond_active
// says a block is open, cond_skip that its condition failed. Both stay set until directive_endif
// clears them.
static void conditional(DirectiveContext& s, const char* name, char delimiter,
                        Condition condition) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  char* token = s.source.token_buffer;
  char operand_delimiter = 0;
  next_token(s, token, &operand_delimiter);
  ExprValue v = evaluate_expression(s, token, s.placed_word_address);
  // An operand of another kind is reported, yet its value is still compared below, so the block
  // opens and its ENDIF finds an IF.
  if (v.kind != KIND_ABSOLUTE)
    add_line_error_about(s, "IF operand must be absolute, not REF: ", name);
  // cond_active is a flag and not a depth, so the first ENDIF closes every open IF. A nested IF is
  // reported but still evaluated, and can turn skipping on.
  if (s.source.cond_active) add_line_error_about(s, "IF Blocks cannot contain IF's: ", name);
  s.source.cond_active = 1;
  // The comparisons are signed on 16 bits: 0xFFFF counts as -1, so IFLT, IFLE and IFNE hold for it
  // while IFGT, IFGE and IFEQ fail.
  int16_t value = static_cast<int16_t>(v.value);
  bool holds = false;
  switch (condition) {
    case Condition::LT:
      holds = value < 0;
      break;
    case Condition::LE:
      holds = value <= 0;
      break;
    case Condition::GT:
      holds = value > 0;
      break;
    case Condition::GE:
      holds = value >= 0;
      break;
    case Condition::EQ:
      holds = value == 0;
      break;
    case Condition::NE:
      holds = value != 0;
      break;
  }
  if (!holds) s.source.cond_skip = 1;
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
}

void directive_iflt(DirectiveContext& s, const char* name, char delimiter) {
  conditional(s, name, delimiter, Condition::LT);
}
void directive_ifle(DirectiveContext& s, const char* name, char delimiter) {
  conditional(s, name, delimiter, Condition::LE);
}
void directive_ifgt(DirectiveContext& s, const char* name, char delimiter) {
  conditional(s, name, delimiter, Condition::GT);
}
void directive_ifge(DirectiveContext& s, const char* name, char delimiter) {
  conditional(s, name, delimiter, Condition::GE);
}
void directive_ifeq(DirectiveContext& s, const char* name, char delimiter) {
  conditional(s, name, delimiter, Condition::EQ);
}
void directive_ifne(DirectiveContext& s, const char* name, char delimiter) {
  conditional(s, name, delimiter, Condition::NE);
}

// Leaves cond_active and cond_skip as they are.
void directive_else(DirectiveContext& s, const char* name, char) {
  if (!s.source.cond_active) add_line_error_about(s, "ELSE without preceding IF: ", name);
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
}

void directive_endif(DirectiveContext& s, const char* name, char) {
  if (!s.source.cond_active)
    add_line_error_about(s, "ENDIF statement not preceded by an IF: ", name);
  // Both flags are cleared even after the error above, so the next IF starts from a closed block.
  s.source.cond_active = 0;
  s.source.cond_skip = 0;
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
}
