/*
 * Converts between byte offsets and the client's line and character positions. Text keeps the
 * start offset of each line beside its bytes; the two must agree, so whatever changes the bytes
 * has to call index() afterwards. Malformed UTF-8 never stops a conversion, because each such byte
 * counts as one character.
 */
#include "yls/text.h"

#include <algorithm>

namespace yls {

static bool continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

size_t utf8_sequence_length(std::string_view text, size_t i) {
  auto at = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char c = at(i);
  if (c < 0x80) return 1;
  size_t length;
  unsigned lowest_second = 0x80, highest_second = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    length = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    length = 3;
    if (c == 0xE0) lowest_second = 0xA0;  // overlong forms
    if (c == 0xED) highest_second = 0x9F;  // surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    length = 4;
    if (c == 0xF0) lowest_second = 0x90;
    if (c == 0xF4) highest_second = 0x8F;  // beyond U+10FFFF
  } else {
    return 1;
  }
  // A sequence cut off by the end of the text counts byte by byte; this check must precede the
  // reads of the following bytes.
  if (i + length > text.size()) return 1;
  if (at(i + 1) < lowest_second || at(i + 1) > highest_second) return 1;
  for (size_t k = 2; k < length; ++k)
    if (!continuation(at(i + k))) return 1;
  return length;
}

size_t units_before(std::string_view line, size_t bytes, PositionEncoding encoding) {
  bytes = std::min(bytes, line.size());
  if (encoding == PositionEncoding::UTF8) return bytes;
  size_t units = 0;
  for (size_t i = 0; i < bytes;) {
    size_t n = utf8_sequence_length(line, i);
    // A four-byte sequence is a surrogate pair in UTF-16, so it counts as two units.
    units += n == 4 ? 2 : 1;
    i += n;
  }
  return units;
}

// In "a", a four-byte character and "b", UTF-16 unit 2 falls inside the pair and gives byte 5, the
// start of "b".
size_t bytes_before(std::string_view line, size_t units, PositionEncoding encoding) {
  size_t counted = 0, i = 0;
  while (i < line.size() && counted < units) {
    size_t n = utf8_sequence_length(line, i);
    counted += encoding == PositionEncoding::UTF8 ? n : n == 4 ? 2 : 1;
    i += n;
  }
  return i;
}

// There is at least one line, even in an empty text; "a\n" gives starts 0 and 2, the second line
// being empty.
void Text::index() {
  starts_.clear();
  starts_.push_back(0);
  for (size_t i = bytes_.find('\n'); i != std::string::npos; i = bytes_.find('\n', i + 1))
    starts_.push_back(i + 1);
}

// The view points into bytes_, so it must not be used after the text changes.
std::string_view Text::line(size_t n) const {
  if (n >= starts_.size()) return {};
  size_t start = starts_[n];
  size_t end = n + 1 < starts_.size() ? starts_[n + 1] - 1 : bytes_.size();
  std::string_view s(bytes_.data() + start, end - start);
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return s;
}

size_t Text::offset(Position p, PositionEncoding encoding) const {
  if (p.line >= starts_.size()) return bytes_.size();
  return starts_[p.line] + bytes_before(line(p.line), p.character, encoding);
}

Position Text::position(size_t line_number, size_t byte_column, PositionEncoding encoding) const {
  return Position{line_number, units_before(line(line_number), byte_column, encoding)};
}

void Text::replace(Position from, Position to, std::string_view with, PositionEncoding encoding) {
  // Both offsets refer to the old text, so they are found before any byte moves.
  size_t a = offset(from, encoding);
  size_t b = offset(to, encoding);
  if (b < a) std::swap(a, b);
  bytes_.replace(a, b - a, with);
  index();
}

}  // namespace yls
