#pragma once
// The names a run knows for addresses: the DEFs of an in-process link and the lines of a symbol
// file. Every address a user gives the simulator is read here (a symbol, SYMBOL+N, >HHHH, 0xHHHH
// or decimal), and every address the simulator reports is named here as SYMBOL+OFFSET.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

/// One name of an address.
struct SimSymbol {
  std::string name;
  uint16_t address = 0;
};

/// Addresses by name and names by address. Names compare without regard to case, as the
/// assembler's do; two names of one address are both kept, the first given names it.
class SymbolMap {
 public:
  /// Adds a name; a name already known keeps its first address and false is returned.
  bool add(std::string_view name, uint16_t address);
  /// The address of a name (any case), or nothing.
  std::optional<uint16_t> find(std::string_view name) const;
  /// The symbols by address; among one address's names, the first given comes first.
  const std::vector<SimSymbol>& by_address() const { return sorted_; }
  bool empty() const { return sorted_.empty(); }
  /// The symbol at or below an address (the last such in by_address order among equals: the
  /// first given), or nullptr.
  const SimSymbol* at_or_below(uint16_t address) const;
  /// The first-given name of exactly this address, or nullptr.
  const SimSymbol* exactly_at(uint16_t address) const;
  /// "NAME", "NAME+>0012" for an address past the nearest symbol below it, or ">HHHH" when
  /// there is none.
  std::string describe(uint16_t address) const;

 private:
  std::vector<SimSymbol> sorted_;  // by address, then the order given
  std::unordered_map<std::string, uint16_t> by_name_;  // the names in capitals
};

/// Reads the ">ADDR NAME" lines of a symbol file (blank lines and lines starting with '*' or
/// ';' are skipped); false with "FILE:LINE: reason" for the first bad line.
bool read_symbol_lines(std::string_view text, const std::string& file, SymbolMap* symbols,
                       std::string* error);

/// Reads a number: >HHHH, 0xHHHH or decimal, at most limit; false when it is none.
bool parse_number(std::string_view text, uint32_t limit, uint32_t* value);

/// Reads an address: a number, a symbol, or SYMBOL+N / SYMBOL-N with N a number; false with the
/// reason (naming an unknown symbol) when it is none. limit is the largest value allowed
/// (>FFFF, or >10000 for the end of a range).
bool parse_address(std::string_view text, const SymbolMap& symbols, uint32_t limit,
                   uint32_t* value, std::string* error);

/// A run of addresses from first up to (not including) end; end at most >10000.
struct SimRange {
  uint32_t first = 0;
  uint32_t end = 0;
};

/// Reads FROM:TO (TO left out of the range) with addresses as parse_address takes them; false
/// with the reason when FROM is not below TO or an address is bad.
bool parse_range(std::string_view text, const SymbolMap& symbols, SimRange* range,
                 std::string* error);

/// ">HHHH" of a value.
std::string hex_word(uint32_t value);
