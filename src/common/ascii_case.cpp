/*
 * Compares two texts byte by byte in capitals; a shorter text already differs at its NUL, so
 * neither is read beyond its end.
 */
#include "common/ascii_case.h"

bool equal_ignoring_case(const char* a, const char* b) {
  for (;; a++, b++) {
    unsigned char x = to_upper_ascii(static_cast<unsigned char>(*a));
    unsigned char y = to_upper_ascii(static_cast<unsigned char>(*b));
    if (x != y) return false;
    if (x == '\0') return true;
  }
}
