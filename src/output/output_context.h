#pragma once
// The part of a run that the writers and the message renderers own, and what the layers that
// read the source tell them. The layers above extend it: each sees its own part and those below.
#include <atomic>
#include <cstdint>

#include "common/console.h"
#include "objfmt/object_format.h"
#include "output/diagnostics.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "output/run_options.h"

struct RunRecords;

/// Where a fatal stop happened, as the layers that read the source know it.
struct StopPlace {
  /// A source file is open.
  bool file_open = false;
  /// Its name (nullptr when the name store had no room for it).
  const char* file = nullptr;
  /// The line of that file read last.
  int32_t file_line = 0;
  /// The place of the statement read; a line of an expansion stands for its call.
  MessagePlace at;
  /// at is a place in the open file.
  bool at_in_file = false;
};

/// What the messages and the listing are told about the source.
struct SourceView {
  /// The line in hand, in a buffer whose bytes after the text may be read in whole chunks.
  const char* line_text = "";
  /// Gives a message about the statement in hand its place, its line text and its macro.
  void (*describe_line)(const OutputContext& s, Diagnostic& d) = nullptr;
  /// The place of a fatal stop.
  StopPlace (*stop_place)(const OutputContext& s) = nullptr;
};

struct OutputContext {
  Console console;
  /// The long options of the command line.
  AssemblerOptions options;

  uint16_t pass_number = 0;
  uint16_t location_counter = 0;
  uint16_t relocatable_mode = 1;
  int32_t line_number = 0;
  int32_t error_count = 0;

  char object_name[FILE_NAME_SIZE] = {};
  char program_identifier[9] = "        ";

  /// What a library caller asked to be recorded (messages, the program index); nullptr for none.
  RunRecords* records = nullptr;
  /// Read between statements: the caller's request to stop the run.
  const std::atomic<bool>* stop = nullptr;
  /// The stop flag ended the run.
  bool stopped = false;

  SourceView source_view;
  LineErrors line_errors;
  ListingState listing;
  ObjectRecord record;
  ObjectWriter object;
};

/// True while the Editor/Assembler rules are on: one compare, cheap on every path.
inline bool editor_assembler_rules(const OutputContext& s) {
  return s.options.dialect == Dialect::EDITOR_ASSEMBLER;
}

/// Writes value into field in pass 2 only.
inline void set_in_pass2(const OutputContext& s, uint16_t& field, uint16_t value) {
  if (s.pass_number == 2) field = value;
}
