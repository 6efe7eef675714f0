#pragma once
// Document texts, their lines, and positions in the client's code units.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace yls {

/// How the client counts the characters of a line.
enum class PositionEncoding { UTF16, UTF8 };

/// The length of the UTF-8 sequence that starts at text[i], or 1 when the bytes there are not
/// valid UTF-8 (such a byte counts as one character).
size_t utf8_sequence_length(std::string_view text, size_t i);
/// Code units of the client's encoding in the first `bytes` bytes of a line.
size_t units_before(std::string_view line, size_t bytes, PositionEncoding encoding);
/// The byte offset in a line of a position given in code units; a position past the end gives
/// the line's length, one inside a character the start of the next.
size_t bytes_before(std::string_view line, size_t units, PositionEncoding encoding);

/// A position in a text as the client counts it.
struct Position {
  size_t line = 0;
  size_t character = 0;
};

/// A text with the offsets of its lines. Lines end at line feeds, as the assembler counts them;
/// a carriage return before the line feed belongs to the line's bytes but not to its columns.
class Text {
 public:
  Text() { index(); }
  explicit Text(std::string bytes) : bytes_(std::move(bytes)) { index(); }
  const std::string& bytes() const { return bytes_; }
  size_t line_count() const { return starts_.size(); }
  /// The bytes of a line without its line end; empty past the last line.
  std::string_view line(size_t n) const;
  /// The byte offset in the text of a client position (clamped to the text).
  size_t offset(Position p, PositionEncoding encoding) const;
  /// The client position of a line (from 0) and a byte column within it.
  Position position(size_t line, size_t byte_column, PositionEncoding encoding) const;
  /// Replaces the bytes between two client positions.
  void replace(Position from, Position to, std::string_view with, PositionEncoding encoding);
  void assign(std::string bytes) {
    bytes_ = std::move(bytes);
    index();
  }

 private:
  void index();
  std::string bytes_;
  std::vector<size_t> starts_;
};

}  // namespace yls
