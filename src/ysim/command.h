#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/loader.h"

// ysim's command line. Every option is one row of a table (command.cpp): its name, its value's
// name in the help, its group and what it sets; getopt_long's table and the help come from the
// rows. A machine's options (the screen, keys, frames) are rows like the others. Addresses stay
// texts here: they may name symbols, known only once the program is loaded.

/// A --dump: the range's text and the file.
struct DumpRequest {
  std::string range;
  std::string file;
};

/// A --keys or --keys-at: the text to type from a frame on.
struct KeysRequest {
  uint64_t frame;
  std::string text;
};

/// What the command line asks for.
struct YsimCommand {
  /// The files, the link options, --load, --entry and --sym.
  LoadOptions load;
  /// How sources among the files are assembled: --include folders and --dialect.
  std::vector<std::string> include_dirs;
  std::string dialect = "native";
  /// "ti99" or "bare".
  std::string machine = "ti99";
  bool inverted_banking = false;
  /// The entry of the cartridge's program list to start, from 1.
  int program = 1;
  std::string until;
  std::optional<uint64_t> max_cycles;
  std::optional<uint64_t> max_instructions;
  std::string state_file;
  std::vector<DumpRequest> dumps;
  std::string trace_file;
  std::string trace_from;
  std::string trace_to;
  std::optional<uint64_t> trace_last;
  std::string profile_file;
  /// --annotate: the folder of the annotated listings.
  std::string annotate_dir;
  // The TI-99/4A machine's: the screen as a picture and as text, video memory, the sound
  // chip's bytes, the frames to run and the keys to type.
  std::string screen_file;
  std::string screen_text_file;
  std::string vram_dump_file;
  std::string sound_log_file;
  std::optional<uint64_t> frames;
  std::vector<KeysRequest> keys;
  /// --disassemble's FROM:TO: the program is disassembled, not run.
  std::string disassemble;
  bool help = false;
  bool version = false;
};

/// Reads ysim's arguments (argv[0] is the program's name) into command; false, with the message
/// (without "ysim: " and without a line end) in error, for a bad command line.
bool parse_ysim_command(int argc, const char* const* argv, YsimCommand* command,
                        std::string* error);

/// The text of --help.
std::string ysim_help_text();
