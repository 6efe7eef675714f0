#pragma once
// Declarations shared by the directive handlers and the dispatcher only.
#include <cstdint>

#include "symbols/expression.h"

struct DirectiveContext;

/// A directive handler: the name as written and the delimiter after it.
using DirectiveHandler = void (*)(DirectiveContext& s, const char* name, char delimiter);

/// How a directive's delimiter is checked.
enum class DelimiterRule { BLANK, BLANK_PSUEDO, BLANK_OR_EOL_PAGE, BLANK_OR_EOL, NONE };

/// Applies the delimiter rule, reporting a wrong delimiter after the name.
void check_directive_delimiter(DirectiveContext& s, const char* name, char delimiter,
                               DelimiterRule rule);
/// Reads the one operand of AORG, RORG, DORG, BSS and EQU and evaluates it.
ExprValue read_single_operand(DirectiveContext& s, const char* directive);
/// After a list item: true when the next item follows; reports a bad list end.
bool list_continues(DirectiveContext& s, char delimiter, const char* directive,
                    const char* bad_delimiter_message);

void directive_aorg(DirectiveContext& s, const char* name, char delimiter);
void directive_rorg(DirectiveContext& s, const char* name, char delimiter);
void directive_dorg(DirectiveContext& s, const char* name, char delimiter);
void directive_even(DirectiveContext& s, const char* name, char delimiter);
void directive_bss(DirectiveContext& s, const char* name, char delimiter);
void directive_bes(DirectiveContext& s, const char* name, char delimiter);
void directive_dxop(DirectiveContext& s, const char* name, char delimiter);
void directive_end(DirectiveContext& s, const char* name, char delimiter);
void directive_data(DirectiveContext& s, const char* name, char delimiter);
void directive_byte(DirectiveContext& s, const char* name, char delimiter);
void directive_text(DirectiveContext& s, const char* name, char delimiter);
void directive_equ(DirectiveContext& s, const char* name, char delimiter);
void directive_def(DirectiveContext& s, const char* name, char delimiter);
void directive_ref(DirectiveContext& s, const char* name, char delimiter);
void directive_iflt(DirectiveContext& s, const char* name, char delimiter);
void directive_ifle(DirectiveContext& s, const char* name, char delimiter);
void directive_ifgt(DirectiveContext& s, const char* name, char delimiter);
void directive_ifge(DirectiveContext& s, const char* name, char delimiter);
void directive_ifeq(DirectiveContext& s, const char* name, char delimiter);
void directive_ifne(DirectiveContext& s, const char* name, char delimiter);
void directive_else(DirectiveContext& s, const char* name, char delimiter);
void directive_endif(DirectiveContext& s, const char* name, char delimiter);
void directive_page(DirectiveContext& s, const char* name, char delimiter);
void directive_idt(DirectiveContext& s, const char* name, char delimiter);
void directive_titl(DirectiveContext& s, const char* name, char delimiter);
void directive_list(DirectiveContext& s, const char* name, char delimiter);
void directive_unl(DirectiveContext& s, const char* name, char delimiter);
void directive_copy(DirectiveContext& s, const char* name, char delimiter);
void directive_macro(DirectiveContext& s, const char* name, char delimiter);
