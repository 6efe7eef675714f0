#pragma once
#include <array>
#include <cstdint>

/// The character set a start loads into the pattern table for codes 32 to 127: drawn for this
/// simulator (the console's own lives in its GROM), 5 by 7 dots in pixel columns 1-5 of each
/// 8 by 8 pattern, so that text mode's six columns show every glyph whole; row 7 holds the
/// descenders of g, j, p, q and y; 127 is a solid block (a cursor).
inline constexpr int kCharsetFirst = 32;
inline constexpr int kCharsetCount = 96;

/// The eight pattern bytes of each character from kCharsetFirst on.
extern const std::array<std::array<uint8_t, 8>, kCharsetCount> kCharset;
