#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "objfmt/object_reader.h"

// Links object modules as the Editor/Assembler loader loads them: relocatable segments are
// placed in high memory, then low memory (or from a given base), absolute parts at their
// addresses; relocatable words get their module's base, REF chains are walked in the loaded
// memory and DEF/REF names resolve across all modules and against the cartridge's own table.
// The result is the whole 64 KiB memory with, for every byte, the module that loaded it; the
// output writers (linker/outputs.h) and any other consumer work from that result alone.

/// Bytes of the processor's address space.
constexpr uint32_t MEMORY_SIZE = 65536;

/// The high memory area of the loader: relocatable segments go here first.
constexpr uint16_t HIGH_MEMORY_FIRST = 0xA000;
/// The last byte a segment in high memory may take.
constexpr uint16_t HIGH_MEMORY_LAST = 0xFFD7;
/// The low memory area, used when a segment no longer fits in high memory.
constexpr uint16_t LOW_MEMORY_FIRST = 0x2676;
/// The loader's REF/DEF table grows down from here; low memory ends below it.
constexpr uint16_t REF_DEF_TABLE = 0x3F38;
/// Bytes of one entry in the REF/DEF table.
constexpr int REF_DEF_ENTRY_SIZE = 8;

/// A run of addresses from first up to (not including) end; end may be MEMORY_SIZE.
struct AddressRange {
  uint32_t first = 0;
  uint32_t end = 0;
  uint32_t size() const { return end - first; }
  bool contains(uint32_t address) const { return address >= first && address < end; }
  bool operator==(const AddressRange&) const = default;
};

/// One module of an object file: its module item and the items that follow it.
struct ObjectModule {
  std::string file;               // the file as the user named it
  std::string name;               // the module (IDT) name, trailing blanks removed
  uint16_t length = 0;            // of its relocatable segment
  std::vector<ObjectItem> items;  // from the first item after the module item
};

/// Reads an object file into its modules; false, with one message per fault, when a record is
/// bad or an item comes before the first module item.
bool read_object_modules(const std::string& file, std::span<const uint8_t> bytes,
                         std::vector<ObjectModule>* modules, std::vector<std::string>* errors);

/// What the linker is told beyond the modules.
struct LinkOptions {
  /// Where the first relocatable segment goes; the others follow it. Unset: the loader's areas.
  std::optional<uint16_t> base;
  /// A DEF'd name to start at, instead of an entry item of the objects.
  std::string entry_name;
  /// Resolves REFs to the loader's own vectors and pointer table (GPLLNK to LOADER, UTLTAB).
  bool ea_utilities = false;
  /// Leaves REFs to the loader's own entries open without an error when they are not resolved,
  /// for an object file that the loader links again.
  bool keep_loader_refs = false;
};

/// Where a module's relocatable segment was put.
/// CARTRIDGE: from >6000 (or after the header there) as a cartridge bank is linked.
enum class PlacementArea { HIGH, LOW, BASED, CARTRIDGE, NONE };

/// A contiguous run of bytes loaded by one module.
struct LinkedSection {
  AddressRange range;
  bool relocatable = false;
};

/// One module as linked.
struct LinkedModule {
  std::string name;
  std::string file;
  uint16_t base = 0;
  uint16_t length = 0;
  PlacementArea area = PlacementArea::NONE;
  /// The bytes it loaded, in ascending order.
  std::vector<LinkedSection> sections;
};

/// A DEF'd name with its final value.
struct LinkedSymbol {
  std::string name;
  uint16_t value = 0;
  int module = 0;  // index in LinkResult::modules
  bool relocatable = false;
};

/// A REF resolved against the Editor/Assembler cartridge's table.
struct TableResolution {
  std::string name;
  uint16_t value = 0;
  /// True for the loader's own entries, which exist only after an option 3 load.
  bool loader_entry = false;
  std::vector<int> modules;  // the modules that REF it
};

/// How a REF was resolved.
enum class RefResolution { DEF, CARTRIDGE_TABLE, UNRESOLVED };

/// One REF item's chain as linked: the words that received the name's value.
struct LinkedRef {
  std::string name;
  int module = 0;
  RefResolution resolution = RefResolution::UNRESOLVED;
  /// The chain's words from its head on (each held the address of the next before the link);
  /// a chain found damaged ends where the fault was.
  std::vector<uint16_t> uses;
};

/// The linked program.
struct LinkResult {
  /// The 64 KiB memory as the modules left it (bytes nobody loaded are 0).
  std::vector<uint8_t> memory = std::vector<uint8_t>(MEMORY_SIZE);
  /// For every byte, 0 when no module loaded it, else the index of the loading module plus 1.
  std::vector<uint16_t> loaded_by = std::vector<uint16_t>(MEMORY_SIZE);
  std::vector<LinkedModule> modules;
  /// Every DEF, sorted by name.
  std::vector<LinkedSymbol> symbols;
  std::vector<TableResolution> table_uses;
  /// Every REF item, in the order of the modules.
  std::vector<LinkedRef> refs;
  std::optional<uint16_t> entry;
  /// Where the entry point came from, for messages and the map.
  std::string entry_origin;
  /// True when a REF was resolved to a loader entry: the program runs only after an option 3
  /// load.
  bool needs_option3_load = false;
  /// Where the REF/DEF table of an option 3 load would begin after this program.
  uint16_t table_bottom = REF_DEF_TABLE;
  std::vector<std::string> warnings;
};

/// The message for a file that is no object file yld reads ("FILE: not an object file: ..."),
/// or "" for one that is.
std::string object_file_mismatch(const std::string& file, std::span<const uint8_t> bytes,
                                 const ObjectFileRead& read);

/// Links the modules in their order; false, with one message per fault naming the modules
/// concerned, when the program cannot be linked.
bool link_modules(const std::vector<ObjectModule>& modules, const LinkOptions& options,
                  LinkResult* result, std::vector<std::string>* errors);

/// The contiguous runs of loaded bytes, whichever module loaded them, in ascending order.
std::vector<AddressRange> loaded_ranges(const LinkResult& result);
/// The runs of high and low memory that no module loaded or reserves with its segment.
std::vector<AddressRange> free_ranges(const LinkResult& result, AddressRange area);
/// The DEF of a name, or nullptr.
const LinkedSymbol* find_symbol(const LinkResult& result, std::string_view name);
/// The big-endian word at an address (the second byte wraps to 0 after >FFFF).
uint16_t memory_word(const LinkResult& result, uint32_t address);
/// What to do about a missing or unusable entry point: "give --entry NAME with one of the DEF'd
/// names A (>A000), B (>A010)", the names that could be meant (DEFs of loaded words inside
/// one of the ranges: the usual names of a start, then those at the start of a loaded run or a
/// module, then by address; at most five), or how to make one when no DEF qualifies.
std::string entry_hint(const LinkResult& result, const std::vector<AddressRange>& within);
/// "NAME (file)" for messages, or the file alone for a module without a name.
std::string module_label(const LinkedModule& module);

/// One entry of the Editor/Assembler cartridge's REF/DEF table.
struct CartridgeEquate {
  const char* name;
  uint16_t value;
  bool loader_entry;
};
/// The table's entry of a name, or nullptr.
const CartridgeEquate* find_cartridge_equate(std::string_view name);
/// Every entry of the table, in the table's order.
std::span<const CartridgeEquate> cartridge_equates();

/// ">HHHH" of a value.
std::string hex_address(uint32_t value);
/// ">HHHH->HHHH" of a range's first and last byte.
std::string range_text(AddressRange range);
