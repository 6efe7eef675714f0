/*
 * Reads a TOML test file, loads the program it names and turns its tables into test cases with
 * their inputs and expectations. The root table is gone through twice: first for the file's own
 * keys, which say what to load, then for the tests, whose addresses may be symbols of the loaded
 * program. Mistakes do not stop the reading where they are found; they are collected with their
 * lines and handed over sorted at the end. Only a file that cannot be read or parsed, or wrong
 * file keys, end it before the program is loaded. Tests with a list of cases are expanded here, so
 * users of the result see only single tests.
 */
#include "ysim/test_file.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <toml++/toml.h>

#include "common/ascii_case.h"
#include "common/atomic_file.h"
#include "common/path_name.h"
#include "ti99/keyboard.h"

namespace {

using Table = toml::table;

// The keys that are not tests, which means that no test can have one of these names. A key added
// here also needs a branch in read_file_keys, or it is accepted without effect.
constexpr const char* FILE_KEYS[] = {"program", "machine", "load",    "entry",          "sym",
                                     "base",    "ea_utilities", "timeout_cycles", "interrupts",
                                     "setup",   "dialect", "include", "define"};
// The keys read_input handles, for a test and for its cases. The lists inside read_test repeat
// them, as those serve the suggestions for a misspelled key.
constexpr const char* INPUT_KEYS[] = {"R0",  "R1",  "R2",  "R3",     "R4",     "R5",  "R6",
                                      "R7",  "R8",  "R9",  "R10",    "R11",    "R12", "R13",
                                      "R14", "R15", "WP",  "status", "memory", "vram", "cru",
                                      "keys"};
// Used only for suggestions; which keys are accepted is decided by the branches of read_expect.
constexpr const char* EXPECT_KEYS[] = {
    "R0",  "R1",  "R2",  "R3",     "R4",     "R5",     "R6",   "R7",     "R8",
    "R9",  "R10", "R11", "R12",    "R13",    "R14",    "R15",  "status", "memory",
    "vram", "screen", "exit", "max_cycles", "max_instructions", "returns", "writes_only"};
// Used only for suggestions. The bits accepted are those of STATUS_NAMES, with mask handled apart.
constexpr const char* STATUS_KEYS[] = {"LGT", "AGT", "EQ", "C", "OV", "OP", "X", "mask"};

// Keeps the slash so that a name can simply be appended: "tests/add.toml" gives "tests/", and
// "add.toml" gives an empty text.
std::string folder_of(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

// Removes the folder and the extension. A file called just ".toml" keeps its name, since the stem
// would otherwise be empty.
std::string file_stem(const std::string& path) {
  std::string name = file_part(path);
  if (name.size() > 5 && name.compare(name.size() - 5, 5, ".toml") == 0)
    name.resize(name.size() - 5);
  return name;
}

/// The edit distance of two keys, ignoring case (for "did you mean").
size_t distance(std::string_view a, std::string_view b) {
  // One row of the edit distance table is enough: after step i, row[j] is the distance between the
  // first i characters of a and the first j of b. "entri" and "entry" end at 1, "Entry" and
  // "entry" at 0.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); j++) row[j] = j;
  for (size_t i = 1; i <= a.size(); i++) {
    // The value up and to the left, which the loop is about to overwrite; it is the cost before
    // a[i - 1] is matched with b[j - 1].
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); j++) {
      size_t up = row[j];
      bool same = to_upper_ascii(static_cast<unsigned char>(a[i - 1])) ==
                  to_upper_ascii(static_cast<unsigned char>(b[j - 1]));
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// Compares exactly, unlike distance: "Entry" is not a known key, but "entry" is then suggested for
// it.
template <size_t N>
bool known(const char* const (&keys)[N], std::string_view key) {
  return std::any_of(std::begin(keys), std::end(keys), [&](const char* k) { return key == k; });
}

const char* type_name(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "an integer";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "a boolean";
    default: return "a date or time";
  }
}

// Reads one file, once. Methods report through fail and go on, so a returned false or nullopt
// means that the message is already recorded, or that an address could not be looked up because
// the load failed.
class Reader {
 public:
  Reader(const std::string& path, TestFile* file, std::vector<std::string>* errors)
      : path_(path), folder_(folder_of(path)), file_(file), errors_(errors) {}

  // The steps depend on each other: the file's keys tell what to load, and the load gives the
  // symbols that the tests and setup refer to.
  bool read() {
    file_->path = path_;
    file_->stem = file_stem(path_);
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(path_, &bytes, &error)) {
      // There is no line to name, so this message bypasses found_ and goes straight to the caller.
      errors_->push_back(error);
      return false;
    }
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    Table root;
    // toml::parse reports a syntax error by throwing. No table exists then, so this is the only
    // message for the file.
    try {
      root = toml::parse(text, path_);
    } catch (const toml::parse_error& e) {
      fail(static_cast<int>(e.source().begin.line), std::string(e.description()));
      return finish();
    }
    read_file_keys(root);
    // With a wrong key the options may be half filled, and loading with them would only add
    // misleading messages.
    if (!found_.empty()) return finish();
    // The tests are read even when the load fails, with their symbols left unresolved, so that
    // other mistakes in them show up in the same run.
    symbols_ready_ = load();
    std::vector<std::pair<std::string, const toml::node*>> tests;
    for (auto&& [key, node] : root) {
      if (known(FILE_KEYS, key.str())) continue;
      if (!node.is_table()) {
        unknown(line_of(key), key.str(), "the file", FILE_KEYS, " (a test is a table: [" +
                                                                    std::string(key.str()) + "])");
        continue;
      }
      read_test(std::string(key.str()), line_of(key), *node.as_table());
    }
    // Said only when nothing else is wrong, because a misspelled or malformed test also leaves the
    // list empty.
    if (symbols_ready_ && file_->tests.empty() && found_.empty())
      fail(1, "no tests: a test is a table such as [NAME] with call = \"ROUTINE\"");
    // The file's setup was kept as text by read_file_keys, since it may be a symbol and there were
    // none at that time.
    if (symbols_ready_ && program_setup_) file_->setup = address(*program_setup_, 0xFFFF);
    return finish();
  }

 private:
  static int line_of(const toml::key& key) { return static_cast<int>(key.source().begin.line); }
  static int line_of(const toml::node& node) {
    return static_cast<int>(node.source().begin.line);
  }

  // The line is stored beside the finished text because finish sorts by it.
  void fail(int line, const std::string& message) {
    found_.emplace_back(line, path_ + ":" + std::to_string(line) + ": " + message);
  }

  /// The messages in the order of their lines (a table's keys come sorted by name).
  bool finish() {
    // The sort is stable, so several messages about one line stay in the order they were found.
    std::stable_sort(found_.begin(), found_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [line, text] : found_) errors_->push_back(std::move(text));
    // The tests in the file's order, a table's cases in theirs.
    std::stable_sort(file_->tests.begin(), file_->tests.end(),
                     [](const TestCase& a, const TestCase& b) { return a.line < b.line; });
    // Judged by the caller's list, which must therefore be empty at the start; an old message in
    // it would make a good file count as bad.
    return errors_->empty();
  }

  // Records an unknown key with the nearest valid one. "max_cycle" is one edit from max_cycles;
  // "timeout" is seven edits from timeout_cycles but is its beginning, so the second loop finds
  // it. The hint is added only when there is no suggestion.
  template <size_t N>
  void unknown(int line, std::string_view key, const std::string& where,
               const char* const (&keys)[N], const std::string& hint = "") {
    std::string best;
    // Starting at 3 admits at most two edits, and the strict comparison keeps the first of equally
    // near keys.
    size_t best_distance = 3;
    for (const char* k : keys) {
      size_t d = distance(key, k);
      if (d < best_distance) {
        best_distance = d;
        best = k;
      }
    }
    for (const char* k : keys) {
      // A shorter beginning than three characters would fit too many keys to be of help.
      if (best.empty() && key.size() >= 3 && std::string_view(k).starts_with(key)) best = k;
    }
    std::string text = "unknown key '" + std::string(key) + "' in " + where;
    if (!best.empty()) text += " (did you mean '" + best + "'?)";
    fail(line, text + (best.empty() ? hint : ""));
  }

  // Returns false in all cases so that the readers of values can report and fail in one statement.
  bool wrong_type(const toml::node& node, const std::string& key, const char* expected) {
    fail(line_of(node), key + " is " + type_name(node) + ", expected " + expected);
    return false;
  }

  // --- Values -------------------------------------------------------------------------------

  bool string_value(const toml::node& node, const std::string& key, std::string* value) {
    // On a wrong type *value is left as it was, so a default already in the target survives.
    if (!node.is_string()) return wrong_type(node, key, "a string");
    *value = node.as_string()->get();
    return true;
  }

  bool bool_value(const toml::node& node, const std::string& key, bool* value) {
    if (!node.is_boolean()) return wrong_type(node, key, "true or false");
    *value = node.as_boolean()->get();
    return true;
  }

  // Both bounds are included. *value is set only on success, and callers pass variables without a
  // first value, so they must test the result before using it.
  bool integer(const toml::node& node, const std::string& key, int64_t low, int64_t high,
               int64_t* value) {
    if (!node.is_integer()) return wrong_type(node, key, "an integer");
    int64_t v = node.as_integer()->get();
    if (v < low || v > high) {
      fail(line_of(node), key + " = " + std::to_string(v) + " is out of range (" +
                              std::to_string(low) + " to " + std::to_string(high) + ")");
      return false;
    }
    *value = v;
    return true;
  }

  /// An address text (symbol, SYMBOL+N, >HHHH, 0xHHHH, decimal) kept for after the load.
  struct AddressText {
    std::string text;
    int line = 0;
    std::string key;
  };

  // Needs the loaded program's symbols, so it is called only once symbols_ready_ is set. Callers
  // give a limit of at most 0xFFFF, which is why the cast loses nothing.
  std::optional<uint16_t> address(const AddressText& a, uint32_t limit) {
    uint32_t v;
    std::string error;
    if (!parse_address(a.text, file_->program.symbols, limit, &v, &error)) {
      fail(a.line, a.key + ": " + error);
      return std::nullopt;
    }
    return static_cast<uint16_t>(v);
  }

  /// An address given as a string (resolved now, or left unresolved before the program is
  /// loaded) or an integer.
  std::optional<uint16_t> address_node(const toml::node& node, const std::string& key,
                                       uint32_t limit) {
    // A number needs no symbols and is taken even when the program could not be loaded.
    if (node.is_integer()) {
      int64_t v;
      if (!integer(node, key, 0, limit, &v)) return std::nullopt;
      return static_cast<uint16_t>(v);
    }
    if (!node.is_string()) {
      wrong_type(node, key, "an address (a string such as \"NAME\", \">A000\", or an integer)");
      return std::nullopt;
    }
    // Silent on purpose: the failed load has its own message, and one more for each address would
    // bury it. The type was checked before, so a wrong type is still reported.
    if (!symbols_ready_) return std::nullopt;
    return address({node.as_string()->get(), line_of(node), key}, limit);
  }

  /// A register's value: an integer (-32768 to 65535) or an address.
  std::optional<uint16_t> word_node(const toml::node& node, const std::string& key) {
    if (node.is_integer()) {
      int64_t v;
      if (!integer(node, key, -32768, 65535, &v)) return std::nullopt;
      // The cast wraps negative values to their 16-bit pattern: -1 becomes >FFFF and -32768
      // becomes >8000.
      return static_cast<uint16_t>(v);
    }
    return address_node(node, key, 0xFFFF);
  }

  // --- The file's keys -----------------------------------------------------------------------

  void read_file_keys(const Table& root) {
    // Keys that are not the file's own are passed over here; read takes them as tests later or
    // reports them.
    for (auto&& [k, node] : root) {
      std::string key(k.str());
      if (!known(FILE_KEYS, key)) continue;
      if (key == "program") {
        // Problems of loading are reported at this line, as they concern the program as a whole.
        program_line_ = line_of(k);
        if (node.is_string()) {
          programs_.push_back(node.as_string()->get());
        } else if (node.is_array() && !node.as_array()->empty()) {
          for (const toml::node& item : *node.as_array()) {
            std::string name;
            if (string_value(item, "program", &name)) programs_.push_back(name);
          }
        } else if (node.is_array()) {
          fail(line_of(node), "program is an empty array: give the files to load");
        } else {
          wrong_type(node, key, "a file name or an array of them");
        }
      } else if (key == "machine") {
        // The value is stored even when it is wrong, which does no harm because the recorded
        // message ends the reading before the load.
        if (string_value(node, key, &file_->machine) && file_->machine != "ti99" &&
            file_->machine != "bare")
          fail(line_of(node), "machine = \"" + file_->machine + "\": expected \"ti99\" or \"bare\"");
      } else if (key == "dialect") {
        if (string_value(node, key, &sources_.dialect) && sources_.dialect != "native" &&
            sources_.dialect != "ea")
          fail(line_of(node), "dialect = \"" + sources_.dialect +
                                  "\": expected \"native\" or \"ea\"");
      } else if (key == "include") {
        // A single folder and an array of them are brought into one list, so that both forms get
        // the same check.
        std::vector<const toml::node*> items;
        if (node.is_array()) {
          for (const toml::node& item : *node.as_array()) items.push_back(&item);
        } else {
          items.push_back(&node);
        }
        for (const toml::node* item : items) {
          std::string dir;
          if (string_value(*item, "include", &dir)) sources_.include_dirs.push_back(in_folder(dir));
        }
      } else if (key == "define") {
        read_defines(node);
      } else if (key == "load" || key == "entry") {
        // The loader options hold these as text, so an integer is written out in decimal: entry =
        // 40960 becomes "40960".
        std::string* target = key == "load" ? &load_.load : &load_.entry;
        if (node.is_integer()) {
          int64_t v;
          if (integer(node, key, 0, 0xFFFF, &v)) *target = std::to_string(v);
        } else {
          string_value(node, key, target);
        }
      } else if (key == "sym") {
        std::string name;
        if (string_value(node, key, &name)) load_.symbol_file = in_folder(name);
      } else if (key == "base") {
        int64_t v;
        uint32_t parsed;
        if (node.is_integer()) {
          if (integer(node, key, 0, 0xFFFF, &v)) load_.base = static_cast<uint16_t>(v);
        } else if (node.is_string() && parse_number(node.as_string()->get(), 0xFFFF, &parsed)) {
          load_.base = static_cast<uint16_t>(parsed);
        } else {
          wrong_type(node, key, "an address (>HHHH, 0xHHHH or decimal)");
        }
        // Checked once for both ways of writing the base, after either has set it.
        if (load_.base && (*load_.base & 1)) fail(line_of(node), "base must be even");
      } else if (key == "ea_utilities") {
        bool_value(node, key, &load_.ea_utilities);
      } else if (key == "timeout_cycles") {
        int64_t v;
        if (integer(node, key, 1, INT64_MAX, &v)) file_->timeout_cycles = static_cast<uint64_t>(v);
      } else if (key == "interrupts") {
        bool_value(node, key, &file_->interrupts);
      } else if (key == "setup") {
        std::string name;
        int64_t v;
        // Only the text is kept, an integer as decimal digits, so that read can resolve both forms
        // in the same way after the load.
        if (node.is_integer()) {
          if (integer(node, key, 0, 0xFFFF, &v))
            program_setup_ = AddressText{std::to_string(v), line_of(node), key};
        } else if (string_value(node, key, &name)) {
          program_setup_ = AddressText{name, line_of(node), key};
        }
      }
    }
    // A program key of the wrong type also leaves programs_ empty but has its own message, hence
    // the test of found_.
    if (programs_.empty() && found_.empty())
      fail(1, "no program: give program = \"FILE\" (or an array of files)");
  }

  // A table gives each name its value, with negative ones wrapped to 16 bits; an array only lists
  // names, and each gets the value 1.
  void read_defines(const toml::node& node) {
    if (node.is_table()) {
      for (auto&& [name, value] : *node.as_table()) {
        int64_t v;
        if (integer(value, "define." + std::string(name.str()), -32768, 65535, &v))
          sources_.defines.push_back({std::string(name.str()), static_cast<uint16_t>(v)});
      }
    } else if (node.is_array()) {
      for (const toml::node& item : *node.as_array()) {
        std::string name;
        if (string_value(item, "define", &name)) sources_.defines.push_back({name, 1});
      }
    } else {
      wrong_type(node, "define", "a table of names and values or an array of names");
    }
  }

  // Relative names count from the test file's folder and not from the working directory: "lib.yol"
  // in tests/add.toml is tests/lib.yol. Absolute and empty names stay as they are.
  std::string in_folder(const std::string& name) const {
    return name.empty() || name[0] == '/' ? name : folder_ + name;
  }

  // Assembles and loads the programs. assemble_sources also enters the file names into load_, so
  // it must come before load_program, and place_sources needs the loaded program to place the
  // modules' labels.
  bool load() {
    std::vector<std::string> files;
    for (const std::string& p : programs_) files.push_back(in_folder(p));
    std::vector<std::string> errors;
    bool good = assemble_sources(files, sources_, &load_, &file_->sources, &errors) &&
                load_program(load_, &file_->program, &errors);
    // Set before the outcome is looked at, because the caller uses this line for problems of its
    // own with the program.
    file_->program_line = program_line_;
    if (good) {
      place_sources(&file_->program, &file_->sources);
      return true;
    }
    // All messages of the load go into one, indented below a heading, so that sorting by line
    // cannot mix them with others.
    std::string text = (programs_.size() == 1 ? programs_[0] : "the program") + " cannot be loaded";
    for (const std::string& e : errors) text += "\n  " + e;
    fail(program_line_, text);
    return false;
  }

  // --- Tests ---------------------------------------------------------------------------------

  void read_test(const std::string& name, int line, const Table& table) {
    // The table is first read into this one TestCase. Without cases it is the test itself; with
    // cases it is the pattern that each of them copies and then changes.
    TestCase test;
    test.name = name;
    test.line = line;
    const std::string where = "test '" + name + "'";
    int entries = 0;
    const toml::array* cases = nullptr;
    // The node is remembered and not just the address: the checks below ask whether until was
    // written at all, even if its address could not be resolved.
    const toml::node* until = nullptr;
    for (auto&& [k, node] : table) {
      std::string key(k.str());
      if (key == "call" || key == "blwp" || key == "jump") {
        entries++;
        test.entry = key == "call" ? EntryKind::CALL : key == "blwp" ? EntryKind::BLWP : EntryKind::JUMP;
        if (auto a = address_node(node, key, 0xFFFF)) test.target = *a;
        if (entries > 1) fail(line_of(k), where + " has more than one of call, blwp and jump");
      } else if (key == "until") {
        until = &node;
        if (auto a = address_node(node, key, 0xFFFF)) test.until = *a;
      } else if (key == "setup") {
        if (auto a = address_node(node, key, 0xFFFF)) test.setup = *a;
      } else if (key == "cases") {
        if (!node.is_array()) {
          wrong_type(node, key, "an array of tables");
        } else {
          // Only noted here. The keys come sorted by name, so expect and most inputs are still
          // unread at this point, and a copy made now would lack them.
          cases = node.as_array();
        }
      } else if (key == "expect") {
        if (!node.is_table()) {
          wrong_type(node, key, "a table");
        } else {
          read_expect(*node.as_table(), where, &test.expect);
        }
      } else if (known(INPUT_KEYS, key)) {
        read_input(key, node, &test.inputs);
      } else {
        static constexpr const char* ALL[] = {
            "call", "blwp", "jump", "until", "setup", "cases", "expect", "R0", "R1", "R2",
            "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10", "R11", "R12", "R13", "R14",
            "R15", "WP", "status", "memory", "vram", "cru", "keys"};
        unknown(line_of(k), key, where, ALL);
      }
    }
    // These checks need all keys of the table and so follow the loop. They do not keep the test
    // out of the list; the recorded message is what makes the file bad.
    if (entries == 0) fail(line, where + " has no call, blwp or jump: what does it run?");
    if (test.entry == EntryKind::JUMP && until == nullptr)
      fail(line, where + ": jump needs until (the address that ends the test)");
    if (test.entry != EntryKind::JUMP && until != nullptr)
      fail(line_of(*until), where + ": until goes with jump (call and blwp end when they return)");
    if (cases == nullptr) {
      file_->tests.push_back(std::move(test));
      return;
    }
    if (cases->empty()) fail(line, where + ": cases is empty");
    for (size_t i = 0; i < cases->size(); i++) {
      const toml::node& item = *cases->get(i);
      // A case starts with the test's inputs and expectations. With R1 = 5 in the test and R1 = 7
      // in a case, the case runs with 7, and a register it does not name keeps the test's value.
      // Input memory is appended to the test's instead of replacing it.
      TestCase one = test;
      // Cases count from 0, so two cases of add are add[0] and add[1]. The command's filters rely
      // on this form to find the table's name.
      one.name = name + "[" + std::to_string(i) + "]";
      one.is_case = true;
      // The case's own line keeps it in place when finish sorts the tests by line; cases on the
      // same line stay in order because that sort is stable.
      one.line = line_of(item);
      if (!item.is_table()) {
        wrong_type(item, one.name, "a table of inputs and expect");
        continue;
      }
      for (auto&& [k, node] : *item.as_table()) {
        std::string key(k.str());
        if (key == "expect") {
          if (!node.is_table()) {
            wrong_type(node, key, "a table");
          } else {
            read_expect(*node.as_table(), "case " + one.name, &one.expect);
          }
        } else if (known(INPUT_KEYS, key)) {
          read_input(key, node, &one.inputs);
        } else {
          static constexpr const char* CASE_KEYS[] = {
              "expect", "R0", "R1", "R2", "R3", "R4", "R5", "R6", "R7", "R8", "R9", "R10",
              "R11", "R12", "R13", "R14", "R15", "WP", "status", "memory", "vram", "cru", "keys"};
          unknown(line_of(k), key, "case " + one.name, CASE_KEYS);
        }
      }
      file_->tests.push_back(std::move(one));
    }
  }

  // The number in a key from R0 to R15, or -1 for anything else: "R12" gives 12, while "R16", "R"
  // and "returns" give -1.
  static int register_number(const std::string& key) {
    if (key.size() < 2 || key[0] != 'R') return -1;
    int n = 0;
    for (size_t i = 1; i < key.size(); i++) {
      if (key[i] < '0' || key[i] > '9') return -1;
      n = n * 10 + (key[i] - '0');
    }
    return n <= 15 ? n : -1;
  }

  // The caller has checked the key against INPUT_KEYS, so there is no branch for an unknown one.
  // What is invalid is reported and leaves the inputs unchanged.
  void read_input(const std::string& key, const toml::node& node, TestInputs* in) {
    int r = register_number(key);
    if (r >= 0) {
      if (auto v = word_node(node, key)) in->registers[r] = *v;
    } else if (key == "WP") {
      if (auto v = address_node(node, key, 0xFFFF)) {
        // The workspace holds the registers as words in memory, and words lie at even addresses.
        if (*v & 1) {
          fail(line_of(node), "WP must be even");
        } else {
          in->wp = *v;
        }
      }
    } else if (key == "status") {
      read_status(node, &in->status);
    } else if (key == "memory" || key == "vram") {
      // The limits are the last addresses: >FFFF for the processor's memory and >3FFF for the 16K
      // of video memory.
      read_memory(key, node, key == "memory" ? 0xFFFF : 0x3FFF,
                  key == "memory" ? &in->memory : &in->vram, true);
    } else if (key == "cru") {
      if (!node.is_table()) {
        wrong_type(node, key, "a table of CRU bit numbers and 0 or 1");
        return;
      }
      for (auto&& [bit, value] : *node.as_table()) {
        uint32_t n;
        // Keys are always text in TOML, so the bit number has to be parsed, and one with a > must
        // be quoted in the file.
        if (!parse_number(bit.str(), 4095, &n)) {
          fail(line_of(bit), "cru: '" + std::string(bit.str()) +
                                 "' is no CRU bit number (0 to 4095, or >HHH)");
          continue;
        }
        bool on = false;
        int64_t v;
        if (value.is_boolean()) {
          on = value.as_boolean()->get();
        } else if (integer(value, "cru." + std::string(bit.str()), 0, 1, &v)) {
          on = v == 1;
        } else {
          // Neither a boolean nor 0 or 1; integer has already reported it.
          continue;
        }
        in->cru.emplace_back(static_cast<uint16_t>(n), on);
      }
    } else if (key == "keys") {
      std::string text;
      if (string_value(node, key, &text)) {
        std::string error;
        // The text is tried on a KeyPlayer that is then dropped, so that a mistake in it is
        // reported with its line before any test runs. Only the text itself is kept.
        if (file_->machine != "ti99") {
          fail(line_of(node), "keys are typed on the ti99 machine only");
        } else if (KeyPlayer player; !player.add_script(0, text, &error)) {
          fail(line_of(node), error);
        } else {
          in->keys = text;
        }
      }
    }
  }

  // Sets only the bits that are named. In a case, the others keep what the test's own table gave
  // them.
  void read_status(const toml::node& node, StatusBits* status) {
    if (!node.is_table()) {
      wrong_type(node, "status", "a table such as { EQ = true, C = false }");
      return;
    }
    for (auto&& [k, value] : *node.as_table()) {
      std::string key(k.str());
      if (key == "mask") {
        int64_t v;
        if (integer(value, "status.mask", 0, 15, &v)) status->mask = static_cast<uint8_t>(v);
        continue;
      }
      // The position in STATUS_NAMES is also the index into bits, so the two must keep the same
      // order.
      auto found = std::find_if(std::begin(STATUS_NAMES), std::end(STATUS_NAMES),
                                [&](const char* n) { return key == n; });
      if (found == std::end(STATUS_NAMES)) {
        unknown(line_of(k), key, "status", STATUS_KEYS);
        continue;
      }
      bool on = false;
      // 0 and 1 are taken as well as false and true. Another integer such as 2 falls through to
      // bool_value, which reports it.
      if (value.is_integer() && (value.as_integer()->get() == 0 || value.as_integer()->get() == 1)) {
        on = value.as_integer()->get() == 1;
      } else if (!bool_value(value, "status." + key, &on)) {
        continue;
      }
      status->bits[static_cast<size_t>(found - std::begin(STATUS_NAMES))] = on;
    }
  }

  // Appends one entry for each valid key of the table to values. A bad entry is reported and
  // skipped, and the rest are still read.
  void read_memory(const std::string& key, const toml::node& node, uint32_t limit,
                   std::vector<MemoryValue>* values, bool input) {
    (void)input;
    if (!node.is_table()) {
      wrong_type(node, key, "a table of addresses and values");
      return;
    }
    if (key == "vram" && file_->machine != "ti99") {
      fail(line_of(node), "vram is the ti99 machine's");
      return;
    }
    for (auto&& [k, value] : *node.as_table()) {
      MemoryValue m;
      m.where = std::string(k.str());
      std::string subject = key + " at " + m.where;
      // The value is read before the symbols are asked for, so that its mistakes are reported even
      // when the program could not be loaded.
      if (!read_bytes(value, subject, &m)) continue;
      if (!symbols_ready_) continue;
      std::optional<uint16_t> a = address({m.where, line_of(k), key}, limit);
      if (!a) continue;
      m.address = *a;
      if (m.kind == MemoryValue::Kind::WORDS && (m.address & 1)) {
        fail(line_of(k), subject + ": words need an even address");
        continue;
      }
      // The last byte may lie on limit itself. In vram one byte at >3FFF fits, as 16383 + 1 is
      // 16384, but two bytes there do not.
      if (m.address + m.bytes.size() > limit + 1) {
        fail(line_of(value), subject + ": " + std::to_string(m.bytes.size()) +
                                 " bytes go past the end (>" + hex_word(limit).substr(1) + ")");
        continue;
      }
      values->push_back(std::move(m));
    }
  }

  // Turns any of the three forms of a value into bytes: text, an array of bytes or a table with
  // the single key words. The kind is kept because only words need an even address.
  bool read_bytes(const toml::node& value, const std::string& subject, MemoryValue* m) {
    if (value.is_string()) {
      m->kind = MemoryValue::Kind::TEXT;
      const std::string& s = value.as_string()->get();
      m->bytes.assign(s.begin(), s.end());
      if (m->bytes.empty()) {
        fail(line_of(value), subject + ": the text is empty");
        return false;
      }
      // TOML text is UTF-8, in which a character outside ASCII takes several bytes; one sign on
      // the page would then fill more than one place in memory.
      if (std::any_of(m->bytes.begin(), m->bytes.end(), [](uint8_t b) { return b >= 0x80; })) {
        fail(line_of(value), subject + ": the text holds a character outside ASCII (give bytes "
                                       "as an array of integers)");
        return false;
      }
      return true;
    }
    const toml::array* items = nullptr;
    // The range for bytes; the words form widens it to all 16-bit values, signed or not.
    int64_t low = 0, high = 255;
    if (value.is_array()) {
      items = value.as_array();
    } else if (value.is_table() && value.as_table()->size() == 1 &&
               value.as_table()->contains("words")) {
      const toml::node& words = *value.as_table()->get("words");
      if (!words.is_array()) return wrong_type(words, subject + ": words", "an array of integers");
      items = words.as_array();
      m->kind = MemoryValue::Kind::WORDS;
      low = -32768;
      high = 65535;
    } else {
      return wrong_type(value, subject,
                        "an array of bytes, { words = [...] } or a string of ASCII text");
    }
    if (items->empty()) {
      fail(line_of(value), subject + ": no values");
      return false;
    }
    // A bad item does not end the loop, so each one in the array is reported; the value as a whole
    // is then refused.
    bool good = true;
    for (const toml::node& item : *items) {
      int64_t v;
      if (!integer(item, subject, low, high, &v)) {
        good = false;
        continue;
      }
      // Words are stored high byte first, as the processor keeps them: 4660 (>1234) gives >12, >34
      // and -2 gives >FF, >FE.
      if (m->kind == MemoryValue::Kind::WORDS) m->bytes.push_back(static_cast<uint8_t>(v >> 8 & 0xFF));
      m->bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    }
    return good;
  }

  // Called for the test's expect and again for a case's, on the copy. Keys the case gives replace
  // those of the test and the others stay in force.
  void read_expect(const Table& table, const std::string& where, TestExpect* e) {
    for (auto&& [k, node] : table) {
      std::string key(k.str());
      int r = register_number(key);
      if (r >= 0) {
        if (auto v = word_node(node, key)) e->registers[r] = *v;
      } else if (key == "status") {
        read_status(node, &e->status);
      } else if (key == "memory" || key == "vram") {
        std::vector<MemoryValue>* list = key == "memory" ? &e->memory : &e->vram;
        // A case's expectation of an address replaces the test's.
        std::vector<MemoryValue> read;
        read_memory(key, node, key == "memory" ? 0xFFFF : 0x3FFF, &read, false);
        for (MemoryValue& m : read) {
          // Entries are compared by their first address only. Four bytes expected at >A000 by the
          // test stay beside a case's entry at >A002, and both are checked. A symbol and a number
          // for the same address count as the same.
          std::erase_if(*list, [&](const MemoryValue& old) { return old.address == m.address; });
          list->push_back(std::move(m));
        }
      } else if (key == "screen") {
        read_screen(node, e);
      } else if (key == "exit") {
        int64_t v;
        if (integer(node, key, 0, 255, &v)) e->exit = static_cast<int>(v);
      } else if (key == "max_cycles" || key == "max_instructions") {
        int64_t v;
        if (integer(node, key, 0, INT64_MAX, &v))
          (key == "max_cycles" ? e->max_cycles : e->max_instructions) = static_cast<uint64_t>(v);
      } else if (key == "returns") {
        bool v = false;
        if (bool_value(node, key, &v)) e->returns = v;
      } else if (key == "writes_only") {
        read_writes_only(node, e);
      } else {
        unknown(line_of(k), key, where + "'s expect", EXPECT_KEYS);
      }
    }
  }

  void read_screen(const toml::node& node, TestExpect* e) {
    if (file_->machine != "ti99") {
      fail(line_of(node), "screen is the ti99 machine's");
      return;
    }
    // The screen is replaced as a whole: a case that gives one row does not inherit the test's
    // other rows.
    e->screen.clear();
    auto row_text = [&](const toml::node& item, int row) {
      // Shared by both forms of the screen. A row of the wrong type or over 40 characters is
      // reported and not added.
      std::string text;
      if (!string_value(item, "screen row " + std::to_string(row), &text)) return;
      if (text.size() > 40) {
        fail(line_of(item), "screen row " + std::to_string(row) + " is longer than 40 characters");
        return;
      }
      e->screen.push_back({row, text});
    };
    if (node.is_array()) {
      int row = 0;
      // The row number advances for bad items too, so the rows after one keep their places. The
      // limit of 24 is checked once at the end, giving a single message however many rows are too
      // many.
      for (const toml::node& item : *node.as_array()) row_text(item, row++);
      if (row > 24) fail(line_of(node), "screen: more than 24 rows");
    } else if (node.is_table()) {
      for (auto&& [k, item] : *node.as_table()) {
        uint32_t row;
        // In the table form only the rows named are added, so rows can be left out, which an array
        // allows only at its end.
        if (!parse_number(k.str(), 23, &row)) {
          fail(line_of(k), "screen: '" + std::string(k.str()) + "' is no row number (0 to 23)");
          continue;
        }
        row_text(item, static_cast<int>(row));
      }
    } else {
      wrong_type(node, "screen", "an array of rows' texts or a table of row numbers and texts");
    }
  }

  // Takes one text or an array of them, each an address or a range with a colon. The result
  // replaces the test's list as a whole when a case gives its own.
  void read_writes_only(const toml::node& node, TestExpect* e) {
    std::vector<const toml::node*> items;
    if (node.is_array()) {
      for (const toml::node& item : *node.as_array()) items.push_back(&item);
    } else {
      items.push_back(&node);
    }
    std::vector<SimRange> ranges;
    for (const toml::node* item : items) {
      std::string text;
      // The type is checked first, so a wrong one is reported even without symbols; the text
      // itself can only be resolved with them.
      if (!string_value(*item, "writes_only", &text) || !symbols_ready_) continue;
      std::string error;
      SimRange r;
      if (text.find(':') != std::string::npos) {
        if (!parse_range(text, file_->program.symbols, &r, &error)) {
          fail(line_of(*item), "writes_only: " + error);
          continue;
        }
      } else {
        // An address stands for the word there: the processor writes whole words.
        std::optional<uint16_t> a = address({text, line_of(*item), "writes_only"}, 0xFFFF);
        if (!a) continue;
        // Clearing the lowest bit gives the word that holds the byte, and end is one past it:
        // >A001 gives >A000 up to but not including >A002.
        r.first = *a & 0xFFFE;
        r.end = r.first + 2;
      }
      ranges.push_back(r);
    }
    e->writes_only = ranges;
  }

  const std::string path_;
  const std::string folder_;
  // Both this and errors_ belong to the caller and must outlive the reader.
  TestFile* file_;
  std::vector<std::string>* errors_;
  // Messages with their lines, in the order found, until finish sorts them and passes them on.
  // While it is empty, nothing has gone wrong so far.
  std::vector<std::pair<int, std::string>> found_;
  // The names as written in the file, for use in messages; load puts the folder in front of them.
  std::vector<std::string> programs_;
  // Stays at 1 when the file has no program key, so that there is still a line to report at.
  int program_line_ = 1;
  SourceOptions sources_;
  LoadOptions load_;
  std::optional<AddressText> program_setup_;
  // True only after a successful load. Until then symbols are not looked up, and entries that need
  // them are left out quietly.
  bool symbols_ready_ = false;
};

}  // namespace

// The caller passes an empty list of errors and gets true only if it is still empty. After false
// the file may be partly filled, with its path and stem already set.
bool read_test_file(const std::string& path, TestFile* file, std::vector<std::string>* errors) {
  return Reader(path, file, errors).read();
}
