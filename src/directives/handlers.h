#pragma once
// Declarations shared by the directive handlers and the dispatcher only.
#include <cstdint>

#include "symbols/expression.h"

struct AssemblyState;

/// A directive handler: the name as written and the delimiter after it.
using DirectiveHandler = void (*)(AssemblyState& s, const char* name, char delimiter);

/// How a directive's delimiter is checked.
enum class DelimiterRule { BLANK, BLANK_PSUEDO, BLANK_OR_EOL_PAGE, BLANK_OR_EOL, NONE };

/// Applies the delimiter rule, reporting a wrong delimiter after the name.
void check_directive_delimiter(AssemblyState& s, const char* name, char delimiter,
                               DelimiterRule rule);
/// Reads the one operand of AORG, RORG, DORG, BSS and EQU and evaluates it.
ExprValue read_single_operand(AssemblyState& s, const char* directive);
/// After a list item: true when the next item follows; reports a bad list end.
bool list_continues(AssemblyState& s, char delimiter, const char* directive,
                    const char* bad_delimiter_message);

void directive_aorg(AssemblyState& s, const char* name, char delimiter);
void directive_rorg(AssemblyState& s, const char* name, char delimiter);
void directive_dorg(AssemblyState& s, const char* name, char delimiter);
void directive_even(AssemblyState& s, const char* name, char delimiter);
void directive_bss(AssemblyState& s, const char* name, char delimiter);
void directive_bes(AssemblyState& s, const char* name, char delimiter);
void directive_dxop(AssemblyState& s, const char* name, char delimiter);
void directive_end(AssemblyState& s, const char* name, char delimiter);
void directive_data(AssemblyState& s, const char* name, char delimiter);
void directive_byte(AssemblyState& s, const char* name, char delimiter);
void directive_text(AssemblyState& s, const char* name, char delimiter);
void directive_equ(AssemblyState& s, const char* name, char delimiter);
void directive_def(AssemblyState& s, const char* name, char delimiter);
void directive_ref(AssemblyState& s, const char* name, char delimiter);
void directive_iflt(AssemblyState& s, const char* name, char delimiter);
void directive_ifle(AssemblyState& s, const char* name, char delimiter);
void directive_ifgt(AssemblyState& s, const char* name, char delimiter);
void directive_ifge(AssemblyState& s, const char* name, char delimiter);
void directive_ifeq(AssemblyState& s, const char* name, char delimiter);
void directive_ifne(AssemblyState& s, const char* name, char delimiter);
void directive_else(AssemblyState& s, const char* name, char delimiter);
void directive_endif(AssemblyState& s, const char* name, char delimiter);
void directive_page(AssemblyState& s, const char* name, char delimiter);
void directive_idt(AssemblyState& s, const char* name, char delimiter);
void directive_titl(AssemblyState& s, const char* name, char delimiter);
void directive_list(AssemblyState& s, const char* name, char delimiter);
void directive_unl(AssemblyState& s, const char* name, char delimiter);
void directive_copy(AssemblyState& s, const char* name, char delimiter);
void directive_macro(AssemblyState& s, const char* name, char delimiter);
