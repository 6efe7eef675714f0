#pragma once
#include <cstdint>
#include <cstdio>

#include "source/line_reader.h"

struct AssemblyState;

/// COPY files open one inside another at most, over the main source.
constexpr int COPY_NESTING_LIMIT = 8;
/// Files read at one time: the main source and the COPY files over it.
constexpr int SOURCE_FILE_CAPACITY = 1 + COPY_NESTING_LIMIT;
/// Room for the names of the files a run reads, each stored once.
constexpr int SOURCE_NAME_SPACE = 32768;
/// The name of a file that the name store had no room for, or of no file at all.
constexpr int32_t NO_SOURCE_NAME = -1;
/// Longest macro name kept for messages about its expansion, terminator included.
constexpr int EXPANSION_NAME_SIZE = 80;

/// A place in the source: a file (a name in the store), a line of it and a column.
struct SourcePosition {
  int32_t file = NO_SOURCE_NAME;
  /// Counts the line feeds of the file before the line, plus one; 0 when there is no line.
  int32_t line = 0;
  /// 1-based, a tab counted as one column; 0 when there is none.
  int32_t column = 0;
};

/// A file being read: the main source or a COPY file.
struct SourceFile {
  TextFile text;
  int32_t name = NO_SOURCE_NAME;
  /// The physical line of the file that the current piece belongs to.
  int32_t line = 0;
  /// Characters of that physical line before the current piece: long lines come in pieces.
  int32_t piece_start = 0;
};

/// The running macro expansion, read before the files under it.
struct ExpansionSource {
  bool active = false;
  char macro_name[EXPANSION_NAME_SIZE] = {};
  /// The line of the call, the statement every expanded line stands for.
  SourcePosition call;
  /// The MACRO statement of the macro.
  SourcePosition definition;
  /// The lines of the body delivered so far.
  int32_t line = 0;
};

inline void pass_line_by(AssemblyState&, const char*) {}
inline bool no_expansion_line(AssemblyState&, char*) { return false; }
inline void no_expansion_end(AssemblyState&) {}

/// What the tokenizer and the line reader leave to the rest of the assembler.
struct SourceHooks {
  /// A line that yields no token (comment, blank, skipped branch) or that ends with a label.
  void (*line_passed)(AssemblyState& s, const char* line) = pass_line_by;
  /// Builds the next line of the running expansion into buffer; false when its body is used up.
  bool (*expansion_line)(AssemblyState& s, char* buffer) = no_expansion_line;
  /// The body is used up: the expansion's end checks, then its end.
  void (*expansion_ended)(AssemblyState& s) = no_expansion_end;
};

/// Where source lines come from: the open files, the running expansion over them, and the names
/// of every file read in the run.
struct SourceStack {
  SourceFile files[SOURCE_FILE_CAPACITY];
  /// Files open; files[depth - 1] is read.
  int16_t depth = 0;
  ExpansionSource expansion;
  SourceHooks hooks;
  char names[SOURCE_NAME_SPACE] = {};
  int32_t names_used = 0;
};

/// The name's place in the store (stored the first time it is seen); NO_SOURCE_NAME when full.
int32_t store_source_name(AssemblyState& s, const char* name);
/// The stored name, or "?" for NO_SOURCE_NAME.
const char* source_name(AssemblyState& s, int32_t name);
/// Reads the open file next, over the others; false (the file left to the caller) when
/// SOURCE_FILE_CAPACITY files are open.
bool push_source_file(AssemblyState& s, const char* name, std::FILE* file);
/// Closes the files above the lowest keep ones (0: every file).
void close_source_files(AssemblyState& s, int keep);
/// The number of open files.
int source_depth(AssemblyState& s);
/// The file read now, or nullptr when none is open.
SourceFile* current_source_file(AssemblyState& s);
/// Lines come from an expansion of the named macro, called at the current position.
void begin_expansion_source(AssemblyState& s, const char* macro_name,
                            const SourcePosition& definition);
/// Lines come from the files again.
void end_expansion_source(AssemblyState& s);
/// The place of the token read last: a line of an expansion stands for its call line, without a
/// column.
SourcePosition current_position(AssemblyState& s);
