// EQU, DEF, REF and DXOP.
#include <cstdio>
#include <cstring>

#include "directives/directives_context.h"
#include "directives/dxop_names.h"
#include "directives/handlers.h"
#include "encoding/operands.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/source_records.h"
#include "source/tokenizer.h"

/// A --define value replaces the source's own: a warning, not an error, so that a source can
/// keep its default.
static void report_equ_override(DirectiveContext& s, uint16_t command_line_value,
                                uint16_t equ_value) {
  char message[80];
  // Both values are 16 bits wide, so four hex digits are enough and the text takes 62 of the 80
  // characters.
  std::snprintf(message, sizeof message,
                "WARNING: Command-line value >%04X replaces EQU value >%04X of ",
                command_line_value, equ_value);
  add_uncounted_warning_about(s, message, s.current_label);
}

// Pass 1 defines the label. Pass 2 defines nothing: it lists the stored value, evaluates the
// operand again and reports a difference. A label set on the command line is not redefined here.
void directive_equ(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  char* token = s.source.token_buffer;
  char operand_delimiter = 0;
  next_token(s, token, &operand_delimiter);
  // With the operand 1,2 the comma is reported, but the first value is still used.
  if (operand_delimiter != ' ' && operand_delimiter != '\0')
    add_line_error(s, "Too many values for EQU");
  if (s.current_label[0] == '\0') {
    if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
    add_line_error(s, "Label missing from EQU");
    return;
  }
  bool overridden = is_command_line_symbol(s, s.current_label);
  if (s.pass_number == 1) {
    ExprValue v = evaluate_expression(s, token, s.placed_word_address);
    bool defined = v.kind == KIND_ABSOLUTE || v.kind == KIND_RELOCATABLE;
    if (defined && !overridden) insert_symbol(s, s.current_label, v.value, v.kind);
    return;
  }
  int32_t stored = 0;
  find_symbol(s, s.current_label, &stored);
  list_object_line(s, 0, static_cast<uint16_t>(stored), s.source.line_buffer, ' ');
  ExprValue w = evaluate_expression(s, token, s.placed_word_address);
  if (overridden) {
    report_equ_override(s, static_cast<uint16_t>(stored), w.value);
  } else if (w.value != static_cast<uint16_t>(stored)) {
    // Reached, for example, when the label is stored as 5 and this operand gives 6; the stored
    // value stands.
    add_line_error_about(s, "Multiply defined EQUates", s.current_label);
  }
  if (w.kind == KIND_EXTERNAL)
    add_line_error_about(s, "Illegal forward reference on EQUATE: ", s.current_label);
}

// Names are looked up in pass 2, when labels defined further down the source are in the symbol
// table too; pass 1 only steps through the list.
void directive_def(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK_PSUEDO);
  char* token = s.source.token_buffer;
  bool first = true;
  char item_delimiter = 0;
  do {
    next_token(s, token, &item_delimiter);
    // In a do-while loop, continue goes to the condition, so list_continues still checks the
    // delimiter and decides whether another name follows.
    if (s.pass_number != 2) continue;
    if (s.records != nullptr) record_listed_name(s, token, true);
    int32_t value = 0;
    int slot = find_symbol(s, token, &value);
    if (slot == 0) {
      add_line_error_about(s, "DEF'd symbol name not found: ", token);
    } else if (s.symbols.symbol_kind[slot] == KIND_EXTERNAL) {
      add_line_error_about(s, "DEF'd symbol name cannot be REF: ", token);
    } else {
      // The source line is shown with the first name that is accepted; later names get a listing
      // line with a blank in its place.
      list_object_line(s, s.location_counter, static_cast<uint16_t>(value),
                       first ? s.source.line_buffer : " ", ' ');
      note_export(s, slot);
      emit_def_record(s, token, static_cast<uint16_t>(value),
                      s.symbols.symbol_kind[slot] == KIND_RELOCATABLE);
      first = false;
    }
  } while (list_continues(s, item_delimiter, "DEF", "Invalid delimiter in DEF list"));
}

// Pass 1 enters each name as external with value 0, so that it is known before pass 2 lists it and
// notes the statement against its symbol slot.
void directive_ref(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK_PSUEDO);
  char* token = s.source.token_buffer;
  bool first = true;
  char item_delimiter = 0;
  do {
    next_token(s, token, &item_delimiter);
    if (s.pass_number == 1) {
      if (s.records != nullptr) record_ref_site(s, token);
      insert_symbol(s, token, 0, KIND_EXTERNAL);
    } else {
      if (s.records != nullptr) record_listed_name(s, token, false);
      int32_t value = 0;
      int slot = find_symbol(s, token, &value);
      note_ref_statement(s, slot);
      note_definition(s, slot, s.line_number);
      list_object_line(s, 0, static_cast<uint16_t>(value), first ? s.source.line_buffer : " ", ' ');
    }
    first = false;
  } while (list_continues(s, item_delimiter, "REF", "Invalid delimiter in REF list"));
}

void directive_dxop(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  char* token = s.source.token_buffer;
  char item_delimiter = 0;
  next_token(s, token, &item_delimiter);
  // The number must stand on this line: no operand is taken from the next one.
  if (item_delimiter != ',' || !line_has_further_token(s)) {
    add_line_error_about(s, "Missing operand: ", name);
    return;
  }
  char operation[TOKEN_LIMIT];
  // The token lies in the shared token buffer, so the name is copied out before the number is
  // read, which may reuse that buffer.
  std::strcpy(operation, token);
  uint16_t number = read_four_bit_operand(s, s.placed_word_address, &item_delimiter);
  // Fails only when a new name meets a full table. A name already there just gets its number
  // replaced, so meeting the same line again in pass 2 takes no further row.
  if (!define_dxop(s, operation, number))
    add_line_error_about(s, "Too many DXOP names: ", operation);
}
