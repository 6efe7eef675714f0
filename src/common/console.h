#pragma once
#include <cstdio>

/// Opens a file for a program; a test or fuzz target may install its own to confine paths.
using FileOpener = std::FILE* (*)(const char* name, const char* mode, void* context);

/// Where a run's console output goes and how it opens files.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  FileOpener opener = nullptr;
  void* opener_context = nullptr;
};

/// Opens a file through the console's opener (fopen when there is none).
inline std::FILE* console_open(const Console& console, const char* name, const char* mode) {
  if (console.opener != nullptr) return console.opener(name, mode, console.opener_context);
  return std::fopen(name, mode);
}
