#include "output/listing.h"

#include <cstring>

#include "driver/state.h"
#include "output/object_file.h"

const char LISTING_CAPTION[] = "yol 9900 Cross Assembler";
static_assert(sizeof LISTING_CAPTION == 25, "the listing caption has 24 characters");

/// Writes bytes to the listing file; a failed write ends the run.
static void put_bytes(const char* data, size_t length) {
  ListingState& l = g_state.listing;
  if (length == 0) return;
  if (std::fwrite(data, 1, length, l.listing_file) != length || std::ferror(l.listing_file)) {
    fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", l.listing_name);
  }
}

static bool listing_open() {
  const ListingState& l = g_state.listing;
  return l.listing_on && l.listing_file != nullptr;
}

void listing_write(const char* text) {
  if (listing_open()) put_bytes(text, std::strlen(text));
}

/// "%4d" of a line number, without the cost of a formatted print.
static int format_line_number(int32_t number, char* out) {
  char digits[12];
  int n = 0;
  bool negative = number < 0;
  uint32_t v = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (negative) digits[n++] = '-';
  int length = 0;
  for (int pad = n; pad < 4; pad++) out[length++] = ' ';
  while (n > 0) out[length++] = digits[--n];
  return length;
}

/// Appends source text with tabs expanded to multiples of 8 from its first character.
static int expand_tabs(const char* text, char* out, int length) {
  int column = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '\t') {
      do {
        out[length++] = ' ';
        column++;
      } while (column % 8 != 0);
    } else {
      out[length++] = *p;
      column++;
    }
  }
  return length;
}

void next_listing_line() {
  ListingState& l = g_state.listing;
  l.lines_on_page++;
  if (l.lines_on_page <= PAGE_LINE_LIMIT) return;
  l.page_number++;
  char header[128];
  int length = 0;
  header[length++] = '\f';
  std::memcpy(header + length, LISTING_CAPTION, 24);
  length += 24;
  header[length++] = '\n';
  std::memcpy(header + length, l.title, TITLE_SIZE);
  length += TITLE_SIZE;
  std::memcpy(header + length, "  Page ", 7);
  length += 7;
  length += format_line_number(l.page_number, header + length);
  header[length++] = '\n';
  if (listing_open()) put_bytes(header, static_cast<size_t>(length));
  l.lines_on_page = 2;
}

static bool filtered_by_macro_mode() {
  const AssemblyState& s = g_state;
  if (!s.expansion.macro_expansion_active) return false;
  return s.listing.macro_list_mode == MNEVER ||
         (s.listing.macro_list_mode == MONCE && !s.listing.expansion_listed);
}

// A line is at most 12 + 4 digits of prefix plus a source text of 179 characters with tabs
// expanded (at most 8 columns each).
constexpr int LINE_OUT_SIZE = 32 + 8 * MACRO_CALL_TEXT_SIZE;

void list_object_line(uint16_t address, uint16_t word, const char* text, char mark) {
  AssemblyState& s = g_state;
  if (filtered_by_macro_mode()) return;
  next_listing_line();
  bool call_text = s.expansion.macro_expansion_active && s.listing.macro_list_mode == MOBJECT;
  if (!listing_open()) {
    if (call_text) s.listing.macro_call_text[0] = '\0';
    return;
  }
  char out[LINE_OUT_SIZE];
  int length = format_line_number(s.line_number, out);
  out[length++] = ' ';
  hex4(address, out + length);
  length += 4;
  out[length++] = ' ';
  out[length++] = ' ';
  out[length++] = ' ';
  hex4(word, out + length);
  length += 4;
  out[length++] = mark;
  for (int i = 0; i < 4; i++) out[length++] = ' ';
  if (call_text) {
    size_t n = std::strlen(s.listing.macro_call_text);
    std::memcpy(out + length, s.listing.macro_call_text, n);
    length += static_cast<int>(n);
    s.listing.macro_call_text[0] = '\0';
  } else {
    length = expand_tabs(text, out, length);
  }
  out[length++] = '\n';
  put_bytes(out, static_cast<size_t>(length));
}

void list_source_line(const char* text) {
  const AssemblyState& s = g_state;
  if (filtered_by_macro_mode()) return;
  next_listing_line();
  if (!listing_open()) return;
  char out[LINE_OUT_SIZE];
  int length = format_line_number(s.line_number, out);
  for (int i = 0; i < 17; i++) out[length++] = ' ';
  length = expand_tabs(text, out, length);
  out[length++] = '\n';
  put_bytes(out, static_cast<size_t>(length));
}

void list_macro_call_line(uint16_t address, const char* text) {
  const AssemblyState& s = g_state;
  if (s.pass_number != 2) return;
  next_listing_line();
  if (!listing_open()) return;
  char out[LINE_OUT_SIZE];
  int length = format_line_number(s.line_number, out);
  out[length++] = ' ';
  hex4(address, out + length);
  length += 4;
  std::memcpy(out + length, "   ----     ", 12);
  length += 12;
  size_t n = std::strlen(text);
  std::memcpy(out + length, text, n);
  length += static_cast<int>(n);
  out[length++] = '\n';
  put_bytes(out, static_cast<size_t>(length));
}

void list_macro_definition_line(const char* text) {
  const AssemblyState& s = g_state;
  if (s.pass_number != 2) return;
  next_listing_line();
  if (!listing_open()) return;
  char out[LINE_OUT_SIZE];
  int length = format_line_number(s.line_number, out);
  std::memcpy(out + length, " ----   ----      ", 18);
  length += 18;
  size_t n = std::strlen(text);
  std::memcpy(out + length, text, n);
  length += static_cast<int>(n);
  out[length++] = '\n';
  put_bytes(out, static_cast<size_t>(length));
}

void listing_write_error_block(const char* errors) {
  ListingState& l = g_state.listing;
  if (l.listing_file == nullptr) return;
  put_bytes("**** Error(s): ", 15);
  put_bytes(errors, std::strlen(errors));
  put_bytes("\n", 1);
}

void listing_write_prologue(const char* product_title, const char* date_text) {
  put_bytes("***** ", 6);
  put_bytes(product_title, std::strlen(product_title));
  put_bytes(" *****\n", 7);
  put_bytes("      Assembled on ", 19);
  put_bytes(date_text, std::strlen(date_text));
  put_bytes("\n\n", 2);
}

void close_listing_file() {
  ListingState& l = g_state.listing;
  if (l.listing_file == nullptr) return;
  std::FILE* file = l.listing_file;
  l.listing_file = nullptr;
  bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", l.listing_name);
  }
}
