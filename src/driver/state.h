#pragma once
#include <atomic>
#include <cstdint>

#include "driver/console.h"
#include "driver/dialect_state.h"
#include "driver/options.h"
#include "encoding/opcode_table.h"
#include "macros/expansion.h"
#include "macros/macro_store.h"
#include "output/line_errors.h"
#include "output/listing.h"
#include "output/object_file.h"
#include "source/line_reader.h"
#include "source/tokenizer.h"
#include "symbols/symbol_sites.h"
#include "symbols/symbol_table.h"

constexpr int LABEL_SIZE = 80;

struct RunRecords;

/// Everything one assembly run reads and writes; reset before every run.
struct AssemblyState {
  Console console;
  /// The long options of the command line.
  AssemblerOptions options;

  uint16_t pass_number = 0;
  uint16_t location_counter = 0;
  uint16_t relocatable_mode = 1;
  int32_t line_number = 0;
  int32_t error_count = 0;
  char current_label[LABEL_SIZE] = {};
  uint16_t end_seen = 0;
  /// The word an instruction or a DATA item referred to last: a REF term of a statement that
  /// places no word of its own makes it the head of the symbol's chain.
  uint16_t placed_word_address = 0;

  uint16_t extended_set_enabled = 1;
  uint16_t tms99000_set_enabled = 0;
  uint16_t define_registers = 1;

  char source_name[FILE_NAME_SIZE] = {};
  char object_name[FILE_NAME_SIZE] = {};
  /// Command-line names too long for their buffers: no such file can be opened or created, and
  /// the message names them whole.
  const char* overlong_source_name = nullptr;
  const char* overlong_object_name = nullptr;
  const char* overlong_listing_name = nullptr;
  int64_t start_time = 0;
  int64_t end_time = 0;

  /// The source was named as on the command line: NAME.yol, else NAME when that does not exist.
  bool source_extension_assumed = true;
  /// What a library caller asked to be recorded (messages, the program index); nullptr for none.
  RunRecords* records = nullptr;
  /// Read between statements: the caller's request to stop the run.
  const std::atomic<bool>* stop = nullptr;
  /// The stop flag ended the run.
  bool stopped = false;

  char program_identifier[9] = "        ";
  uint16_t text_listing = 0;

  SourceState source;
  OpcodeMemo opcode_memo;
  SymbolTable symbols;
  SymbolSites symbol_sites;
  LineErrors line_errors;
  ListingState listing;
  ObjectRecord record;
  ObjectWriter object;
  MacroTable macros;
  MacroExpansion expansion;
  DialectState dialect;
};

/// Gives every field its initial value and installs the console of the run.
void reset_state(AssemblyState& s, const Console& console);
/// Installs the console of the run (and the source hooks) in a state that is otherwise fresh.
void install_console(AssemblyState& s, const Console& console);
/// Writes value into field in pass 2 only.
void set_in_pass2(AssemblyState& s, uint16_t& field, uint16_t value);
