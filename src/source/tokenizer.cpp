#include "source/tokenizer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "driver/state.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "symbols/ascii_case.h"

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The first column at or after cursor of the line buffer that holds no blank or tab. Half the
/// lines of a typical source are indented with blanks, so blanks are passed eight at a time
/// where the buffer has eight bytes left (the bytes after the terminator are inside the buffer).
static int skip_blanks(const char* line, int cursor) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr uint64_t EIGHT_BLANKS = 0x2020202020202020u;
    while (cursor <= LINE_BUFFER_SIZE - 8) {
      uint64_t word;
      std::memcpy(&word, line + cursor, sizeof word);
      uint64_t others = word ^ EIGHT_BLANKS;  // a nonzero byte where no blank is
      if (others != 0) {
        cursor += std::countr_zero(others) / 8;
        break;
      }
      cursor += 8;
    }
  }
  while (is_blank(line[cursor])) cursor++;
  return cursor;
}

/// The characters that end a token outside a quoted section.
constexpr CharacterSet TOKEN_ENDS(" \t,:;");

static bool ends_token(char c) { return TOKEN_ENDS.contains(c); }

/// ELSE and ENDIF count only as whole words, in any case.
static bool is_word_at(const char* text, const char* word) {
  int i = 0;
  for (; word[i] != '\0'; i++) {
    if (to_upper_ascii(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return ends_token(text[i]);
}

/// Blank skipping, comment lines and conditional skipping; true when a token starts at the cursor.
/// Out of line: it reads lines and lists skipped ones, which the common case below needs not.
[[gnu::noinline]] static bool reach_token_start_slow() {
  SourceState& src = g_state.source;
  char* line = src.line_buffer;
  for (;;) {
    if (src.line_cursor > LAST_TOKEN_COLUMN) {
      if (!next_source_line()) return false;
      src.line_cursor = 0;
    }
    int cursor = skip_blanks(line, src.line_cursor);
    src.line_cursor = static_cast<int16_t>(cursor);
    char c = line[cursor];
    bool skip = c == '\0' || c == ';' || (c == '*' && src.line_cursor == 0);
    if (!skip) {
      const char* at = line + src.line_cursor;
      // Both words begin with E, which rules most tokens out at once.
      if ((c == 'E' || c == 'e') && is_word_at(at, "ELSE")) src.cond_skip = src.cond_skip ? 0 : 1;
      if (src.cond_skip && is_word_at(at, "ENDIF")) src.cond_skip = 0;
      skip = src.cond_skip != 0;
    }
    if (!skip) return true;
    if (g_state.pass_number == 2) list_source_line(line);
    src.line_cursor = LINE_CONSUMED;
  }
}

namespace {
/// The characters that can start a token without a look at the line's state: all but the line
/// and comment ends, '*' (a comment line when in the first column), and E (ELSE and ENDIF).
struct PlainStarts {
  bool table[256] = {};
  constexpr PlainStarts() {
    for (int i = 0; i < 256; i++) table[i] = true;
    const char others[] = ";*Ee";
    for (int i = 0; i < 5; i++) table[static_cast<unsigned char>(others[i])] = false;  // NUL too
  }
};
constexpr PlainStarts PLAIN_STARTS;
}  // namespace

/// The same as reach_token_start_slow; most calls find a token on the current line outside a
/// conditional skip, and they take this path, which needs no stack frame.
static bool reach_token_start() {
  SourceState& src = g_state.source;
  if (src.line_cursor <= LAST_TOKEN_COLUMN && src.cond_skip == 0) {
    const char* line = src.line_buffer;
    int cursor = src.line_cursor;
    while (is_blank(line[cursor])) cursor++;
    char c = line[cursor];
    if (PLAIN_STARTS.table[static_cast<unsigned char>(c)] || (c == '*' && cursor > 0)) {
      src.line_cursor = static_cast<int16_t>(cursor);
      return true;
    }
  }
  return reach_token_start_slow();
}

static void append_token_char(char* token, int& length, char c) {
  if (length >= TOKEN_LIMIT - 1) {
    token[TOKEN_LIMIT - 1] = '\0';
    fatal_stop_stderr(FATAL_EXIT_STATUS, "Token too big: %s\n\n", token);
  }
  token[length++] = c;
}

/// Appends the characters from text up to the next token end, under the same limit as
/// append_token_char; gives the number of characters taken. Tokens are short, so the copy is
/// made during the scan rather than by a library call after it.
static int append_token_run(char* token, int& length, const char* text) {
  int n = length;
  int i = 0;
  for (char c; !ends_token(c = text[i]); i++, n++) {
    if (n < TOKEN_LIMIT - 1) token[n] = c;
  }
  if (n > TOKEN_LIMIT - 1) {
    token[TOKEN_LIMIT - 1] = '\0';
    fatal_stop_stderr(FATAL_EXIT_STATUS, "Token too big: %s\n\n", token);
  }
  length = n;
  return i;
}

bool next_token(char* token, char* delimiter) {
  SourceState& src = g_state.source;
  if (!reach_token_start()) return false;
  const char* line = src.line_buffer;
  int start = src.line_cursor;
  int i = start;
  int length = 0;
  char delim = 0;
  bool done = false;
  char quote = line[i];
  if (quote == '"' || quote == '\'') {
    append_token_char(token, length, line[i++]);
    while (line[i] != '\0' && line[i] != quote) append_token_char(token, length, line[i++]);
    append_token_char(token, length, quote);
    if (line[i] == '\0') {
      add_line_error("Character constant missing trailing \" or '");
    } else {
      i++;
      if (line[i] == ';') {
        delim = 0;
        src.line_cursor = LINE_CONSUMED;
        done = true;
      }
    }
  }
  if (!done) {
    i += append_token_run(token, length, line + i);
    char c = line[i];
    if (c == ';' || c == '\0') {
      delim = 0;
      src.line_cursor = LINE_CONSUMED;
    } else {
      delim = c == '\t' ? ' ' : c;
      src.line_cursor = static_cast<int16_t>(i);
    }
  }
  token[length] = '\0';
  if (start == 0) {
    if (delim == ',') add_line_error("Invalid use of comma after label, treated as ':'.");
    if (delim == 0 && g_state.pass_number == 2) list_source_line(src.line_buffer);
    delim = ':';
  } else if (delim == ' ') {
    int j = src.line_cursor + 1;
    while (is_blank(line[j])) j++;
    char c = line[j];
    if (c == ';' || c == '\0') {
      delim = 0;
      src.line_cursor = LINE_CONSUMED;
    } else if (c == ',' || c == ':') {
      delim = c;
      src.line_cursor = static_cast<int16_t>(j);
    } else {
      src.line_cursor = static_cast<int16_t>(j - 1);
    }
  }
  *delimiter = delim;
  src.line_cursor++;
  return true;
}

bool line_has_further_token() {
  const SourceState& src = g_state.source;
  if (src.line_cursor > LAST_TOKEN_COLUMN) return false;
  for (const char* p = src.line_buffer + src.line_cursor; *p != '\0' && *p != ';'; p++) {
    if (!is_blank(*p)) return true;
  }
  return false;
}

void upper_case_in_place(char* text) {
  for (; *text != '\0'; text++) {
    *text = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(*text)));
  }
}
