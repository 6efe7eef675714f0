#pragma once
#include <optional>
#include <string>
#include <vector>

#include "linker/cartridge.h"
#include "linker/linker.h"

// yld's command line. Every option is one row of a table (command.cpp): its name, the kind of
// value it takes, the output it names or feeds, and its checks. getopt_long's table, the help
// text and the validation are all made from those rows.

/// What the command line asks for. An output that is not asked for is an empty name.
struct LinkerCommand {
  std::vector<std::string> files;
  LinkOptions link;
  std::string ea5, bin, map, equ, sym;
  std::string object, map_svg, disk;
  /// The size of a new --disk image, as given; empty: the default.
  std::string disk_size;
  /// The cartridge package of the ROM files; empty for none.
  std::string rpk;
  /// The cartridge's name: NAMEC.BIN and the other ROM files; empty for no cartridge.
  std::string cart;
  CartridgeOptions cartridge;
  /// The object files of the banks after bank 0.
  std::vector<std::vector<std::string>> banks;
  std::optional<AddressRange> range;
  bool dump = false;
  bool help = false;
  bool version = false;
};

/// Reads yld's arguments (argv[0] is the program's name) into command; false, with the message
/// (without "yld: " and without a line end) in error, for a bad command line.
bool parse_linker_command(int argc, const char* const* argv, LinkerCommand* command,
                          std::string* error);

/// The text of --help.
std::string linker_help_text();

/// Reads ">HHHH", "0xHHHH" or a decimal number up to limit.
bool parse_address(const std::string& text, uint32_t limit, uint32_t* value);
