#pragma once
#include <cstdint>
#include <cstdio>

#include "driver/console.h"
#include "objfmt/object_format.h"

#include "symbols/symbol_table.h"

struct AssemblyState;
struct ExprValue;

/// The 32-character caption of the end-of-file record.
extern const char OBJECT_CAPTION[];

/// Object output state: file, load-address tracking and byte pairing.
struct ObjectWriter {
  uint16_t object_requested = 0;
  uint16_t object_enabled = 1;
  uint16_t first_word_written = 0;
  uint16_t last_word_address = 0xFFFF;
  uint16_t byte_pending = 0;
  uint16_t pending_address = 0;
  uint16_t pending_word = 0;
  /// Highest relocatable location reached in pass 1: the module length.
  uint16_t module_length = 0;
  std::FILE* object_file = nullptr;
  /// The records not yet written to object_file.
  OutputBuffer buffer;
};

/// Starts the first record with the program-identification item.
void write_object_header(AssemblyState& s);
/// Lists the word and adds it as absolute data (tag B).
void emit_absolute_word(AssemblyState& s, uint16_t address, uint16_t value, const char* text);
/// Lists the word and adds it as relocatable data (tag C).
void emit_relocatable_word(AssemblyState& s, uint16_t address, uint16_t value, const char* text);
/// Lists the word and adds it as data, relocatable or absolute by the relocation rule; an
/// external reference at address 0 cannot be linked.
void emit_value_word(AssemblyState& s, uint16_t address, const ExprValue& value, const char* text);
/// Adds a data item with its load-address item when the address does not follow the last word.
void emit_word(AssemblyState& s, uint16_t address, uint16_t value, char tag);
/// Pairs bytes into words; the first byte of a pair is the high half. A byte at an odd address
/// with no partner waiting is written at once as the low half of the word below it.
void emit_byte(AssemblyState& s, uint16_t address, uint16_t value);
/// EVEN at location: a zero byte completes the waiting byte's word when location follows it;
/// otherwise the waiting byte is written alone.
void complete_pending_word(AssemblyState& s, uint16_t location);
/// Writes a waiting byte as a word of its own, its low half 0.
void flush_pending_word(AssemblyState& s);
/// Adds an external-definition item.
void emit_def_record(AssemblyState& s, const char* name, uint16_t value, SymbolKind kind);
/// Adds the external-reference items and warns about REF symbols never used.
void emit_ref_records(AssemblyState& s);
/// Adds the entry-point item of an END operand, when there was one.
void emit_entry_record(AssemblyState& s);
/// Completes and writes the record under construction.
void close_object_record(AssemblyState& s);
/// Writes the end-of-file record and closes the object file.
void write_object_trailer(AssemblyState& s);
