/*
 * Runs the assembler for tests, either inside the test process or as the built binary through a
 * shell, and turns what it leaves behind into values a test can compare. A run works in a
 * temporary directory: the caller writes the sources there, the run makes it the working
 * directory, and console output comes back as strings beside the exit status. Object text is then
 * decoded into words or a memory image, and console text into messages. In-process runs change the
 * working directory and environment of the whole process and can share one assembler state, so
 * they must not overlap.
 */
#include "support/run_support.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "driver/run.h"
#include "objfmt/object_reader.h"
#include "support/test_state.h"

namespace fs = std::filesystem;

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "yol-test-XXXXXX").string();
  // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and it
  // creates the directory in the same step.
  char* made = mkdtemp(pattern.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDir::~TempDir() {
  // With an error code, remove_all reports a failed deletion there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void TempDir::write(const std::string& name, const std::string& bytes) const {
  fs::path target = fs::path(path_) / name;
  // A name may contain subdirectories, such as "inc/a.yol"; they are created first because opening
  // the stream would not create them.
  fs::create_directories(target.parent_path());
  std::ofstream out(target, std::ios::binary);
  out << bytes;
}

// Binary mode keeps carriage returns and other bytes as they are. A file that cannot be opened
// gives an empty string, so a caller that must tell missing from empty has to check existence
// itself.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  return buffer.str();
}

std::string TempDir::read(const std::string& name) const { return read_file((fs::path(path_) / name).string()); }

bool TempDir::exists(const std::string& name) const { return fs::exists(fs::path(path_) / name); }

std::vector<std::string> files_in(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir.path()))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no defined order, so sorting is what makes the list comparable with a
  // fixed expectation.
  std::sort(names.begin(), names.end());
  return names;
}

// Takes over the stream: it reads from the beginning, wherever writing stopped, and closes it,
// which also deletes a tmpfile.
static std::string read_stream(std::FILE* f) {
  std::string text;
  std::rewind(f);
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  std::fclose(f);
  return text;
}

RunResult run_in_process(const TempDir& dir, const std::vector<std::string>& args) {
  return run_in_process(dir, args, RunOptions{});
}

RunResult run_in_process(const TempDir& dir, const std::vector<std::string>& args,
                         const RunOptions& options) {
  std::string previous = fs::current_path().string();
  fs::current_path(dir.path());
  setenv("SOURCE_DATE_EPOCH", options.source_date_epoch, 1);
  std::vector<const char*> argv;
  // The pointers refer to the caller's strings, which outlive the run. The first entry is already
  // an argument such as "-ot", not a program name.
  for (const std::string& a : args) argv.push_back(a.c_str());
  Console console;
  console.out = std::tmpfile();
  console.err = std::tmpfile();
  console.opener = options.opener;
  console.opener_context = options.opener_context;
  console.lister = options.lister;
  console.lister_context = options.lister_context;
  RunResult result;
  // In the tests' shared state, so that a test can look at the tables the run left.
  result.status = run_assembly(test_state(), static_cast<int>(argv.size()), argv.data(), console);
  result.out = read_stream(console.out);
  result.err = read_stream(console.err);
  fs::current_path(previous);
  return result;
}

RunResult run_entry_in_process(const TempDir& dir, std::vector<std::string> args,
                               ProgramEntry entry) {
  std::string previous = fs::current_path().string();
  fs::current_path(dir.path());
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  // The entry takes mutable char pointers, so args is passed by value and the entry works on this
  // copy. The closing null follows the convention for main and is left out of the count.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  Console console;
  console.out = std::tmpfile();
  console.err = std::tmpfile();
  RunResult result;
  result.status = entry(static_cast<int>(args.size()), argv.data(), console);
  result.out = read_stream(console.out);
  result.err = read_stream(console.err);
  fs::current_path(previous);
  return result;
}

// Inside single quotes the shell treats everything literally except the quote itself, so each one
// closes the string, adds an escaped quote and reopens it: it's becomes 'it'\''s'.
static std::string shell_quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

RunResult run_binary(const TempDir& dir, const std::vector<std::string>& args) {
  std::string command = "cd " + shell_quote(dir.path()) + " && SOURCE_DATE_EPOCH=0 " + shell_quote(YOL_BINARY);
  for (const std::string& a : args) command += " " + shell_quote(a);
  command += " >.stdout 2>.stderr";
  int raw = std::system(command.c_str());
  RunResult result;
  // system returns a wait status, not an exit code, so it has to be unpacked; -1 stands for a
  // shell that did not exit normally.
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  result.out = dir.read(".stdout");
  result.err = dir.read(".stderr");
  // The capture files lie in the test's own directory and are removed so that a later files_in
  // lists only what the run produced.
  fs::remove(fs::path(dir.path()) / ".stdout");
  fs::remove(fs::path(dir.path()) / ".stderr");
  return result;
}

Assembly assemble_text(const std::string& source, const std::vector<std::string>& options,
                       const std::map<std::string, std::string>& extra_files) {
  TempDir dir;
  dir.write("t.yol", source);
  for (const auto& [name, bytes] : extra_files) dir.write(name, bytes);
  std::vector<std::string> args = {"-ot", "-lt"};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("t");
  Assembly a;
  a.run = run_in_process(dir, args);
  // Both files are copied into the result before dir goes out of scope and deletes them; one the
  // run did not write reads as empty.
  a.object = dir.read("t.x99");
  a.listing = dir.read("t.l99");
  return a;
}

// Lists each data word as address:value, in file order and without relocating anything. A load
// item sets the address and each word moves it on by 2: load 0010, absolute 1234, relocatable 0020
// gives "0010:1234" and "0012:0020'". An undefined word is marked with "?".
std::vector<std::string> object_words(const std::string& object) {
  std::vector<std::string> words;
  ObjectFileRead read = read_object_text(object);
  uint16_t address = 0;
  for (const ObjectRecordRead& record : read.records) {
    for (const ObjectItem& item : record.items) {
      if (item.tag == object_tag::LOAD_ABSOLUTE || item.tag == object_tag::LOAD_RELOCATABLE) {
        address = item.value;
      } else if (item.tag == object_tag::DATA_ABSOLUTE ||
                 item.tag == object_tag::DATA_RELOCATABLE ||
                 item.tag == object_tag::UNDEFINED_WORD) {
        char text[16];
        const char* mark = item.tag == object_tag::DATA_RELOCATABLE ? "'"
                           : item.tag == object_tag::UNDEFINED_WORD ? "?"
                                                                    : "";
        std::snprintf(text, sizeof text, "%04X:%04X%s", address, item.value, mark);
        words.push_back(text);
        address = static_cast<uint16_t>(address + 2);
      }
    }
  }
  return words;
}

std::string loaded_memory(const std::string& object, uint16_t first, int count, uint16_t base) {
  // -1 marks a byte that nothing loaded, which keeps it distinct from a loaded zero; it prints as
  // "..".
  std::vector<int> memory(65536, -1);
  ObjectFileRead read = read_object_text(object);
  uint16_t address = 0;
  for (const ObjectRecordRead& record : read.records) {
    for (const ObjectItem& item : record.items) {
      bool relocatable = item.tag == object_tag::LOAD_RELOCATABLE ||
                         item.tag == object_tag::DATA_RELOCATABLE;
      // Only relocatable items move with the base: with base A000, a relocatable 0020 becomes A020
      // while an absolute 0020 stays.
      uint16_t value = static_cast<uint16_t>(item.value + (relocatable ? base : 0));
      if (item.tag == object_tag::LOAD_ABSOLUTE || item.tag == object_tag::LOAD_RELOCATABLE) {
        address = value;
      } else if (item.tag == object_tag::DATA_ABSOLUTE ||
                 item.tag == object_tag::DATA_RELOCATABLE) {
        // Words are stored at even addresses, high byte first: 1234 at address 0101 puts 12 in
        // 0100 and 34 in 0101.
        uint16_t at = static_cast<uint16_t>(address & 0xFFFE);
        memory[at] = value >> 8;
        memory[static_cast<uint16_t>(at + 1)] = value & 0xFF;
        address = static_cast<uint16_t>(address + 2);
      }
    }
  }
  std::string text;
  for (int i = 0; i < count; i++) {
    int byte = memory[static_cast<uint16_t>(first + i)];
    char digits[4];
    // For -1 the text is cut to fit the buffer, which does no harm because the choice below then
    // takes "..".
    std::snprintf(digits, sizeof digits, "%02X", byte);
    if (i > 0) text += ' ';
    text += byte < 0 ? ".." : digits;
  }
  return text;
}

// Collects the messages in order, without their prefix. A line starting with a tab counts as a
// further message once a first one has been found; other lines are ignored.
std::vector<std::string> console_messages(const std::string& out) {
  std::vector<std::string> messages;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    const std::string head = "**** Error(s): ";
    if (line.rfind(head, 0) == 0) {
      messages.push_back(line.substr(head.size()));
    } else if (!line.empty() && line[0] == '\t' && !messages.empty()) {
      messages.push_back(line.substr(1));
    }
  }
  return messages;
}

std::string SavedFuzzInput::bytes() const {
  return read_file((fs::path(YOL_SOURCE_DIR) / "fuzz" / kind / target / file).string());
}

void PrintTo(const SavedFuzzInput& input, std::ostream* os) {
  *os << input.kind << "/" << input.target << "/" << input.file;
}

// Corpus inputs come before crashes, targets keep the caller's order and files are sorted by name,
// so the list is the same on each machine. Missing directories are skipped, as are names starting
// with a dot.
std::vector<SavedFuzzInput> saved_fuzz_inputs(const std::vector<std::string>& targets) {
  std::vector<SavedFuzzInput> inputs;
  for (const char* kind : {"corpus", "crashes"}) {
    for (const std::string& target : targets) {
      fs::path dir = fs::path(YOL_SOURCE_DIR) / "fuzz" / kind / target;
      if (!fs::exists(dir)) continue;
      std::vector<std::string> files;
      for (const auto& entry : fs::directory_iterator(dir)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name[0] != '.') files.push_back(name);
      }
      std::sort(files.begin(), files.end());
      for (const std::string& f : files) inputs.push_back({target, kind, f});
    }
  }
  return inputs;
}

// GoogleTest accepts only letters, digits and underscores in parameter names, so "a-1.bin" ends as
// "a_1_bin". The cast is needed because isalnum is undefined for negative char values.
std::string saved_fuzz_input_id(const SavedFuzzInput& input) {
  std::string id = input.target + "_" + input.kind + "_" + input.file;
  for (char& ch : id) {
    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
  }
  return id;
}

AssemblyState& test_state() {
  // Made once and never freed: the tests share it, as they once shared the assembler's global.
  static AssemblyState* state = new AssemblyState();
  return *state;
}
