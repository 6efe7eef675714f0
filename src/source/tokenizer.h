#pragma once
#include <cstdint>

#include "common/byte_scan.h"
#include "output/listing.h"
#include "source/line_reader.h"
#include "source/source_stack.h"

struct SourceContext;

constexpr int TOKEN_LIMIT = 80;
constexpr int16_t LAST_TOKEN_COLUMN = 129;
constexpr int16_t LINE_CONSUMED = 200;

/// The source input: current line, cursor, token buffer, the files and expansion the lines come
/// from, and the conditional skip flag.
struct SourceState {
  /// A line of at most LINE_BUFFER_SIZE - 1 characters; the bytes after it let the scans read
  /// whole chunks.
  char line_buffer[LINE_BUFFER_SIZE + SCAN_WIDTH] = {};
  int16_t line_cursor = LINE_CONSUMED;
  char token_buffer[TOKEN_LIMIT] = {};
  /// The index in line_buffer where the token read last begins.
  int16_t token_start = 0;
  SourceStack stack;
  char copy_name[TOKEN_LIMIT] = {};
  uint16_t cond_skip = 0;
  uint16_t cond_active = 0;
};

/// Delivers the next token of the statement into token (room for TOKEN_LIMIT characters) and
/// its delimiter (':', ',', ' ' or NUL).
void next_token(SourceContext& s, char* token, char* delimiter);
/// True when the current line still holds a token at or after line_cursor (lists and LIST items).
bool line_has_further_token(SourceContext& s);
/// Replaces every a..z of a NUL-terminated text by its capital.
void upper_case_in_place(char* text);
