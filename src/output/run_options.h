#pragma once
// The switches of a run, as every part of the assembler reads them.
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

/// The --define of that name (compared without regard to case), or nullptr.
const CommandLineDefine* find_define(const AssemblerOptions& options, const char* name);
