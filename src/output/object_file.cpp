#include "output/object_file.h"

#include <cstring>

#include "driver/state.h"
#include "output/listing.h"
#include "symbols/ascii_case.h"

const char OBJECT_CAPTION[] = "yol TMS9900 Family Assembler 1.0";
static_assert(sizeof OBJECT_CAPTION == 33, "the object caption has 32 characters");

namespace {
/// The two hexadecimal digits of every byte value, so that a word takes two look-ups.
struct HexPairs {
  char text[256][2] = {};
  constexpr HexPairs() {
    const char digits[] = "0123456789ABCDEF";
    for (int i = 0; i < 256; i++) {
      text[i][0] = digits[i >> 4];
      text[i][1] = digits[i & 15];
    }
  }
};
constexpr HexPairs HEX_PAIRS;
}  // namespace

void hex4(uint16_t value, char* out) {
  std::memcpy(out, HEX_PAIRS.text[value >> 8], 2);
  std::memcpy(out + 2, HEX_PAIRS.text[value & 0xFF], 2);
  out[4] = '\0';
}

static void add_char(char c) {
  ObjectRecord& r = g_state.record;
  if (r.length < OBJECT_RECORD_COLUMNS) r.text[r.length++] = c;
}

static void add_hex(uint16_t value) {
  ObjectRecord& r = g_state.record;
  if (r.length <= OBJECT_RECORD_COLUMNS - 4) {
    // In place: the terminator hex4 adds stays within the text's last byte.
    hex4(value, r.text + r.length);
    r.length = static_cast<int16_t>(r.length + 4);
    return;
  }
  char digits[5];
  hex4(value, digits);
  for (int i = 0; i < 4; i++) add_char(digits[i]);
}

/// The first six characters of a name in capitals, padded with blanks.
static void add_name6(const char* name) {
  int i = 0;
  for (; i < 6 && name[i] != '\0'; i++) add_char(static_cast<char>(to_upper_ascii(static_cast<unsigned char>(name[i]))));
  for (; i < 6; i++) add_char(' ');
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

/// The first four characters of "%04d" of the number, without the cost of a formatted print.
static void sequence_digits(int16_t number, char* out) {
  char text[8];
  int length = 0;
  int32_t v = number;
  if (v < 0) text[length++] = '-';
  uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  for (int pad = length + n; pad < 4; pad++) text[length++] = '0';
  while (n > 0) text[length++] = digits[--n];
  std::memcpy(out, text, 4);
}

/// Columns from the record's length to 76 become blanks; the sequence number fills 77 to 80.
static void finish_record_columns() {
  ObjectRecord& r = g_state.record;
  for (int col = r.length; col < 76; col++) r.text[col] = ' ';
  sequence_digits(r.sequence_number, r.text + 76);
  r.text[OBJECT_RECORD_COLUMNS] = '\0';
  r.sequence_number = static_cast<int16_t>(static_cast<uint16_t>(r.sequence_number) + 1);
}

void close_object_record() {
  ObjectRecord& r = g_state.record;
  if (r.length == 0) return;
  add_char('7');
  uint16_t sum = 0;
  for (int i = 0; i < r.length; i++) sum = static_cast<uint16_t>(sum + static_cast<unsigned char>(r.text[i]));
  r.checksum = static_cast<uint16_t>(0 - sum);
  add_hex(r.checksum);
  add_char('F');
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
}

void emit_relocatable_word(uint16_t address, uint16_t value, const char* text) {
  list_object_line(address, value, text, '\'');
  emit_word(address, value, 'C');
}

void flush_pending_word() {
  ObjectWriter& w = g_state.object;
  w.byte_pending = 0;
  emit_word(w.pending_address, w.pending_word, 'B');
}

void emit_byte(uint16_t address, uint16_t value) {
  ObjectWriter& w = g_state.object;
  if (w.byte_pending && address == static_cast<uint16_t>(w.pending_address + 1)) {
    w.byte_pending = 0;
    uint16_t word = static_cast<uint16_t>(w.pending_word | (value & 0xFF));
    emit_word(w.pending_address, word, 'B');
    w.pending_word = 0;
    return;
  }
  if (w.byte_pending) flush_pending_word();
  w.byte_pending = 1;
  w.pending_address = address;
  w.pending_word = static_cast<uint16_t>((value & 0xFF) << 8);
}

void emit_def_record(const char* name, uint16_t value, SymbolKind kind) {
  AssemblyState& s = g_state;
  if (s.object.byte_pending) flush_pending_word();
  if (s.record.length > 49) close_object_record();
  add_char(kind == KIND_RELOCATABLE ? '5' : '6');
  add_hex(value);
  add_name6(name);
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
      continue;
    }
    if (s.record.length > 49) close_object_record();
    add_char(t.chain_relocatable[slot] ? '3' : '4');
    add_hex(t.symbol_value[slot]);
    add_name6(field);
  }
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
