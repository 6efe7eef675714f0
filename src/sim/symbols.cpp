/*
 * Keeps each symbol twice, in a hash table keyed by its capitalised name and in a vector sorted by
 * address, and turns text into addresses with their help. SymbolMap::add fills both, so lookups in
 * either direction agree. Text passes down a chain: parse_range splits at the colon and gives each
 * half to parse_address, which tries parse_number before it looks for a symbol. These three write
 * their result only on success, so a caller's value survives a failure.
 */
#include "sim/symbols.h"

#include <algorithm>
#include <cctype>

#include "common/ascii_case.h"

namespace {

std::string capitals(std::string_view name) {
  std::string text(name);
  for (char& c : text) c = static_cast<char>(to_upper_ascii(static_cast<unsigned char>(c)));
  return text;
}

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  // The carriage return of a CR LF line would otherwise become part of the symbol's name.
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

char hex_digit(uint32_t value) { return "0123456789ABCDEF"[value & 15]; }

}  // namespace

bool SymbolMap::add(std::string_view name, uint16_t address) {
  // The name table decides first, so a duplicate never reaches sorted_.
  if (!by_name_.emplace(capitals(name), address).second) return false;
  // upper_bound lands behind the names already at this address, which keeps them in the order
  // given; exactly_at relies on that. The insertion can move elements, so pointers returned by
  // earlier lookups must not be used after an add.
  auto after = std::upper_bound(sorted_.begin(), sorted_.end(), address,
                                [](uint16_t a, const SimSymbol& s) { return a < s.address; });
  sorted_.insert(after, SimSymbol{std::string(name), address});
  return true;
}

std::optional<uint16_t> SymbolMap::find(std::string_view name) const {
  auto found = by_name_.find(capitals(name));
  if (found == by_name_.end()) return std::nullopt;
  return found->second;
}

const SimSymbol* SymbolMap::exactly_at(uint16_t address) const {
  auto first = std::lower_bound(sorted_.begin(), sorted_.end(), address,
                                [](const SimSymbol& s, uint16_t a) { return s.address < a; });
  return first != sorted_.end() && first->address == address ? &*first : nullptr;
}

const SimSymbol* SymbolMap::at_or_below(uint16_t address) const {
  auto after = std::upper_bound(sorted_.begin(), sorted_.end(), address,
                                [](uint16_t a, const SimSymbol& s) { return a < s.address; });
  if (after == sorted_.begin()) return nullptr;
  // The element before after is the last name given to its address. With A, then B, both at >A000,
  // it is B, and exactly_at goes back to A.
  return exactly_at((after - 1)->address);
}

std::string SymbolMap::describe(uint16_t address) const {
  const SimSymbol* s = at_or_below(address);
  if (s == nullptr) return hex_word(address);
  if (s->address == address) return s->name;
  std::string offset;
  // The lowest digit comes first and each further one goes in front, without leading zeros: >A012
  // with NAME at >A000 gives NAME+>12.
  for (uint32_t rest = address - s->address; rest != 0; rest >>= 4)
    offset.insert(offset.begin(), hex_digit(rest));
  return s->name + "+>" + offset;
}

bool read_symbol_lines(std::string_view text, const std::string& file, SymbolMap* symbols,
                       std::string* error) {
  int line_number = 0;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = trimmed(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    line_number++;
    if (line.empty() || line[0] == '*' || line[0] == ';') continue;
    size_t blank = line.find_first_of(" \t");
    uint32_t address = 0;
    std::string_view name = blank == std::string_view::npos ? "" : trimmed(line.substr(blank));
    // A second word after the name makes the line bad, so a remark cannot follow it.
    bool named = !name.empty() && name.find_first_of(" \t") == std::string_view::npos;
    if (!named || !parse_number(line.substr(0, blank), 0xFFFF, &address)) {
      *error = file + ":" + std::to_string(line_number) +
               ": expected '>ADDR NAME' (an address, a blank and a name)";
      return false;
    }
    // A repeated name is no error here and keeps its first address. Symbols added before a bad
    // line stay in the map.
    symbols->add(name, static_cast<uint16_t>(address));
  }
  return true;
}

bool parse_number(std::string_view text, uint32_t limit, uint32_t* value) {
  int radix = 10;
  // A lone > or 0x keeps radix 10 and is refused in the loop at its first non-digit.
  if (text.size() > 1 && text[0] == '>') {
    text.remove_prefix(1);
    radix = 16;
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  }
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char c : text) {
    unsigned char u = static_cast<unsigned char>(c);
    int digit;
    if (u >= '0' && u <= '9') {
      digit = u - '0';
    } else if (radix == 16 && std::isxdigit(u)) {
      digit = to_upper_ascii(u) - 'A' + 10;
    } else {
      return false;
    }
    v = v * radix + digit;
    // Checking after each digit keeps v within 32 bits before the next multiplication, so a long
    // text cannot overflow it.
    if (v > limit) return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

bool parse_address(std::string_view text, const SymbolMap& symbols, uint32_t limit,
                   uint32_t* value, std::string* error) {
  const std::string shown(text);
  if (parse_number(text, limit, value)) return true;
  uint32_t dummy;
  // Tells a number above limit, such as >12345 with limit >FFFF, from text that is no number.
  if (parse_number(text, UINT32_MAX, &dummy)) {
    *error = shown + ": the address is out of range";
    return false;
  }
  // The search starts at 1, so a leading sign counts as part of the name.
  size_t sign = text.find_first_of("+-", 1);
  std::string_view name = text.substr(0, sign);
  uint32_t offset = 0;
  bool minus = sign != std::string_view::npos && text[sign] == '-';
  if (sign != std::string_view::npos && !parse_number(text.substr(sign + 1), 0xFFFF, &offset)) {
    *error = shown + ": expected an address (>HHHH, 0xHHHH, decimal, a symbol or SYMBOL+N)";
    return false;
  }
  std::optional<uint16_t> base = name.empty() ? std::nullopt : symbols.find(name);
  if (!base) {
    bool word = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
    });
    *error = word ? shown + ": no symbol " + std::string(name) + " is known"
                  : shown + ": expected an address (>HHHH, 0xHHHH, decimal, a symbol or SYMBOL+N)";
    return false;
  }
  // Signed arithmetic lets a result below zero be caught: a symbol at >0010 with -32 gives -16.
  int64_t v = static_cast<int64_t>(*base) + (minus ? -static_cast<int64_t>(offset) : offset);
  if (v < 0 || v > static_cast<int64_t>(limit)) {
    *error = shown + ": the address is out of range";
    return false;
  }
  *value = static_cast<uint32_t>(v);
  return true;
}

bool parse_range(std::string_view text, const SymbolMap& symbols, SimRange* range,
                 std::string* error) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    *error = std::string(text) + ": expected FROM:TO (TO not included)";
    return false;
  }
  uint32_t first, end;
  // Only TO may be >10000, which lets a range include the last address, >FFFF.
  if (!parse_address(text.substr(0, colon), symbols, 0xFFFF, &first, error) ||
      !parse_address(text.substr(colon + 1), symbols, 0x10000, &end, error)) {
    return false;
  }
  if (first >= end) {
    *error = std::string(text) + ": FROM must be below TO (TO is not included)";
    return false;
  }
  *range = {first, end};
  return true;
}

std::string hex_word(uint32_t value) {
  if (value > 0xFFFF) return ">10000";
  std::string text = ">0000";
  // Fills from the right, leaving the > at index 0: 26 gives >001A.
  for (int i = 4; i >= 1; i--, value >>= 4) text[i] = hex_digit(value);
  return text;
}
