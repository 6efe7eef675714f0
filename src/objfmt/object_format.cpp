/*
 * Builds object records in a fixed 80-column buffer and tells how many characters follow each tag.
 * A record is filled with the record_add functions, then closed by record_close_items and
 * completed by record_finish_columns, in that order, because the checksum covers the items and the
 * blanks come after them. The sequence number carries over to the next record, but length is not
 * reset here.
 */
#include "objfmt/object_format.h"

#include <cstring>

namespace {
/// The two hexadecimal digits of every byte value, so that a word takes two look-ups.
struct HexPairs {
  // No terminator: text[0x3F] is just '3' and 'F'.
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

struct ItemRow {
  char tag;
  ObjectItemShape shape;
};

// A tag without a row is unknown to object_item_shape. IGNORED_CHECKSUM has its four characters as
// name characters, so they need not be hexadecimal.
constexpr ItemRow ITEM_ROWS[] = {
    {object_tag::MODULE, {4, OBJECT_MODULE_NAME_SIZE}},
    {object_tag::ENTRY_ABSOLUTE, {4, 0}},
    {object_tag::ENTRY_RELOCATABLE, {4, 0}},
    {object_tag::REF_RELOCATABLE, {4, OBJECT_SYMBOL_NAME_SIZE}},
    {object_tag::REF_ABSOLUTE, {4, OBJECT_SYMBOL_NAME_SIZE}},
    {object_tag::DEF_RELOCATABLE, {4, OBJECT_SYMBOL_NAME_SIZE}},
    {object_tag::DEF_ABSOLUTE, {4, OBJECT_SYMBOL_NAME_SIZE}},
    {object_tag::CHECKSUM, {4, 0}},
    {object_tag::IGNORED_CHECKSUM, {0, 4}},
    {object_tag::LOAD_ABSOLUTE, {4, 0}},
    {object_tag::LOAD_RELOCATABLE, {4, 0}},
    {object_tag::DATA_ABSOLUTE, {4, 0}},
    {object_tag::DATA_RELOCATABLE, {4, 0}},
    {object_tag::END_OF_RECORD, {0, 0}},
    {object_tag::END_OF_FILE, {0, 0}},
    {object_tag::UNDEFINED_WORD, {4, 0}},
};

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
}  // namespace

bool object_item_shape(char tag, ObjectItemShape* shape) {
  for (const ItemRow& row : ITEM_ROWS) {
    if (row.tag == tag) {
      *shape = row.shape;
      return true;
    }
  }
  return false;
}

// The sum wraps at 16 bits and takes bytes as unsigned. The text "7" alone sums to 0x37 and gives
// 0xFFC9.
uint16_t object_checksum(const char* text, int length) {
  uint16_t sum = 0;
  for (int i = 0; i < length; i++) sum = static_cast<uint16_t>(sum + static_cast<unsigned char>(text[i]));
  return static_cast<uint16_t>(0 - sum);
}

void hex4(uint16_t value, char* out) {
  std::memcpy(out, HEX_PAIRS.text[value >> 8], 2);
  std::memcpy(out + 2, HEX_PAIRS.text[value & 0xFF], 2);
  out[4] = '\0';
}

void record_add_hex(ObjectRecord& r, uint16_t value) {
  if (r.length <= OBJECT_RECORD_COLUMNS - 4) {
    // In place: the terminator hex4 adds stays within the text's last byte.
    hex4(value, r.text + r.length);
    r.length = static_cast<int16_t>(r.length + 4);
    return;
  }
  char digits[5];
  hex4(value, digits);
  // Near the record's end, record_add_char drops the digits that do not fit.
  for (int i = 0; i < 4; i++) record_add_char(r, digits[i]);
}

void record_add_name(ObjectRecord& r, const char* name, int width) {
  int i = 0;
  for (; i < width && name[i] != '\0'; i++) record_add_char(r, upper(name[i]));
  for (; i < width; i++) record_add_char(r, ' ');
}

void record_close_items(ObjectRecord& r) {
  // The tag goes in before the sum is taken, as the checksum covers it. Six characters are added
  // in all, so the items must end by column 70 to stay clear of the sequence number.
  record_add_char(r, object_tag::CHECKSUM);
  r.checksum = object_checksum(r.text, r.length);
  record_add_hex(r, r.checksum);
  record_add_char(r, object_tag::END_OF_RECORD);
}

/// The first four characters of "%04d" of the number, without the cost of a formatted print.
static void sequence_digits(int16_t number, char* out) {
  char text[8];
  int length = 0;
  // Widened first, so that -32768 can be negated.
  int32_t v = number;
  if (v < 0) text[length++] = '-';
  uint32_t magnitude = v < 0 ? static_cast<uint32_t>(-v) : static_cast<uint32_t>(v);
  char digits[6];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  // The sign counts towards the width: 7 gives 0007, -5 gives -005, and 12345 is cut to 1234.
  for (int pad = length + n; pad < 4; pad++) text[length++] = '0';
  while (n > 0) text[length++] = digits[--n];
  std::memcpy(out, text, 4);
}

void record_finish_columns(ObjectRecord& r) {
  for (int col = r.length; col < OBJECT_SEQUENCE_COLUMN; col++) r.text[col] = ' ';
  sequence_digits(r.sequence_number, r.text + OBJECT_SEQUENCE_COLUMN);
  r.text[OBJECT_RECORD_COLUMNS] = '\0';
  // Added as unsigned, so 32767 wraps to -32768 instead of overflowing.
  r.sequence_number = static_cast<int16_t>(static_cast<uint16_t>(r.sequence_number) + 1);
}
