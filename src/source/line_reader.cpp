#include "source/line_reader.h"

#include <cstring>

#include "common/byte_scan.h"
#include "source/source_context.h"
#include "source/source_stack.h"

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

/// Copies the text up to the line feed, a carriage return or a Ctrl-Z (taking that character
/// too), at most room characters; true when the line feed ended the piece. The text is scanned
/// and copied a chunk at a time: both the block and out have room for a chunk past their ends.
static bool copy_run(TextFile& source, char* out, int room, int& count) {
  const char* start = source.data + source.position;
  int available = source.filled - source.position;
  int n = available < room ? available : room;
  int i = find_line_stop(start, out, n);
  count += i;
  source.position += i;
  if (i == n) return false;
  char c = start[i];
  source.position++;
  if (c == '\n') {
    out[i] = '\n';
    count++;
    return true;
  }
  if (c == 0x1A) {
    source.ended = true;
    source.position = source.filled;
  }
  return false;
}

int read_text_piece(TextFile& source, char* buffer) {
  // Mostly the block holds the whole line with its line feed, without a carriage return: one
  // scan copies it. The piece's length of bytes is at hand, more than WIDE_SCAN.
  if (source.filled - source.position >= LINE_READ_SIZE) {
    const char* start = source.data + source.position;
    int i = find_line_stop_wide(start, buffer, LINE_READ_SIZE - 1);
    if (i < LINE_READ_SIZE - 1 && start[i] == '\n') {
      // The terminator goes in with the chunk it falls in: the tokenizer reads that chunk next.
      int chunk = i - i % SCAN_WIDTH;
      store_terminated_chunk(buffer + chunk, start + chunk, i - chunk);
      source.position += i + 1;
      source.line_open = false;
      return i + 1;
    }
  }
  int count = 0;
  bool line_end = false;
  while (count < LINE_READ_SIZE - 1 && !line_end && fill_buffer(source)) {
    line_end = copy_run(source, buffer + count, LINE_READ_SIZE - 1 - count, count);
  }
  buffer[line_end ? count - 1 : count] = '\0';  // over the line feed
  source.line_open = false;
  if (count == 0) return 0;
  if (count == LINE_READ_SIZE - 1 && !line_end && !source.ended) {
    // A line of exactly 178 characters: its line feed belongs to it, not to an empty line.
    if (peek_text_char(source) == '\n') {
      source.position++;
    } else {
      source.line_open = true;
    }
  }
  return count;
}

void close_text_file(TextFile& source) {
  if (source.file != nullptr) std::fclose(source.file);
  source.file = nullptr;
  source.ended = false;
  source.position = 0;
  source.filled = 0;
  source.line_open = false;
}

/// Reads the next piece of the file read now into buffer, counting it in the file's own lines.
static bool read_piece_of(SourceFile& f, char* buffer) {
  bool new_line = !f.text.line_open;
  if (new_line) {
    f.line++;
    f.piece_start = 0;
  } else {
    f.piece_start += LINE_READ_SIZE - 1;
  }
  if (read_text_piece(f.text, buffer) != 0) return true;
  // At the end of the file its last line stays the current one, where a missing END is found.
  if (new_line) f.line--;
  return false;
}

/// Reads the next line of the file read now; a COPY file that has ended gives way to the file
/// under it, the main source to the missing-END abort.
static void read_file_line(SourceContext& s, char* buffer) {
  s.line_number++;
  for (;;) {
    SourceFile* f = current_source_file(s);
    if (f != nullptr && read_piece_of(*f, buffer)) return;
    if (source_depth(s) <= 1) {
      fatal_stop(s, FATAL_EXIT_STATUS,
                 "\nError: Missing END directive - Aborting assembly!\n"
                 "\nEnd of Pass 1 -- Last location used: >%x \n",
                 s.location_counter);
    }
    close_source_files(s, source_depth(s) - 1);
  }
}

void next_source_line(SourceContext& s) {
  SourceStack& st = s.source.stack;
  char* buffer = s.source.line_buffer;
  if (st.expansion.active) {
    // An exhausted expansion delivers nothing; the same request then reads from the files.
    if (st.hooks.expansion_line(s, buffer)) {
      st.expansion.line++;
      return;
    }
    st.hooks.expansion_ended(s);
  }
  read_file_line(s, buffer);
}
