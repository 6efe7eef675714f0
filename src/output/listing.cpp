#include "output/listing.h"

#include <cstring>

#include "driver/state.h"
#include "output/object_file.h"

const char LISTING_CAPTION[] = "yol 9900 Cross Assembler";
static_assert(sizeof LISTING_CAPTION == 25, "the listing caption has 24 characters");

/// The name of the open listing file, taken when the file is first used: by then listing_name
/// still names it.
static const char* open_file_name() {
  ListingState& l = g_state.listing;
  if (l.named_file != l.listing_file) {
    std::memcpy(l.written_name, l.listing_name, sizeof l.written_name);
    l.written_name[sizeof l.written_name - 1] = '\0';
    l.named_file = l.listing_file;
  }
  return l.written_name;
}

/// Writes bytes to the listing file; a failed write ends the run.
static void put_bytes(const char* data, size_t length) {
  ListingState& l = g_state.listing;
  const char* name = open_file_name();
  if (length == 0) return;
  if (std::fwrite(data, 1, length, l.listing_file) != length || std::ferror(l.listing_file)) {
    fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", name);
  }
}

static bool listing_open() {
  const ListingState& l = g_state.listing;
  return l.listing_on && l.listing_file != nullptr;
}

void listing_write(const char* text) {
  if (listing_open()) put_bytes(text, std::strlen(text));
}

namespace {
// Room for the widest line: an eleven-character line number, the 17 columns of address, word
// and mark, and a source text of 179 characters whose tabs widen to 8 columns each.
constexpr int LINE_OUT_SIZE = 32 + 8 * MACRO_CALL_TEXT_SIZE;

/// One listing line being assembled; characters beyond its capacity are dropped.
struct LineOut {
  char text[LINE_OUT_SIZE];
  int length = 0;

  void put(char c) {
    if (length < LINE_OUT_SIZE) text[length++] = c;
  }
  void put_text(const char* s, size_t count) {
    size_t room = static_cast<size_t>(LINE_OUT_SIZE - length);
    // Written as two calls so that a constant count stays constant where this is inlined.
    if (count <= room) {
      std::memcpy(text + length, s, count);
      length += static_cast<int>(count);
    } else {
      std::memcpy(text + length, s, room);
      length = LINE_OUT_SIZE;
    }
  }
  void put(const char* s) { put_text(s, std::strlen(s)); }
  void put_blanks(int count) {
    if (count <= 0) return;
    if (count <= LINE_OUT_SIZE - length) {
      std::memset(text + length, ' ', static_cast<size_t>(count));
      length += count;
    } else {
      std::memset(text + length, ' ', static_cast<size_t>(LINE_OUT_SIZE - length));
      length = LINE_OUT_SIZE;
    }
  }
  void put_hex4(uint16_t value) {
    if (LINE_OUT_SIZE - length >= 5) {
      // In place: hex4 also writes a terminator, which the next character overwrites.
      hex4(value, text + length);
      length += 4;
      return;
    }
    char digits[5];
    hex4(value, digits);
    put_text(digits, 4);
  }
  /// "%4d" of a line number: five or more digits take as many columns as they need.
  void put_line_number(int32_t number) {
    // The digits are formed from the right end of the buffer.
    char digits[12];
    int start = 12;
    bool negative = number < 0;
    uint32_t v = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
    do {
      digits[--start] = static_cast<char>('0' + v % 10);
      v /= 10;
    } while (v != 0);
    if (negative) digits[--start] = '-';
    int n = 12 - start;
    put_blanks(4 - n);
    put_text(digits + start, static_cast<size_t>(n));
  }
  /// Source text with each tab widened to the next multiple of 8 counted from its first character.
  /// Runs of other characters are copied whole.
  void put_expanded(const char* source) {
    int column = 0;
    const char* p = source;
    size_t rest = std::strlen(source);
    for (;;) {
      const char* tab = static_cast<const char*>(std::memchr(p, '\t', rest));
      size_t run = tab != nullptr ? static_cast<size_t>(tab - p) : rest;
      put_text(p, run);
      column += static_cast<int>(run);
      if (tab == nullptr) return;
      int blanks = 8 - column % 8;
      put_blanks(blanks);
      column += blanks;
      p = tab + 1;
      rest -= run + 1;
    }
  }
  void write_line() {
    put('\n');
    put_bytes(text, static_cast<size_t>(length));
  }
};
}  // namespace

void next_listing_line() {
  ListingState& l = g_state.listing;
  l.lines_on_page++;
  if (l.lines_on_page <= PAGE_LINE_LIMIT) return;
  // The count and the page number run on while the listing is off.
  l.page_number++;
  if (listing_open()) {
    LineOut header;
    header.put('\f');
    header.put(LISTING_CAPTION);
    header.put('\n');
    for (int i = 0; i < TITLE_SIZE; i++) header.put(l.title[i]);
    header.put("  Page ");
    header.put_line_number(l.page_number);
    header.write_line();
  }
  l.lines_on_page = 2;
}

static bool filtered_by_macro_mode() {
  const AssemblyState& s = g_state;
  if (!s.expansion.macro_expansion_active) return false;
  return s.listing.macro_list_mode == MNEVER ||
         (s.listing.macro_list_mode == MONCE && !s.listing.expansion_listed);
}

void list_object_line(uint16_t address, uint16_t word, const char* text, char mark) {
  AssemblyState& s = g_state;
  if (s.pass_number != 2 || filtered_by_macro_mode()) return;
  next_listing_line();
  bool call_text = s.expansion.macro_expansion_active && s.listing.macro_list_mode == MOBJECT;
  if (listing_open()) {
    LineOut out;
    out.put_line_number(s.line_number);
    out.put(' ');
    out.put_hex4(address);
    out.put_blanks(3);
    out.put_hex4(word);
    out.put(mark);
    out.put_blanks(4);
    if (call_text) {
      out.put(s.listing.macro_call_text);
    } else {
      out.put_expanded(text);
    }
    out.write_line();
  }
  // Only the first object line of an expansion shows the call.
  if (call_text) s.listing.macro_call_text[0] = '\0';
}

void list_source_line(const char* text) {
  const AssemblyState& s = g_state;
  if (s.pass_number != 2 || filtered_by_macro_mode()) return;
  next_listing_line();
  if (!listing_open()) return;
  LineOut out;
  out.put_line_number(s.line_number);
  out.put_blanks(17);
  out.put_expanded(text);
  out.write_line();
}

void list_macro_call_line(uint16_t address, const char* text) {
  const AssemblyState& s = g_state;
  if (s.pass_number != 2) return;
  next_listing_line();
  if (!listing_open()) return;
  LineOut out;
  out.put_line_number(s.line_number);
  out.put(' ');
  out.put_hex4(address);
  out.put("   ----     ");
  out.put(text);
  out.write_line();
}

void list_macro_definition_line(const char* text) {
  const AssemblyState& s = g_state;
  if (s.pass_number != 2) return;
  next_listing_line();
  if (!listing_open()) return;
  LineOut out;
  out.put_line_number(s.line_number);
  out.put(" ----   ----      ");
  out.put(text);
  out.write_line();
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
  const char* name = open_file_name();
  std::FILE* file = l.listing_file;
  l.listing_file = nullptr;
  // A later file may be given the same stream address.
  l.named_file = nullptr;
  bool failed = std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", name);
  }
}
