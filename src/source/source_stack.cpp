/*
 * Tracks where the line in hand comes from: a stack of open files, one expansion slot that hides
 * them while active, and a pool of file names packed end to end. Positions hold an offset into the
 * pool, and closing a file leaves its name there, so they can still be shown afterwards. The
 * output side reaches this state through the two callbacks that install_source_view hands over.
 */
#include "source/source_stack.h"

#include <cstring>

#include "source/source_context.h"

int32_t store_source_name(SourceContext& s, const char* name) {
  SourceStack& st = s.source.stack;
  // Steps from name to name over each terminator: after "MAIN" at 0 the next name starts at 5.
  for (int32_t at = 0; at < st.names_used;
       at += static_cast<int32_t>(std::strlen(st.names + at)) + 1) {
    if (std::strcmp(st.names + at, name) == 0) return at;
  }
  size_t length = std::strlen(name);
  // The terminator counts too, and a name that fills the pool exactly still fits.
  if (length + 1 > static_cast<size_t>(SOURCE_NAME_SPACE - st.names_used)) return NO_SOURCE_NAME;
  int32_t at = st.names_used;
  std::memcpy(st.names + at, name, length + 1);
  st.names_used = static_cast<int32_t>(at + length + 1);
  return at;
}

const char* source_name(const SourceContext& s, int32_t name) {
  if (name == NO_SOURCE_NAME) return "?";
  return s.source.stack.names + name;
}

MessagePlace message_place(const SourceContext& s, const SourcePosition& at) {
  MessagePlace place;
  if (at.file != NO_SOURCE_NAME) place.file = s.source.stack.names + at.file;
  place.line = at.line;
  place.column = at.column;
  return place;
}

bool push_source_file(SourceContext& s, const char* name, std::FILE* file) {
  SourceStack& st = s.source.stack;
  // Tested before anything changes, so on false the caller still owns the file. A full name pool
  // does not fail the push; the file is then read without a name.
  if (st.depth >= SOURCE_FILE_CAPACITY) return false;
  SourceFile& f = st.files[st.depth];
  // The slot may have served an earlier file, which must be closed before its handle is
  // overwritten.
  close_text_file(f.text);
  f.text.file = file;
  f.name = store_source_name(s, name);
  f.line = 0;
  f.piece_start = 0;
  st.depth++;
  return true;
}

// Closes from the top down; a keep of 1 leaves the main source open, and a keep at or above the
// depth closes nothing.
void close_source_files(SourceContext& s, int keep) {
  SourceStack& st = s.source.stack;
  while (st.depth > keep) close_text_file(st.files[--st.depth].text);
}

int source_depth(SourceContext& s) { return s.source.stack.depth; }

SourceFile* current_source_file(SourceContext& s) {
  SourceStack& st = s.source.stack;
  return st.depth > 0 ? &st.files[st.depth - 1] : nullptr;
}

const SourceFile* current_source_file(const SourceContext& s) {
  const SourceStack& st = s.source.stack;
  return st.depth > 0 ? &st.files[st.depth - 1] : nullptr;
}

void begin_expansion_source(SourceContext& s, const char* macro_name,
                            const SourcePosition& definition) {
  ExpansionSource& x = s.source.stack.expansion;
  // Must be read before active is set, or current_position would return the old call. If an
  // expansion is already active, its call line carries over to the new one.
  SourcePosition call = current_position(s);
  call.column = 0;
  x.call = call;
  x.definition = definition;
  std::strncpy(x.macro_name, macro_name, EXPANSION_NAME_SIZE - 1);
  x.macro_name[EXPANSION_NAME_SIZE - 1] = '\0';
  x.line = 0;
  x.active = true;
}

void end_expansion_source(SourceContext& s) { s.source.stack.expansion.active = false; }

SourcePosition current_position(const SourceContext& s) {
  const SourceState& src = s.source;
  if (src.stack.expansion.active) return src.stack.expansion.call;
  const SourceFile* f = current_source_file(s);
  if (f == nullptr) return SourcePosition{};
  // Columns count from 1 over the whole physical line: 178 characters in earlier pieces and a
  // token at index 4 give column 183.
  return SourcePosition{f->name, f->line, f->piece_start + src.token_start + 1};
}

/// A message about the statement in hand: its place, its line and the running expansion.
static void describe_line(const OutputContext& output, Diagnostic& d) {
  // The cast holds only because the callbacks are installed on a SourceContext.
  const auto& s = static_cast<const SourceContext&>(output);
  const SourceState& src = s.source;
  d.position = message_place(s, current_position(s));
  d.line_text = src.line_buffer;
  if (src.stack.expansion.active) {
    d.macro_name = src.stack.expansion.macro_name;
    d.macro_definition = message_place(s, src.stack.expansion.definition);
  }
}

static StopPlace stop_place(const OutputContext& output) {
  const auto& s = static_cast<const SourceContext&>(output);
  StopPlace place;
  const SourceFile* file = current_source_file(s);
  if (file == nullptr) return place;
  place.file_open = true;
  place.file = file->name == NO_SOURCE_NAME ? nullptr : s.source.stack.names + file->name;
  place.file_line = file->line;
  SourcePosition at = current_position(s);
  place.at = message_place(s, at);
  // During an expansion at is the line of the call, which need not be in the file on top of the
  // stack.
  place.at_in_file = at.file == file->name;
  return place;
}

void install_source_view(SourceContext& s) {
  s.source_view = SourceView{s.source.line_buffer, describe_line, stop_place};
}
