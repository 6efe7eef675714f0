#pragma once
// Shared by the fuzz targets and the corpus replay test: runs driven by untrusted bytes keep every
// file they open inside one scratch directory, and their results are checked for the properties
// every run must have whatever its input.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "driver/run.h"
#include "driver/state.h"
#include "json_check.h"
#include "objfmt/object_reader.h"
#include "output/console.h"
#include "output/object_file.h"

namespace yolfuzz {

/// The run state of the harness's assemblies, kept so each run's tables can be checked after it.
inline AssemblyState& fuzz_state() {
  static AssemblyState* state = new AssemblyState();
  return *state;
}

/// A private directory for one process. Every file name the assembler asks for is mapped to a
/// plain file inside it: "/" becomes "_", and a name that is empty or begins with "." gets a
/// leading "_", so "..", absolute paths and subdirectories can never reach outside.
class Scratch {
 public:
  Scratch() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    if (base == nullptr) base = std::getenv("TMPDIR");
    if (base == nullptr || *base == '\0') base = "/tmp";
    std::string pattern = std::string(base) + "/yol-fuzz-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) std::abort();
    dir_ = buffer.data();
  }
  ~Scratch() {
    clear();
    rmdir(dir_.c_str());
  }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  /// The path inside the scratch directory that stands for a name.
  std::string path_of(const char* name) const {
    std::string mapped;
    if (name[0] == '\0' || name[0] == '.') mapped = "_";
    for (const char* p = name; *p != '\0'; p++) mapped += *p == '/' ? '_' : *p;
    return dir_ + "/" + mapped;
  }

  /// Writes a file under its mapped name.
  void write(const char* name, const std::string& bytes) const {
    std::FILE* f = std::fopen(path_of(name).c_str(), "wb");
    if (f == nullptr) std::abort();
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }

  /// Reads a file back by its mapped name; empty when absent.
  std::string read(const char* name) const {
    std::string text;
    std::FILE* f = std::fopen(path_of(name).c_str(), "rb");
    if (f == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    std::fclose(f);
    return text;
  }

  /// Removes every file of the directory.
  void clear() {
    written_.clear();
    DIR* d = opendir(dir_.c_str());
    if (d == nullptr) return;
    while (dirent* entry = readdir(d)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      unlink((dir_ + "/" + entry->d_name).c_str());
    }
    closedir(d);
  }

  /// A name opened for reading that does not exist is read from this name instead, so COPY
  /// statements (and source names on a fuzzed command line) find a file with content.
  std::string fallback_source;

  /// How often a name was opened for writing since the last clear: a source may name the object
  /// file in LIST, and two writers of one file leave no object file worth checking.
  int write_count(const char* name) const {
    std::string path = path_of(name);
    int count = 0;
    for (const std::string& p : written_) count += p == path ? 1 : 0;
    return count;
  }

  /// The opener to install in a Console.
  static std::FILE* open(const char* name, const char* mode, void* context) {
    Scratch* self = static_cast<Scratch*>(context);
    std::string path = self->path_of(name);
    if (mode[0] != 'r') self->written_.push_back(path);
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (f == nullptr && mode[0] == 'r' && !self->fallback_source.empty()) {
      f = std::fopen(self->path_of(self->fallback_source.c_str()).c_str(), mode);
    }
    return f;
  }

  Console console(std::FILE* out, std::FILE* err) {
    Console c;
    c.out = out;
    c.err = err;
    c.opener = &Scratch::open;
    c.opener_context = this;
    return c;
  }

 private:
  std::string dir_;
  std::vector<std::string> written_;
};

/// The arguments of a fuzzed source: object and listing, the symbol table and the JSON messages
/// always, plus --dialect=ea when the source starts with "*ea", and the option letters n, g and
/// h that directly follow "-p" after the "*" or "*ea" (a comment line to the assembler).
inline std::vector<std::string> source_arguments(const std::string& source) {
  std::vector<std::string> args = {"-ot", "-lt", "--symbols", "--diagnostics=json"};
  size_t at = 1;
  if (source.rfind("*ea", 0) == 0) {
    args.push_back("--dialect=ea");
    at = 3;
  }
  if (source.rfind("*", 0) == 0 && source.compare(at, 2, "-p") == 0) {
    size_t end = source.find_first_not_of("ngh", at + 2);
    if (end == std::string::npos) end = source.size();
    args.push_back(source.substr(at, end - at));
  }
  args.push_back("t");
  return args;
}

/// Splits bytes on NUL into an argument vector (an empty piece is an empty argument).
inline std::vector<std::string> split_arguments(const std::string& bytes) {
  std::vector<std::string> args;
  if (bytes.empty()) return args;
  size_t start = 0;
  for (;;) {
    size_t nul = bytes.find('\0', start);
    if (nul == std::string::npos) {
      args.push_back(bytes.substr(start));
      break;
    }
    args.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
    if (start == bytes.size()) break;
  }
  return args;
}

/// Runs one assembly with the given arguments, console output to the given files.
inline int run_confined(Scratch& scratch, const std::vector<std::string>& args, std::FILE* out,
                        std::FILE* err) {
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  return run_assembly(fuzz_state(), static_cast<int>(argv.size()), argv.data(),
                      scratch.console(out, err));
}

/// Checks the items of a record yol wrote: the module item first in the first record only, no
/// item beyond column 60 but the checksum, the checksum directly followed by the end-of-record
/// tag, blanks up to column 76. Gives an empty text when they are.
inline std::string record_items_problem(const ObjectRecordRead& record, bool first) {
  const std::vector<ObjectItem>& items = record.items;
  if (items.size() < 2) return "no checksum";
  for (size_t i = 0; i + 2 < items.size(); i++) {
    const ObjectItem& item = items[i];
    ObjectItemShape shape;
    object_item_shape(item.tag, &shape);
    if (item.tag == '0' && (!first || i != 0)) return "header item not first";
    if (std::strchr("0123456?9ABC", item.tag) == nullptr)
      return "unknown tag '" + std::string(1, item.tag) + "'";
    if (item.column > 61) return "item area beyond column 60";
    if (item.column + shape.hex_digits + shape.name_characters > 61)
      return "item runs beyond column 60";
  }
  const ObjectItem& sum = items[items.size() - 2];
  const ObjectItem& end = items.back();
  if (sum.tag != object_tag::CHECKSUM || end.tag != object_tag::END_OF_RECORD) return "no checksum";
  if (sum.column == 1) return "empty record written";
  if (sum.column > 61) return "item area beyond column 60";
  if (end.column != sum.column + 5) return "no F tag after the checksum";
  for (size_t k = static_cast<size_t>(end.column); k < static_cast<size_t>(OBJECT_SEQUENCE_COLUMN);
       k++) {
    if (record.text[k] != ' ') return "not blank up to column 76";
  }
  return "";
}

/// Checks that an object file is made of complete 80-column records with items of the known
/// tags, correct checksums and consecutive sequence numbers, ending in the end-of-file record.
/// Gives an empty text when it is, else what is wrong.
inline std::string object_file_problem(const std::string& object) {
  const size_t width = OBJECT_RECORD_COLUMNS + 1;
  if (object.empty() || object.size() % width != 0) return "object file is not whole records";
  size_t records = object.size() / width;
  ObjectFileRead read = read_object_text(object);
  if (!read.problems.empty()) {
    const ObjectProblem& p = read.problems.front();
    return "record " + std::to_string(p.record - 1) + ", column " + std::to_string(p.column) +
           ": " + p.message;
  }
  if (read.records.size() != records) return "an end-of-file record before the last record";
  for (size_t r = 0; r < records; r++) {
    const ObjectRecordRead& record = read.records[r];
    std::string where = "record " + std::to_string(r) + ": ";
    if (object[r * width + OBJECT_RECORD_COLUMNS] != '\n')
      return where + "no line feed after column 80";
    char seq[16];
    std::snprintf(seq, sizeof seq, "%04d", static_cast<int16_t>(r));
    if (record.text.compare(OBJECT_SEQUENCE_COLUMN, 4, seq, 4) != 0)
      return where + "wrong sequence number";
    if (record.end_of_file) {
      if (record.text.compare(1, 32, OBJECT_CAPTION) != 0) return where + "bad trailer";
      if (record.text.find_first_not_of(' ', 33) != 76)
        return where + "trailer not blank to column 76";
      return "";
    }
    std::string problem = record_items_problem(record, r == 0);
    if (!problem.empty()) return where + problem;
  }
  return "object file has no trailer";
}

/// Whether the console output ends with the closing summary: the elapsed-time line, then
/// "Errors: N" and an empty line. Gives N, or -1 when there is no summary.
inline int summary_error_count(const std::string& out) {
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\n\n") != 0) return -1;
  size_t errors_line = out.rfind('\n', out.size() - 3);
  if (errors_line == std::string::npos || out.compare(errors_line + 1, 8, "Errors: ") != 0)
    return -1;
  size_t elapsed_line = errors_line == 0 ? std::string::npos : out.rfind('\n', errors_line - 1);
  if (elapsed_line == std::string::npos ||
      out.compare(elapsed_line + 1, 28, "Elapsed time for assembler: ") != 0) {
    return -1;
  }
  return std::atoi(out.c_str() + errors_line + 9);
}

/// Checks the console output against the status: an ordinary end prints the summary with an
/// error count of 0 exactly when the status is 0; a fatal stop (999) prints no summary.
inline std::string summary_problem(int status, const std::string& out) {
  int count = summary_error_count(out);
  if (status == FATAL_EXIT_STATUS) return count >= 0 ? "a fatal stop printed the summary" : "";
  if (status != 0 && status != 1) return "status " + std::to_string(status);
  if (count < 0) return "an ordinary end without the summary";
  if ((count == 0) != (status == 0)) return "status does not agree with the error count";
  return "";
}

/// Buffers of the run's state must still be terminated within their size and the fill counts
/// within their capacity after a run, whatever the source: a write past the end of one buffer
/// into its neighbour in the same record is not seen by the address sanitizer, but leaves these
/// traces. Gives an empty text when all hold.
inline std::string state_problem() {
  const AssemblyState& s = fuzz_state();
  struct Text {
    const char* name;
    const char* data;
    size_t size;
  } const texts[] = {
      {"line buffer", s.source.line_buffer, LINE_BUFFER_SIZE},
      {"token buffer", s.source.token_buffer, sizeof s.source.token_buffer},
      {"COPY name", s.source.copy_name, sizeof s.source.copy_name},
      {"current label", s.current_label, sizeof s.current_label},
      {"source name", s.source_name, sizeof s.source_name},
      {"object name", s.object_name, sizeof s.object_name},
      {"listing name", s.listing.listing_name, sizeof s.listing.listing_name},
      {"macro call text", s.listing.macro_call_text, sizeof s.listing.macro_call_text},
      {"error text", s.line_errors.text, sizeof s.line_errors.text},
      {"object record", s.record.text, sizeof s.record.text},
  };
  for (const Text& t : texts) {
    if (std::memchr(t.data, '\0', t.size) == nullptr)
      return std::string(t.name) + " not terminated";
  }
  if (s.program_identifier[8] != '\0') return "program identifier not terminated";
  if (s.listing.title[TITLE_SIZE] != '\0') return "title not terminated";
  if (s.symbols.pool_next > NAME_POOL_SIZE) return "name pool overfilled";
  if (s.macros.used < 0 || s.macros.used > MACRO_TEXT_SIZE) return "macro text overfilled";
  if (s.macros.entry_count < 0 || s.macros.entry_count > MACRO_ENTRY_LIMIT)
    return "macro entries overfilled";
  if (s.expansion.parameter_used_space < 0 ||
      s.expansion.parameter_used_space >= MACRO_PARAMETER_SPACE) {
    return "macro parameter text overfilled";
  }
  if (s.line_errors.length < 0 || s.line_errors.length >= ERROR_TEXT_SIZE)
    return "error text overfilled";
  if (s.record.length < 0 || s.record.length > OBJECT_RECORD_COLUMNS)
    return "object record overfilled";
  return "";
}

/// Empties a console file before a run.
inline void reset_console_file(std::FILE* f) {
  std::fflush(f);
  if (ftruncate(fileno(f), 0) != 0) std::abort();
  std::rewind(f);
}

/// Everything written to a console file since it was emptied.
inline std::string console_text(std::FILE* f) {
  std::fflush(f);
  std::rewind(f);
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  return text;
}

/// A line of standard error under --diagnostics=json that is not a valid JSON record: the stream
/// holds records only, a fatal stop's included, each ended by a line feed.
inline std::string json_problem(const std::string& err) {
  if (!err.empty() && err.back() != '\n') return "standard error does not end with a line feed";
  size_t start = 0;
  while (start < err.size()) {
    size_t end = err.find('\n', start);
    std::string line = err.substr(start, end - start);
    if (!is_flat_json_object(line)) return "not a JSON record: " + line;
    start = end + 1;
  }
  return "";
}

/// What a COPY of a name that does not exist reads: a few statements of a usual include file, a
/// label and an equate among them. Small and fixed, so that a source whose COPY would read itself
/// again (its macros defined and expanded anew each time) does not make one input take seconds.
inline constexpr char COPY_FALLBACK_TEXT[] =
    "* included\n"
    "INCLAB DATA 1,INCLAB\n"
    "INCEQU EQU  >8300\n"
    "       BYTE 2\n";

/// Assembles bytes as the source t.yol with object file and listing (a COPY of any missing name
/// reads COPY_FALLBACK_TEXT) and gives what is wrong with the outcome: empty when the run ended
/// ordinarily or with a fatal stop, its summary agrees with its status, and an object file
/// written by an ordinary end is whole and well-formed. The console goes to out and err.
inline std::string assemble_and_check(Scratch& scratch, const std::string& source, std::FILE* out,
                                      std::FILE* err, int* status_out = nullptr) {
  scratch.clear();
  scratch.write("t.yol", source);
  scratch.write("_copy_fallback", COPY_FALLBACK_TEXT);
  scratch.fallback_source = "_copy_fallback";
  reset_console_file(out);
  reset_console_file(err);
  int status = run_confined(scratch, source_arguments(source), out, err);
  if (status_out != nullptr) *status_out = status;
  std::string problem = state_problem();
  if (problem.empty()) problem = summary_problem(status, console_text(out));
  if (problem.empty()) problem = json_problem(console_text(err));
  if (problem.empty() && status != FATAL_EXIT_STATUS && scratch.write_count("t.x99") == 1) {
    problem = object_file_problem(scratch.read("t.x99"));
  }
  return problem;
}

/// The source every missing source name of a fuzzed command line reads: an extended
/// instruction, the registers and a label, so the option letters change the outcome, and a LIST
/// with a file name.
inline constexpr char COMMAND_LINE_PROGRAM[] =
    "       IDT  'CMDLINE'\n"
    "START  LI   R1,5\n"
    "       AM   R1,R2\n"
    "       LIST \"side\"\n"
    "       JMP  START\n"
    "       END\n";

/// Runs the assembler with the bytes split on NUL as its arguments and gives what is wrong with
/// the outcome: the status must be 0 or 1 after an assembly (agreeing with its summary), 0 after
/// --help or --version, 2 after the usage text of a bad command line, or 999.
inline std::string command_line_and_check(Scratch& scratch, const std::string& bytes,
                                          std::FILE* out, std::FILE* err) {
  scratch.clear();
  scratch.write("_fallback", COMMAND_LINE_PROGRAM);
  scratch.fallback_source = "_fallback";
  reset_console_file(out);
  reset_console_file(err);
  std::vector<std::string> args = split_arguments(bytes);
  int status = run_confined(scratch, args, out, err);
  std::string state = state_problem();
  if (!state.empty()) return state;
  std::string text = console_text(out);
  bool usage = text.find("\nUsage: yol ") != std::string::npos;
  bool assembled = text.find("Assembly begins: ") != std::string::npos;
  if (status == 2) return usage && !assembled ? "" : "status 2 without the usage text alone";
  if (status == 0 && !assembled) {
    bool help = args.size() == 1 && (args[0] == "--help" || args[0] == "--version");
    return help ? "" : "status 0 without an assembly, --help or --version";
  }
  return summary_problem(status, text);
}

/// What every run of a fuzz target shares: the scratch directory (removed at exit) and the
/// console streams.
struct FuzzEnvironment {
  Scratch scratch;
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
};

/// Made on first use (from LLVMFuzzerInitialize) and kept for the process's life.
inline FuzzEnvironment& fuzz_environment() {
  static FuzzEnvironment environment;
  if (environment.out == nullptr || environment.err == nullptr) std::abort();
  return environment;
}

}  // namespace yolfuzz
