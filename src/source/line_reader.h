#pragma once
#include <cstdio>

#include "common/byte_scan.h"

struct SourceContext;

/// Bytes read ahead from a source file at a time.
constexpr int TEXT_BUFFER_SIZE = 8192;

/// A source file read in text mode: carriage returns dropped, Ctrl-Z ends the file. The file is
/// read in blocks, so a line costs a scan of its bytes rather than a library call per character.
struct TextFile {
  std::FILE* file = nullptr;
  bool ended = false;
  int position = 0;  // next unread byte of data
  int filled = 0;    // bytes of data read from the file
  /// The piece read last ended before its line feed: the next piece goes on with its line.
  bool line_open = false;
  /// The block, with room for the scans to read a whole chunk past the last byte.
  alignas(64) char data[TEXT_BUFFER_SIZE + SCAN_WIDTH] = {};
};

/// Longest piece of a physical line delivered as one source line.
constexpr int LINE_READ_SIZE = 179;

/// Reads the next piece of at most 178 characters into buffer as a text without its line feed;
/// buffer has room for LINE_READ_SIZE + SCAN_WIDTH bytes. A piece of exactly 178 characters
/// swallows the line feed that follows it. Gives the number of characters read for the piece,
/// its line feed included: 0 at the end of the text.
int read_text_piece(TextFile& source, char* buffer);
/// Closes the file if it is open.
void close_text_file(TextFile& source);

/// Fills line_buffer from the running expansion or the file read now (a COPY file that ends gives
/// way to the file under it); a main source that runs out ends the run with the missing-END abort.
void next_source_line(SourceContext& s);
