#include "source/line_reader.h"

#include <cstring>

#include "driver/state.h"
#include "macros/expansion.h"

static int next_text_char(TextFile& source) {
  if (source.ended) return EOF;
  for (;;) {
    int c = getc_unlocked(source.file);
    if (c == '\r') continue;
    if (c == EOF || c == 0x1A) {
      source.ended = true;
      return EOF;
    }
    return c;
  }
}

bool read_text_piece(TextFile& source, char* buffer) {
  int count = 0;
  while (count < LINE_READ_SIZE - 1) {
    int c = next_text_char(source);
    if (c == EOF) break;
    buffer[count++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  buffer[count] = '\0';
  if (count == 0) return false;
  if (count == LINE_READ_SIZE - 1 && buffer[count - 1] != '\n' && !source.ended) {
    // A line of exactly 178 characters: its line feed belongs to it, not to an empty line.
    int c = next_text_char(source);
    if (c != '\n' && c != EOF) ungetc(c, source.file);
  }
  return true;
}

void close_text_file(TextFile& source) {
  if (source.file != nullptr) std::fclose(source.file);
  source.file = nullptr;
  source.ended = false;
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
