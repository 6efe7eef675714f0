#pragma once
// Facts of the TI-99/4A's formats that the linker, the disk library and ydisk share: the program
// file's header and its chain of names, the rules for TI file names, and the cartridge space.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

/// Bytes of a program file's header: the flag, the file's length and the load address.
constexpr int PROGRAM_HEADER_SIZE = 6;
/// The largest program file the loader takes, header included.
constexpr int PROGRAM_FILE_LIMIT = 8192;
/// Data bytes in a full program file.
constexpr int PROGRAM_DATA_LIMIT = PROGRAM_FILE_LIMIT - PROGRAM_HEADER_SIZE;
/// The flag word of a program file that another file follows.
constexpr uint16_t PROGRAM_FLAG_MORE = 0xFFFF;
/// The flag word of the last file of a program.
constexpr uint16_t PROGRAM_FLAG_LAST = 0x0000;

/// The header of a program file: the flag (another file follows or not), the length of the
/// file, header included, and the load address of its first data byte.
std::array<uint8_t, PROGRAM_HEADER_SIZE> program_file_header(bool more, uint16_t length,
                                                             uint16_t load_address);
/// True for a program image: first word >0000 or >FFFF, second word the file's size.
bool is_program_image(std::span<const uint8_t> bytes);
/// True when a program image's flag says that another file follows it.
bool program_image_continues(std::span<const uint8_t> bytes);

/// Characters of a file or volume name, blank-padded where it is stored.
constexpr int TI_NAME_SIZE = 10;
/// True for a character of a TI name: printable ASCII other than blank, '.' (which separates
/// the device from the name in a TI path) and '/'.
bool is_ti_name_character(char c);
/// Checks a new file or volume name: 1 to 10 characters of a TI name, lower case kept; false with
/// the reason in error.
bool check_ti_name(std::string_view name, std::string* error);
/// A name as it may be shown on a terminal: every byte outside printable ASCII written \xNN.
std::string printable_ti_name(std::string_view name);

/// The name with its last character incremented, as the next file of a program chain is named
/// (PROG9 is followed by PROG:).
std::string next_chain_name(std::string_view name);
/// The name of the file after this one in a chain: the last character incremented; false when
/// that character would be none of a TI name.
bool next_program_file_name(const std::string& name, std::string* next);

/// The first address of the cartridge space.
constexpr uint16_t CARTRIDGE_FIRST = 0x6000;
/// The address after the cartridge space.
constexpr uint32_t CARTRIDGE_END = 0x8000;
/// Bytes of one cartridge ROM bank.
constexpr uint32_t CARTRIDGE_BANK_SIZE = CARTRIDGE_END - CARTRIDGE_FIRST;
/// The byte at >6000 that marks a valid header.
constexpr uint8_t CARTRIDGE_HEADER_MARK = 0xAA;
