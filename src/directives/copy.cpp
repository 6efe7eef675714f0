// COPY.
#include <cstdio>

#include "directives/directives_context.h"
#include "directives/handlers.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "source/include_search.h"
#include "source/source_records.h"
#include "source/source_stack.h"
#include "source/tokenizer.h"

/// Under the search rules a COPY file may copy others, to a depth of 8 below the main file,
/// but never one of the files open under it; false (the file closed) after the message.
static bool may_nest(DirectiveContext& s, std::FILE* file, const char* path) {
  if (source_depth(s) > COPY_NESTING_LIMIT) {
    std::fclose(file);
    add_line_error_about(s, "COPY files nested deeper than 8: ", path);
    return false;
  }
  int first = open_source_index(s, file, path);
  if (first < 0) return true;
  std::fclose(file);
  // The chain from the file copied again to the file that copies it.
  char chain[COPY_PATH_SIZE];
  int length = 0;
  const SourceStack& st = s.source.stack;
  for (int i = first; i <= st.depth; i++) {
    const char* name = i < st.depth ? source_name(s, st.files[i].name) : path;
    int n =
        std::snprintf(chain + length, sizeof chain - length, "%s%s", i > first ? " -> " : "", name);
    if (n < 0 || n >= static_cast<int>(sizeof chain) - length) break;
    length += n;
  }
  add_line_error_about(s, "COPY file copies itself: ", chain);
  return false;
}

/// Room for the editor form of the stop: the message and the folders, cut if they are longer.
constexpr int COPY_STOP_MESSAGE_SIZE = 4096;

/// The stop when a searched COPY file is not found: the classic line, then every folder searched.
[[noreturn]] static void copy_not_found(DirectiveContext& s, const char* name,
                                        const char* including_file) {
  CopyFolders folders;
  copy_search_folders(s, name, including_file, folders);
  console_out(s, "Can't open COPY file %s, status=%d\n", name, 0);
  char message[COPY_STOP_MESSAGE_SIZE];
  int length =
      std::snprintf(message, sizeof message, "Can't open COPY file %s, status=%d", name, 0);
  for (int i = 0; i < folders.count; i++) {
    console_out(s, "  looked in %s\n", folders.list[i]);
    if (length < 0 || length >= COPY_STOP_MESSAGE_SIZE) continue;
    length += std::snprintf(message + length, sizeof message - static_cast<size_t>(length),
                            "; looked in %s", folders.list[i]);
  }
  fatal_stop_printed(s, FATAL_EXIT_STATUS, message);
}

void directive_copy(DirectiveContext& s, const char*, char) {
  SourceState& src = s.source;
  if (s.pass_number == 2) list_object_line(s, s.location_counter, 0, src.line_buffer, ' ');
  bool search = copy_search_on(s);
  if (source_depth(s) > 1 && !search) {
    add_line_error(s, "Error - COPY file contained COPY directive");
    return;
  }
  char* token = src.token_buffer;
  char delimiter = 0;
  next_token(s, token, &delimiter);
  // The Editor/Assembler writes the name between apostrophes.
  char quote = token[0];
  if (quote != '"' && !(quote == '\'' && editor_assembler_rules(s))) {
    add_line_error(s, "Bad argument on COPY directive");
    return;
  }
  int n = 0;
  for (const char* p = token + 1; *p != '\0' && *p != quote && n < TOKEN_LIMIT - 1; p++) {
    src.copy_name[n++] = *p;
  }
  src.copy_name[n] = '\0';
  if (!search) {
    std::FILE* file = open_file(s, src.copy_name, "r");
    if (file == nullptr) {
      fatal_stop(s, FATAL_EXIT_STATUS, "Can't open COPY file %s, status=%d\n", src.copy_name, 0);
    }
    if (s.records != nullptr) record_copy(s, src.copy_name, src.copy_name);
    push_source_file(s, src.copy_name, file);
    return;
  }
  char path[COPY_PATH_SIZE];
  const char* including_file = source_name(s, current_source_file(s)->name);
  std::FILE* file = find_copy_file(s, src.copy_name, including_file, path);
  if (file == nullptr) copy_not_found(s, src.copy_name, including_file);
  if (!may_nest(s, file, path)) return;
  if (s.records != nullptr) record_copy(s, src.copy_name, path);
  push_source_file(s, path, file);
}
