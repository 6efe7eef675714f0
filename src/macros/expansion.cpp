/*
 * Expands macro calls into source lines. call_macro finds the macro, stores the call's parameters
 * and switches the source to the macro's body; next_macro_line then builds one line per call,
 * replacing ?x labels and %n parameters and copying [bracketed] text, until it returns false at
 * the body's end. finish_macro_expansion warns of unused parameters and switches back. The state
 * is in s.expansion, which has room for one call at a time, so nested calls are refused.
 */
#include "macros/expansion.h"

#include <cstring>

#include "common/ascii_case.h"
#include "macros/macros_context.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/tokenizer.h"

// Compares without regard to case and returns the first match, or -1 when there is none.
static int find_macro(MacroContext& s, const char* name) {
  const MacroTable& m = s.macros;
  for (int i = 0; i < m.entry_count; i++) {
    if (equal_ignoring_case(name, m.text + m.entries[i].name_start)) return i;
  }
  return -1;
}

/// Reads up to nine parameters from the call line into the parameter text.
static void read_parameters(MacroContext& s) {
  MacroExpansion& x = s.expansion;
  char* token = s.source.token_buffer;
  char delimiter = 0;
  for (int slot = 1; slot <= MACRO_PARAMETER_COUNT; slot++) {
    next_token(s, token, &delimiter);
    int length = static_cast<int>(std::strlen(token));
    // The extra 1 is for the terminator. A total equal to the limit is refused too: with 90 of 100
    // bytes used, 8 characters fit and 9 do not. The copy below depends on this check.
    if (x.parameter_used_space + length + 1 >= MACRO_PARAMETER_SPACE) {
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Out of space for parameters to macro\n");
    }
    x.parameters[slot] = x.parameter_used_space;
    std::memcpy(x.parameter_text + x.parameter_used_space, token, static_cast<size_t>(length) + 1);
    x.parameter_used_space = static_cast<int16_t>(x.parameter_used_space + length + 1);
    // A space or the line's end closes the list; any other delimiter announces another parameter.
    // The loop runs out only when the ninth is followed by such a delimiter, and the nine already
    // read stay stored.
    if (delimiter == '\0' || delimiter == ' ') return;
  }
  add_line_error(s, "Too many parameters in macro call");
}

void call_macro(MacroContext& s, const char* name, char delimiter) {
  MacroExpansion& x = s.expansion;
  if (s.listing.macro_list_mode == MOBJECT) {
    std::memcpy(s.listing.macro_call_text, s.source.line_buffer, MACRO_CALL_TEXT_SIZE);
    // The copy has a fixed size and may cut the line before its terminator, so one is set here.
    s.listing.macro_call_text[MACRO_CALL_TEXT_SIZE - 1] = '\0';
  } else {
    list_macro_call_line(s, s.location_counter, s.source.line_buffer);
  }
  int index = find_macro(s, name);
  if (index < 0) {
    add_line_error_about(s, "Undefined opcode or macro: ", name);
    s.source.line_cursor = LINE_CONSUMED;
    if (s.pass_number == 2) emit_word(s, s.location_counter, 0, '?');
    return;
  }
  // Tested before any expansion field changes, so the expansion under way keeps its parameters and
  // read position.
  if (x.macro_expansion_active) {
    add_line_error_about(s, "Nested calls to macros not allowed: ", name);
    s.source.line_cursor = LINE_CONSUMED;
    return;
  }
  MacroEntry& entry = s.macros.entries[index];
  x.macro_index = static_cast<int16_t>(index);
  x.read_position = entry.body_start;
  // Only a macro's first call in pass 2 turns the listing of its expansion on. Later calls find
  // the mark set and leave the flag at the 0 that end_macro_expansion gave it.
  if (s.pass_number == 2 && !entry.called_in_pass2) {
    s.listing.expansion_listed = 1;
    entry.called_in_pass2 = 1;
  }
  for (int slot = 1; slot <= MACRO_PARAMETER_COUNT; slot++) {
    // -1 means not given, which differs from an empty parameter: that one has a valid offset to an
    // empty string.
    x.parameters[slot] = -1;
    x.parameter_used[slot] = 0;
  }
  x.parameter_used_space = 0;
  x.generator_advanced = 0;
  if (delimiter != '\0') read_parameters(s);
  x.macro_expansion_active = 1;
  s.listing.in_expansion = 1;
  begin_expansion_source(s, name, entry.definition);
  s.source.line_cursor = LINE_CONSUMED;
}

void end_macro_expansion(MacroContext& s) {
  s.expansion.macro_expansion_active = 0;
  s.listing.in_expansion = 0;
  s.listing.expansion_listed = 0;
  end_expansion_source(s);
}

// Counts the two characters like digits from a to z: "az" is followed by "ba". After "zz" comes
// "0a", together with an error.
static void advance_label_generator(MacroContext& s) {
  char* g = s.expansion.label_generator;
  g[1]++;
  if (g[1] > 'z') {
    g[1] = 'a';
    g[0]++;
    if (g[0] > 'z') {
      g[0] = '0';
      add_line_error(s, "Macro symbol generator overflow - too many ? labels");
    }
  }
}

namespace {
/// An expanded line under construction, cut at 179 characters.
struct LineBuilder {
  MacroContext& s;
  char* out;
  int length = 0;
  bool truncated = false;
  // Past the limit, characters are dropped and the error is given once per line, so the caller can
  // read the body line to its end. No terminator is added here.
  void put(char c) {
    if (length < EXPANDED_LINE_LIMIT) {
      out[length++] = c;
    } else if (!truncated) {
      truncated = true;
      add_line_error(s, "Macro expansion line too long - truncated");
    }
  }
  void put_text(const char* text) {
    for (; *text != '\0'; text++) put(*text);
  }
};
}  // namespace

static bool at_line_end(char c) { return c == '\n' || c == '\0'; }

/// ?x: a question mark, x and the generator's two characters.
static void expand_generated_label(MacroContext& s, LineBuilder& line, const char* body, int& pos) {
  MacroExpansion& x = s.expansion;
  char label_char = body[pos];
  // The position stays on the line's end so that the loop in next_macro_line stops there; stepping
  // over it would join the next body line to this one.
  if (at_line_end(label_char)) {
    add_line_error(s, "Invalid ?x label in macro expansion: 'a' <= x <= 'z'");
    line.put('?');
    return;
  }
  pos++;
  unsigned char lower = to_lower_ascii(static_cast<unsigned char>(label_char));
  if (lower < 'a' || lower > 'z') {
    add_line_error(s, "Invalid ?x label in macro expansion: 'a' <= x <= 'z'");
  }
  // All ? labels of one expansion share a pair of characters. With the generator at "ab", ?x and
  // ?y become ?xac and ?yac, and the next call that uses such labels gets "ad".
  if (!x.generator_advanced) {
    advance_label_generator(s);
    x.generator_advanced = 1;
  }
  line.put('?');
  line.put(label_char);
  line.put(x.label_generator[0]);
  line.put(x.label_generator[1]);
}

/// %n: the text of parameter n.
static void expand_parameter(MacroContext& s, LineBuilder& line, const char* body, int& pos) {
  MacroExpansion& x = s.expansion;
  char digit = body[pos];
  int n;
  if (at_line_end(digit)) {
    add_line_error(s, "Invalid parameter in macro body, must be 1..9");
    n = 1;
  } else {
    pos++;
    if (digit >= '1' && digit <= '9') {
      n = digit - '0';
    } else {
      add_line_error(s, "Invalid parameter in macro body, must be 1..9");
      // After the error, parameter 1 is used, so n is a valid index below.
      n = 1;
    }
  }
  if (x.parameters[n] >= 0) {
    line.put_text(x.parameter_text + x.parameters[n]);
    x.parameter_used[n] = 1;
  } else {
    add_line_error(s, "Parameter used in macro body not provided in call");
    line.put('0');
  }
}

/// [text]: copied unchanged, brackets dropped.
static void expand_bracketed(MacroContext& s, LineBuilder& line, const char* body, int& pos) {
  while (!at_line_end(body[pos]) && body[pos] != ']') line.put(body[pos++]);
  // Here the position is on the bracket or on the line's end. Only the bracket is skipped, so an
  // unclosed one does not run into the next line.
  if (body[pos] == ']') {
    pos++;
  } else {
    add_line_error(s, "Missing closing ] in macro body expansion");
  }
}

static void report_unused_parameters(MacroContext& s) {
  const MacroExpansion& x = s.expansion;
  for (int n = 1; n <= MACRO_PARAMETER_COUNT; n++) {
    if (x.parameters[n] >= 0 && !x.parameter_used[n]) {
      add_line_warning_about(
          s, "Parameter defined but not used: ", x.parameter_text + x.parameters[n]);
    }
  }
}

void finish_macro_expansion(MacroContext& s) {
  // Comes before the flush so that its warnings go out while the expansion is still marked active.
  report_unused_parameters(s);
  flush_line_errors(s);
  end_macro_expansion(s);
}

bool next_macro_line(MacroContext& s, char* buffer) {
  MacroExpansion& x = s.expansion;
  const char* body = s.macros.text;
  int pos = x.read_position;
  // A terminator at the read position marks the body's end. The buffer is then left untouched and
  // the expansion stays active until it is ended.
  if (pos >= MACRO_TEXT_SIZE || body[pos] == '\0') return false;
  // Built aside and cut at 179 characters, so the line buffer is never written past its end.
  char built[LINE_BUFFER_SIZE];
  LineBuilder line{s, built};
  // The helpers take the position by reference and leave it after what they used, so the loop goes
  // on from there.
  while (pos < MACRO_TEXT_SIZE && !at_line_end(body[pos])) {
    char c = body[pos++];
    if (c == '?') {
      expand_generated_label(s, line, body, pos);
    } else if (c == '%') {
      expand_parameter(s, line, body, pos);
    } else if (c == '[') {
      expand_bracketed(s, line, body, pos);
    } else {
      line.put(c);
    }
  }
  if (pos < MACRO_TEXT_SIZE && body[pos] == '\n') pos++;
  // Saved past the newline for the next call. A last line without a newline leaves it on the
  // terminator, and the next call returns false.
  x.read_position = static_cast<int16_t>(pos);
  std::memcpy(buffer, built, static_cast<size_t>(line.length));
  buffer[line.length] = '\0';
  return true;
}
