#pragma once
#include <cstdint>

/// How messages reach standard error besides the classic console blocks.
enum class DiagnosticsFormat : uint8_t { CLASSIC, GNU, JSON };

/// Source rules a switch selects; the default is the assembler's own language.
enum class Dialect : uint8_t { NATIVE, EDITOR_ASSEMBLER };

constexpr int MAX_INCLUDE_DIRS = 32;
constexpr int MAX_COMMAND_LINE_DEFINES = 64;
/// Room for a --define name and its terminator: the longest name a source line can use.
constexpr int DEFINE_NAME_SIZE = 80;

/// A symbol given on the command line with --define.
struct CommandLineDefine {
  char name[DEFINE_NAME_SIZE] = {};
  uint16_t value = 1;
};

/// The switches of the long options. The described short options keep their own fields.
struct AssemblerOptions {
  DiagnosticsFormat diagnostics = DiagnosticsFormat::CLASSIC;
  Dialect dialect = Dialect::NATIVE;
  bool symbol_table = false;
  /// Folders searched for COPY files, in the order given (argument strings, not copied).
  const char* include_dirs[MAX_INCLUDE_DIRS] = {};
  int include_dir_count = 0;
  CommandLineDefine defines[MAX_COMMAND_LINE_DEFINES] = {};
  int define_count = 0;
};

/// What reading one argument as a long option gave; REPEATED is a --define of a name already given.
enum class LongOptionResult { NOT_LONG, TAKEN, BAD, REPEATED };

/// Reads an argument of the form --name or --name=value, compared whole (never abbreviated).
/// NOT_LONG when the argument is no known long option, so the described rules decide it; BAD
/// when a known option has a value it does not take, and then bad_option names the option
/// (without its value, so no argument text is echoed).
LongOptionResult parse_long_option(const char* argument, AssemblerOptions& options,
                                   const char** bad_option);
/// The --define of that name (compared without regard to case), or nullptr.
const CommandLineDefine* find_define(const AssemblerOptions& options, const char* name);
