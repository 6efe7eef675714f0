#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "linker/linker.h"
#include "linker/outputs.h"
#include "tiformat/ti_format.h"

// Cartridge ROMs: each bank is linked on its own into the 8 KB of cartridge space at >6000; bank
// 0 starts with a header, the program's own or one made here with a program-list entry for the
// entry point, and the banks are written as the ROM files emulators and ROM devices read.

/// Bytes of the header's fixed part, before the program list.
constexpr int CARTRIDGE_HEADER_FIXED = 16;
/// Banks that the bank-select writes (>6000 + 2n) can reach.
constexpr int CARTRIDGE_BANK_LIMIT = static_cast<int>(CARTRIDGE_BANK_SIZE / 2);

/// What the command line says about the cartridge beyond the link options of bank 0.
struct CartridgeOptions {
  /// The menu's name of the program; empty: the first module's IDT name.
  std::string title;
};

/// One linked bank.
struct CartridgeBank {
  LinkResult link;
  /// The bytes of the bank from >6000, up to its last used word.
  std::vector<uint8_t> bytes;
  /// Bytes of the header yld wrote at >6000; 0 in a bank without one.
  uint32_t header_size = 0;
};

/// The linked cartridge.
struct Cartridge {
  std::vector<CartridgeBank> banks;
  /// True when bank 0 brought its own header.
  bool own_header = false;
  /// The title and start address of the generated program-list entry.
  std::string title;
  uint16_t start = 0;
};

/// The title as it goes in the header: capitals; false with a message when it is empty or holds
/// a character the console's menu cannot show.
bool cartridge_title(std::string_view text, std::string* title, std::string* error);

/// Bytes of a generated header with a program-list entry of the title, padded to an even length.
uint32_t cartridge_header_size(std::string_view title);

/// The generated header: the mark, version 1, one program, the program list right after the
/// fixed part with one entry (no link, the start address, the name).
std::vector<uint8_t> cartridge_header(std::string_view title, uint16_t start);

/// Links every bank (banks[0] with options, the others from >6000 with no entry point) and makes
/// bank 0's header; false, with one message per fault, when a bank cannot be a cartridge.
bool link_cartridge(const std::vector<std::vector<ObjectModule>>& banks, const LinkOptions& options,
                    const CartridgeOptions& cartridge_options, Cartridge* cartridge,
                    std::vector<std::string>* warnings, std::vector<std::string>* errors);

/// The ROM files of a cartridge named name: one bank as NAMEC.BIN; more banks as NAME8.BIN, one
/// file of 8 KB banks back to back (each but the last padded), and exactly two banks also as
/// NAMEC.BIN and NAMED.BIN.
std::vector<OutputFile> cartridge_files(const Cartridge& cartridge, const std::string& name);

/// The cartridge package (.rpk) of a cartridge named name, for emulators: one bank as NAMEC.BIN,
/// two as NAMEC.BIN and NAMED.BIN, more as NAME8.BIN of whole 8 KB banks; the members named
/// without the name's folder, the title the menu's (for a header of the program's own, the
/// package's file name in capitals). False, with a message, when the package cannot be made.
bool cartridge_package(const Cartridge& cartridge, const std::string& name,
                       const std::string& package_path, std::vector<uint8_t>* bytes,
                       std::vector<std::string>* warnings, std::vector<std::string>* errors);

/// The bytes of a bank that nothing loads, reserves or holds a header in.
std::vector<AddressRange> cartridge_free_ranges(const CartridgeBank& bank);

/// The cartridge part of the link map: each bank's used and free bytes and the header.
std::string cartridge_map_text(const Cartridge& cartridge);
