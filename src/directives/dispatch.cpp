#include "directives/dispatch.h"

#include <cstring>

#include "directives/handlers.h"
#include "driver/state.h"
#include "macros/expansion.h"
#include "macros/macro_store.h"
#include "output/line_errors.h"
#include "output/object_file.h"
#include "source/tokenizer.h"
#include "symbols/ascii_case.h"

namespace {
struct DirectiveRow {
  const char* name;
  DirectiveHandler handler;
};
}  // namespace

// Searched in this order; the first name that matches runs.
static constexpr DirectiveRow DIRECTIVES[] = {
    {"AORG", directive_aorg},   {"RORG", directive_rorg},   {"DORG", directive_dorg},
    {"EVEN", directive_even},   {"DEF", directive_def},     {"REF", directive_ref},
    {"COPY", directive_copy},   {"EQU", directive_equ},     {"DATA", directive_data},
    {"IFLT", directive_iflt},   {"IFLE", directive_ifle},   {"IFGT", directive_ifgt},
    {"IFGE", directive_ifge},   {"IFEQ", directive_ifeq},   {"IFNE", directive_ifne},
    {"IF", directive_ifne},     {"ELSE", directive_else},   {"ENDIF", directive_endif},
    {"BYTE", directive_byte},   {"PAGE", directive_page},   {"IDT", directive_idt},
    {"TITL", directive_titl},   {"TEXT", directive_text},   {"BSS", directive_bss},
    {"LIST", directive_list},   {"UNL", directive_unl},     {"MACRO", directive_macro},
    {"END", directive_end},
};

void process_directive(const char* name, char delimiter) {
  // The operands are read into the shared token buffer, so the name is kept aside.
  char directive[TOKEN_LIMIT];
  int length = 0;
  while (length < TOKEN_LIMIT - 1 && name[length] != '\0') {
    directive[length] = name[length];
    length++;
  }
  directive[length] = '\0';
  DirectiveHandler handler = nullptr;
  // The first letter, compared first, rules out most rows without a full comparison.
  unsigned char first = to_upper_ascii(static_cast<unsigned char>(directive[0]));
  for (const DirectiveRow& row : DIRECTIVES) {
    if (static_cast<unsigned char>(row.name[0]) == first && equal_ignoring_case(directive, row.name)) {
      handler = row.handler;
      break;
    }
  }
  if (handler != nullptr) {
    handler(directive, delimiter);
  } else {
    call_macro(directive, delimiter);
  }
  g_state.source.line_cursor = LINE_CONSUMED;
}

void check_directive_delimiter(const char* name, char delimiter, DelimiterRule rule) {
  bool blank = delimiter == ' ';
  bool eol = delimiter == '\0';
  switch (rule) {
    case DelimiterRule::BLANK:
      if (!blank) add_line_error_about("Pseudo op must be followed by blank or tab: ", name);
      break;
    case DelimiterRule::BLANK_PSUEDO:
      if (!blank) add_line_error_about("Psuedo op must be followed by blank or tab: ", name);
      break;
    case DelimiterRule::BLANK_OR_EOL_PAGE:
      if (!blank && !eol) {
        add_line_error_about("Pseudo op must be followed by blank, tab, or eol: ", name);
      }
      break;
    case DelimiterRule::BLANK_OR_EOL:
      if (!blank && !eol) add_line_error_about("Pseudo op must be followed by blank or tab: ", name);
      break;
    case DelimiterRule::NONE:
      break;
  }
}

ExprValue read_single_operand(const char* directive) {
  char* token = g_state.source.token_buffer;
  char delimiter = 0;
  next_token(token, &delimiter);
  if (delimiter != ' ' && delimiter != '\0') {
    char message[32];
    std::snprintf(message, sizeof message, "Too many values for %s", directive);
    add_line_error(message);
  }
  return evaluate_expression(token);
}

bool list_continues(char delimiter, const char* directive, const char* bad_delimiter_message) {
  if (delimiter == ',') {
    if (line_has_further_token()) return true;
    char message[32];
    std::snprintf(message, sizeof message, "%s can't end with ','", directive);
    add_line_error(message);
  }
  if (delimiter != ' ' && delimiter != '\0') add_line_error(bad_delimiter_message);
  return false;
}

void emit_value_word(uint16_t address, const ExprValue& value, const char* text) {
  if (value.kind == KIND_EXTERNAL && address == 0) {
    add_line_error_about("External reference at address 0 can't be linked: ",
                         symbol_name(value.external_slot));
  }
  if (is_relocatable_word(value)) {
    emit_relocatable_word(address, value.value, text);
  } else {
    emit_absolute_word(address, value.value, text);
  }
}

void directive_macro(const char*, char) { define_macro(); }
