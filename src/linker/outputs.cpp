/*
 * Turns a linked program into file contents held in memory: option 5 program files, a raw memory
 * image, a link map, EQU source and a symbol list. Program files pass through program_pieces,
 * which picks and cuts the address ranges, and then program_image_files, which puts a header and
 * the bytes from the result's memory into one file per piece. The text writers work on a span of
 * banks; their overloads for a single result wrap it in a one-element array, so both take the same
 * path. Messages are appended to the caller's lists, and a false return goes with an error, while
 * warnings leave the output usable.
 */
#include "linker/outputs.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string_view>

namespace {

/// The single range of a program that DEFs the names the SAVE utility reads, if it does.
std::optional<AddressRange> saved_range(const LinkResult& result,
                                        std::vector<std::string>* errors) {
  const LinkedSymbol* first = find_symbol(result, "SFIRST");
  const LinkedSymbol* last = find_symbol(result, "SLAST");
  // SLOAD only has to exist, its value is not read. With one of the three names missing, the
  // caller falls back to the ranges that were loaded.
  if (first == nullptr || last == nullptr || find_symbol(result, "SLOAD") == nullptr)
    return std::nullopt;
  // The end is exclusive, so equal addresses are refused as well: they would hold no byte.
  if (first->value >= last->value) {
    errors->push_back("SFIRST (" + hex_address(first->value) + ") is not below SLAST (" +
                      hex_address(last->value) + "): no range to save");
    // An empty range rather than nullopt accompanies the error. The caller recognizes the failure
    // by the longer error list and does not use this value.
    return AddressRange{};
  }
  return AddressRange{first->value, last->value};
}

/// The files hold SFIRST up to SLAST alone: a table loaded past SLAST (a label put too early)
/// would be lost without a word.
void warn_of_bytes_left_out(const LinkResult& result, AddressRange saved,
                            std::vector<std::string>* warnings) {
  std::vector<AddressRange> outside;
  uint32_t count = 0;
  for (const AddressRange& r : loaded_ranges(result)) {
    // Clips each loaded range to the part below the saved range and the part above it. With
    // 0xA000..0xA100 saved, a loaded 0x9F00..0xA200 gives 0x9F00..0xA000 and 0xA100..0xA200. A
    // range wholly inside gives two parts that end before they start.
    for (AddressRange part : {AddressRange{r.first, std::min(r.end, saved.first)},
                              AddressRange{std::max(r.first, saved.end), r.end}}) {
      // Such inverted parts must go before size() is added, or the count would be wrong.
      if (part.first >= part.end) continue;
      outside.push_back(part);
      count += part.size();
    }
  }
  if (outside.empty()) return;
  // Limits only the ranges spelled out in the message; the byte count above covers them all. Six
  // ranges print as four and "and 2 more ranges".
  constexpr size_t SHOWN = 4;
  std::string ranges;
  for (size_t i = 0; i < outside.size() && i < SHOWN; i++) {
    ranges += (i == 0 ? "" : ", ") + range_text(outside[i]);
  }
  if (outside.size() > SHOWN) {
    ranges += " and " + std::to_string(outside.size() - SHOWN) + " more ranges";
  }
  warnings->push_back("SFIRST..SLAST (" + range_text(saved) + ") leaves " + std::to_string(count) +
                      (count == 1 ? " loaded byte" : " loaded bytes") +
                      " out of the program files: " + ranges);
}

// Keeps what follows the last slash: "out/GAME" gives "GAME". A path without a slash comes back
// whole, one ending in a slash gives an empty string.
std::string base_name(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Fills up on the right to align columns. Text as wide as the column or wider is returned uncut,
// so a long name shifts the rest of its line instead of losing characters.
std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

// An area without a case of its own falls out of the switch and prints as "no segment", so a new
// enumerator needs a case here.
const char* area_text(PlacementArea area) {
  switch (area) {
    case PlacementArea::HIGH:
      return "high memory";
    case PlacementArea::LOW:
      return "low memory";
    case PlacementArea::BASED:
      return "from --base";
    case PlacementArea::CARTRIDGE:
      return "cartridge";
    case PlacementArea::NONE:
      break;
  }
  return "no segment";
}

// Returns pointers into result.symbols, so the result must outlive the vector and keep its symbols
// unchanged. The sort is stable: names at the same address keep their order from result.symbols.
std::vector<const LinkedSymbol*> symbols_by_address(const LinkResult& result) {
  std::vector<const LinkedSymbol*> sorted;
  for (const LinkedSymbol& s : result.symbols) sorted.push_back(&s);
  std::stable_sort(sorted.begin(), sorted.end(), [](const LinkedSymbol* a, const LinkedSymbol* b) {
    return a->value < b->value;
  });
  return sorted;
}

/// The bank column of a map of several banks, or nothing for one.
std::string bank_column(size_t bank, bool banked) {
  return banked ? padded(std::to_string(bank), 4) + "  " : "";
}

void map_modules(std::span<const LinkResult* const> banks, std::string& out) {
  bool banked = banks.size() > 1;
  // As wide as what bank_column returns for a one-digit bank (four characters and two spaces), so
  // that section lines stay aligned under their module.
  std::string indent = banked ? std::string(6, ' ') : "";
  out += "Modules\n";
  out +=
      std::string("  ") + (banked ? "bank  " : "") + "name      base   length  segment      file\n";
  for (size_t b = 0; b < banks.size(); b++) {
    for (const LinkedModule& m : banks[b]->modules) {
      out += "  " + bank_column(b, banked) + padded(m.name.empty() ? "-" : m.name, 8) + "  " +
             hex_address(m.base) + "  " + hex_address(m.length) + "   " +
             padded(area_text(m.area), 11) + "  " + m.file + "\n";
      for (const LinkedSection& s : m.sections) {
        char size[16];
        // Right-aligned to six places. A 32-bit unsigned value has at most ten digits, which fit
        // the 16 characters with the terminator.
        std::snprintf(size, sizeof size, "%6u", s.range.size());
        out += "            " + indent + range_text(s.range) + "  " + size + " bytes  " +
               (s.relocatable ? "relocatable" : "absolute") + "\n";
      }
    }
  }
}

// Lists the same symbols twice. The first list relies on result.symbols being in name order
// already, since nothing here sorts by name; the second goes through symbols_by_address.
void map_symbols(std::span<const LinkResult* const> banks, std::string& out) {
  bool banked = banks.size() > 1;
  // An apostrophe marks a relocatable value; an absolute one gets a space so the module column
  // stays in place. s.module is an index into the modules of its own bank, so b must be the bank
  // the symbol came from.
  auto line = [&](size_t b, const LinkedSymbol& s) {
    return "  " + bank_column(b, banked) + padded(s.name, 6) + "  " + hex_address(s.value) +
           (s.relocatable ? "'" : " ") + "  " + module_label(banks[b]->modules[s.module]) + "\n";
  };
  // True only when no bank has a symbol. One bank with symbols is enough to replace "(none)" with
  // the column titles.
  bool none = std::all_of(banks.begin(), banks.end(),
                          [](const LinkResult* r) { return r->symbols.empty(); });
  auto heading = [&](const char* title) {
    out += title;
    if (none) out += "  (none)\n";
    if (banked && !none) out += "  bank  name    value   module\n";
  };
  heading("\nDefinitions by name\n");
  for (size_t b = 0; b < banks.size(); b++) {
    for (const LinkedSymbol& s : banks[b]->symbols) out += line(b, s);
  }
  heading("\nDefinitions by address\n");
  for (size_t b = 0; b < banks.size(); b++) {
    for (const LinkedSymbol* s : symbols_by_address(*banks[b])) out += line(b, *s);
  }
}

void map_table_uses(std::span<const LinkResult* const> banks, std::string& out) {
  bool banked = banks.size() > 1;
  out += "\nResolved from the Editor/Assembler cartridge's table\n";
  bool none = std::all_of(banks.begin(), banks.end(),
                          [](const LinkResult* r) { return r->table_uses.empty(); });
  if (none) out += "  (none)\n";
  if (banked && !none) out += "  bank  name    value\n";
  for (size_t b = 0; b < banks.size(); b++) {
    const LinkResult& result = *banks[b];
    for (const TableResolution& t : result.table_uses) {
      out += "  " + bank_column(b, banked) + padded(t.name, 6) + "  " + hex_address(t.value) +
             "  used by ";
      // t.modules holds indexes into this bank's modules, not names, so they must be looked up in
      // the same result.
      for (size_t i = 0; i < t.modules.size(); i++) {
        out += (i == 0 ? "" : ", ") + module_label(result.modules[t.modules[i]]);
      }
      out += t.loader_entry ? "  (after an option 3 load only)\n" : "\n";
    }
  }
}

void map_free_areas(const LinkResult& result, std::string& out) {
  out += "\nFree memory\n";
  for (const LoaderArea& area : LOADER_AREAS) {
    // An area without a free range still gets its line, with a total of 0 and no ranges below it.
    std::vector<AddressRange> free = free_ranges(result, area.range);
    uint32_t total = 0;
    for (const AddressRange& r : free) total += r.size();
    out += "  " + std::string(area.name) + " " + range_text(area.range) + ": " +
           std::to_string(total) + " bytes free\n";
    for (const AddressRange& r : free) {
      char size[16];
      std::snprintf(size, sizeof size, "%6u", r.size());
      out += "    " + range_text(r) + "  " + size + " bytes\n";
    }
  }
  // The end is exclusive, as in the other ranges: 0x4000 means that the table's last byte is at
  // 0x3FFF.
  out += "  an option 3 load puts its REF/DEF table at " +
         range_text({result.table_bottom, 0x4000}) + "\n";
}

}  // namespace

bool program_pieces(const LinkResult& result, std::vector<ProgramPiece>* pieces,
                    std::vector<std::string>* warnings, std::vector<std::string>* errors) {
  // saved_range reports failure only by adding an error, and the list may hold earlier messages,
  // so its growth is tested and not whether it is empty.
  size_t before = errors->size();
  std::optional<AddressRange> saved = saved_range(result, errors);
  if (errors->size() != before) return false;
  // SFIRST..SLAST replaces the loaded ranges altogether: it is written as one block, including
  // bytes in it that no module loaded.
  std::vector<AddressRange> ranges =
      saved ? std::vector<AddressRange>{*saved} : loaded_ranges(result);
  if (ranges.empty()) {
    errors->push_back("no module loaded any byte: there is no program to write");
    return false;
  }
  if (saved) warn_of_bytes_left_out(result, *saved, warnings);
  // Cleared only once there is a range to cut, so the failures above leave the caller's vector
  // alone. An entry point outside the pieces returns false with the vector filled.
  pieces->clear();
  for (const AddressRange& r : ranges) {
    // With a limit of L bytes, a range of 2L + 10 gives pieces of L, L and 10. The address is kept
    // in 32 bits, so a range that ends at 0x10000 ends the loop instead of wrapping to 0.
    for (uint32_t at = r.first; at < r.end; at += PROGRAM_DATA_LIMIT) {
      pieces->push_back({{at, std::min<uint32_t>(r.end, at + PROGRAM_DATA_LIMIT)}});
    }
  }
  // Copied before the rotation below, so the hint gets the ranges in the order they were cut.
  std::vector<AddressRange> piece_ranges;
  for (const ProgramPiece& p : *pieces) piece_ranges.push_back(p.range);
  if (!result.entry) {
    warnings->push_back("no entry point: the program starts at " +
                        hex_address(pieces->front().range.first) +
                        ", the load address of its first file; to start elsewhere, " +
                        entry_hint(result, piece_ranges));
    return true;
  }
  uint16_t entry = *result.entry;
  auto holder = std::find_if(pieces->begin(), pieces->end(),
                             [&](const ProgramPiece& p) { return p.range.contains(entry); });
  if (holder == pieces->end()) {
    errors->push_back("the entry point " + hex_address(entry) + " (" + result.entry_origin +
                      ") is not in the program's memory: " + entry_hint(result, piece_ranges));
    return false;
  }
  // Brings the holder to the front and moves those before it back by one: with the entry in C, the
  // order A B C D becomes C A B D. Swapping C and A would leave the others out of ascending order.
  std::rotate(pieces->begin(), holder, holder + 1);
  // The file header is made without the entry address, so an entry inside the piece cannot be
  // honored. This is a warning only, and the pieces are still good to write.
  if (pieces->front().range.first != entry) {
    warnings->push_back("the entry point " + hex_address(entry) + " (" + result.entry_origin +
                        ") is not at the start of its range: the loader starts the program at " +
                        hex_address(pieces->front().range.first));
  }
  return true;
}

bool program_image_files(const LinkResult& result, const std::string& first_name,
                         std::vector<OutputFile>* files, std::vector<std::string>* warnings,
                         std::vector<std::string>* errors) {
  std::vector<ProgramPiece> pieces;
  if (!program_pieces(result, &pieces, warnings, errors)) return false;
  std::string name = first_name;
  files->clear();
  for (size_t i = 0; i < pieces.size(); i++) {
    // Each name comes from the one before by raising its last character, so GAME is followed by
    // GAMF; the first file takes first_name as given. When no name follows, the files built so far
    // stay in the vector although the result is false.
    if (i > 0 && !next_program_file_name(files->back().name, &name)) {
      errors->push_back("the program needs " + std::to_string(pieces.size()) +
                        " files, and no name follows " + files->back().name +
                        " (its last character is incremented)");
      return false;
    }
    const AddressRange& r = pieces[i].range;
    // The first argument is true while another file follows. The length counts header and data
    // together, and its cast to 16 bits relies on program_pieces having cut the data to
    // PROGRAM_DATA_LIMIT.
    auto header = program_file_header(i + 1 < pieces.size(),
                                      static_cast<uint16_t>(PROGRAM_HEADER_SIZE + r.size()),
                                      static_cast<uint16_t>(r.first));
    OutputFile file{name, {}};
    file.bytes.reserve(header.size() + r.size());
    file.bytes.assign(header.begin(), header.end());
    // Memory is indexed by the program's own addresses, so the range serves as offsets without
    // conversion.
    file.bytes.insert(file.bytes.end(), result.memory.begin() + r.first,
                      result.memory.begin() + r.end);
    files->push_back(std::move(file));
  }
  for (const OutputFile& f : *files) {
    std::string error;
    // Only the last part of the path is checked. The loop stops at the first bad name, since the
    // names differ in their last character alone and would mostly repeat the message.
    if (!check_ti_name(base_name(f.name), &error)) {
      warnings->push_back(f.name + ": no TI file name (" + error + ")");
      break;
    }
  }
  if (result.needs_option3_load) {
    warnings->push_back(first_name +
                        ": the program REFs the loader's own entries and runs only "
                        "after an option 3 load of the Editor/Assembler utilities");
  }
  return true;
}

bool raw_image(const LinkResult& result, std::optional<AddressRange> range,
               std::vector<uint8_t>* bytes, std::vector<std::string>* errors) {
  if (!range) {
    std::vector<AddressRange> loaded = loaded_ranges(result);
    if (loaded.empty()) {
      errors->push_back("no module loaded any byte: there is no memory image to write");
      return false;
    }
    // Gaps between loaded ranges are part of the image: 0x2000..0x2100 and 0xA000..0xA010 give
    // 0x8010 bytes. This needs loaded_ranges to be in ascending order.
    range = AddressRange{loaded.front().first, loaded.back().end};
  }
  bytes->assign(result.memory.begin() + range->first, result.memory.begin() + range->end);
  return true;
}

std::string link_map_text(const LinkResult& result, MapFreeAreas free_areas) {
  const LinkResult* banks[] = {&result};
  return link_map_text(banks, free_areas);
}

// Needs at least one bank, as the first is read at once. Entry point, option 3 note and free areas
// come from that bank; modules, symbols and table uses cover them all.
std::string link_map_text(std::span<const LinkResult* const> banks, MapFreeAreas free_areas) {
  const LinkResult& result = *banks.front();
  std::string out = "Link map\n\n";
  map_modules(banks, out);
  map_symbols(banks, out);
  map_table_uses(banks, out);
  out += "\nEntry point\n";
  out += result.entry ? "  " + hex_address(*result.entry) + "  " + result.entry_origin + "\n"
                      : "  (none)\n";
  if (result.needs_option3_load) out += "  the program runs only after an option 3 load\n";
  if (free_areas == MapFreeAreas::LOADER) map_free_areas(result, out);
  return out;
}

std::string equates_text(const LinkResult& result) {
  const LinkResult* banks[] = {&result};
  return equates_text(banks);
}

std::string equates_text(std::span<const LinkResult* const> banks) {
  bool banked = banks.size() > 1;
  std::string out;
  // The keys are views of the names inside the banks' symbols, which stay in place for the whole
  // call.
  std::map<std::string_view, size_t> first_bank;  // of each name
  for (size_t b = 0; b < banks.size(); b++) {
    if (banked) out += "* bank " + std::to_string(b) + "\n";
    for (const LinkedSymbol& s : banks[b]->symbols) {
      std::string line = padded(s.name, 6) + " EQU  " + hex_address(s.value);
      // try_emplace leaves an existing entry alone, so the map keeps the first bank of a name.
      // With START in banks 0 and 2, bank 0's line stays an EQU and bank 2's becomes a comment
      // naming bank 0, even if both values are equal.
      auto [first, added] = first_bank.try_emplace(s.name, b);
      if (!added) line = "* " + line + "  (also in bank " + std::to_string(first->second) + ")";
      out += line + "\n";
    }
  }
  return out;
}

std::string symbols_text(const LinkResult& result) {
  const LinkResult* banks[] = {&result};
  return symbols_text(banks);
}

std::string symbols_text(std::span<const LinkResult* const> banks) {
  std::string out;
  for (size_t b = 0; b < banks.size(); b++) {
    if (banks.size() > 1) out += "* bank " + std::to_string(b) + "\n";
    // Sorted within each bank, so the addresses start low again after a bank's heading.
    for (const LinkedSymbol* s : symbols_by_address(*banks[b]))
      out += (b == 0 ? "" : "* ") + hex_address(s->value) + " " + s->name + "\n";
  }
  return out;
}
