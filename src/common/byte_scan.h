#pragma once
// Scans of a line for the first byte of a small set, sixteen bytes at a time where the processor
// has the instructions for it. Tokens and blank runs have lengths that vary from one to the next,
// and a loop per character mispredicts its exit on most of them; a chunk compare finds the end
// without a branch that depends on the length.
//
// Every scan reads whole chunks: the text must be readable for SCAN_WIDTH - 1 bytes past the
// byte that ends the scan (the line buffer is padded for it). Bytes after that end do not change
// the result.
#include <bit>
#include <cstdint>

// YOL_PORTABLE_SCANS selects the byte-at-a-time scans on any processor, so that they are tested.
#if defined(__SSE2__) && !defined(YOL_PORTABLE_SCANS)
#define YOL_CHUNK_SCANS 1
#include <emmintrin.h>
#endif

#include "common/ascii_case.h"

constexpr int SCAN_WIDTH = 16;

/// The characters that end a token outside a quoted section, NUL among them; the chunk scan
/// below compares with each of them.
constexpr CharacterSet TOKEN_ENDS(" \t,:;");

#if defined(YOL_CHUNK_SCANS)
namespace byte_scan_detail {
inline __m128i load_chunk(const char* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
inline __m128i equal_to(__m128i chunk, char c) { return _mm_cmpeq_epi8(chunk, _mm_set1_epi8(c)); }
inline unsigned mask_of(__m128i bytes) { return static_cast<unsigned>(_mm_movemask_epi8(bytes)); }
}  // namespace byte_scan_detail

/// The offset of the first blank, tab, ',', ':', ';' or NUL of text: where a token ends.
inline int find_token_end(const char* text) {
  using namespace byte_scan_detail;
  for (int offset = 0;; offset += SCAN_WIDTH) {
    __m128i chunk = load_chunk(text + offset);
    __m128i ends = _mm_or_si128(_mm_or_si128(equal_to(chunk, ' '), equal_to(chunk, '\t')),
                                _mm_or_si128(equal_to(chunk, ','), equal_to(chunk, ':')));
    ends = _mm_or_si128(ends, _mm_or_si128(equal_to(chunk, ';'), equal_to(chunk, '\0')));
    unsigned mask = mask_of(ends);
    if (mask != 0) return offset + std::countr_zero(mask);
  }
}

/// The offset of the first byte of text that is neither a blank nor a tab (a NUL ends any text).
inline int find_non_blank(const char* text) {
  using namespace byte_scan_detail;
  for (int offset = 0;; offset += SCAN_WIDTH) {
    __m128i chunk = load_chunk(text + offset);
    unsigned blanks = mask_of(_mm_or_si128(equal_to(chunk, ' '), equal_to(chunk, '\t')));
    unsigned others = ~blanks & 0xFFFFu;
    if (others != 0) return offset + std::countr_zero(others);
  }
}

/// find_token_end, and in next the offset of the first byte from the token's end on that is
/// neither a blank nor a tab: where the text after the token goes on. Mostly both are in the
/// first chunk, and its blanks are found on the way to the token's end.
inline int find_token_end_and_next(const char* text, int& next) {
  using namespace byte_scan_detail;
  __m128i chunk = load_chunk(text);
  __m128i blanks = _mm_or_si128(equal_to(chunk, ' '), equal_to(chunk, '\t'));
  __m128i ends = _mm_or_si128(_mm_or_si128(equal_to(chunk, ','), equal_to(chunk, ':')),
                              _mm_or_si128(equal_to(chunk, ';'), equal_to(chunk, '\0')));
  unsigned end_mask = mask_of(_mm_or_si128(blanks, ends));
  if (end_mask == 0) {
    int end = SCAN_WIDTH + find_token_end(text + SCAN_WIDTH);
    next = end + find_non_blank(text + end);
    return end;
  }
  int end = std::countr_zero(end_mask);
  unsigned others = ~mask_of(blanks) & (0xFFFFu << end) & 0xFFFFu;
  next = others != 0 ? std::countr_zero(others) : SCAN_WIDTH + find_non_blank(text + SCAN_WIDTH);
  return end;
}

/// Copies text to out while looking for the first line feed, carriage return or Ctrl-Z among
/// its first n bytes; gives that byte's offset, or n when there is none. Whole chunks are read
/// and stored: text and out must have room for n + SCAN_WIDTH - 1 bytes.
inline int find_line_stop(const char* text, char* out, int n) {
  using namespace byte_scan_detail;
  for (int offset = 0; offset < n; offset += SCAN_WIDTH) {
    __m128i chunk = load_chunk(text + offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offset), chunk);
    unsigned mask = mask_of(_mm_or_si128(_mm_or_si128(equal_to(chunk, '\n'), equal_to(chunk, '\r')),
                                         equal_to(chunk, '\x1A')));
    if (mask != 0) {
      int at = offset + std::countr_zero(mask);
      return at < n ? at : n;
    }
  }
  return n;
}

/// The bytes find_line_stop_wide takes at once.
constexpr int WIDE_SCAN = 4 * SCAN_WIDTH;

/// find_line_stop, the first WIDE_SCAN bytes taken without a branch per chunk: most lines end
/// within them, at a place that varies from line to line. text and out must have room for
/// WIDE_SCAN bytes as well.
inline int find_line_stop_wide(const char* text, char* out, int n) {
  using namespace byte_scan_detail;
  uint64_t stops = 0;
  for (int offset = 0; offset < WIDE_SCAN; offset += SCAN_WIDTH) {
    __m128i chunk = load_chunk(text + offset);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offset), chunk);
    unsigned mask = mask_of(_mm_or_si128(_mm_or_si128(equal_to(chunk, '\n'), equal_to(chunk, '\r')),
                                         equal_to(chunk, '\x1A')));
    stops |= uint64_t{mask} << offset;
  }
  if (stops != 0 || n <= WIDE_SCAN) {
    int at = stops != 0 ? std::countr_zero(stops) : WIDE_SCAN;
    return at < n ? at : n;
  }
  return WIDE_SCAN + find_line_stop(text + WIDE_SCAN, out + WIDE_SCAN, n - WIDE_SCAN);
}

/// For a text that ends (a NUL) within its first WIDE_SCAN bytes: true, its length in end and a
/// bit for each of its tabs in tabs. False for a longer text. text must have room for
/// WIDE_SCAN bytes.
inline bool find_tabs_and_end_wide(const char* text, uint64_t& tabs, int& end) {
  using namespace byte_scan_detail;
  uint64_t tab_bits = 0;
  uint64_t nul_bits = 0;
  for (int offset = 0; offset < WIDE_SCAN; offset += SCAN_WIDTH) {
    __m128i chunk = load_chunk(text + offset);
    tab_bits |= uint64_t{mask_of(equal_to(chunk, '\t'))} << offset;
    nul_bits |= uint64_t{mask_of(equal_to(chunk, '\0'))} << offset;
  }
  if (nul_bits == 0) return false;
  end = std::countr_zero(nul_bits);
  tabs = tab_bits & ((uint64_t{1} << end) - 1);
  return true;
}

/// Copies WIDE_SCAN bytes, a chunk at a time.
inline void copy_wide(char* out, const char* text) {
  using namespace byte_scan_detail;
  for (int offset = 0; offset < WIDE_SCAN; offset += SCAN_WIDTH) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + offset), load_chunk(text + offset));
  }
}

/// Stores the first count (below SCAN_WIDTH) bytes of text at out and NULs after them, in one
/// chunk store: a read of the chunk soon after is then served from that one store, where a
/// separate store of the terminator would make it wait until both reach the cache.
inline void store_terminated_chunk(char* out, const char* text, int count) {
  using namespace byte_scan_detail;
  const __m128i positions = _mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
  __m128i kept = _mm_cmplt_epi8(positions, _mm_set1_epi8(static_cast<char>(count)));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_and_si128(load_chunk(text), kept));
}

/// The offset of the first tab or NUL of text.
inline int find_tab_or_end(const char* text) {
  using namespace byte_scan_detail;
  for (int offset = 0;; offset += SCAN_WIDTH) {
    __m128i chunk = load_chunk(text + offset);
    unsigned mask = mask_of(_mm_or_si128(equal_to(chunk, '\t'), equal_to(chunk, '\0')));
    if (mask != 0) return offset + std::countr_zero(mask);
  }
}
#else
inline int find_line_stop(const char* text, char* out, int n) {
  int i = 0;
  for (; i < n && text[i] != '\n' && text[i] != '\r' && text[i] != '\x1A'; i++) out[i] = text[i];
  return i;
}

constexpr int WIDE_SCAN = 64;

inline int find_line_stop_wide(const char* text, char* out, int n) {
  return find_line_stop(text, out, n);
}

inline bool find_tabs_and_end_wide(const char* text, uint64_t& tabs, int& end) {
  tabs = 0;
  for (int i = 0; i < WIDE_SCAN; i++) {
    if (text[i] == '\0') {
      end = i;
      return true;
    }
    if (text[i] == '\t') tabs |= uint64_t{1} << i;
  }
  return false;
}

inline void copy_wide(char* out, const char* text) {
  for (int i = 0; i < WIDE_SCAN; i++) out[i] = text[i];
}

inline void store_terminated_chunk(char* out, const char* text, int count) {
  for (int i = 0; i < SCAN_WIDTH; i++) out[i] = i < count ? text[i] : '\0';
}

inline int find_tab_or_end(const char* text) {
  int i = 0;
  while (text[i] != '\t' && text[i] != '\0') i++;
  return i;
}

inline int find_token_end(const char* text) {
  int i = 0;
  while (!TOKEN_ENDS.contains(text[i])) i++;
  return i;
}

inline int find_non_blank(const char* text) {
  int i = 0;
  while (text[i] == ' ' || text[i] == '\t') i++;
  return i;
}

inline int find_token_end_and_next(const char* text, int& next) {
  int end = find_token_end(text);
  next = end + find_non_blank(text + end);
  return end;
}
#endif
