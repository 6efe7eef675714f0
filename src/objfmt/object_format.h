#pragma once
#include <cstdint>

// The tagged 80-column object record: items of a tag character and its fields fill columns 1
// to 76 at most, a checksum item and an end-of-record item close them, and columns 77 to 80 hold
// the record's sequence number. The end-of-file record holds its tag and free text.

constexpr int OBJECT_RECORD_COLUMNS = 80;
/// Columns 77 to 80 hold the sequence number; items stop before them.
constexpr int OBJECT_SEQUENCE_COLUMN = 76;
/// Characters of a module name in the module item.
constexpr int OBJECT_MODULE_NAME_SIZE = 8;
/// Characters of a symbol name in a definition or reference item.
constexpr int OBJECT_SYMBOL_NAME_SIZE = 6;

/// The tag alphabet.
namespace object_tag {
constexpr char MODULE = '0';               // length, 8-character name
constexpr char ENTRY_ABSOLUTE = '1';       // address
constexpr char ENTRY_RELOCATABLE = '2';    // address
constexpr char REF_RELOCATABLE = '3';      // chain head, 6-character name
constexpr char REF_ABSOLUTE = '4';         // chain head, 6-character name
constexpr char DEF_RELOCATABLE = '5';      // value, 6-character name
constexpr char DEF_ABSOLUTE = '6';         // value, 6-character name
constexpr char CHECKSUM = '7';             // checksum
constexpr char IGNORED_CHECKSUM = '8';     // four characters, not checked
constexpr char LOAD_ABSOLUTE = '9';        // address
constexpr char LOAD_RELOCATABLE = 'A';     // address
constexpr char DATA_ABSOLUTE = 'B';        // word
constexpr char DATA_RELOCATABLE = 'C';     // word
constexpr char END_OF_RECORD = 'F';        // no fields
constexpr char END_OF_FILE = ':';          // the rest of the record is free text
constexpr char UNDEFINED_WORD = '?';       // a word whose operation was undefined
}  // namespace object_tag

/// The fields of an item: hexadecimal digits, then name characters.
struct ObjectItemShape {
  int8_t hex_digits;
  int8_t name_characters;
};

/// The shape of the item a tag starts; false for a character that is no tag. The end-of-file
/// tag has no fields of its own.
bool object_item_shape(char tag, ObjectItemShape* shape);

/// The checksum of a record's first length characters, the checksum tag included: the two's
/// complement of their sum, so that the characters and the checksum add up to 0.
uint16_t object_checksum(const char* text, int length);

/// Four upper-case hexadecimal digits of a value, then a terminator.
void hex4(uint16_t value, char* out);

/// The record being built.
struct ObjectRecord {
  char text[OBJECT_RECORD_COLUMNS + 1] = {};
  int16_t length = 0;
  int16_t sequence_number = 0;
  uint16_t checksum = 0;
};

/// Appends a character while the record has room.
inline void record_add_char(ObjectRecord& r, char c) {
  if (r.length < OBJECT_RECORD_COLUMNS) r.text[r.length++] = c;
}
/// Appends four hexadecimal digits (as many as fit).
void record_add_hex(ObjectRecord& r, uint16_t value);
/// Appends the first width characters of a name in capitals, padded with blanks.
void record_add_name(ObjectRecord& r, const char* name, int width);
/// Closes the record's items: the checksum item over everything before it, then the
/// end-of-record tag.
void record_close_items(ObjectRecord& r);
/// Blanks from the record's length to column 76, the sequence number (as "%04d" gives it, its
/// first four characters) in columns 77 to 80; the next record gets the next number.
void record_finish_columns(ObjectRecord& r);
