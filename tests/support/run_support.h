#pragma once
// Test helpers: scratch directories and whole assemblies run in-process or through the binary.
#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "output/console.h"

/// A fresh directory under the system temp dir, removed with everything in it at scope end.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// Writes a file (name relative to the directory) with the exact bytes given.
  void write(const std::string& name, const std::string& bytes) const;
  /// Reads a file back; empty when it does not exist.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;

 private:
  std::string path_;
};

/// Names of the files in the directory, sorted.
std::vector<std::string> files_in(const TempDir& dir);

/// What one run produced.
struct RunResult {
  int status = 0;
  std::string out;
  std::string err;
};

/// Settings of an in-process run beyond its arguments.
struct RunOptions {
  const char* source_date_epoch = "0";
  FileOpener opener = nullptr;
  void* opener_context = nullptr;
  FolderLister lister = nullptr;
  void* lister_context = nullptr;
};

/// Runs an assembly in-process with the working directory set to dir and SOURCE_DATE_EPOCH=0.
RunResult run_in_process(const TempDir& dir, const std::vector<std::string>& args);
/// The same with another fixed time or a file opener of the test's own.
RunResult run_in_process(const TempDir& dir, const std::vector<std::string>& args,
                         const RunOptions& options);
/// A program's library entry: its arguments, the program's name first, and its console.
using ProgramEntry = int (*)(int argc, char** argv, const Console& console);
/// Runs a program's entry in-process with the working directory set to dir and
/// SOURCE_DATE_EPOCH=0, its console captured; args start with the program's name.
RunResult run_entry_in_process(const TempDir& dir, std::vector<std::string> args,
                               ProgramEntry entry);
/// Runs the yol binary through the shell in dir with SOURCE_DATE_EPOCH=0.
RunResult run_binary(const TempDir& dir, const std::vector<std::string>& args);
/// Assembles one source text in-process as t.yol with -ot -lt plus extra options; gives the
/// console result and the object and listing texts.
struct Assembly {
  RunResult run;
  std::string object;
  std::string listing;
};
Assembly assemble_text(const std::string& source, const std::vector<std::string>& options = {},
                       const std::map<std::string, std::string>& extra_files = {});
/// Reads a whole file; empty when it does not exist.
std::string read_file(const std::string& path);
/// The object file's data items as "address:word'" strings (apostrophe for tag C), load
/// addresses applied, for compact checks of emitted words.
std::vector<std::string> object_words(const std::string& object);
/// The memory a loader makes of the object file, count bytes from first: each data word stored
/// at the even address at or below its load address (as the processor's word writes do),
/// relocatable load addresses and words moved by base. Bytes as two hexadecimal digits separated
/// by blanks, ".." for a byte that no word wrote.
std::string loaded_memory(const std::string& object, uint16_t first, int count, uint16_t base = 0);
/// The text of the error messages on the console, one entry per message.
std::vector<std::string> console_messages(const std::string& out);

/// A saved fuzz input, the file fuzz/KIND/TARGET/FILE of the source tree.
struct SavedFuzzInput {
  std::string target;  // the fuzz target's folder name, such as "assemble"
  std::string kind;    // "corpus" or "crashes"
  std::string file;
  /// The input's bytes.
  std::string bytes() const;
};
void PrintTo(const SavedFuzzInput& input, std::ostream* os);
/// Every saved input of the targets: the corpora, then the crashes, each folder in name order.
std::vector<SavedFuzzInput> saved_fuzz_inputs(const std::vector<std::string>& targets);
/// A test name for a saved input: target, kind and file, other characters as '_'.
std::string saved_fuzz_input_id(const SavedFuzzInput& input);
