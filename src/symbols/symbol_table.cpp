#include "symbols/symbol_table.h"

#include "driver/state.h"
#include "symbols/ascii_case.h"

static uint16_t hash_name(const char* name) {
  uint16_t h = 0;
  for (const char* p = name; *p != '\0'; p++) {
    h = static_cast<uint16_t>(h * HASH_MULTIPLIER + to_upper_ascii(static_cast<unsigned char>(*p)));
  }
  return h;
}

static int home_slot_of_hash(uint16_t h) {
  int32_t signed_h = static_cast<int16_t>(h);
  if (signed_h < 0) signed_h = -signed_h;
  return static_cast<int>(signed_h % SYMBOL_SLOTS) + 1;
}

int symbol_home_slot(const char* name) { return home_slot_of_hash(hash_name(name)); }

void empty_symbol_table() {
  SymbolTable& t = g_state.symbols;
  for (int slot = 0; slot <= SYMBOL_SLOTS; slot++) t.name_offset[slot] = 0;
}

static int find_empty_slot(int home) {
  const SymbolTable& t = g_state.symbols;
  for (int slot = home; slot <= SYMBOL_SLOTS; slot++) {
    if (t.name_offset[slot] == 0) return slot;
  }
  for (int slot = 1; slot < home; slot++) {
    if (t.name_offset[slot] == 0) return slot;
  }
  return 0;
}

void insert_symbol(const char* name, uint16_t value, SymbolKind kind) {
  SymbolTable& t = g_state.symbols;
  uint16_t hash = hash_name(name);
  int slot = find_empty_slot(home_slot_of_hash(hash));
  if (slot == 0) fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Out of symbol table space\n");
  int length = 0;
  while (name[length] != '\0') length++;
  if (t.pool_next + length + 1 > NAME_POOL_SIZE) {
    fatal_stop(FATAL_EXIT_STATUS, "Fatal Error: Out of symbol name space\n");
  }
  t.symbol_value[slot] = value;
  t.symbol_kind[slot] = kind;
  t.chain_relocatable[slot] = 0;
  t.name_hash[slot] = hash;
  t.name_offset[slot] = t.pool_next;
  char* out = t.name_pool + t.pool_next;
  for (int i = 0; i < length; i++) out[i] = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(name[i])));
  out[length] = '\0';
  t.pool_next = static_cast<uint16_t>(t.pool_next + length + 1);
}

static bool pool_name_matches(const char* stored, const char* name) {
  for (;; stored++, name++) {
    if (static_cast<unsigned char>(*stored) != to_upper_ascii(static_cast<unsigned char>(*name))) {
      return false;
    }
    if (*stored == '\0') return true;
  }
}

int find_symbol(const char* name, int32_t* value) {
  const SymbolTable& t = g_state.symbols;
  uint16_t hash = hash_name(name);
  int home = home_slot_of_hash(hash);
  int slot = home;
  do {
    if (t.name_offset[slot] == 0) break;
    // Equal names have equal hashes, so a slot of another hash cannot hold the name.
    if (t.name_hash[slot] == hash && pool_name_matches(t.name_pool + t.name_offset[slot], name)) {
      *value = static_cast<int16_t>(t.symbol_value[slot]);
      return slot;
    }
    slot = slot == SYMBOL_SLOTS ? 1 : slot + 1;
  } while (slot != home);
  *value = 0;
  return 0;
}

const char* symbol_name(int slot) { return g_state.symbols.name_pool + g_state.symbols.name_offset[slot]; }
