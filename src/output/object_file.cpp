/*
 * Turns words and bytes with their addresses into tagged items in fixed-width object records and
 * writes those records to the object file. emit_absolute_word and emit_relocatable_word list a
 * word and pass it to emit_word, which adds a load address where the addresses stop being
 * consecutive. emit_byte holds back a byte at an even address until its partner or other data
 * arrives. Items gather in the shared s.record, which close_object_record completes and hands to
 * the output buffer. The header opens the first record and write_object_trailer ends the file.
 */
#include "output/object_file.h"

#include <cstdio>
#include <cstring>

#include "output/console.h"
#include "output/listing.h"
#include "output/output_context.h"
#include "output/records.h"

const char OBJECT_CAPTION[] = "yol TMS9900 Family Assembler 1.0";
static_assert(sizeof OBJECT_CAPTION == 33, "the object caption has 32 characters");

static void add_char(OutputContext& s, char c) { record_add_char(s.record, c); }
static void add_hex(OutputContext& s, uint16_t value) { record_add_hex(s.record, value); }
/// The first six characters of a name in capitals, padded with blanks.
static void add_name6(OutputContext& s, const char* name) {
  record_add_name(s.record, name, OBJECT_SYMBOL_NAME_SIZE);
}

/// Adds the record and its line feed to the object buffer, which goes to the file when full; a
/// failed write ends the run.
static void write_record_line(OutputContext& s) {
  if (!s.object.object_requested || s.object.object_file == nullptr) return;
  char* out = output_space(s.object.buffer);
  // Copies the full width whatever the record's length is, so the columns past its last item must
  // already be filled by finish_record_columns.
  std::memcpy(out, s.record.text, OBJECT_RECORD_COLUMNS);
  out[OBJECT_RECORD_COLUMNS] = '\n';
  if (!commit_output(s.object.buffer, OBJECT_RECORD_COLUMNS + 1, s.object.object_file)) {
    fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", s.object_name);
  }
}

static void finish_record_columns(OutputContext& s) { record_finish_columns(s.record); }

void close_object_record(OutputContext& s) {
  ObjectRecord& r = s.record;
  if (r.length == 0) return;
  record_close_items(r);
  finish_record_columns(s);
  write_record_line(s);
  r.length = 0;
}

void write_object_header(OutputContext& s) {
  add_char(s, '0');
  add_hex(s, s.object.module_length);
  for (int i = 0; i < 8; i++) add_char(s, s.program_identifier[i]);
}

static void emit_load_address(OutputContext& s, uint16_t address) {
  if (!s.object.object_enabled) return;
  // The item takes 5 columns, a tag and four hex digits: started at length 55 at the latest, it
  // ends at 60.
  if (s.record.length > 55) close_object_record(s);
  add_char(s, s.relocatable_mode ? 'A' : '9');
  add_hex(s, address);
}

static void emit_data_item(OutputContext& s, uint16_t address, uint16_t value, char tag) {
  if (!s.object.object_enabled) return;
  // emit_load_address closes the full record and opens the next one with this item's own address,
  // so a record's data does not depend on an address in the record before. When emit_word starts
  // at length 53, its load address reaches 58 and is repeated here in the new record.
  if (s.record.length > 55) emit_load_address(s, address);
  add_char(s, tag);
  add_hex(s, value);
}

void emit_word(OutputContext& s, uint16_t address, uint16_t value, char tag) {
  ObjectWriter& w = s.object;
  if (!w.first_word_written) {
    emit_load_address(s, address);
    emit_data_item(s, address, value, tag);
    w.first_word_written = 1;
  } else if (w.byte_pending) {
    w.byte_pending = 0;
    // The waiting byte came before this word, so it goes out first, under its own load address.
    emit_load_address(s, w.pending_address);
    emit_data_item(s, w.pending_address, w.pending_word, 'B');
    emit_load_address(s, address);
    emit_data_item(s, address, value, tag);
  } else if (address != static_cast<uint16_t>(w.last_word_address + 2)) {
    // The cast in the test keeps the sum in 16 bits: after a word at 0xFFFE the consecutive
    // address is 0, not 0x10000.
    emit_load_address(s, address);
    emit_data_item(s, address, value, tag);
  } else {
    emit_data_item(s, address, value, tag);
  }
  w.last_word_address = address;
}

void emit_absolute_word(OutputContext& s, uint16_t address, uint16_t value, const char* text) {
  list_object_line(s, address, value, text, ' ');
  emit_word(s, address, value, 'B');
  if (s.records != nullptr) record_word(s, address, value, false, false);
}

void emit_relocatable_word(OutputContext& s, uint16_t address, uint16_t value, const char* text) {
  list_object_line(s, address, value, text, '\'');
  emit_word(s, address, value, 'C');
  if (s.records != nullptr) record_word(s, address, value, true, false);
}

void flush_pending_word(OutputContext& s) {
  ObjectWriter& w = s.object;
  // Callers check byte_pending first: with no byte waiting, this would write the old pending_word
  // again. The flag is cleared because emit_word would otherwise write the same word twice.
  w.byte_pending = 0;
  emit_word(s, w.pending_address, w.pending_word, 'B');
}

void emit_byte(OutputContext& s, uint16_t address, uint16_t value) {
  ObjectWriter& w = s.object;
  if (s.records != nullptr)
    record_word(s, address, static_cast<uint16_t>(value & 0xFF), false, true);
  if (w.byte_pending && address == static_cast<uint16_t>(w.pending_address + 1)) {
    // Cleared before emit_word, which would otherwise write the half-filled word first. 0x12 at
    // 0x0100 and 0x34 at 0x0101 become the single word 0x1234 at 0x0100.
    w.byte_pending = 0;
    uint16_t word = static_cast<uint16_t>(w.pending_word | (value & 0xFF));
    emit_word(s, w.pending_address, word, 'B');
    w.pending_word = 0;
    return;
  }
  if (w.byte_pending) flush_pending_word(s);
  if (address & 1) {
    // A loader stores every word at an even address: a byte at an odd one with no partner
    // waiting below it is the low half of the word there, over reserved space left zero.
    emit_word(s, static_cast<uint16_t>(address - 1), static_cast<uint16_t>(value & 0xFF), 'B');
    return;
  }
  w.byte_pending = 1;
  w.pending_address = address;
  w.pending_word = static_cast<uint16_t>((value & 0xFF) << 8);
}

void complete_pending_word(OutputContext& s, uint16_t location) {
  ObjectWriter& w = s.object;
  if (!w.byte_pending) return;
  if (location == static_cast<uint16_t>(w.pending_address + 1)) {
    // The object word is the same as from a flush, as the low half is already 0, but this way the
    // zero byte also reaches the caller's records.
    emit_byte(s, location, 0);
  } else {
    flush_pending_word(s);
  }
}

void emit_def_record(OutputContext& s, const char* name, uint16_t value, bool relocatable) {
  // A byte waiting for its partner keeps waiting: the definition item does not end the word.
  if (s.record.length > 49) close_object_record(s);
  add_char(s, relocatable ? '5' : '6');
  add_hex(s, value);
  add_name6(s, name);
}

void emit_ref_item(OutputContext& s, bool relocatable_chain, uint16_t chain_head,
                   const char* name) {
  // Tag, value and six-character name take 11 columns, so 49 is the last length that still ends at
  // 60.
  if (s.record.length > 49) close_object_record(s);
  add_char(s, relocatable_chain ? '3' : '4');
  add_hex(s, chain_head);
  add_name6(s, name);
}

void emit_entry_record(OutputContext& s) {
  const ObjectWriter& w = s.object;
  if (!w.entry_set) return;
  if (s.record.length > 55) close_object_record(s);
  add_char(s, w.entry_relocatable ? object_tag::ENTRY_RELOCATABLE : object_tag::ENTRY_ABSOLUTE);
  add_hex(s, w.entry_address);
}

void write_object_trailer(OutputContext& s) {
  ObjectRecord& r = s.record;
  // Drops whatever the record still holds, so close_object_record has to run before this.
  r.length = 0;
  add_char(s, ':');
  for (int i = 0; i < 32; i++) add_char(s, OBJECT_CAPTION[i]);
  finish_record_columns(s);
  write_record_line(s);
  r.length = 0;
  std::FILE* f = s.object.object_file;
  s.object.object_file = nullptr;
  if (f != nullptr) {
    bool failed = !flush_output(s.object.buffer, f) || std::ferror(f) != 0;
    // fclose stands first in the test so that the file is closed even after a failed flush.
    if (std::fclose(f) != 0 || failed) {
      fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", s.object_name);
    }
  }
}
