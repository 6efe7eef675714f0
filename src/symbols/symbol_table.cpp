#include "symbols/symbol_table.h"

#include "common/ascii_case.h"
#include "symbols/symbols_context.h"

static uint16_t hash_name(const char* name) {
  uint16_t h = 0;
  for (const char* p = name; *p != '\0'; p++) {
    h = static_cast<uint16_t>(h * HASH_MULTIPLIER + to_upper_ascii(static_cast<unsigned char>(*p)));
  }
  return h;
}

namespace {
/// The slot-table hash of a name and a better-spread one (FNV-1a) for the lookup index.
struct NameHashes {
  uint16_t slot_hash = 0;
  uint32_t index_hash = 2166136261u;
};
}  // namespace

static NameHashes hash_name_twice(const char* name) {
  NameHashes h;
  for (const char* p = name; *p != '\0'; p++) {
    unsigned char c = to_upper_ascii(static_cast<unsigned char>(*p));
    h.slot_hash = static_cast<uint16_t>(h.slot_hash * HASH_MULTIPLIER + c);
    h.index_hash = (h.index_hash ^ c) * 16777619u;
  }
  return h;
}

static int home_slot_of_hash(uint16_t h) {
  int32_t signed_h = static_cast<int16_t>(h);
  if (signed_h < 0) signed_h = -signed_h;
  return static_cast<int>(signed_h % SYMBOL_SLOTS) + 1;
}

int symbol_home_slot(const char* name) { return home_slot_of_hash(hash_name(name)); }

void empty_symbol_table(SymbolContext& s) {
  SymbolTable& t = s.symbols;
  for (int slot = 0; slot <= SYMBOL_SLOTS; slot++) t.name_offset[slot] = 0;
  for (int i = 0; i < SYMBOL_INDEX_SIZE; i++) t.first_slot[i] = 0;
  t.registers_first = 0;
}

void insert_registers(SymbolContext& s) {
  bool first = s.symbols.pool_next == 1;  // nothing inserted yet
  static const char* const registers[16] = {"R0", "R1", "R2",  "R3",  "R4",  "R5",  "R6",  "R7",
                                            "R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"};
  for (uint16_t n = 0; n < 16; n++) insert_symbol(s, registers[n], n, KIND_ABSOLUTE);
  // The first insertion of a name is the one found, and symbol values change only for REF
  // symbols: these names keep these values for the whole assembly.
  s.symbols.registers_first = first ? 1 : 0;
}

static int find_empty_slot(SymbolContext& s, int home) {
  const SymbolTable& t = s.symbols;
  for (int slot = home; slot <= SYMBOL_SLOTS; slot++) {
    if (t.name_offset[slot] == 0) return slot;
  }
  for (int slot = 1; slot < home; slot++) {
    if (t.name_offset[slot] == 0) return slot;
  }
  return 0;
}

static bool pool_name_matches(const char* stored, const char* name) {
  for (;; stored++, name++) {
    if (static_cast<unsigned char>(*stored) != to_upper_ascii(static_cast<unsigned char>(*name))) {
      return false;
    }
    if (*stored == '\0') return true;
  }
}

/// The position in the lookup index where the name is, or the empty position where it would go.
static int index_position(const SymbolTable& t, const char* name, const NameHashes& h) {
  constexpr uint32_t MASK = SYMBOL_INDEX_SIZE - 1;
  // The index is never more than half full, so an empty position always ends the search.
  for (uint32_t i = h.index_hash & MASK;; i = (i + 1) & MASK) {
    int slot = t.first_slot[i];
    if (slot == 0) return static_cast<int>(i);
    if (t.name_hash[slot] == h.slot_hash &&
        pool_name_matches(t.name_pool + t.name_offset[slot], name)) {
      return static_cast<int>(i);
    }
  }
}

void insert_symbol(SymbolContext& s, const char* name, uint16_t value, SymbolKind kind) {
  SymbolTable& t = s.symbols;
  NameHashes hashes = hash_name_twice(name);
  uint16_t hash = hashes.slot_hash;
  int slot = find_empty_slot(s, home_slot_of_hash(hash));
  if (slot == 0) fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Out of symbol table space\n");
  int length = 0;
  while (name[length] != '\0') length++;
  if (t.pool_next + length + 1 > NAME_POOL_SIZE) {
    fatal_stop(s, FATAL_EXIT_STATUS, "Fatal Error: Out of symbol name space\n");
  }
  t.symbol_value[slot] = value;
  t.symbol_kind[slot] = kind;
  t.chain_relocatable[slot] = 0;
  t.name_hash[slot] = hash;
  t.name_offset[slot] = t.pool_next;
  char* out = t.name_pool + t.pool_next;
  for (int i = 0; i < length; i++)
    out[i] = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(name[i])));
  out[length] = '\0';
  t.pool_next = static_cast<uint16_t>(t.pool_next + length + 1);
  // Only the first insertion of a name is ever found.
  int position = index_position(t, name, hashes);
  if (t.first_slot[position] == 0) t.first_slot[position] = static_cast<uint16_t>(slot);
}

int find_symbol(SymbolContext& s, const char* name, int32_t* value) {
  const SymbolTable& t = s.symbols;
  int slot = t.first_slot[index_position(t, name, hash_name_twice(name))];
  *value = slot != 0 ? static_cast<int16_t>(t.symbol_value[slot]) : 0;
  return slot;
}

const char* symbol_name(SymbolContext& s, int slot) {
  return s.symbols.name_pool + s.symbols.name_offset[slot];
}

void insert_command_line_symbols(SymbolContext& s) {
  const AssemblerOptions& o = s.options;
  for (int i = 0; i < o.define_count; i++)
    insert_symbol(s, o.defines[i].name, o.defines[i].value, KIND_ABSOLUTE);
}

bool is_command_line_symbol(SymbolContext& s, const char* name) {
  return s.options.define_count != 0 && find_define(s.options, name) != nullptr;
}
