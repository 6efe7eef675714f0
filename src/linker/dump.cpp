/*
 * Turns a decoded object file into a text listing that follows its records in order.
 * object_dump_text walks the records, record_head words the number and checksum verdict of a
 * record, and item_text words one item. Data words carry no address of their own, so a single
 * LoadPoint is handed by reference from item to item and on across records; items must therefore
 * be rendered in file order. Faults are merged in by record number with a second cursor that only
 * moves forward.
 */
#include "linker/dump.h"

#include <cstdio>

#include "linker/linker.h"

namespace {

/// Where the next data word goes, as the file says it: relative to the module's base or not.
struct LoadPoint {
  uint16_t address = 0;
  // A file whose data words come before a load item is listed from >0000'.
  bool relocatable = true;
};

// The value >00A0 reads >00A0' when relocatable and >00A0 when absolute.
std::string value_text(uint16_t value, bool relocatable) {
  return hex_address(value) + (relocatable ? "'" : "");
}

// Pads but never cuts; without the size test, a longer name would make the unsigned subtraction
// wrap to a huge count.
std::string name_field(const std::string& name, size_t width) {
  return name.size() >= width ? name : name + std::string(width - name.size(), ' ');
}

// Changes load as it goes: load items set it and data words move it on, while the other tags leave
// it as it is.
std::string item_text(const ObjectItem& item, LoadPoint& load) {
  switch (item.tag) {
    case object_tag::MODULE:
      return "module    " + name_field(item.name, OBJECT_MODULE_NAME_SIZE) + "  length " +
             hex_address(item.value);
    case object_tag::ENTRY_ABSOLUTE:
    case object_tag::ENTRY_RELOCATABLE:
      return "entry     " + value_text(item.value, item.tag == object_tag::ENTRY_RELOCATABLE);
    case object_tag::REF_RELOCATABLE:
    case object_tag::REF_ABSOLUTE:
      return "REF       " + name_field(item.name, OBJECT_SYMBOL_NAME_SIZE) + "  chain head " +
             value_text(item.value, item.tag == object_tag::REF_RELOCATABLE);
    case object_tag::DEF_RELOCATABLE:
    case object_tag::DEF_ABSOLUTE:
      return "DEF       " + name_field(item.name, OBJECT_SYMBOL_NAME_SIZE) + "  " +
             value_text(item.value, item.tag == object_tag::DEF_RELOCATABLE);
    case object_tag::CHECKSUM:
      return "checksum  " + hex_address(item.value);
    case object_tag::IGNORED_CHECKSUM:
      return "checksum  (not checked)";
    case object_tag::LOAD_ABSOLUTE:
    case object_tag::LOAD_RELOCATABLE:
      load = {item.value, item.tag == object_tag::LOAD_RELOCATABLE};
      return "load at   " + value_text(load.address, load.relocatable);
    case object_tag::END_OF_RECORD:
      return "end of record";
    // What is left are the data word tags; items of an end-of-file record do not get here, since
    // object_dump_text skips them.
    default:
      break;
  }
  // The address is put into text before the step to the next word; the cast lets >FFFE step on to
  // >0000.
  std::string at = value_text(load.address, load.relocatable);
  load.address = static_cast<uint16_t>(load.address + 2);
  if (item.tag == object_tag::UNDEFINED_WORD) return "word      " + at + "  undefined operation";
  return "word      " + at + "  " +
         value_text(item.value, item.tag == object_tag::DATA_RELOCATABLE);
}

std::string record_head(const ObjectRecordRead& r) {
  std::string head = "record " + std::to_string(r.number);
  if (r.end_of_file) {
    // Leaves out the first character and the columns from the sequence number on; the text must
    // hold at least one character, or substr throws.
    std::string text = r.text.substr(1, OBJECT_SEQUENCE_COLUMN - 1);
    // For an all-blank text the search gives npos, and npos + 1 is 0, so the whole text is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return head + ": end of file  " + text;
  }
  switch (r.checksum) {
    case ChecksumVerdict::GOOD:
      return head + ": checksum " + hex_address(r.checksum_stated) + " good";
    case ChecksumVerdict::BAD:
      return head + ": checksum " + hex_address(r.checksum_stated) + " BAD, computed " +
             hex_address(r.checksum_computed);
    case ChecksumVerdict::NONE:
      break;
  }
  return head + ": no checksum";
}

}  // namespace

std::string object_dump_text(const std::string& file, const ObjectFileRead& read) {
  std::string out =
      file + ": " + std::to_string(read.records.size()) +
      (read.form == ObjectFileForm::LINES ? " records in lines\n"
                                          : " records of 80 bytes (DISPLAY/FIXED 80)\n");
  LoadPoint load;
  size_t next_problem = 0;
  for (const ObjectRecordRead& r : read.records) {
    out += record_head(r) + "\n";
    if (!r.end_of_file) {
      for (const ObjectItem& item : r.items) {
        // The format takes 13 characters with a column of one or two digits, so 16 bytes hold up
        // to four digits and the terminator.
        char column[16];
        std::snprintf(column, sizeof column, "  col %2d  %c  ", item.column, item.tag);
        out += column + item_text(item, load) + "\n";
      }
    }
    // Works only while the problems are in record order: one that names a record not in the list
    // stops this cursor, and it and those after it wait for the loop below.
    while (next_problem < read.problems.size() && read.problems[next_problem].record == r.number) {
      const ObjectProblem& p = read.problems[next_problem++];
      out += "  ** column " + std::to_string(p.column) + ": " + p.message + "\n";
    }
  }
  for (; next_problem < read.problems.size(); next_problem++) {
    const ObjectProblem& p = read.problems[next_problem];
    out += "record " + std::to_string(p.record) + "\n  ** column " + std::to_string(p.column) +
           ": " + p.message + "\n";
  }
  out +=
      file + (read.problems.empty() ? ": intact\n"
                                    : ": " + std::to_string(read.problems.size()) + " fault(s)\n");
  return out;
}
