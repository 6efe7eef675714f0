#pragma once
#include <cstdio>

struct AssemblyState;

/// Room for the name of a file found for COPY: a folder and the name written in the source.
constexpr int COPY_PATH_SIZE = 1024;

/// True when COPY searches for its files: with --include or under the Editor/Assembler rules.
bool copy_search_on(AssemblyState& s);
/// The file's own name in a TI file name (DSK1.NAME, DSK.VOLUME.NAME gives NAME); others as they
/// are.
const char* without_ti_device(const char* name);
/// Opens the file a COPY name stands for, searched for in the folder of the including file and
/// in the include folders: as given, with .yol, .a99 and .asm added, then as the one file of the
/// folder whose name matches without regard to case. Gives nullptr when there is none; path
/// receives the name of the file opened.
std::FILE* find_copy_file(AssemblyState& s, const char* name, const char* including_file,
                          char (&path)[COPY_PATH_SIZE]);
/// The index in the source stack of an open file that is the same file as this one, or -1.
int open_source_index(AssemblyState& s, std::FILE* file, const char* path);
