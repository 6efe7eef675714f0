#pragma once
// Declarations shared by the directive handlers and the dispatcher only.
#include <cstdint>

#include "symbols/expression.h"

/// A directive handler: the name as written and the delimiter after it.
using DirectiveHandler = void (*)(const char* name, char delimiter);

/// How a directive's delimiter is checked.
enum class DelimiterRule { BLANK, BLANK_PSUEDO, BLANK_OR_EOL_PAGE, BLANK_OR_EOL, NONE };

/// Applies the delimiter rule, reporting a wrong delimiter after the name.
void check_directive_delimiter(const char* name, char delimiter, DelimiterRule rule);
/// Reads the one operand of AORG, RORG, DORG, BSS and EQU and evaluates it.
ExprValue read_single_operand(const char* directive);
/// After a list item: true when the next item follows; reports a bad list end.
bool list_continues(char delimiter, const char* directive, const char* bad_delimiter_message);
/// Emits a word holding an expression's value by the relocation rule.
void emit_value_word(uint16_t address, const ExprValue& value, const char* text);

void directive_aorg(const char* name, char delimiter);
void directive_rorg(const char* name, char delimiter);
void directive_dorg(const char* name, char delimiter);
void directive_even(const char* name, char delimiter);
void directive_bss(const char* name, char delimiter);
void directive_bes(const char* name, char delimiter);
void directive_dxop(const char* name, char delimiter);
void directive_end(const char* name, char delimiter);
void directive_data(const char* name, char delimiter);
void directive_byte(const char* name, char delimiter);
void directive_text(const char* name, char delimiter);
void directive_equ(const char* name, char delimiter);
void directive_def(const char* name, char delimiter);
void directive_ref(const char* name, char delimiter);
void directive_iflt(const char* name, char delimiter);
void directive_ifle(const char* name, char delimiter);
void directive_ifgt(const char* name, char delimiter);
void directive_ifge(const char* name, char delimiter);
void directive_ifeq(const char* name, char delimiter);
void directive_ifne(const char* name, char delimiter);
void directive_else(const char* name, char delimiter);
void directive_endif(const char* name, char delimiter);
void directive_page(const char* name, char delimiter);
void directive_idt(const char* name, char delimiter);
void directive_titl(const char* name, char delimiter);
void directive_list(const char* name, char delimiter);
void directive_unl(const char* name, char delimiter);
void directive_copy(const char* name, char delimiter);
void directive_macro(const char* name, char delimiter);
