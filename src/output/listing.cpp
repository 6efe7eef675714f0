#include "output/listing.h"

#include <bit>
#include <cstring>

#include "common/byte_scan.h"
#include "output/console.h"
#include "output/output_context.h"

const char LISTING_CAPTION[] = "yol 9900 Cross Assembler";
static_assert(sizeof LISTING_CAPTION == 25, "the listing caption has 24 characters");

/// The name of the open listing file, taken when the file is first used: by then listing_name
/// still names it.
static const char* open_file_name(OutputContext& s) {
  ListingState& l = s.listing;
  if (l.named_file != l.listing_file) {
    std::memcpy(l.written_name, l.listing_name, sizeof l.written_name);
    l.written_name[sizeof l.written_name - 1] = '\0';
    l.named_file = l.listing_file;
  }
  return l.written_name;
}

static bool listing_open(OutputContext& s) {
  const ListingState& l = s.listing;
  return l.listing_on && l.listing_file != nullptr;
}

/// Takes length bytes built at the listing buffer's output_space into the listing.
static void commit_bytes(OutputContext& s, int length) {
  ListingState& l = s.listing;
  const char* name = open_file_name(s);
  if (!commit_output(l.buffer, length, l.listing_file)) {
    fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", name);
  }
}

/// Appends bytes of any length to the listing, a buffer's item at a time. For the rare texts
/// (prologue, error blocks, long lines); the listing lines are built in the buffer itself.
static void put_bytes(OutputContext& s, const char* data, size_t length) {
  while (length > 0) {
    size_t piece = length < static_cast<size_t>(OUTPUT_ITEM_LIMIT) ? length : OUTPUT_ITEM_LIMIT;
    std::memcpy(output_space(s.listing.buffer), data, piece);
    commit_bytes(s, static_cast<int>(piece));
    data += piece;
    length -= piece;
  }
}

void listing_write(OutputContext& s, const char* text) {
  if (listing_open(s)) put_bytes(s, text, std::strlen(text));
}

namespace {
/// The two decimal digits of 0 to 99.
struct DecimalPairs {
  char text[100][2] = {};
  constexpr DecimalPairs() {
    for (int i = 0; i < 100; i++) {
      text[i][0] = static_cast<char>('0' + i / 10);
      text[i][1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DecimalPairs DECIMAL_PAIRS;

// Room for the widest line: an eleven-character line number, the 17 columns of address, word
// and mark, and a source text of 179 characters whose tabs widen to 8 columns each.
constexpr int LINE_OUT_SIZE = 32 + 8 * MACRO_CALL_TEXT_SIZE;
static_assert(LINE_OUT_SIZE <= OUTPUT_ITEM_LIMIT, "a listing line is built in the output buffer");

// The line number and the 17 columns before the source text; a line buffer text of the most
// characters, each a tab, still fits after them, with a chunk to spare.
constexpr int LONGEST_PREFIX = 32;
static_assert(LONGEST_PREFIX + 8 * (LINE_BUFFER_SIZE - 1) <= LINE_OUT_SIZE, "a widened line fits");
static_assert(LINE_OUT_SIZE + SCAN_WIDTH <= OUTPUT_ITEM_LIMIT,
              "chunk stores stay in the output buffer");
// A line of fewer than WIDE_SCAN characters is widened with stores of WIDE_SCAN bytes.
static_assert(LONGEST_PREFIX + 8 * WIDE_SCAN + WIDE_SCAN <= OUTPUT_ITEM_LIMIT,
              "wide stores stay in the output buffer");
static_assert(2 * WIDE_SCAN <= LINE_BUFFER_SIZE,
              "wide reads of a short line stay in the line buffer");

/// "%4d" of a number into field, blank padded on the left to 4 columns, and its width (up to
/// 11 columns); the field's bytes after the width are left unused.
static int format_line_number(int32_t number, char (&field)[NUMBER_FIELD_SIZE]) {
  // The digits are formed leftwards from the end of a blank area, so that the number with its
  // padding is a fixed-size copy from width characters before the end.
  char area[2 * NUMBER_FIELD_SIZE];
  std::memset(area, ' ', sizeof area);
  constexpr int END = NUMBER_FIELD_SIZE;
  int start = END;
  bool negative = number < 0;
  uint32_t v = negative ? 0u - static_cast<uint32_t>(number) : static_cast<uint32_t>(number);
  while (v >= 100) {
    start -= 2;
    std::memcpy(area + start, DECIMAL_PAIRS.text[v % 100], 2);
    v /= 100;
  }
  if (v >= 10) {
    start -= 2;
    std::memcpy(area + start, DECIMAL_PAIRS.text[v], 2);
  } else {
    area[--start] = static_cast<char>('0' + v);
  }
  if (negative) area[--start] = '-';
  int width = END - start < 4 ? 4 : END - start;
  std::memcpy(field, area + END - width, NUMBER_FIELD_SIZE);
  return width;
}

/// Turns the text of a positive number into that of the next one, digits carried leftwards; false
/// when every digit was a 9 and the number needs a column more than its text has.
static bool step_line_number(LineNumberText& t) {
  for (int i = t.width - 1; i >= 0; i--) {
    char& c = t.text[i];
    if (c == ' ') {
      c = '1';
      return true;
    }
    if (c != '9') {
      c++;
      return true;
    }
    c = '0';
  }
  return false;
}

/// Makes the kept text of the last source line number listed that of number.
static void set_line_number_text(LineNumberText& last, int32_t number) {
  // Mostly the next line's number: its text follows from the last one's.
  bool stepped = number > 1 && number - 1 == last.number && step_line_number(last);
  if (!stepped) last.width = format_line_number(number, last.text);
  last.number = number;
}

/// One listing line being assembled in place at the end of the listing buffer; characters
/// beyond its capacity are dropped.
struct LineOut {
  OutputContext& s;
  char* text = output_space(s.listing.buffer);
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
    char field[NUMBER_FIELD_SIZE];
    int width = format_line_number(number, field);
    if (LINE_OUT_SIZE - length >= NUMBER_FIELD_SIZE) {
      std::memcpy(text + length, field, NUMBER_FIELD_SIZE);
      length += width;
    } else {
      for (int i = 0; i < width; i++) put(field[i]);
    }
  }
  /// The same for a source line number at the start of the line. Several listing lines may show
  /// one source line, so the text of the number listed last is kept.
  void put_source_line_number(int32_t number) {
    LineNumberText& last = s.listing.last_line_number;
    if (number != last.number) set_line_number_text(last, number);
    // At the start of the line: the field fits.
    std::memcpy(text + length, last.text, NUMBER_FIELD_SIZE);
    length += last.width;
  }
  /// The columns from the address to the source text: " AAAA   WWWWm    ".
  void put_object_columns(uint16_t address, uint16_t word, char mark) {
    char* out = text + length;
    std::memcpy(out, " xxxx   xxxxm    ", 17);
    hex4(address, out + 1);
    hex4(word, out + 8);
    out[5] = ' ';  // over the terminator hex4 put after the address
    out[12] = mark;
    length += 17;
  }
  /// Source text with each tab widened to the next multiple of 8 counted from its first character.
  /// Other texts than the line buffer are short (mostly the one blank after a further word of a
  /// statement), and a character at a time costs less for them than finding their length.
  void put_expanded(const char* source) {
    if (source == s.source_view.line_text && length <= LONGEST_PREFIX) {
      put_padded_line(source);
      return;
    }
    int column = 0;
    for (const char* p = source; *p != '\0'; p++) {
      if (*p == '\t') {
        int blanks = 8 - column % 8;
        put_blanks(blanks);
        column += blanks;
      } else {
        put(*p);
        column++;
      }
    }
  }
  /// put_expanded for the line buffer, which can be read in whole chunks past its end: the text
  /// and the blanks of each tab are stored a chunk at a time, and the widest line still fits.
  void put_padded_line(const char* source) {
    char* out = text + length;
    int column = 0;
    uint64_t tabs = 0;
    int end = 0;
    if (find_tabs_and_end_wide(source, tabs, end)) {
      // A line shorter than WIDE_SCAN, its tabs known at once: each part is copied whole, the
      // bytes past it overwritten by what follows or left unused.
      int from = 0;
      for (; tabs != 0; tabs &= tabs - 1) {
        int tab = std::countr_zero(tabs);
        copy_wide(out + column, source + from);
        column += tab - from;
        std::memcpy(out + column, "        ", 8);
        column += 8 - column % 8;
        from = tab + 1;
      }
      copy_wide(out + column, source + from);
      length += column + end - from;
      return;
    }
    const char* p = source;
    for (;;) {
      int run = find_tab_or_end(p);
      for (int done = 0; done < run; done += SCAN_WIDTH)
        std::memcpy(out + column + done, p + done, SCAN_WIDTH);
      column += run;
      p += run;
      if (*p == '\0') break;
      std::memcpy(out + column, "        ", 8);
      column += 8 - column % 8;
      p++;
    }
    length += column;
  }
  void write_line() {
    put('\n');
    commit_bytes(s, length);
  }
};
}  // namespace

void next_listing_line(OutputContext& s) {
  ListingState& l = s.listing;
  l.lines_on_page++;
  if (l.lines_on_page <= PAGE_LINE_LIMIT) return;
  // The count and the page number run on while the listing is off.
  l.page_number++;
  if (listing_open(s)) {
    LineOut header{s};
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

static bool filtered_by_macro_mode(OutputContext& s) {
  if (!s.listing.in_expansion) return false;
  return s.listing.macro_list_mode == MNEVER ||
         (s.listing.macro_list_mode == MONCE && !s.listing.expansion_listed);
}

void list_object_line(OutputContext& s, uint16_t address, uint16_t word, const char* text,
                      char mark) {
  if (s.pass_number != 2 || filtered_by_macro_mode(s)) return;
  next_listing_line(s);
  bool call_text = s.listing.in_expansion && s.listing.macro_list_mode == MOBJECT;
  if (listing_open(s)) {
    LineOut out{s};
    out.put_source_line_number(s.line_number);
    out.put_object_columns(address, word, mark);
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

void list_source_line(OutputContext& s, const char* text) {
  if (s.pass_number != 2 || filtered_by_macro_mode(s)) return;
  next_listing_line(s);
  if (!listing_open(s)) return;
  LineOut out{s};
  out.put_source_line_number(s.line_number);
  out.put_blanks(17);
  out.put_expanded(text);
  out.write_line();
}

void list_macro_call_line(OutputContext& s, uint16_t address, const char* text) {
  if (s.pass_number != 2) return;
  next_listing_line(s);
  if (!listing_open(s)) return;
  LineOut out{s};
  out.put_source_line_number(s.line_number);
  out.put(' ');
  out.put_hex4(address);
  out.put("   ----     ");
  out.put(text);
  out.write_line();
}

void list_macro_definition_line(OutputContext& s, const char* text) {
  if (s.pass_number != 2) return;
  next_listing_line(s);
  if (!listing_open(s)) return;
  LineOut out{s};
  out.put_source_line_number(s.line_number);
  out.put(" ----   ----      ");
  out.put(text);
  out.write_line();
}

void list_text_line(OutputContext& s, const char* text) {
  next_listing_line(s);
  if (!listing_open(s)) return;
  LineOut out{s};
  out.put(text);
  out.write_line();
}

void start_listing_page(OutputContext& s) { s.listing.lines_on_page = PAGE_LINE_LIMIT; }

void listing_write_error_block(OutputContext& s, const char* errors) {
  ListingState& l = s.listing;
  if (l.listing_file == nullptr) return;
  put_bytes(s, "**** Error(s): ", 15);
  put_bytes(s, errors, std::strlen(errors));
  put_bytes(s, "\n", 1);
}

void listing_write_prologue(OutputContext& s, const char* product_title, const char* date_text) {
  put_bytes(s, "***** ", 6);
  put_bytes(s, product_title, std::strlen(product_title));
  put_bytes(s, " *****\n", 7);
  put_bytes(s, "      Assembled on ", 19);
  put_bytes(s, date_text, std::strlen(date_text));
  put_bytes(s, "\n\n", 2);
}

void close_listing_file(OutputContext& s) {
  ListingState& l = s.listing;
  if (l.listing_file == nullptr) return;
  const char* name = open_file_name(s);
  bool flushed = flush_output(l.buffer, l.listing_file);
  std::FILE* file = l.listing_file;
  l.listing_file = nullptr;
  // A later file may be given the same stream address.
  l.named_file = nullptr;
  bool failed = !flushed || std::ferror(file) != 0;
  if (std::fclose(file) != 0 || failed) {
    fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", name);
  }
}
