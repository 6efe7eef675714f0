#include "linker/object_output.h"

#include <map>

#include "objfmt/object_format.h"

namespace {

/// Items stop here so that the checksum item (5 columns) and the end-of-record tag still fit.
constexpr int ITEMS_END = OBJECT_SEQUENCE_COLUMN - 6;

class RecordWriter {
 public:
  /// Opens a new record unless the record has room for width more columns; true when it did.
  bool make_room(int width) {
    if (record_.length + width <= ITEMS_END) return false;
    close();
    return true;
  }
  void tag(char c) { record_add_char(record_, c); }
  /// An item of a tag and its fields' width, in a new record when it would not fit.
  void start_item(char c, int width) {
    make_room(1 + width);
    tag(c);
  }
  void hex(uint16_t value) { record_add_hex(record_, value); }
  /// A name as the modules spelt it (other assemblers' files may hold small letters), padded.
  void name(const std::string& text, int width) {
    for (int i = 0; i < width; i++) {
      record_add_char(record_,
                      i < static_cast<int>(text.size()) ? text[static_cast<size_t>(i)] : ' ');
    }
  }

  void close() {
    if (record_.length == 0) return;
    record_close_items(record_);
    emit();
  }

  /// The end-of-file record, with free text after its tag.
  void end_of_file(const std::string& text) {
    close();
    record_add_char(record_, object_tag::END_OF_FILE);
    for (char c : text) record_add_char(record_, c);
    emit();
  }

  std::vector<std::string> take() { return std::move(records_); }

 private:
  void emit() {
    record_finish_columns(record_);
    records_.emplace_back(record_.text, OBJECT_RECORD_COLUMNS);
    record_.length = 0;
  }

  ObjectRecord record_;
  std::vector<std::string> records_;
};

void load_address(RecordWriter& w, uint32_t address) {
  w.tag(object_tag::LOAD_ABSOLUTE);
  w.hex(static_cast<uint16_t>(address));
}

/// The memory with every chain to a loader entry linked again, the chains of one name joined into
/// one (the loader takes one REF a name); the heads by name.
std::vector<uint8_t> relinked_memory(const LinkResult& result,
                                     std::map<std::string, uint16_t>* heads) {
  std::vector<uint8_t> memory = result.memory;
  std::map<std::string, std::vector<uint16_t>> joined;
  for (const LinkedRef& ref : result.refs) {
    const CartridgeEquate* equate = find_cartridge_equate(ref.name);
    if (ref.resolution == RefResolution::DEF || equate == nullptr || !equate->loader_entry)
      continue;
    std::vector<uint16_t>& words = joined[ref.name];
    words.insert(words.end(), ref.uses.begin(), ref.uses.end());
  }
  for (const auto& [name, words] : joined) {
    if (words.empty()) continue;
    (*heads)[name] = words.front();
    for (size_t i = 0; i < words.size(); i++) {
      uint16_t next = i + 1 < words.size() ? words[i + 1] : 0;
      memory[words[i]] = static_cast<uint8_t>(next >> 8);
      memory[words[i] + 1u] = static_cast<uint8_t>(next);
    }
  }
  return memory;
}

}  // namespace

std::vector<std::string> linked_object_records(const LinkResult& result) {
  std::map<std::string, uint16_t> heads;
  std::vector<uint8_t> memory = relinked_memory(result, &heads);
  RecordWriter w;
  w.start_item(object_tag::MODULE, 4 + OBJECT_MODULE_NAME_SIZE);
  w.hex(0);
  w.name(result.modules.empty() ? "" : result.modules.front().name, OBJECT_MODULE_NAME_SIZE);
  // The linker stores whole words at even addresses only, so every range is whole words.
  for (const AddressRange& range : loaded_ranges(result)) {
    // A load address always has its first word with it in the record.
    w.make_room(10);
    load_address(w, range.first);
    for (uint32_t a = range.first; a + 1 < range.end; a += 2) {
      // A record that starts in the middle of a range says again where its words go.
      if (w.make_room(5)) load_address(w, a);
      w.tag(object_tag::DATA_ABSOLUTE);
      w.hex(static_cast<uint16_t>(memory[a] << 8 | memory[a + 1]));
    }
  }
  for (const LinkedSymbol& s : result.symbols) {
    w.start_item(object_tag::DEF_ABSOLUTE, 4 + OBJECT_SYMBOL_NAME_SIZE);
    w.hex(s.value);
    w.name(s.name, OBJECT_SYMBOL_NAME_SIZE);
  }
  for (const auto& [name, head] : heads) {
    w.start_item(object_tag::REF_ABSOLUTE, 4 + OBJECT_SYMBOL_NAME_SIZE);
    w.hex(head);
    w.name(name, OBJECT_SYMBOL_NAME_SIZE);
  }
  if (result.entry) {
    w.start_item(object_tag::ENTRY_ABSOLUTE, 4);
    w.hex(*result.entry);
  }
  w.end_of_file("yld linked object");
  return w.take();
}

std::string linked_object_text(const LinkResult& result) {
  std::string text;
  for (const std::string& record : linked_object_records(result)) text += record + "\n";
  return text;
}
