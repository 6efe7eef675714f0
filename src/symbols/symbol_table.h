#pragma once
#include <cstdint>

struct SymbolContext;

constexpr int SYMBOL_SLOTS = 2000;
constexpr int NAME_POOL_SIZE = 12010;
constexpr uint16_t HASH_MULTIPLIER = 1235;
/// Entries of the lookup index: a power of two, more than twice the slots.
constexpr int SYMBOL_INDEX_SIZE = 4096;

enum SymbolKind : uint16_t {
  KIND_INVALID = 0,
  KIND_ABSOLUTE = 1,
  KIND_EXTERNAL = 2,
  KIND_RELOCATABLE = 3,
};

/// Open-addressing hash table of names, slots 1..2000 (index 0 unused), names in a shared pool.
struct SymbolTable {
  uint16_t symbol_value[SYMBOL_SLOTS + 1] = {};
  uint16_t symbol_kind[SYMBOL_SLOTS + 1] = {};
  uint16_t name_offset[SYMBOL_SLOTS + 1] = {};
  /// For a REF symbol: the word its chain head points to was assembled in relocatable mode.
  uint8_t chain_relocatable[SYMBOL_SLOTS + 1] = {};
  /// The 16-bit hash of the slot's name, so that a lookup compares names only when it matches.
  uint16_t name_hash[SYMBOL_SLOTS + 1] = {};
  /// A second, sparse hash index over the names: for each name the slot of its first insertion,
  /// which is the slot that probing from the home slot finds, since slots are never emptied.
  /// Lookups use it because the slots themselves fill up to long probe runs.
  uint16_t first_slot[SYMBOL_INDEX_SIZE] = {};
  char name_pool[NAME_POOL_SIZE] = {};
  uint16_t pool_next = 1;
  /// R0 to R15 were the first names inserted, as absolute 0 to 15: they are found as such.
  uint16_t registers_first = 0;
};

/// Empties every slot.
void empty_symbol_table(SymbolContext& s);
/// Inserts R0 to R15 as absolute 0 to 15 into the empty table.
void insert_registers(SymbolContext& s);
/// Adds the name (stored in capitals) in a new slot; ends the run when slots or pool are full.
void insert_symbol(SymbolContext& s, const char* name, uint16_t value, SymbolKind kind);
/// Gives the slot of the name (0 when absent) and its value sign-extended (0 when absent).
int find_symbol(SymbolContext& s, const char* name, int32_t* value);
/// The home slot of a name, 1..2000.
int symbol_home_slot(const char* name);
/// The stored (upper-case) name of an occupied slot.
const char* symbol_name(SymbolContext& s, int slot);
/// Inserts the --define symbols (absolute) into the symbol table.
void insert_command_line_symbols(SymbolContext& s);
/// True when the name was given with --define.
bool is_command_line_symbol(SymbolContext& s, const char* name);
