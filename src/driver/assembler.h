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
#include "driver/options.h"

namespace yol {

/// A place in the source: file is the name the file provider was asked for ("" for none); line
/// counts from 1 and column is a byte column from 1 (a tab is one column); 0 for none.
struct Position {
  std::string file;
  int line = 0;
  int column = 0;
  bool operator==(const Position&) const = default;
};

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

enum class Severity : uint8_t { ERROR, WARNING, NOTE, FATAL };

/// One message of the run.
struct Message {
  Severity severity = Severity::ERROR;
  /// The message and its subject, as the classic error block shows them.
  std::string text;
  /// Where it is about; a line of a macro expansion stands for the call (without column).
  Position position;
  /// The line as assembled; none for a fatal stop.
  std::optional<std::string> line_text;
  /// From a macro expansion: the macro and its MACRO statement.
  std::optional<std::string> macro;
  Position macro_definition;
  /// Counted in the closing "Errors:" figure.
  bool counted = true;
};

enum class SymbolKind : uint8_t { ABSOLUTE, RELOCATABLE, EXTERNAL };

/// The section of the location counter at a label, or where a symbol came from otherwise.
enum class Section : uint8_t {
  ABSOLUTE,
  RELOCATABLE,
  /// DORG: placed but not loaded.
  DUMMY,
  /// An EQU, a REF, a register or a --define: no place in the program.
  NONE,
};

/// A use of a symbol in an operand: length is the bytes of its name in the source.
struct SymbolUse {
  Position at;
  int length = 0;
};

struct Symbol {
  /// In capitals, as the assembler stores it.
  std::string name;
  SymbolKind kind = SymbolKind::ABSOLUTE;
  /// The final value; for a REF symbol the head of its chain.
  uint16_t value = 0;
  Section section = Section::NONE;
  /// The label, EQU or REF statement that defines it (column of the name); file "" for R0 to
  /// R15 and --define symbols.
  Position definition;
  std::vector<SymbolUse> uses;
  /// Named by a DEF statement.
  bool exported = false;
  /// Given with --define.
  bool command_line = false;
};

struct Macro {
  /// In capitals.
  std::string name;
  /// The MACRO statement (line; the column of the label).
  Position definition;
  /// The line of its ENDM in the definition's file (0 when the source ended first).
  int end_line = 0;
  /// The highest positional parameter #1..#9 its body uses.
  int parameters = 0;
};

struct CopyFile {
  /// The COPY statement (column of its operation).
  Position statement;
  /// The name as the statement wrote it.
  std::string name;
  /// The file read: the name the provider was asked for.
  std::string file;
};

/// A name of a DEF or REF statement.
struct ListedName {
  std::string name;
  Position at;
};

/// A word (or a byte) a statement placed.
struct Word {
  uint16_t address = 0;
  uint16_t value = 0;
  /// Written as relocatable data.
  bool relocatable = false;
  /// A byte of BYTE or TEXT, in value's low half.
  bool byte = false;
};

struct Operand {
  std::string text;
  int column = 0;
};

struct Statement {
  /// The statement's line and its operation's column.
  Position at;
  /// The location counter at its start.
  uint16_t address = 0;
  /// The location counter's section: RELOCATABLE addresses are relative to the module's base.
  Section section = Section::ABSOLUTE;
  std::string operation;
  std::vector<Operand> operands;
  std::vector<Word> words;
};

/// What the run learnt about the program. Symbols and macros come from pass 1, the rest from
/// pass 2: a run that stopped in pass 1 gives only those.
struct ProgramIndex {
  std::vector<Symbol> symbols;
  std::vector<Macro> macros;
  std::vector<CopyFile> copies;
  std::vector<ListedName> defs;
  std::vector<ListedName> refs;
  /// Lines passed over by conditional assembly (column 0).
  std::vector<Position> skipped_lines;
  /// IF, ELSE and ENDIF statements, in order.
  std::vector<Position> conditionals;
  std::vector<Statement> statements;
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
