// EQU, DEF and REF.
#include "directives/handlers.h"
#include "driver/state.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/tokenizer.h"

void directive_equ(const char* name, char delimiter) {
  AssemblyState& s = g_state;
  check_directive_delimiter(name, delimiter, DelimiterRule::BLANK);
  char* token = s.source.token_buffer;
  char operand_delimiter = 0;
  next_token(token, &operand_delimiter);
  if (operand_delimiter != ' ' && operand_delimiter != '\0') add_line_error("Too many values for EQU");
  if (s.current_label[0] == '\0') {
    if (s.pass_number == 2) list_source_line(s.source.line_buffer);
    add_line_error("Label missing from EQU");
    return;
  }
  if (s.pass_number == 1) {
    ExprValue v = evaluate_expression(token);
    if (v.kind == KIND_ABSOLUTE || v.kind == KIND_RELOCATABLE) insert_symbol(s.current_label, v.value, v.kind);
    return;
  }
  int32_t stored = 0;
  find_symbol(s.current_label, &stored);
  list_object_line(0, static_cast<uint16_t>(stored), s.source.line_buffer, ' ');
  ExprValue w = evaluate_expression(token);
  if (w.value != static_cast<uint16_t>(stored)) add_line_error_about("Multiply defined EQUates", s.current_label);
  if (w.kind == KIND_EXTERNAL) add_line_error_about("Illegal forward reference on EQUATE: ", s.current_label);
}

void directive_def(const char* name, char delimiter) {
  AssemblyState& s = g_state;
  check_directive_delimiter(name, delimiter, DelimiterRule::BLANK_PSUEDO);
  char* token = s.source.token_buffer;
  bool first = true;
  char item_delimiter = 0;
  do {
    next_token(token, &item_delimiter);
    if (s.pass_number != 2) continue;
    int32_t value = 0;
    int slot = find_symbol(token, &value);
    if (slot == 0) {
      add_line_error_about("DEF'd symbol name not found: ", token);
    } else if (s.symbols.symbol_kind[slot] == KIND_EXTERNAL) {
      add_line_error_about("DEF'd symbol name cannot be REF: ", token);
    } else {
      list_object_line(s.location_counter, static_cast<uint16_t>(value), first ? s.source.line_buffer : " ", ' ');
      emit_def_record(token, static_cast<uint16_t>(value), static_cast<SymbolKind>(s.symbols.symbol_kind[slot]));
      first = false;
    }
  } while (list_continues(item_delimiter, "DEF", "Invalid delimiter in DEF list"));
}

void directive_ref(const char* name, char delimiter) {
  AssemblyState& s = g_state;
  check_directive_delimiter(name, delimiter, DelimiterRule::BLANK_PSUEDO);
  char* token = s.source.token_buffer;
  bool first = true;
  char item_delimiter = 0;
  do {
    next_token(token, &item_delimiter);
    if (s.pass_number == 1) {
      insert_symbol(token, 0, KIND_EXTERNAL);
    } else {
      int32_t value = 0;
      note_ref_statement(find_symbol(token, &value));
      list_object_line(0, static_cast<uint16_t>(value), first ? s.source.line_buffer : " ", ' ');
    }
    first = false;
  } while (list_continues(item_delimiter, "REF", "Invalid delimiter in REF list"));
}
