#pragma once
#include <cstdio>

#include "output/run_options.h"

struct SourceContext;

/// Room for the name of a file found for COPY: a folder and the name written in the source.
constexpr int COPY_PATH_SIZE = 1024;

/// True when COPY searches for its files: with --include or under the Editor/Assembler rules.
bool copy_search_on(SourceContext& s);
/// The file's own name in a TI file name (DSK1.NAME, DSK.VOLUME.NAME gives NAME); others as they
/// are.
const char* without_ti_device(const char* name);
/// Opens the file a COPY name stands for, searched for in the folder of the including file and
/// in the include folders: as given, with .yol, .a99, .asm, .txt and .inc added, then with its
/// folder parts and its own name matched without regard to case, as the one entry of a folder
/// that matches. Gives nullptr when there is none; path receives the name of the file opened.
std::FILE* find_copy_file(SourceContext& s, const char* name, const char* including_file,
                          char (&path)[COPY_PATH_SIZE]);

/// The folders find_copy_file searches, in order, as the user knows them.
struct CopyFolders {
  /// The including file's folder ("." for the working folder), or an absolute name's folder.
  char own[COPY_PATH_SIZE] = {};
  const char* list[1 + MAX_INCLUDE_DIRS] = {};
  int count = 0;
};
/// Fills folders with the folders searched for a COPY name.
void copy_search_folders(SourceContext& s, const char* name, const char* including_file,
                         CopyFolders& folders);
/// The index in the source stack of an open file that is the same file as this one, or -1.
int open_source_index(SourceContext& s, std::FILE* file, const char* path);
