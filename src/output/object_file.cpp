#include "output/object_file.h"

#include "driver/records.h"

#include <cstdio>
#include <cstring>

#include "driver/state.h"
#include "output/diagnostics.h"
#include "output/listing.h"

const char OBJECT_CAPTION[] = "yol TMS9900 Family Assembler 1.0";
static_assert(sizeof OBJECT_CAPTION == 33, "the object caption has 32 characters");

static void add_char(char c) { record_add_char(g_state.record, c); }
static void add_hex(uint16_t value) { record_add_hex(g_state.record, value); }
/// The first six characters of a name in capitals, padded with blanks.
static void add_name6(const char* name) {
  record_add_name(g_state.record, name, OBJECT_SYMBOL_NAME_SIZE);
}

/// Adds the record and its line feed to the object buffer, which goes to the file when full; a
/// failed write ends the run.
static void write_record_line() {
  AssemblyState& s = g_state;
  if (!s.object.object_requested || s.object.object_file == nullptr) return;
  char* out = output_space(s.object.buffer);
  std::memcpy(out, s.record.text, OBJECT_RECORD_COLUMNS);
  out[OBJECT_RECORD_COLUMNS] = '\n';
  if (!commit_output(s.object.buffer, OBJECT_RECORD_COLUMNS + 1, s.object.object_file)) {
    fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", s.object_name);
  }
}

static void finish_record_columns() { record_finish_columns(g_state.record); }

void close_object_record() {
  ObjectRecord& r = g_state.record;
  if (r.length == 0) return;
  record_close_items(r);
  finish_record_columns();
  write_record_line();
  r.length = 0;
}

void write_object_header() {
  AssemblyState& s = g_state;
  add_char('0');
  add_hex(s.object.module_length);
  for (int i = 0; i < 8; i++) add_char(s.program_identifier[i]);
}

static void emit_load_address(uint16_t address) {
  AssemblyState& s = g_state;
  if (!s.object.object_enabled) return;
  if (s.record.length > 55) close_object_record();
  add_char(s.relocatable_mode ? 'A' : '9');
  add_hex(address);
}

static void emit_data_item(uint16_t address, uint16_t value, char tag) {
  AssemblyState& s = g_state;
  if (!s.object.object_enabled) return;
  if (s.record.length > 55) emit_load_address(address);
  add_char(tag);
  add_hex(value);
}

void emit_word(uint16_t address, uint16_t value, char tag) {
  ObjectWriter& w = g_state.object;
  if (!w.first_word_written) {
    emit_load_address(address);
    emit_data_item(address, value, tag);
    w.first_word_written = 1;
  } else if (w.byte_pending) {
    w.byte_pending = 0;
    emit_load_address(w.pending_address);
    emit_data_item(w.pending_address, w.pending_word, 'B');
    emit_load_address(address);
    emit_data_item(address, value, tag);
  } else if (address != static_cast<uint16_t>(w.last_word_address + 2)) {
    emit_load_address(address);
    emit_data_item(address, value, tag);
  } else {
    emit_data_item(address, value, tag);
  }
  w.last_word_address = address;
}

void emit_absolute_word(uint16_t address, uint16_t value, const char* text) {
  list_object_line(address, value, text, ' ');
  emit_word(address, value, 'B');
  if (g_state.records != nullptr) record_word(address, value, false, false);
}

void emit_relocatable_word(uint16_t address, uint16_t value, const char* text) {
  list_object_line(address, value, text, '\'');
  emit_word(address, value, 'C');
  if (g_state.records != nullptr) record_word(address, value, true, false);
}

void flush_pending_word() {
  ObjectWriter& w = g_state.object;
  w.byte_pending = 0;
  emit_word(w.pending_address, w.pending_word, 'B');
}

void emit_byte(uint16_t address, uint16_t value) {
  ObjectWriter& w = g_state.object;
  if (g_state.records != nullptr) record_word(address, static_cast<uint16_t>(value & 0xFF), false, true);
  if (w.byte_pending && address == static_cast<uint16_t>(w.pending_address + 1)) {
    w.byte_pending = 0;
    uint16_t word = static_cast<uint16_t>(w.pending_word | (value & 0xFF));
    emit_word(w.pending_address, word, 'B');
    w.pending_word = 0;
    return;
  }
  if (w.byte_pending) flush_pending_word();
  if (address & 1) {
    // A loader stores every word at an even address: a byte at an odd one with no partner
    // waiting below it is the low half of the word there, over reserved space left zero.
    emit_word(static_cast<uint16_t>(address - 1), static_cast<uint16_t>(value & 0xFF), 'B');
    return;
  }
  w.byte_pending = 1;
  w.pending_address = address;
  w.pending_word = static_cast<uint16_t>((value & 0xFF) << 8);
}

void complete_pending_word(uint16_t location) {
  ObjectWriter& w = g_state.object;
  if (!w.byte_pending) return;
  if (location == static_cast<uint16_t>(w.pending_address + 1)) {
    emit_byte(location, 0);
  } else {
    flush_pending_word();
  }
}

void emit_def_record(const char* name, uint16_t value, SymbolKind kind) {
  AssemblyState& s = g_state;
  // A byte waiting for its partner keeps waiting: the definition item does not end the word.
  if (s.record.length > 49) close_object_record();
  add_char(kind == KIND_RELOCATABLE ? '5' : '6');
  add_hex(value);
  add_name6(name);
}

/// The editor form of the warning about a REF symbol never used, at its REF statement.
static void report_unused_reference(int slot) {
  if (g_state.options.diagnostics == DiagnosticsFormat::CLASSIC) return;
  char message[TOKEN_LIMIT + 32];
  std::snprintf(message, sizeof message, "Symbol %s REF'd but not used", symbol_name(slot));
  Diagnostic d;
  d.severity = Severity::WARNING;
  d.message = message;
  d.position = g_state.symbol_sites.ref_statement[slot];
  report_for_editors(d);
}

void emit_ref_records() {
  AssemblyState& s = g_state;
  const SymbolTable& t = s.symbols;
  for (int slot = 1; slot <= SYMBOL_SLOTS; slot++) {
    if (t.name_offset[slot] == 0 || t.symbol_kind[slot] != KIND_EXTERNAL) continue;
    char field[7];
    const char* name = symbol_name(slot);
    int i = 0;
    for (; i < 6 && name[i] != '\0'; i++) field[i] = name[i];
    for (; i < 6; i++) field[i] = ' ';
    field[6] = '\0';
    if (t.symbol_value[slot] == 0) {
      console_out("Warning - Symbol %s REF'd but not used\n", field);
      report_unused_reference(slot);
      continue;
    }
    if (s.record.length > 49) close_object_record();
    add_char(t.chain_relocatable[slot] ? '3' : '4');
    add_hex(t.symbol_value[slot]);
    add_name6(field);
  }
}

void emit_entry_record() {
  AssemblyState& s = g_state;
  const DialectState& d = s.dialect;
  if (!d.entry_set) return;
  if (s.record.length > 55) close_object_record();
  add_char(d.entry_relocatable ? object_tag::ENTRY_RELOCATABLE : object_tag::ENTRY_ABSOLUTE);
  add_hex(d.entry_address);
}

void write_object_trailer() {
  AssemblyState& s = g_state;
  ObjectRecord& r = s.record;
  r.length = 0;
  add_char(':');
  for (int i = 0; i < 32; i++) add_char(OBJECT_CAPTION[i]);
  finish_record_columns();
  write_record_line();
  r.length = 0;
  std::FILE* f = s.object.object_file;
  s.object.object_file = nullptr;
  if (f != nullptr) {
    bool failed = !flush_output(s.object.buffer, f) || std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed) {
      fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Can't write file %s\n", s.object_name);
    }
  }
}
