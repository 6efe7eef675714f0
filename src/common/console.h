#pragma once
#include <cstdio>

/// Opens a file for a program; a test or fuzz target may install its own to confine paths.
using FileOpener = std::FILE* (*)(const char* name, const char* mode, void* context);

/// Called with each name of a folder's entries; returning false ends the listing.
using FolderVisit = bool (*)(const char* name, void* state);
/// Lists a folder ("" is the working folder) for a program; false when it cannot be read.
using FolderLister = bool (*)(const char* folder, FolderVisit visit, void* state, void* context);

/// Where a run's console output goes and how it opens files and lists folders.
struct Console {
  std::FILE* out = stdout;
  std::FILE* err = stderr;
  FileOpener opener = nullptr;
  void* opener_context = nullptr;
  /// With an opener of its own and no lister, a run reads no folder at all: it stays confined.
  FolderLister lister = nullptr;
  void* lister_context = nullptr;
};

/// Opens a file through the console's opener (fopen when there is none).
inline std::FILE* console_open(const Console& console, const char* name, const char* mode) {
  if (console.opener != nullptr) return console.opener(name, mode, console.opener_context);
  return std::fopen(name, mode);
}

/// Lists a folder of the file system ("" is the working folder); false when it cannot be read.
bool list_system_folder(const char* folder, FolderVisit visit, void* state);
