#pragma once
// The assembler as a library: one call assembles a source and gives back its outputs, its
// messages as records and, when asked, an index of the program. Calls may come from several
// threads; each gets the result a run of its own would give.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/console.h"
#include "output/program_index.h"
#include "output/run_options.h"

namespace yol {

/// A symbol given with --define.
struct Define {
  std::string name;
  uint16_t value = 1;
};

/// Every switch of the command line.
struct Options {
  /// -oNAME: the object file NAME.x99 is made.
  std::optional<std::string> object;
  /// -lNAME: the listing NAME.l99 is made.
  std::optional<std::string> listing;
  /// -pn clears it: R0 to R15 are not predefined.
  bool register_symbols = true;
  /// -ph: the TMS99000 instructions (the TMS9900 extended set is always on; -pg says so).
  bool tms99000 = false;
  /// --diagnostics: messages on standard error for editors besides the classic blocks.
  DiagnosticsFormat diagnostics = DiagnosticsFormat::CLASSIC;
  /// --dialect.
  Dialect dialect = Dialect::NATIVE;
  /// --symbols: the symbol table at the end of the listing.
  bool symbol_table = false;
  /// --include, in order.
  std::vector<std::string> include_dirs;
  /// --define, in order.
  std::vector<Define> defines;
};

/// Text that stands in for the file of that name, such as an editor's unsaved buffer.
struct Buffer {
  std::string name;
  std::string text;
};

/// How a run reaches files: COPY files, folder searches, and outputs when they go to files.
struct FileProvider {
  /// Opens a file as fopen would; empty: fopen.
  std::function<std::FILE*(const std::string& name, const char* mode)> open;
  /// Calls visit with each entry name of a folder ("" is the working folder) until it gives
  /// false; false when the folder cannot be read. Empty: the file system's folders, unless open
  /// is set, and then no folder is read at all.
  std::function<bool(const std::string& folder, const std::function<bool(const char*)>& visit)>
      list;
};

/// Where the object file and the listing go.
enum class OutputTarget : uint8_t {
  /// Into Result::object and Result::listing; no file is written.
  MEMORY,
  /// Into files opened through the provider, as yol writes them.
  FILES,
};

struct Request {
  /// The main source's name, as the provider is asked for it.
  std::string source;
  /// The text standing in for the main source.
  std::optional<std::string> text;
  /// The command line's rule: SOURCE.yol is read, or SOURCE itself when that does not exist.
  bool extension_assumed = false;
  Options options;
  /// Texts standing in for files of the same names (COPY files), before the provider.
  std::vector<Buffer> buffers;
  FileProvider files;
  OutputTarget outputs = OutputTarget::MEMORY;
  /// Streams for the console text; nullptr: the text is kept in Result::out and Result::err.
  std::FILE* console_out = nullptr;
  std::FILE* console_err = nullptr;
  /// Makes Result::index; a run that does not ask allocates nothing for it.
  bool want_index = false;
  /// Read between statements: once it is true the run stops with Status::STOPPED.
  const std::atomic<bool>* stop = nullptr;
};

/// How a run ended.
enum class Status : uint8_t {
  /// Assembled without errors.
  SUCCESS,
  /// Assembled to the end with errors.
  ERRORS,
  /// A fatal stop (the missing END among them) ended it early.
  FATAL,
  /// The stop flag ended it.
  STOPPED,
};

struct Result {
  Status status = Status::SUCCESS;
  /// The status yol exits with.
  int exit_status = 0;
  /// The object file's and the listing's bytes (OutputTarget::MEMORY).
  std::string object;
  std::string listing;
  /// The console text, when no stream was given for it.
  std::string out;
  std::string err;
  std::vector<Message> messages;
  std::optional<ProgramIndex> index;
};

/// Assembles the request's source.
Result assemble(const Request& request);

/// Reads yol's command line (the arguments after the program name) into a request that writes
/// files and prints on the console's streams, printing what yol prints before it assembles
/// (the sign-on, messages about the line, the usage); false with the exit status when there is
/// nothing to assemble (a bad line, --help, --version).
bool read_command_line(int count, const char* const* arguments, const Console& console,
                       Request& request, int& exit_status);

}  // namespace yol
