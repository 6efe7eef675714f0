#pragma once
#include <cstdint>

/// Seconds since the epoch: SOURCE_DATE_EPOCH when it is set, else the clock.
int64_t clock_now();
/// True when SOURCE_DATE_EPOCH fixes the time (shown in UTC).
bool clock_is_fixed();
/// The 24-character calendar text of a time followed by a line feed ("Wed Jan  2 02:03:55 1980\n").
void clock_text(int64_t seconds, char (&out)[32]);
