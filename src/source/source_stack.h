#pragma once
#include <cstdint>
#include <cstdio>

#include "output/diagnostics.h"
#include "output/source_position.h"
#include "source/line_reader.h"

struct SourceContext;

/// COPY files open one inside another at most, over the main source.
constexpr int COPY_NESTING_LIMIT = 8;
/// Files read at one time: the main source and the COPY files over it.
constexpr int SOURCE_FILE_CAPACITY = 1 + COPY_NESTING_LIMIT;
/// Room for the names of the files a run reads, each stored once.
constexpr int SOURCE_NAME_SPACE = 32768;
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

inline void pass_line_by(SourceContext&, const char*) {}
inline bool no_expansion_line(SourceContext&, char*) { return false; }
inline void no_expansion_end(SourceContext&) {}

/// What the tokenizer and the line reader leave to the rest of the assembler.
struct SourceHooks {
  /// A line that yields no token (comment, blank, skipped branch) or that ends with a label.
  void (*line_passed)(SourceContext& s, const char* line) = pass_line_by;
  /// Builds the next line of the running expansion into buffer; false when its body is used up.
  bool (*expansion_line)(SourceContext& s, char* buffer) = no_expansion_line;
  /// The body is used up: the expansion's end checks, then its end.
  void (*expansion_ended)(SourceContext& s) = no_expansion_end;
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
int32_t store_source_name(SourceContext& s, const char* name);
/// The stored name, or "?" for NO_SOURCE_NAME.
const char* source_name(const SourceContext& s, int32_t name);
/// The place as messages show it: the file by its stored name (nullptr for NO_SOURCE_NAME).
MessagePlace message_place(const SourceContext& s, const SourcePosition& at);
/// Reads the open file next, over the others; false (the file left to the caller) when
/// SOURCE_FILE_CAPACITY files are open.
bool push_source_file(SourceContext& s, const char* name, std::FILE* file);
/// Closes the files above the lowest keep ones (0: every file).
void close_source_files(SourceContext& s, int keep);
/// The number of open files.
int source_depth(SourceContext& s);
/// The file read now, or nullptr when none is open.
SourceFile* current_source_file(SourceContext& s);
const SourceFile* current_source_file(const SourceContext& s);
/// Lines come from an expansion of the named macro, called at the current position.
void begin_expansion_source(SourceContext& s, const char* macro_name,
                            const SourcePosition& definition);
/// Lines come from the files again.
void end_expansion_source(SourceContext& s);
/// The place of the token read last: a line of an expansion stands for its call line, without a
/// column.
SourcePosition current_position(const SourceContext& s);
