#pragma once
#include <cstdint>
#include <cstdio>

#include "common/output_buffer.h"
#include "objfmt/object_format.h"

struct OutputContext;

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
  /// The END operand, the program's entry point (pass 2).
  uint16_t entry_set = 0;
  uint16_t entry_address = 0;
  uint16_t entry_relocatable = 0;
};

/// Starts the first record with the program-identification item.
void write_object_header(OutputContext& s);
/// Lists the word and adds it as absolute data (tag B).
void emit_absolute_word(OutputContext& s, uint16_t address, uint16_t value, const char* text);
/// Lists the word and adds it as relocatable data (tag C).
void emit_relocatable_word(OutputContext& s, uint16_t address, uint16_t value, const char* text);
/// Adds a data item with its load-address item when the address does not follow the last word.
void emit_word(OutputContext& s, uint16_t address, uint16_t value, char tag);
/// Pairs bytes into words; the first byte of a pair is the high half. A byte at an odd address
/// with no partner waiting is written at once as the low half of the word below it.
void emit_byte(OutputContext& s, uint16_t address, uint16_t value);
/// EVEN at location: a zero byte completes the waiting byte's word when location follows it;
/// otherwise the waiting byte is written alone.
void complete_pending_word(OutputContext& s, uint16_t location);
/// Writes a waiting byte as a word of its own, its low half 0.
void flush_pending_word(OutputContext& s);
/// Adds an external-definition item.
void emit_def_record(OutputContext& s, const char* name, uint16_t value, bool relocatable);
/// Adds an external-reference item: the symbol's chain of uses starts at chain_head, a word
/// assembled in relocatable mode when relocatable_chain is set.
void emit_ref_item(OutputContext& s, bool relocatable_chain, uint16_t chain_head, const char* name);
/// Adds the entry-point item of an END operand, when there was one.
void emit_entry_record(OutputContext& s);
/// Completes and writes the record under construction.
void close_object_record(OutputContext& s);
/// Writes the end-of-file record and closes the object file.
void write_object_trailer(OutputContext& s);
