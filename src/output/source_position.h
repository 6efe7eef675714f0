#pragma once
#include <cstdint>

/// The name of a file that the name store had no room for, or of no file at all.
constexpr int32_t NO_SOURCE_NAME = -1;

/// A place in the source: a file (a name in the run's name store), a line of it and a column.
struct SourcePosition {
  int32_t file = NO_SOURCE_NAME;
  /// Counts the line feeds of the file before the line, plus one; 0 when there is no line.
  int32_t line = 0;
  /// 1-based, a tab counted as one column; 0 when there is none.
  int32_t column = 0;
};
