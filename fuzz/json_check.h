#pragma once
// A check of the records that --diagnostics=json writes, shared by the tests and the fuzz
// targets.
#include <cctype>
#include <string>

namespace json_check_detail {
/// A reader of the one JSON shape the assembler writes: an object of strings, integers and nulls.
struct FlatJsonReader {
  const std::string& text;
  size_t at = 0;
  bool take(char c) {
    if (at < text.size() && text[at] == c) {
      at++;
      return true;
    }
    return false;
  }
  bool string() {
    if (!take('"')) return false;
    while (at < text.size() && text[at] != '"') {
      if (text[at] == '\\') {
        at++;
        if (at >= text.size()) return false;
        if (text[at] == 'u') {
          if (at + 4 >= text.size()) return false;
          for (size_t k = 1; k <= 4; k++) {
            if (!isxdigit(static_cast<unsigned char>(text[at + k]))) return false;
          }
          at += 4;
        } else if (std::string("\"\\/bfnrt").find(text[at]) == std::string::npos) {
          return false;
        }
      }
      at++;
    }
    return take('"');
  }
  bool value() {
    if (text.compare(at, 4, "null") == 0) {
      at += 4;
      return true;
    }
    if (at < text.size() && text[at] == '"') return string();
    size_t digits = at;
    take('-');
    while (at < text.size() && isdigit(static_cast<unsigned char>(text[at]))) at++;
    return at > digits;
  }
  bool object() {
    if (!take('{')) return false;
    do {
      if (!string() || !take(':') || !value()) return false;
    } while (take(','));
    return take('}') && at == text.size();
  }
};
}  // namespace json_check_detail

/// True when line is one JSON object whose values are strings, integers or null, written in
/// printable ASCII only.
inline bool is_flat_json_object(const std::string& line) {
  for (char c : line) {
    if (c < 0x20 || c > 0x7E) return false;
  }
  json_check_detail::FlatJsonReader reader{line};
  return reader.object();
}
