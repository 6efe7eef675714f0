#include "source/tokenizer.h"

#include <cstdint>
#include <cstring>

#include "common/ascii_case.h"
#include "common/byte_scan.h"
#include "output/line_errors.h"
#include "source/source_context.h"
#include "source/source_records.h"

static bool is_blank(char c) { return c == ' ' || c == '\t'; }

/// The first column at or after cursor of the line buffer that holds no blank or tab.
static int skip_blanks(const char* line, int cursor) {
  return cursor + find_non_blank(line + cursor);
}

static bool ends_token(char c) { return TOKEN_ENDS.contains(c); }

/// ELSE and ENDIF count only as whole words, in any case.
static bool is_word_at(const char* text, const char* word) {
  int i = 0;
  for (; word[i] != '\0'; i++) {
    if (to_upper_ascii(static_cast<unsigned char>(text[i])) != word[i]) return false;
  }
  return ends_token(text[i]);
}

/// Blank skipping, comment lines and conditional skipping, until a token starts at the cursor.
/// Out of line: it reads lines and passes skipped ones on, which the common case below needs not.
[[gnu::noinline]] static void reach_token_start_slow(SourceContext& s) {
  SourceState& src = s.source;
  char* line = src.line_buffer;
  for (;;) {
    if (src.line_cursor > LAST_TOKEN_COLUMN) {
      next_source_line(s);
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
    if (!skip) return;
    if (src.cond_skip && s.records != nullptr) record_skipped_line(s);
    src.stack.hooks.line_passed(s, line);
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
static void reach_token_start(SourceContext& s) {
  SourceState& src = s.source;
  if (src.line_cursor <= LAST_TOKEN_COLUMN && src.cond_skip == 0) {
    const char* line = src.line_buffer;
    // After the first token of a statement the cursor is mostly on the next one already.
    int cursor = src.line_cursor;
    if (is_blank(line[cursor])) cursor = skip_blanks(line, cursor);
    char c = line[cursor];
    if (PLAIN_STARTS.table[static_cast<unsigned char>(c)] || (c == '*' && cursor > 0)) {
      src.line_cursor = static_cast<int16_t>(cursor);
      return;
    }
  }
  reach_token_start_slow(s);
}

static void append_token_char(SourceContext& s, char* token, int& length, char c) {
  if (length >= TOKEN_LIMIT - 1) {
    token[TOKEN_LIMIT - 1] = '\0';
    fatal_stop_stderr(s, FATAL_EXIT_STATUS, "Token too big: %s\n\n", token);
  }
  token[length++] = c;
}

/// Appends the run characters of text (up to the next token end), under the same limit as
/// append_token_char. The token buffer has room for
/// TOKEN_LIMIT characters: a short run is stored as one whole chunk, the bytes past its end
/// being overwritten or left unused after the terminator.
static void append_token_run(SourceContext& s, char* token, int& length, const char* text,
                             int run) {
  if (run <= SCAN_WIDTH && length <= TOKEN_LIMIT - SCAN_WIDTH) {
    std::memcpy(token + length, text, SCAN_WIDTH);
    length += run;
    return;
  }
  if (length + run > TOKEN_LIMIT - 1) {
    std::memcpy(token + length, text, static_cast<size_t>(TOKEN_LIMIT - 1 - length));
    token[TOKEN_LIMIT - 1] = '\0';
    fatal_stop_stderr(s, FATAL_EXIT_STATUS, "Token too big: %s\n\n", token);
  }
  std::memcpy(token + length, text, static_cast<size_t>(run));
  length += run;
}

namespace {
/// What the first character after a token and its blanks makes of the token's delimiter: the
/// line ends at ';' and NUL (0), ',' and ':' are separators, anything else starts the next
/// token after a blank (' '), and the cursor is left on that blank (back one column).
struct Followers {
  char delimiter[256] = {};
  uint8_t back[256] = {};
  constexpr Followers() {
    for (int i = 0; i < 256; i++) {
      delimiter[i] = ' ';
      back[i] = 1;
    }
    delimiter[0] = 0;
    delimiter[static_cast<unsigned char>(';')] = 0;
    delimiter[static_cast<unsigned char>(',')] = ',';
    delimiter[static_cast<unsigned char>(':')] = ':';
    back[static_cast<unsigned char>(',')] = 0;
    back[static_cast<unsigned char>(':')] = 0;
  }
};
constexpr Followers FOLLOWERS;
}  // namespace

/// The quote that closes the character constant opened at open, two quotes standing for one; -1
/// when the line has none.
static int closing_quote(const char* line, int open) {
  for (int i = open + 1; line[i] != '\0'; i++) {
    if (line[i] != '\'') continue;
    if (line[i + 1] != '\'') return i;
    i++;
  }
  return -1;
}

/// Under the Editor/Assembler rules a character constant anywhere in an operand may hold blanks,
/// commas and semicolons, and two quotes stand for one. The end of a token from start that holds
/// such a constant, or -1 when it holds none (the plain scan then reads it).
static int quoted_token_end(const char* line, int start) {
  int run = find_token_end(line + start);
  if (std::memchr(line + start, '\'', static_cast<size_t>(run)) == nullptr) return -1;
  bool quoted = false;
  int i = start;
  for (;;) {
    if (line[i] == '\'') {
      int close = closing_quote(line, i);
      if (close >= 0) {
        quoted = true;
        i = close + 1;
        continue;
      }
    }
    if (ends_token(line[i])) return quoted ? i : -1;
    i++;
  }
}

namespace {
/// How far the quoted start of a token has been read: up to column i, length characters stored;
/// done when the token and its delimiter are complete.
struct QuotedPart {
  int i;
  int length;
  int cursor;
  char delim;
  bool done;
};
}  // namespace

/// The part of a token that quotes make: a whole token with quoted parts under the
/// Editor/Assembler rules, or a character constant at its start, which the rest of the token
/// may follow. Out of line: most tokens have no quote.
[[gnu::noinline]] static QuotedPart read_quoted_part(SourceContext& s, char* token, int start) {
  const char* line = s.source.line_buffer;
  QuotedPart part{start, 0, LINE_CONSUMED, 0, false};
  int& i = part.i;
  int quoted_end = start != 0 && editor_assembler_rules(s) ? quoted_token_end(line, start) : -1;
  if (quoted_end >= 0) {
    for (; i < quoted_end; i++) append_token_char(s, token, part.length, line[i]);
    int j = quoted_end + find_non_blank(line + quoted_end);
    unsigned char next = static_cast<unsigned char>(line[j]);
    part.delim = FOLLOWERS.delimiter[next];
    part.cursor = part.delim == 0 ? LINE_CONSUMED : j - FOLLOWERS.back[next];
    part.done = true;
    return part;
  }
  char quote = line[i];
  if (quote == '"' || quote == '\'') {
    append_token_char(s, token, part.length, line[i++]);
    while (line[i] != '\0' && line[i] != quote) append_token_char(s, token, part.length, line[i++]);
    append_token_char(s, token, part.length, quote);
    if (line[i] == '\0') {
      add_line_error(s, "Character constant missing trailing \" or '");
    } else {
      i++;
      if (line[i] == ';') {
        part.delim = 0;
        part.done = true;
      }
    }
  }
  return part;
}

void next_token(SourceContext& s, char* token, char* delimiter) {
  SourceState& src = s.source;
  reach_token_start(s);
  const char* line = src.line_buffer;
  // The cursor is kept in a local until the end: a store into the token could be a store into
  // the source state, as far as the compiler knows, and would make it read the cursor again.
  const int start = src.line_cursor;
  src.token_start = static_cast<int16_t>(start);
  int i = start;
  int length = 0;
  char delim = 0;
  int cursor = LINE_CONSUMED;
  bool done = false;
  char first = line[start];
  if (first == '"' || first == '\'' || (start != 0 && editor_assembler_rules(s))) {
    QuotedPart part = read_quoted_part(s, token, start);
    i = part.i;
    length = part.length;
    delim = part.delim;
    cursor = part.cursor;
    done = part.done;
  }
  if (!done && start == 0) {
    int run = find_token_end(line + i);
    append_token_run(s, token, length, line + i, run);
    i += run;
    char c = line[i];
    bool ends_line = c == ';' || c == '\0';
    delim = ends_line ? 0 : (c == '\t' ? ' ' : c);
    cursor = ends_line ? LINE_CONSUMED : i;
  } else if (!done) {
    // After the blanks that may follow the token, the next character tells whether the
    // statement goes on after a blank, at a separator, or not at all.
    int after = 0;
    int run = find_token_end_and_next(line + i, after);
    append_token_run(s, token, length, line + i, run);
    int j = i + after;
    unsigned char next = static_cast<unsigned char>(line[j]);
    delim = FOLLOWERS.delimiter[next];
    cursor = delim == 0 ? LINE_CONSUMED : j - FOLLOWERS.back[next];
  }
  token[length] = '\0';
  if (start == 0) {
    if (delim == ',') add_line_error(s, "Invalid use of comma after label, treated as ':'.");
    // The statement the label belongs to goes on in a later line: this one is passed now.
    if (delim == 0) src.stack.hooks.line_passed(s, src.line_buffer);
    delim = ':';
  }
  *delimiter = delim;
  src.line_cursor = static_cast<int16_t>(cursor + 1);
}

bool line_has_further_token(SourceContext& s) {
  const SourceState& src = s.source;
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
