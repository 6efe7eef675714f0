#pragma once
// Helpers of the linker tests: object files written record by record, modules read and linked
// in memory, and yld run in-process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "linker/linker.h"
#include "linker/run.h"
#include "objfmt/object_format.h"
#include "support/run_support.h"

namespace linktest {

/// A whole record from its items: the checksum and end-of-record items, blanks to column 76,
/// the sequence number and a line feed are added.
inline std::string record(const std::string& items, int sequence = 0) {
  ObjectRecord r;
  r.sequence_number = static_cast<int16_t>(sequence);
  for (char c : items) record_add_char(r, c);
  record_close_items(r);
  record_finish_columns(r);
  return std::string(r.text, OBJECT_RECORD_COLUMNS) + "\n";
}

/// An object file of records made from the items given, then the end-of-file record.
inline std::string object(const std::vector<std::string>& records) {
  std::string text;
  int n = 0;
  for (const std::string& items : records) text += record(items, n++);
  return text + ":end" + std::string(72, ' ') + "9999\n";
}

/// A module item: '0', the length and the name padded to 8 characters.
inline std::string module_item(uint16_t length, const std::string& name) {
  char digits[5];
  hex4(length, digits);
  return "0" + std::string(digits) + (name + "        ").substr(0, 8);
}

/// A symbol item: the tag, the value and the name padded to 6 characters.
inline std::string symbol_item(char tag, uint16_t value, const std::string& name) {
  char digits[5];
  hex4(value, digits);
  return std::string(1, tag) + digits + (name + "      ").substr(0, 6);
}

/// What a link in memory gave.
struct Linked {
  bool ok = false;
  LinkResult result;
  std::vector<std::string> errors;
};

/// Reads each (file name, object text) and links the modules.
inline Linked link_objects(const std::vector<std::pair<std::string, std::string>>& files,
                           const LinkOptions& options = {}) {
  Linked l;
  std::vector<ObjectModule> modules;
  for (const auto& [name, text] : files) {
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!read_object_modules(name, bytes, &modules, &l.errors)) return l;
  }
  l.ok = link_modules(modules, options, &l.result, &l.errors);
  return l;
}

/// Assembles a source with yol in-process and gives its object file.
inline std::string assembled(const std::string& source) {
  Assembly a = assemble_text(source);
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  return a.object;
}

/// Runs yld in-process in dir with the arguments (the program's name is added).
inline RunResult run_yld(const TempDir& dir, const std::vector<std::string>& args) {
  std::vector<std::string> argv = {"yld"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_entry_in_process(dir, argv, [](int argc, char** v, const Console& console) {
    return run_linker(argc, v, console);
  });
}

/// The big-endian word at an offset of a byte string.
inline unsigned word_at(const std::string& bytes, size_t offset) {
  return static_cast<unsigned char>(bytes[offset]) << 8 |
         static_cast<unsigned char>(bytes[offset + 1]);
}

}  // namespace linktest
