#pragma once
#include <cstdint>

#include "directives/directives_context.h"

/// Everything one assembly run reads and writes; reset before every run. Each layer of the
/// assembler owns a part of it (output, source, symbols, encoding, macros, directives) and sees
/// only its own part and those below; the driver sees it whole.
struct AssemblyState : DirectiveContext {
  char source_name[FILE_NAME_SIZE] = {};
  /// Command-line names too long for their buffers: no such file can be opened or created, and
  /// the message names them whole.
  const char* overlong_source_name = nullptr;
  const char* overlong_object_name = nullptr;
  const char* overlong_listing_name = nullptr;
  int64_t start_time = 0;
  int64_t end_time = 0;

  /// The source was named as on the command line: NAME.yol, else NAME when that does not exist.
  bool source_extension_assumed = true;
};

/// Gives every field its initial value and installs the console of the run.
void reset_state(AssemblyState& s, const Console& console);
/// Installs the console of the run, the source view and the source hooks in a state that is
/// otherwise fresh.
void install_console(AssemblyState& s, const Console& console);
