// DATA, BYTE and TEXT.
#include "directives/directives_context.h"
#include "directives/handlers.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/tokenizer.h"
#include "symbols/value_words.h"

// Each item takes one word. The location counter advances alike in both passes, so labels after
// the list get the same address in each.
void directive_data(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  char* token = s.source.token_buffer;
  bool first = true;
  char item_delimiter = 0;
  do {
    next_token(s, token, &item_delimiter);
    // Outlives this statement: directive_byte and the IF forms, which place no word themselves,
    // pass it to evaluate_expression.
    s.placed_word_address = s.location_counter;
    // Pass 1 needs only the number of items: an item's value and its errors count in pass 2.
    if (s.pass_number == 2) {
      // Only the first item carries the source text; later ones pass a blank, so the statement is
      // not repeated for each word.
      emit_value_word(s, s.location_counter, evaluate_expression(s, token, s.location_counter),
                      first ? s.source.line_buffer : " ");
    }
    // The counter wraps at 16 bits: 0xFFFE + 2 gives 0.
    s.location_counter = static_cast<uint16_t>(s.location_counter + 2);
    first = false;
  } while (list_continues(s, item_delimiter, "DATA", "Invalid delimiter in DATA list"));
}

void directive_byte(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  char* token = s.source.token_buffer;
  bool first = true;
  char item_delimiter = 0;
  do {
    next_token(s, token, &item_delimiter);
    if (s.pass_number == 2) {
      // A byte is no word of its own, so the last placed word's address is passed here, where
      // directive_data passes the location counter.
      ExprValue v = evaluate_expression(s, token, s.placed_word_address);
      if (v.kind != KIND_ABSOLUTE) add_line_error_about(s, "BYTE operand must be absolute: ", name);
      if (first) list_object_line(s, s.location_counter, v.value, s.source.line_buffer, ' ');
      // Only the low eight bits are stored: 0x1234 gives 0x34, and -1 gives 0xFF.
      emit_byte(s, s.location_counter, static_cast<uint16_t>(v.value & 0xFF));
    }
    s.location_counter = static_cast<uint16_t>(s.location_counter + 1);
    first = false;
  } while (list_continues(s, item_delimiter, "BYTE", "Invalid delimeter in BYTE list"));
}

// Emits the byte in pass 2 only but counts it in both, which keeps the passes' addresses equal.
static void place_text_char(DirectiveContext& s, char c) {
  if (s.pass_number == 2) {
    emit_byte(s, s.location_counter, static_cast<unsigned char>(c));
    if (s.text_listing)
      list_object_line(s, s.location_counter, static_cast<unsigned char>(c), " ", ' ');
  }
  s.location_counter = static_cast<uint16_t>(s.location_counter + 1);
}

// Scans the line itself instead of calling next_token, so blanks and commas inside the string are
// kept. The first character after the blanks becomes the delimiter, whatever it is: /AB/ places A
// and B.
void directive_text(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  const char* line = s.source.line_buffer;
  int i = s.source.line_cursor;
  // Must come before the first read of line[i], since a cursor this large points outside the
  // buffer.
  if (i >= LINE_BUFFER_SIZE) {
    add_line_error(s, "String missing for TEXT");
    return;
  }
  while (line[i] == ' ' || line[i] == '\t') i++;
  if (line[i] == '\0') {
    add_line_error(s, "String missing for TEXT");
    return;
  }
  // The Editor/Assembler writes TEXT -'AB' for a string whose last character is negated.
  bool negated = line[i] == '-' && line[i + 1] == '\'' && editor_assembler_rules(s);
  if (negated) i++;
  char quote = static_cast<char>(line[i] & 0x7F);
  // When the last character is negated, each one is placed once the next is known.
  bool holding = false;
  char held = 0;
  for (;;) {
    i++;
    if (line[i] == '\0') {
      // Without a closing delimiter the held character goes out unchanged; only a proper end
      // negates it.
      if (holding) place_text_char(s, held);
      add_line_error(s, "Missing trailing delimeter in TEXT");
      return;
    }
    char c = static_cast<char>(line[i] & 0x7F);
    if (c == quote) {
      // A doubled delimiter stands for one character of the text: 'IT''S' places IT'S. A single
      // one ends the string, and the rest of the line is not read.
      if (line[i + 1] == '\0' || (line[i + 1] & 0x7F) != quote) {
        // For -'AB' the A (0x41) is already placed and the held B (0x42) goes out as 0xBE. An
        // empty string holds nothing and places nothing.
        if (holding) place_text_char(s, static_cast<char>(-held));
        return;
      }
      i++;
    }
    if (!negated) {
      place_text_char(s, c);
      continue;
    }
    if (holding) place_text_char(s, held);
    held = c;
    holding = true;
  }
}
