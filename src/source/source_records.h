#pragma once
// The records of the program index that are places in the source (see output/records.h).
#include <cstddef>
#include <cstdint>

#include "output/program_index.h"
#include "output/source_position.h"

struct SourceContext;

/// The position as the library gives it: the file's name as it was opened.
yol::Position library_position(const SourceContext& s, const SourcePosition& at);

/// A label read by pass 1 (the token read last).
void record_label_site(SourceContext& s, const char* name);
/// The label read last is an EQU's: it has no section.
void record_label_is_equate(SourceContext& s);
/// A REF name read by pass 1 (the token read last).
void record_ref_site(SourceContext& s, const char* name);
/// The operation token of a statement was read: in pass 2 a statement record begins.
void record_operation(SourceContext& s, const char* operation);
/// A symbol term of an expression: offset is where the term starts in text (pass 2).
void record_use(SourceContext& s, int slot, const char* text, size_t offset, size_t length);
/// A COPY file opened in pass 1 under the name written and the name opened.
void record_copy(SourceContext& s, const char* name, const char* path);
/// The macro entry's ENDM was read (pass 1).
void record_macro_end(SourceContext& s, int entry);
/// A DEF or REF name of pass 2 (the token read last).
void record_listed_name(SourceContext& s, const char* name, bool def);
/// A line passed over by conditional assembly (pass 2).
void record_skipped_line(SourceContext& s);
