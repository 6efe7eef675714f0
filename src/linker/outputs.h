#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "linker/linker.h"
#include "tiformat/ti_format.h"

// The files made from a linked program. Each writer builds bytes in memory from the LinkResult
// alone; the caller decides where and how they are written.

/// A named file of bytes.
struct OutputFile {
  std::string name;
  std::vector<uint8_t> bytes;
};

/// One file of an option 5 program: the memory range it loads.
struct ProgramPiece {
  AddressRange range;
};

/// The pieces of an option 5 program in their order in the chain: each loaded range (or the
/// single range from SFIRST up to SLAST when the program DEFs SFIRST, SLAST and SLOAD) cut into
/// pieces of at most PROGRAM_DATA_LIMIT bytes; the piece holding the entry point first, the
/// others in ascending order. false, with a message, when nothing is loaded or the entry point
/// lies outside the pieces; warnings for an entry point that is not the first piece's start.
bool program_pieces(const LinkResult& result, std::vector<ProgramPiece>* pieces,
                    std::vector<std::string>* warnings, std::vector<std::string>* errors);

/// The option 5 program files, the first named first_name; false, with a message, when the
/// program cannot be written so. Warns when a name is no TI file name.
bool program_image_files(const LinkResult& result, const std::string& first_name,
                         std::vector<OutputFile>* files, std::vector<std::string>* warnings,
                         std::vector<std::string>* errors);

/// The bytes of memory from range.first up to range.end, unloaded bytes 0. Without a range:
/// from the lowest to the highest loaded byte. false, with a message, when nothing is loaded.
bool raw_image(const LinkResult& result, std::optional<AddressRange> range,
               std::vector<uint8_t>* bytes, std::vector<std::string>* errors);

/// The loader's two areas for relocatable segments, in the order the map reports their free
/// memory: high memory, then low memory up to the REF/DEF table.
struct LoaderArea {
  const char* name;
  AddressRange range;
};
constexpr LoaderArea LOADER_AREAS[] = {
    {"high memory", {HIGH_MEMORY_FIRST, HIGH_MEMORY_LAST + 1u}},
    {"low memory", {LOW_MEMORY_FIRST, REF_DEF_TABLE}},
};

/// Which memory a map reports free: the loader's high and low areas, or none (a cartridge ROM,
/// whose free space its bank lines show).
enum class MapFreeAreas { LOADER, NONE };

/// The link map: modules with bases, lengths and sections, DEFs by name and by address, what
/// the cartridge's table resolved, the entry point and, for a program the loader loads, the
/// free areas of high and low memory.
std::string link_map_text(const LinkResult& result, MapFreeAreas free_areas = MapFreeAreas::LOADER);

/// The link map of a cartridge's banks, each linked on its own, bank 0 first: with more than
/// one, every bank's modules, DEFs and table uses, each line with its bank's number, sorted by
/// bank first; the entry point is bank 0's. Of one bank, the map of that bank alone.
std::string link_map_text(std::span<const LinkResult* const> banks, MapFreeAreas free_areas);

/// "NAME EQU >VALUE" lines of every DEF, by name: a source another program can COPY.
std::string equates_text(const LinkResult& result);

/// The equates of a cartridge's banks: with more than one, a "* bank N" comment line before
/// each bank's lines; a name an earlier bank defines already stays a comment line, since a
/// source takes one value of a name.
std::string equates_text(std::span<const LinkResult* const> banks);

/// ">ADDR NAME" lines of every DEF, by address.
std::string symbols_text(const LinkResult& result);

/// The symbols of a cartridge's banks: bank 0's lines, then, with more than one bank, every
/// other bank's as comment lines after a "* bank N" line. A reader of the file knows no banks,
/// so only the bank the console starts in names addresses.
std::string symbols_text(std::span<const LinkResult* const> banks);
