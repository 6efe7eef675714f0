/*
 * Supplies the time as seconds and as calendar text, with one environment variable, read anew on
 * each call, deciding both whether the system clock is replaced and whether the text is in UTC or
 * local time.
 */
#include "common/clock.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

static bool read_fixed_epoch(int64_t* seconds) {
  const char* text = std::getenv("SOURCE_DATE_EPOCH");
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  long long value = std::strtoll(text, &end, 10);
  // The whole value must be a decimal number: "12x" stops at the x and counts as not set.
  if (end == text || *end != '\0') return false;
  *seconds = value;
  return true;
}

bool clock_is_fixed() {
  int64_t ignored;
  return read_fixed_epoch(&ignored);
}

int64_t clock_now() {
  int64_t seconds;
  if (read_fixed_epoch(&seconds)) return seconds;
  return static_cast<int64_t>(std::time(nullptr));
}

void clock_text(int64_t seconds, char (&out)[32]) {
  static const char days[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char months[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  bool ok = clock_is_fixed() ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
  // A time that can't be converted becomes Thu Jan  1 00:00:00 1970, and the two name tables are
  // indexed only within their bounds.
  if (!ok || parts.tm_wday < 0 || parts.tm_wday > 6 || parts.tm_mon < 0 || parts.tm_mon > 11) {
    parts = std::tm{};
    parts.tm_mday = 1;
    parts.tm_year = 70;
    parts.tm_wday = 4;
  }
  int year = parts.tm_year + 1900;
  if (year < 0) year = 0;
  // A fifth digit would make the text longer than its 24 characters.
  if (year > 9999) year = 9999;
  std::snprintf(out, sizeof out, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", days[parts.tm_wday],
                months[parts.tm_mon], parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                year);
}
