// PAGE, IDT, TITL, LIST and UNL.
#include <cstring>

#include "common/ascii_case.h"
#include "directives/directives_context.h"
#include "directives/handlers.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/tokenizer.h"

void directive_page(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK_OR_EOL_PAGE);
  if (s.pass_number == 2) {
    list_source_line(s, s.source.line_buffer);
    listing_write(s, "\f");
  }
}

/// Copies a quoted operand read straight from the line into field (blank padded); gives whether
/// the closing apostrophe came within the limit, or -1 when the operand does not start with one.
static int read_quoted_operand(DirectiveContext& s, char* field, int limit) {
  const SourceState& src = s.source;
  int i = src.line_cursor;
  if (i >= LINE_BUFFER_SIZE || src.line_buffer[i] != '\'') return -1;
  i++;
  for (int k = 0; k < limit; k++) field[k] = ' ';
  int copied = 0;
  while (copied < limit && src.line_buffer[i] != '\'' && src.line_buffer[i] != '\0') {
    field[copied++] = src.line_buffer[i++];
  }
  return src.line_buffer[i] == '\'' ? 1 : 0;
}

void directive_idt(DirectiveContext& s, const char* name, char delimiter) {
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  int result = read_quoted_operand(s, s.program_identifier, 8);
  if (result < 0) add_line_error_about(s, "Identifier doesn't start with single quote: ", name);
  if (result == 0) add_line_error_about(s, "Identifier > 8 chars, or no terminating quote: ", name);
}

void directive_titl(DirectiveContext& s, const char* name, char delimiter) {
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK);
  int result = read_quoted_operand(s, s.listing.title, TITLE_SIZE);
  if (result < 0) add_line_error_about(s, "Text string doesn't start with single quote: ", name);
  if (result == 0) add_line_error_about(s, "Title too long, or no terminating quote: ", name);
}

/// LIST with a name in double quotes: the listing continues in that file (opened in pass 2).
static void switch_listing_file(DirectiveContext& s, const char* token) {
  ListingState& l = s.listing;
  char name[TOKEN_LIMIT];
  int n = 0;
  for (const char* p = token + 1; *p != '\0' && *p != '"' && n < TOKEN_LIMIT - 1; p++) {
    name[n++] = *p;
  }
  name[n] = '\0';
  if (s.pass_number == 2) {
    // The old file is closed under its own name, so a failed close names the right file.
    close_listing_file(s);
    std::memcpy(l.listing_name, name, static_cast<size_t>(n) + 1);
    l.listing_file = open_output_file(s, l.listing_name);
    if (l.listing_file == nullptr) {
      fatal_stop(s, FATAL_EXIT_STATUS,
                 "Can't create listing token %s, file %s,                            status=%d\n",
                 token, l.listing_name, 0);
    }
  }
  l.listing_requested = 1;
}

namespace {
struct ListItem {
  const char* name;
  bool macro_mode;  // false: sets text_listing
  uint16_t value;
};
}  // namespace

static constexpr ListItem LIST_ITEMS[] = {
    {"NOTEXT", false, 0},   {"TEXT", false, 1},         {"MNEVER", true, MNEVER},
    {"MONCE", true, MONCE}, {"MALWAYS", true, MALWAYS}, {"MOBJECT", true, MOBJECT},
};

static void apply_list_item(DirectiveContext& s, const char* token) {
  for (const ListItem& item : LIST_ITEMS) {
    if (equal_ignoring_case(token, item.name)) {
      set_in_pass2(s, item.macro_mode ? s.listing.macro_list_mode : s.text_listing, item.value);
      return;
    }
  }
  add_line_error_about(s, "Invalid item in LIST directive: ", token);
}

void directive_list(DirectiveContext& s, const char* name, char delimiter) {
  check_directive_delimiter(s, name, delimiter, DelimiterRule::BLANK_OR_EOL);
  if (s.pass_number == 2) list_source_line(s, s.source.line_buffer);
  if (delimiter == '\0') {
    s.listing.listing_on = 1;
    return;
  }
  // Every item of the list applies; LIST never reads on into the next source line.
  char* token = s.source.token_buffer;
  char item_delimiter = delimiter;
  while (item_delimiter != '\0' && line_has_further_token(s)) {
    next_token(s, token, &item_delimiter);
    if (token[0] == '"') {
      switch_listing_file(s, token);
    } else {
      apply_list_item(s, token);
    }
    if (item_delimiter != ',') break;
  }
}

void directive_unl(DirectiveContext& s, const char*, char) {
  if (s.pass_number != 2) return;
  list_source_line(s, s.source.line_buffer);
  s.listing.listing_on = 0;
}
