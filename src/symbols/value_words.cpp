/*
 * Turns evaluated words and external symbols into output items. One function picks the relocatable
 * or absolute form for a single word; the other walks the symbol table and gives each external
 * symbol either an item or a warning, which is repeated for editors unless classic diagnostics are
 * chosen.
 */
#include "symbols/value_words.h"

#include <cstdio>

#include "output/console.h"
#include "output/diagnostics.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/source_stack.h"
#include "source/tokenizer.h"
#include "symbols/expression.h"
#include "symbols/symbols_context.h"

void emit_value_word(SymbolContext& s, uint16_t address, const ExprValue& value, const char* text) {
  if (value.kind == KIND_EXTERNAL && address == 0) {
    // The error does not end the call: the word is still emitted below.
    add_line_error_about(s, "External reference at address 0 can't be linked: ",
                         symbol_name(s, value.external_slot));
  }
  if (is_relocatable_word(s, value)) {
    emit_relocatable_word(s, address, value.value, text);
  } else {
    emit_absolute_word(s, address, value.value, text);
  }
}

/// The editor form of the warning about a REF symbol never used, at its REF statement.
static void report_unused_reference(SymbolContext& s, int slot) {
  if (s.options.diagnostics == DiagnosticsFormat::CLASSIC) return;
  char message[TOKEN_LIMIT + 32];
  std::snprintf(message, sizeof message, "Symbol %s REF'd but not used", symbol_name(s, slot));
  Diagnostic d;
  d.severity = Severity::WARNING;
  d.message = message;
  d.position = message_place(s, s.symbol_sites.ref_statement[slot]);
  report_for_editors(s, d);
}

void emit_ref_records(SymbolContext& s) {
  const SymbolTable& t = s.symbols;
  for (int slot = 1; slot <= SYMBOL_SLOTS; slot++) {
    if (t.name_offset[slot] == 0 || t.symbol_kind[slot] != KIND_EXTERNAL) continue;
    char field[7];
    const char* name = symbol_name(s, slot);
    int i = 0;
    // Fits the name to exactly six characters: AB gets four spaces after it, ABCDEFGH is cut to
    // ABCDEF.
    for (; i < 6 && name[i] != '\0'; i++) field[i] = name[i];
    for (; i < 6; i++) field[i] = ' ';
    field[6] = '\0';
    // For an external symbol the value 0 means unused, so it gets the warning and no item.
    if (t.symbol_value[slot] == 0) {
      console_out(s, "Warning - Symbol %s REF'd but not used\n", field);
      report_unused_reference(s, slot);
      continue;
    }
    emit_ref_item(s, t.chain_relocatable[slot], t.symbol_value[slot], field);
  }
}
