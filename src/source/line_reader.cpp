#include "source/line_reader.h"

#include <cstring>

#include "driver/state.h"
#include "macros/expansion.h"

/// True when an unread byte is at hand, reading the next block when the buffer is used up.
static bool fill_buffer(TextFile& source) {
  if (source.position < source.filled) return true;
  if (source.ended || source.file == nullptr) return false;
  size_t got = std::fread(source.data, 1, TEXT_BUFFER_SIZE, source.file);
  source.position = 0;
  source.filled = static_cast<int>(got);
  if (got == 0) source.ended = true;
  return got != 0;
}

/// The next character without taking it, carriage returns dropped; EOF at the end of the text.
static int peek_text_char(TextFile& source) {
  while (fill_buffer(source)) {
    unsigned char c = static_cast<unsigned char>(source.data[source.position]);
    if (c == '\r') {
      source.position++;
      continue;
    }
    if (c == 0x1A) {
      source.ended = true;
      source.position = source.filled;
      return EOF;
    }
    return c;
  }
  return EOF;
}

bool read_text_piece(TextFile& source, char* buffer) {
  int count = 0;
  bool line_end = false;
  while (count < LINE_READ_SIZE - 1 && !line_end && fill_buffer(source)) {
    const char* start = source.data + source.position;
    int room = LINE_READ_SIZE - 1 - count;
    int available = source.filled - source.position;
    int n = available < room ? available : room;
    // Up to the line feed, unless a carriage return or Ctrl-Z comes first (rare in practice).
    const void* line_feed = std::memchr(start, '\n', static_cast<size_t>(n));
    int i = line_feed != nullptr ? static_cast<int>(static_cast<const char*>(line_feed) - start) : n;
    static const char stops[2] = {'\r', '\x1A'};
    for (char c : stops) {
      const void* found = std::memchr(start, c, static_cast<size_t>(i));
      if (found != nullptr) i = static_cast<int>(static_cast<const char*>(found) - start);
    }
    std::memcpy(buffer + count, start, static_cast<size_t>(i));
    count += i;
    source.position += i;
    if (i == n) continue;
    char c = start[i];
    source.position++;
    if (c == '\n') {
      buffer[count++] = '\n';
      line_end = true;
    } else if (c == 0x1A) {
      source.ended = true;
      source.position = source.filled;
    }
  }
  buffer[count] = '\0';
  if (count == 0) return false;
  if (count == LINE_READ_SIZE - 1 && buffer[count - 1] != '\n' && !source.ended) {
    // A line of exactly 178 characters: its line feed belongs to it, not to an empty line.
    if (peek_text_char(source) == '\n') source.position++;
  }
  return true;
}

void close_text_file(TextFile& source) {
  if (source.file != nullptr) std::fclose(source.file);
  source.file = nullptr;
  source.ended = false;
  source.position = 0;
  source.filled = 0;
}

/// Reads the next line of the COPY file, or of the main source once the COPY file has ended.
static void read_file_line(char* buffer) {
  AssemblyState& s = g_state;
  s.line_number++;
  if (s.source.copy_active) {
    if (!read_text_piece(s.source.copy_file, buffer)) {
      s.source.copy_active = 0;
      close_text_file(s.source.copy_file);
    }
  }
  if (!s.source.copy_active) {
    if (!read_text_piece(s.source_file, buffer)) {
      console_out("\nError: Missing END directive - Aborting assembly!\n");
      fatal_stop(FATAL_EXIT_STATUS, "\nEnd of Pass 1 -- Last location used: >%x \n",
                 s.location_counter);
    }
  }
}

bool next_source_line() {
  char* buffer = g_state.source.line_buffer;
  // An exhausted expansion delivers nothing; the same request then reads from the files.
  bool from_expansion = g_state.expansion.macro_expansion_active && next_macro_line(buffer);
  if (!from_expansion) read_file_line(buffer);
  size_t length = std::strlen(buffer);
  if (length > 0 && buffer[length - 1] == '\n') buffer[length - 1] = '\0';
  return true;
}
