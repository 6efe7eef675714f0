/*
 * Turns the bytes of an object file into records, items and a list of faults. read_object_file
 * settles the file's form, splits the bytes into spans and runs a RecordParser on each until the
 * end-of-file record. A fault in an item's layout ends that record only, and the items before it
 * are kept. Faults go to one list for the whole file, which not_an_object_file_reason consults to
 * tell a damaged object file from another kind of file.
 */
#include "objfmt/object_reader.h"

#include <cstdio>
#include <string_view>

namespace {

/// Where a record's characters stand in the file.
struct RecordSpan {
  size_t start;
  size_t length;
};

/// A file is in the 80-byte form when its first 80 bytes hold no line feed and no line end
/// follows them; a file of lines has its first line end within 81 bytes (CR LF included).
ObjectFileForm form_of(std::span<const uint8_t> bytes) {
  // Too short for one fixed record; an empty file lands here too.
  if (bytes.size() < static_cast<size_t>(OBJECT_RECORD_COLUMNS)) return ObjectFileForm::LINES;
  for (int i = 0; i < OBJECT_RECORD_COLUMNS; i++) {
    if (bytes[i] == '\n') return ObjectFileForm::LINES;
  }
  if (bytes.size() == static_cast<size_t>(OBJECT_RECORD_COLUMNS)) return ObjectFileForm::FIXED_80;
  // A line of exactly 80 characters has its line end here.
  uint8_t next = bytes[OBJECT_RECORD_COLUMNS];
  return next == '\n' || next == '\r' ? ObjectFileForm::LINES : ObjectFileForm::FIXED_80;
}

std::vector<RecordSpan> split_records(std::span<const uint8_t> bytes, ObjectFileForm form) {
  std::vector<RecordSpan> spans;
  if (form == ObjectFileForm::FIXED_80) {
    for (size_t at = 0; at < bytes.size(); at += OBJECT_RECORD_COLUMNS) {
      // The last record may be short: 200 bytes give 80, 80 and 40.
      spans.push_back({at, std::min<size_t>(OBJECT_RECORD_COLUMNS, bytes.size() - at)});
    }
    return spans;
  }
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); i++) {
    if (bytes[i] != '\n') continue;
    // i > start keeps bytes[i - 1] inside this line, and inside the file when i is 0.
    size_t end = i > start && bytes[i - 1] == '\r' ? i - 1 : i;
    spans.push_back({start, end - start});
    start = i + 1;
  }
  // A last line without a line end still counts; a file ending in a line feed gets no extra
  // record.
  if (start < bytes.size()) spans.push_back({start, bytes.size() - start});
  return spans;
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Valid only for characters that is_hex_digit accepts.
int hex_digit_value(char c) { return c <= '9' ? c - '0' : c - 'A' + 10; }

std::string character_text(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  char text[16];
  if (u >= 0x20 && u < 0x7F) {
    std::snprintf(text, sizeof text, "'%c'", c);
  } else {
    std::snprintf(text, sizeof text, "(byte >%02X)", u);
  }
  return text;
}

std::string hex_text(uint16_t value) {
  char digits[5];
  hex4(value, digits);
  return std::string(">") + digits;
}

// Parses one record in place. It holds references, so the record must not be moved until parse is
// done.
class RecordParser {
 public:
  RecordParser(ObjectRecordRead& record, std::vector<ObjectProblem>& problems)
      : r_(record), problems_(problems) {}

  void parse() {
    const std::string& text = r_.text;
    // Noted only: parsing goes on, as items must end by column 76 anyway.
    if (text.size() > static_cast<size_t>(OBJECT_RECORD_COLUMNS)) {
      fault(OBJECT_RECORD_COLUMNS + 1, "record longer than 80 columns");
    }
    if (!text.empty() && text[0] == object_tag::END_OF_FILE) {
      r_.end_of_file = true;
      r_.items.push_back({object_tag::END_OF_FILE, 0, "", r_.number, 1});
      return;
    }
    size_t column = 0;
    while (read_item(&column)) {
    }
  }

 private:
  /// Reads the item at column (from 0) and moves past it; false when the record's items end.
  bool read_item(size_t* column) {
    const std::string& text = r_.text;
    size_t at = *column;
    if (at >= static_cast<size_t>(OBJECT_SEQUENCE_COLUMN)) {
      return fault(at + 1, "no end-of-record tag F before column 77");
    }
    if (at >= text.size()) {
      return fault(at + 1,
                   text.empty() ? "empty record" : "record ends before its end-of-record tag F");
    }
    char tag = text[at];
    ObjectItemShape shape;
    // The end-of-file tag has a row in the shape table but counts only in column 1, where parse
    // handles it.
    if (tag == object_tag::END_OF_FILE || !object_item_shape(tag, &shape)) {
      return fault(at + 1, "unknown tag " + character_text(tag));
    }
    ObjectItem item{tag, 0, "", r_.number, static_cast<int>(at + 1)};
    if (tag == object_tag::END_OF_RECORD) {
      r_.items.push_back(item);
      return false;
    }
    size_t end = at + 1 + shape.hex_digits + shape.name_characters;
    // end is one past the item: a symbol item of 11 characters starting at index 65 ends at 76 and
    // fits, at 66 it does not.
    if (end > static_cast<size_t>(OBJECT_SEQUENCE_COLUMN)) {
      return fault(at + 1, "item runs into columns 77-80");
    }
    if (end > text.size()) return fault(at + 1, "record ends inside an item");
    for (size_t k = at + 1; k < at + 1 + shape.hex_digits; k++) {
      if (!is_hex_digit(text[k])) return fault(k + 1, "bad hex digit " + character_text(text[k]));
      item.value = static_cast<uint16_t>(item.value << 4 | hex_digit_value(text[k]));
    }
    if (tag != object_tag::IGNORED_CHECKSUM) {
      size_t name_at = at + 1 + shape.hex_digits;
      item.name = text.substr(name_at, shape.name_characters);
      // For an all-blank name find_last_not_of gives npos, and npos + 1 is 0, so the whole name is
      // erased.
      item.name.erase(item.name.find_last_not_of(' ') + 1);
    }
    // A mismatch marks the record bad but does not stop the items after it.
    if (tag == object_tag::CHECKSUM) check_sum(item, at);
    r_.items.push_back(item);
    *column = end;
    return true;
  }

  void check_sum(const ObjectItem& item, size_t at) {
    // at + 1 takes in the checksum tag but not its digits.
    uint16_t computed = object_checksum(r_.text.data(), static_cast<int>(at + 1));
    r_.checksum_stated = item.value;
    r_.checksum_computed = computed;
    if (computed == item.value) {
      // A later match does not lift an earlier BAD.
      if (r_.checksum == ChecksumVerdict::NONE) r_.checksum = ChecksumVerdict::GOOD;
      return;
    }
    r_.checksum = ChecksumVerdict::BAD;
    fault(at + 1, "bad checksum (record says " + hex_text(item.value) + ", computed " +
                      hex_text(computed) + ")");
  }

  // Returns false so that read_item can report and stop in one statement; column counts from 1.
  bool fault(size_t column, const std::string& message) {
    r_.bad = true;
    problems_.push_back({r_.number, static_cast<int>(column), message});
    return false;
  }

  ObjectRecordRead& r_;
  std::vector<ObjectProblem>& problems_;
};

}  // namespace

ObjectFileRead read_object_file(std::span<const uint8_t> bytes) {
  ObjectFileRead file;
  file.form = form_of(bytes);
  for (const RecordSpan& span : split_records(bytes, file.form)) {
    ObjectRecordRead record;
    record.number = static_cast<int>(file.records.size()) + 1;
    record.text.assign(reinterpret_cast<const char*>(bytes.data()) + span.start, span.length);
    RecordParser(record, file.problems).parse();
    file.records.push_back(std::move(record));
    // Read through back(), since record has been moved from.
    if (file.records.back().end_of_file) {
      file.ended = true;
      break;
    }
  }
  if (!file.ended) {
    // Placed one past the last record, so an empty file reports record 1.
    int next = static_cast<int>(file.records.size()) + 1;
    file.problems.push_back({next, 1, "no end-of-file record (tag ':')"});
  }
  return file;
}

ObjectFileRead read_object_text(const std::string& text) {
  return read_object_file(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
}

std::string not_an_object_file_reason(std::span<const uint8_t> bytes, const ObjectFileRead& read) {
  if (read.problems.empty()) return "";
  // Must come before bytes[0] is read. An empty file gets this far because its missing end-of-file
  // record is a problem.
  if (bytes.empty()) return "it is empty";
  // A file that starts with the module tag is taken as a damaged object file.
  if (bytes[0] == object_tag::MODULE) return "";
  static constexpr std::string_view TIFILES_MARK = "\x07TIFILES";
  if (std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())
          .starts_with(TIFILES_MARK)) {
    return "it is a TIFILES file (ydisk untifiles takes it out)";
  }
  return "it does not start with a module item (tag 0)";
}

std::string object_problem_text(const std::string& file, const ObjectProblem& problem) {
  return file + ": record " + std::to_string(problem.record) + ", column " +
         std::to_string(problem.column) + ": " + problem.message;
}
