#pragma once
#include <cstdint>
#include <cstdio>

#include "common/output_buffer.h"

struct OutputContext;

constexpr int16_t PAGE_LINE_LIMIT = 76;
constexpr int TITLE_SIZE = 50;
constexpr int FILE_NAME_SIZE = 4104;
constexpr int MACRO_CALL_TEXT_SIZE = 180;
/// Room for a source line and its terminator: the longest text a listing line shows.
constexpr int LINE_BUFFER_SIZE = 180;

enum MacroListMode : uint16_t { MNEVER = 0, MONCE = 1, MALWAYS = 2, MOBJECT = 3 };

/// The 24-character caption of every listing page header.
extern const char LISTING_CAPTION[];

constexpr int NUMBER_FIELD_SIZE = 12;

/// The text of the source line number listed last: several listing lines may show one source
/// line, and mostly the next line's number follows from the last one's.
struct LineNumberText {
  int32_t number = -1;  // never a line number: they start at 1
  int width = 0;
  char text[NUMBER_FIELD_SIZE] = {};
};

/// The paged listing of pass 2.
struct ListingState {
  uint16_t listing_requested = 0;
  uint16_t listing_on = 1;
  int16_t lines_on_page = PAGE_LINE_LIMIT;
  int16_t page_number = 0;
  char title[TITLE_SIZE + 1] = {};
  uint16_t macro_list_mode = MOBJECT;
  uint16_t expansion_listed = 0;
  /// A macro expansion is running: the macro listing mode decides which of its lines are listed.
  /// The macro layer sets it with its own flag of the running expansion.
  uint16_t in_expansion = 0;
  char macro_call_text[MACRO_CALL_TEXT_SIZE] = {};
  std::FILE* listing_file = nullptr;
  /// The listing lines not yet written to listing_file.
  OutputBuffer buffer;
  char listing_name[FILE_NAME_SIZE] = {};
  /// The file that written_name belongs to: LIST may change listing_name (even in pass 1)
  /// while an earlier file is still being written.
  const std::FILE* named_file = nullptr;
  char written_name[FILE_NAME_SIZE] = {};
  LineNumberText last_line_number;
};

/// Writes text to the listing file while the listing is on.
void listing_write(OutputContext& s, const char* text);
/// Counts a listing line, starting a new page with its header when the page is full.
void next_listing_line(OutputContext& s);
/// A line with address, object word, relocation mark and source text.
void list_object_line(OutputContext& s, uint16_t address, uint16_t word, const char* text,
                      char mark);
/// A line with the source text alone.
void list_source_line(OutputContext& s, const char* text);
/// A macro call line: address and the call as written.
void list_macro_call_line(OutputContext& s, uint16_t address, const char* text);
/// A line of a macro definition.
void list_macro_definition_line(OutputContext& s, const char* text);
/// A line of text of the assembler's own, counted in the page layout like the source lines.
void list_text_line(OutputContext& s, const char* text);
/// Makes the next listing line start a new page.
void start_listing_page(OutputContext& s);
/// The listing copy of a line's error block, written whether or not the listing is on.
void listing_write_error_block(OutputContext& s, const char* errors);
/// Writes the two prologue lines at the top of a new listing file.
void listing_write_prologue(OutputContext& s, const char* product_title, const char* date_text);
/// Closes the listing file; a failed close ends the run.
void close_listing_file(OutputContext& s);
