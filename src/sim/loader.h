#pragma once
// What the simulator runs, read from the files the toolchain makes: object files (linked here as
// yld links them), Editor/Assembler option 5 program files (the chain followed), cartridge ROMs
// (NAMEC.BIN, NAMED.BIN, NAME8.BIN banks, .rpk packages) and raw images. Loading reads files and
// builds memory contents and symbols; it knows no CPU, and a machine takes the result.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "sim/symbols.h"

/// The kinds of program the simulator runs, each started its own way.
enum class ProgramKind { OBJECT, PROGRAM_FILE, CARTRIDGE, RAW };

/// The workspace every start leaves active: the console's GPL workspace, from which the console
/// and the Editor/Assembler call programs.
constexpr uint16_t START_WORKSPACE = 0x83E0;

/// Bytes standing in for a file of that name (an object file assembled in-process).
struct LoadBuffer {
  std::string name;
  std::vector<uint8_t> bytes;
};

/// What the command line says about loading.
struct LoadOptions {
  /// The files: object files, one program file (the first of its chain), a cartridge's ROM
  /// files or package, or one raw image.
  std::vector<std::string> files;
  /// Link options as yld takes them: where relocatable segments go.
  std::optional<uint16_t> base;
  /// Where to start: a symbol, SYMBOL+N or an address (object files and raw images).
  std::string entry;
  /// The load address of a raw image; set, the file is a raw image whatever it holds.
  std::string load;
  /// A file of ">ADDR NAME" lines.
  std::string symbol_file;
  /// The program calls the Editor/Assembler utilities (always so for object and program files).
  bool ea_utilities = false;
  /// Read instead of the files of the same names.
  std::vector<LoadBuffer> buffers;
};

/// Bytes placed in memory from an address on.
struct MemoryBlock {
  uint16_t address = 0;
  std::vector<uint8_t> bytes;
};

/// A module of an object file as linked.
struct LoadedModule {
  std::string name;
  /// The file it came from, as named in LoadOptions::files.
  std::string file;
  /// Where its relocatable segment starts.
  uint16_t base = 0;
};

/// A program as loaded, ready for a machine.
struct LoadedProgram {
  ProgramKind kind = ProgramKind::RAW;
  /// Memory contents outside the cartridge ROM, in ascending order, none overlapping.
  std::vector<MemoryBlock> memory;
  /// A cartridge's ROM banks (8 KB each but the last, which may be shorter), bank 0 first.
  std::vector<std::vector<uint8_t>> banks;
  /// A cartridge's GROM file (NAMEG.BIN), empty when there is none.
  std::vector<uint8_t> grom;
  /// A package whose board switches banks the other way round (pcb type paged379i).
  bool inverted_banking = false;
  /// Where the program starts (cartridges start through their header's program list instead).
  std::optional<uint16_t> entry;
  /// Why there is no entry point, when there is none.
  std::string no_entry;
  /// True when the program runs as the Editor/Assembler cartridge runs it, with its utilities.
  bool ea_utilities = false;
  SymbolMap symbols;
  /// Object files' modules as linked: where each one's relocatable segment went.
  std::vector<LoadedModule> modules;
  /// The files read, in order (a program file's whole chain).
  std::vector<std::string> files_read;
  std::vector<std::string> warnings;
  /// True when loading failed on an address option's value (--entry, --load): a fault of the
  /// command line.
  bool bad_option = false;
};

/// Reads and links or loads the files; false with one message per fault when the program cannot
/// be loaded (a file unreadable, not of a kind known, a link error, a bad chain or ROM).
bool load_program(const LoadOptions& options, LoadedProgram* program,
                  std::vector<std::string>* errors);

/// One entry of a cartridge header's program list.
struct CartridgeProgram {
  std::string name;
  uint16_t start = 0;
};

/// The program list of the cartridge ROM seen at >6000 (the bytes from >6000 on); false with the
/// reason when the header's mark is missing, the list is empty or leaves the ROM, or it loops.
bool cartridge_programs(std::span<const uint8_t> rom, std::vector<CartridgeProgram>* programs,
                        std::string* error);

/// The processor state a start gives (memory aside, which is zero where nothing was loaded).
struct StartState {
  uint16_t wp = START_WORKSPACE;
  uint16_t pc = 0;
  uint16_t st = 0;
};

/// The start of a program: its entry point, or for a cartridge the start address of program
/// number `program` (from 1) of its list; false with the reason when there is none.
bool start_state(const LoadedProgram& program, std::span<const uint8_t> visible_rom,
                 int program_number, StartState* state, std::string* error);
