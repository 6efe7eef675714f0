/*
 * Keeps macro definitions in one flat character store, where each macro is its upper-case name, a
 * zero, its body and a zero. Pass 1 fills the store and pass 2 only lists the definitions. Both
 * passes run the same token loop, since append_macro_text does nothing outside pass 1. An entry
 * counts as defined once its body has been read to ENDM.
 */
#include "macros/macro_store.h"

#include <cstring>

#include "common/ascii_case.h"
#include "macros/macros_context.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/source_records.h"
#include "source/tokenizer.h"

void append_macro_text(MacroContext& s, const char* text, char terminator) {
  if (s.pass_number != 1) return;
  MacroTable& m = s.macros;
  auto store = [&](char c) {
    // Checked for each character, terminators included. The fatal stop throws, so nothing is
    // written past the array.
    if (m.used >= MACRO_TEXT_SIZE) {
      fatal_stop_stderr(s, FATAL_EXIT_STATUS, "\nFATAL error: Out of macro table space on %s\n",
                        s.current_label);
    }
    m.text[m.used++] = c;
  };
  for (const char* p = text; *p != '\0'; p++) store(*p);
  store(terminator);
}

/// Stores the body token by token up to ENDM (pass 1) or lists its lines (pass 2).
static void read_macro_body(MacroContext& s) {
  char* token = s.source.token_buffer;
  char previous = '\n';
  for (;;) {
    char delimiter = 0;
    next_token(s, token, &delimiter);
    if (equal_ignoring_case(token, "ENDM")) {
      list_macro_definition_line(s, s.source.line_buffer);
      // A label in front of ENDM leaves a line open, so it gets its newline before the zero that
      // ends the body.
      append_macro_text(s, previous != '\n' ? "\n" : "", '\0');
      return;
    }
    if (delimiter == '\0') {
      list_macro_definition_line(s, s.source.line_buffer);
      delimiter = '\n';
    }
    if (delimiter == ' ') delimiter = '\t';
    // Every stored line has a label column: MOV ended by a blank becomes tab, MOV, tab, while LOOP
    // ended by a colon becomes LOOP, colon, tab.
    if (previous == '\n' && delimiter != ':') append_macro_text(s, "", '\t');
    append_macro_text(s, token, delimiter);
    if (delimiter == ':') append_macro_text(s, "", '\t');
    previous = delimiter;
  }
}

void define_macro(MacroContext& s) {
  MacroTable& m = s.macros;
  if (s.pass_number == 1 && m.entry_count >= MACRO_ENTRY_LIMIT) {
    fatal_stop_stderr(s, FATAL_EXIT_STATUS, "\nFATAL error: Out of macro entry space on %s\n",
                      s.current_label);
  }
  if (s.expansion.macro_expansion_active) {
    add_line_error_about(s, "Nested MACRO definitions not allowed: ", s.current_label);
    s.source.line_cursor = LINE_CONSUMED;
    return;
  }
  if (s.current_label[0] == '\0') {
    add_line_error(s, "Missing macro name");
    // With a placeholder name the body is still read up to ENDM.
    std::strcpy(s.current_label, "MACROXYYZ");
  }
  MacroEntry* entry = nullptr;
  if (s.pass_number == 1) {
    entry = &m.entries[m.entry_count];
    entry->name_start = m.used;
    upper_case_in_place(s.current_label);
    append_macro_text(s, s.current_label, '\0');
    entry->called_in_pass2 = 0;
    entry->body_start = m.used;
    entry->definition = current_position(s);
    entry->definition.column = 0;
  } else {
    list_macro_definition_line(s, s.source.line_buffer);
  }
  s.source.line_cursor = LINE_CONSUMED;
  read_macro_body(s);
  if (s.records != nullptr) record_macro_end(s, m.entry_count);
  if (s.pass_number == 1) m.entry_count++;
  s.source.line_cursor = LINE_CONSUMED;
}
