#pragma once
#include <cstddef>

namespace ascii_case_detail {
/// The capital of every byte value: names are compared and hashed in capitals a character at a
/// time, and one look-up costs less than two comparisons and a choice.
struct Capitals {
  unsigned char of[256] = {};
  constexpr Capitals() {
    for (int c = 0; c < 256; c++) of[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  }
};
inline constexpr Capitals CAPITALS;
}  // namespace ascii_case_detail

/// a..z become A..Z; every other byte is returned unchanged.
inline unsigned char to_upper_ascii(unsigned char c) { return ascii_case_detail::CAPITALS.of[c]; }
/// A..Z become a..z; every other byte is returned unchanged.
inline unsigned char to_lower_ascii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}
/// Two NUL-terminated texts are equal when they match character for character after upper-casing.
bool equal_ignoring_case(const char* a, const char* b);

/// A constant set of byte values for scanning loops; the NUL that ends the list is a member.
struct CharacterSet {
  bool member[256] = {};
  template <size_t N>
  constexpr explicit CharacterSet(const char (&chars)[N]) {
    for (size_t i = 0; i < N; i++) member[static_cast<unsigned char>(chars[i])] = true;
  }
  constexpr bool contains(char c) const { return member[static_cast<unsigned char>(c)]; }
};
