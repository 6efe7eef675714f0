/*
 * Links the banks of a cartridge one by one for the space >6000->7FFF, gives bank 0 a header when
 * the program brings none, and turns the result into ROM files, a map listing or a package.
 * link_cartridge has to succeed first: it fills in the banks' bytes, header size, title and start
 * address that the output functions read. Problems are collected as text in the caller's list, and
 * linking counts as failed when that list has grown, so one run can report faults of several
 * banks. Headers are written into bank memory only after the checks of all banks have passed.
 */
#include "linker/cartridge.h"

#include <algorithm>

#include "common/ascii_case.h"
#include "disk/ti_file.h"
#include "rpk/rpk.h"

namespace {

/// The longest name the entry's length byte can give.
constexpr size_t TITLE_LIMIT = 255;
/// The console's menu shows blank to underscore: digits, capitals and punctuation.
constexpr unsigned char TITLE_FIRST_CHARACTER = 0x20;
constexpr unsigned char TITLE_LAST_CHARACTER = 0x5F;

// Stores the low 16 bits high byte first, the TMS9900's order: >6010 becomes >60, >10. The caller
// makes sure that at + 1 is within the vector.
void put_word(std::vector<uint8_t>& bytes, size_t at, uint32_t word) {
  bytes[at] = static_cast<uint8_t>(word >> 8);
  bytes[at + 1] = static_cast<uint8_t>(word);
}

// The byte must have been loaded by a module as well as have the right value, so the content of
// memory that nothing loaded does not count as a header.
bool loads_header_mark(const LinkResult& link) {
  return link.loaded_by[CARTRIDGE_FIRST] != 0 &&
         link.memory[CARTRIDGE_FIRST] == CARTRIDGE_HEADER_MARK;
}

/// A header of the program's own must at least list something in the cartridge space: a code
/// that merely starts with the byte >AA would otherwise pass for one.
void check_own_header(const LinkResult& link, std::vector<std::string>* errors) {
  bool listed = false;
  bool inside = true;
  // Looks at the four list words at >6004, >6006, >6008 and >600A. A zero word means no list and
  // is skipped; one nonzero word outside the space is enough to reject the header, even if the
  // others are good.
  for (uint32_t at = CARTRIDGE_FIRST + 4; at < CARTRIDGE_FIRST + 12; at += 2) {
    uint16_t list = memory_word(link, at);
    if (list == 0) continue;
    listed = true;
    inside = inside && list >= CARTRIDGE_FIRST && list < CARTRIDGE_END;
  }
  if (listed && inside) return;
  errors->push_back(
      "the program loads >AA at >6000 but no cartridge header follows: the lists at "
      ">6004->600B are " +
      std::string(listed ? "not all in >6000->7FFF" : "all 0") +
      "; give the program a whole header, or none and let yld write it");
}

std::string bank_label(size_t bank) { return "bank " + std::to_string(bank); }

/// The end of the bank's used bytes: past its last loaded byte or its header, rounded to a word.
uint32_t used_end(const LinkResult& link, uint32_t header_size) {
  // Scans down from the top, so gaps between loaded parts count as used. If the last loaded byte
  // is >6120, a stops at >6121 and the result is rounded up to >6122. With nothing loaded past the
  // header, the header's end is the answer.
  uint32_t end = CARTRIDGE_FIRST + header_size;
  for (uint32_t a = CARTRIDGE_END; a > end; a--) {
    if (link.loaded_by[a - 1] != 0) {
      end = a;
      break;
    }
  }
  return (end + 1) & ~1u;
}

/// Checks that everything a bank loads or reserves lies in the cartridge space.
void check_bank_space(const LinkResult& link, size_t bank, std::vector<std::string>* errors) {
  // Finds the highest end of the placed segments, while first_over keeps the first module in link
  // order that crosses the limit. An overflow then gives one message for the bank instead of one
  // for each module.
  uint32_t segments_end = CARTRIDGE_FIRST;
  const LinkedModule* first_over = nullptr;
  for (const LinkedModule& m : link.modules) {
    if (m.area == PlacementArea::NONE) continue;
    uint32_t end = m.base + static_cast<uint32_t>(m.length);
    segments_end = std::max(segments_end, end);
    if (end > CARTRIDGE_END && first_over == nullptr) first_over = &m;
  }
  if (first_over != nullptr) {
    // Ends are exclusive, hence the - 1 for the last address: a segments_end of >8010 is reported
    // as ending at >800F, 16 bytes past >7FFF.
    errors->push_back(bank_label(bank) + " overflows its 8 KB: the relocatable segments end at " +
                      hex_address(segments_end - 1) + ", " +
                      std::to_string(segments_end - CARTRIDGE_END) + " bytes past >7FFF (" +
                      module_label(*first_over) + " is the first that does not fit)");
  }
  for (const LinkedModule& m : link.modules) {
    for (const LinkedSection& s : m.sections) {
      bool inside = s.range.first >= CARTRIDGE_FIRST && s.range.end <= CARTRIDGE_END;
      // Relocatable sections are passed over once the overflow has been reported. Absolute ones
      // are still named one by one, as are relocatable ones outside the space when there was no
      // overflow, for example below >6000 because of a low --base.
      if (inside || (s.relocatable && first_over != nullptr)) continue;
      errors->push_back(bank_label(bank) + ": " + module_label(m) + " loads " +
                        range_text(s.range) + ", outside the cartridge space >6000->7FFF");
    }
  }
}

/// Checks that the generated header's bytes are free and the entry point lies in the bank.
void check_generated_header(const LinkResult& link, uint32_t header_size,
                            std::vector<std::string>* errors) {
  AddressRange header{CARTRIDGE_FIRST, CARTRIDGE_FIRST + header_size};
  for (const LinkedModule& m : link.modules) {
    for (const LinkedSection& s : m.sections) {
      // Both ranges exclude their end, so a section that starts exactly at header.end does not
      // collide.
      if (s.range.first >= header.end || s.range.end <= header.first) continue;
      errors->push_back(module_label(m) + " loads " + range_text(s.range) +
                        " where the generated header goes (" + range_text(header) +
                        "): start the program with a header of its own (>AA at >6000) or "
                        "leave room for it");
    }
  }
  if (!link.entry) {
    errors->push_back("the cartridge's program list needs an entry point: " +
                      entry_hint(link, {{header.end, CARTRIDGE_END}}) +
                      ", or give the program's END statement a start address");
    return;
  }
  uint16_t start = *link.entry;
  // An address within the bank is not enough: some module must have loaded a byte there, otherwise
  // the menu entry would start in a gap.
  if (start < header.end || start >= CARTRIDGE_END || link.loaded_by[start] == 0) {
    errors->push_back("the entry point " + hex_address(start) + " (" + link.entry_origin +
                      ") is not in the code of bank 0 (" + hex_address(header.end) +
                      "->7FFF): " + entry_hint(link, {{header.end, CARTRIDGE_END}}));
  }
}

/// Links a bank; its segments are marked as placed in the cartridge space unless the user's
/// --base placed them.
bool link_bank(const std::vector<ObjectModule>& modules, const LinkOptions& options, bool user_base,
               LinkResult* link, std::vector<std::string>* errors) {
  *link = LinkResult();
  // The area marks are changed even when linking fails, since the later space checks and messages
  // still use the modules. The callers here ignore the return value and look at the error list
  // instead.
  bool linked = link_modules(modules, options, link, errors);
  for (LinkedModule& m : link->modules) {
    if (m.area == PlacementArea::BASED && !user_base) m.area = PlacementArea::CARTRIDGE;
  }
  return linked;
}

/// Links bank 0 and decides its header: the program's own when it loads >AA at >6000, else
/// one made here, room for which is left before the relocatable segments unless --base is given.
void link_first_bank(const std::vector<ObjectModule>& modules, const LinkOptions& options,
                     const CartridgeOptions& cartridge_options, Cartridge* c,
                     std::vector<std::string>* warnings, std::vector<std::string>* errors) {
  // The reference stays valid because nothing else is added to c->banks within this function.
  CartridgeBank& bank = c->banks.emplace_back();
  LinkOptions first = options;
  if (!first.base) first.base = CARTRIDGE_FIRST;
  std::vector<std::string> first_errors;
  // This trial link at >6000 shows whether the program has its own header. Its errors are kept
  // apart because the link may be repeated at another base, which would report them twice.
  link_bank(modules, first, options.base.has_value(), &bank.link, &first_errors);
  c->own_header = loads_header_mark(bank.link);
  if (c->own_header) {
    errors->insert(errors->end(), first_errors.begin(), first_errors.end());
    size_t before = errors->size();
    check_own_header(bank.link, errors);
    // The unused title is mentioned only when the program's header passed its check; otherwise the
    // error is the more useful message.
    if (errors->size() == before && !cartridge_options.title.empty()) {
      warnings->push_back("--title is not used: the program has its own header at >6000");
    }
    return;
  }
  std::string title_error;
  std::string title = cartridge_options.title;
  // Without --title the first module's name serves as the title. If that is empty too,
  // cartridge_title reports the missing title.
  if (title.empty() && !modules.empty()) title = modules.front().name;
  if (!cartridge_title(title, &c->title, &title_error)) {
    errors->push_back(title_error);
    return;
  }
  bank.header_size = cartridge_header_size(c->title);
  // The header's size depends on the title's length, so only now is the base known, and the
  // relocatable code is linked again behind the header. With --base the trial link already used
  // the user's address and stands as the result.
  if (!options.base) {
    first.base = static_cast<uint16_t>(CARTRIDGE_FIRST + bank.header_size);
    first_errors.clear();
    link_bank(modules, first, options.base.has_value(), &bank.link, &first_errors);
  }
  errors->insert(errors->end(), first_errors.begin(), first_errors.end());
  // The header and entry checks would only add follow-up messages to a failed link.
  if (!first_errors.empty()) return;
  check_generated_header(bank.link, bank.header_size, errors);
  if (bank.link.entry) c->start = *bank.link.entry;
}

}  // namespace

bool cartridge_title(std::string_view text, std::string* title, std::string* error) {
  if (text.empty()) {
    *error = "the cartridge needs a title for the console's menu: give --title TEXT";
    return false;
  }
  if (text.size() > TITLE_LIMIT) {
    *error = "--title: at most " + std::to_string(TITLE_LIMIT) + " characters";
    return false;
  }
  title->clear();
  for (char c : text) {
    // Capitals are made before the range test, so "a" passes as >41 while "{" (>7B) is refused. On
    // a refusal, title is left holding the characters accepted so far.
    unsigned char u = to_upper_ascii(static_cast<unsigned char>(c));
    if (u < TITLE_FIRST_CHARACTER || u > TITLE_LAST_CHARACTER) {
      *error =
          "the title holds a character the console's menu cannot show (letters, digits, "
          "blanks and punctuation only)";
      return false;
    }
    title->push_back(static_cast<char>(u));
  }
  return true;
}

uint32_t cartridge_header_size(std::string_view title) {
  // The entry takes two link bytes, two start address bytes, one length byte and the text, rounded
  // up to a whole word: "HI" needs 7 bytes and gets 8.
  uint32_t entry = 5 + static_cast<uint32_t>(title.size());
  return CARTRIDGE_HEADER_FIXED + ((entry + 1) & ~1u);
}

std::vector<uint8_t> cartridge_header(std::string_view title, uint16_t start) {
  // The vector starts out as zeros, which supplies the empty lists, the end-of-list link and the
  // pad byte after a title of even length.
  std::vector<uint8_t> bytes(cartridge_header_size(title));
  bytes[0] = CARTRIDGE_HEADER_MARK;
  bytes[1] = 0x01;                                               // version
  bytes[2] = 0x01;                                               // programs
  put_word(bytes, 6, CARTRIDGE_FIRST + CARTRIDGE_HEADER_FIXED);  // the program list
  size_t entry = CARTRIDGE_HEADER_FIXED;
  put_word(bytes, entry + 2, start);  // the link before it stays 0: the last entry
  bytes[entry + 4] = static_cast<uint8_t>(title.size());
  std::copy(title.begin(), title.end(), bytes.begin() + static_cast<long>(entry + 5));
  return bytes;
}

bool link_cartridge(const std::vector<std::vector<ObjectModule>>& banks, const LinkOptions& options,
                    const CartridgeOptions& cartridge_options, Cartridge* cartridge,
                    std::vector<std::string>* warnings, std::vector<std::string>* errors) {
  // The caller's list may already hold errors, so only growth beyond this size counts as failure.
  // At least one bank must be given, as banks.front() is read without a test.
  size_t before = errors->size();
  if (banks.size() > static_cast<size_t>(CARTRIDGE_BANK_LIMIT)) {
    errors->push_back("a cartridge has at most " + std::to_string(CARTRIDGE_BANK_LIMIT) + " banks");
    return false;
  }
  Cartridge& c = *cartridge;
  c = Cartridge();
  link_first_bank(banks.front(), options, cartridge_options, &c, warnings, errors);
  // Later banks take over only ea_utilities from the user's options. A --base therefore moves bank
  // 0 alone, and the others start at >6000 without a generated header.
  LinkOptions others;
  others.base = CARTRIDGE_FIRST;
  others.ea_utilities = options.ea_utilities;
  for (size_t i = 1; i < banks.size(); i++) {
    CartridgeBank& bank = c.banks.emplace_back();
    std::vector<std::string> bank_errors;
    link_bank(banks[i], others, false, &bank.link, &bank_errors);
    for (const std::string& e : bank_errors) errors->push_back(bank_label(i) + ": " + e);
  }
  // Warnings are read from the final link results. Those of bank 0's trial link are gone if it was
  // linked again, so none appears twice.
  for (size_t i = 0; i < c.banks.size(); i++) {
    CartridgeBank& bank = c.banks[i];
    for (const std::string& w : bank.link.warnings) {
      warnings->push_back(i == 0 ? w : bank_label(i) + ": " + w);
    }
    check_bank_space(bank.link, i, errors);
    if (bank.link.needs_option3_load) {
      errors->push_back(bank_label(i) +
                        " REFs the loader's own entries, which a cartridge does not have");
    }
  }
  if (errors->size() != before) return false;
  for (CartridgeBank& bank : c.banks) {
    if (bank.header_size != 0) {
      std::vector<uint8_t> header = cartridge_header(c.title, c.start);
      std::copy(header.begin(), header.end(), bank.link.memory.begin() + CARTRIDGE_FIRST);
    }
    // The generated header is not recorded in loaded_by, so its size is passed along to keep it
    // within the used bytes.
    uint32_t end = used_end(bank.link, bank.header_size);
    bank.bytes.assign(bank.link.memory.begin() + CARTRIDGE_FIRST, bank.link.memory.begin() + end);
  }
  return true;
}

std::vector<OutputFile> cartridge_files(const Cartridge& cartridge, const std::string& name) {
  const std::vector<CartridgeBank>& banks = cartridge.banks;
  // Takes its argument by value, so the cartridge's own bytes stay unpadded; the added bytes are
  // zeros.
  auto padded = [](std::vector<uint8_t> bytes) {
    bytes.resize(CARTRIDGE_BANK_SIZE);
    return bytes;
  };
  std::vector<OutputFile> files;
  if (banks.size() == 1) {
    files.push_back({name + "C.BIN", banks[0].bytes});
    return files;
  }
  OutputFile image{name + "8.BIN", {}};
  for (size_t i = 0; i < banks.size(); i++) {
    // Each bank but the last is filled to full size so that bank i starts at i *
    // CARTRIDGE_BANK_SIZE in the file. The last one ends at its used bytes.
    std::vector<uint8_t> bytes = i + 1 < banks.size() ? padded(banks[i].bytes) : banks[i].bytes;
    image.bytes.insert(image.bytes.end(), bytes.begin(), bytes.end());
  }
  files.push_back(std::move(image));
  // Two banks are also written as a C and D pair, next to the joined image.
  if (banks.size() == 2) {
    files.push_back({name + "C.BIN", padded(banks[0].bytes)});
    files.push_back({name + "D.BIN", banks[1].bytes});
  }
  return files;
}

std::string cartridge_map_text(const Cartridge& cartridge) {
  std::string out = "\nCartridge\n";
  if (cartridge.own_header) {
    out += "  header: the program's own at >6000\n";
  } else if (!cartridge.banks.empty()) {
    out += "  header: " +
           range_text({CARTRIDGE_FIRST, CARTRIDGE_FIRST + cartridge.banks[0].header_size}) +
           ", program \"" + cartridge.title + "\" at " + hex_address(cartridge.start) + "\n";
  }
  for (size_t i = 0; i < cartridge.banks.size(); i++) {
    std::vector<AddressRange> free = cartridge_free_ranges(cartridge.banks[i]);
    uint32_t total = 0;
    for (const AddressRange& r : free) total += r.size();
    // Used is whatever is not free, so the header counts as used but gaps between modules do not.
    // The figure can thus be smaller than the bank's bytes in the file.
    out += "  " + bank_label(i) + ": " + std::to_string(CARTRIDGE_BANK_SIZE - total) +
           " bytes used, " + std::to_string(total) + " free";
    for (size_t k = 0; k < free.size(); k++) {
      out += (k == 0 ? ": " : ", ") + range_text(free[k]);
    }
    out += "\n";
  }
  return out;
}

bool cartridge_package(const Cartridge& cartridge, const std::string& name,
                       const std::string& package_path, std::vector<uint8_t>* bytes,
                       std::vector<std::string>* warnings, std::vector<std::string>* errors) {
  std::vector<RpkRom> roms;
  // Members are named without the directory part: "out/GAME" gives "GAMEC.BIN".
  const size_t slash = name.find_last_of('/');
  const std::string member = slash == std::string::npos ? name : name.substr(slash + 1);
  for (OutputFile& f : cartridge_files(cartridge, member)) {
    // Of three banks and more only the one file; its last bank padded, since an emulator
    // selects banks by number in a file of whole banks.
    if (cartridge.banks.size() == 2 && f.name == member + "8.BIN") continue;
    if (cartridge.banks.size() > 2) f.bytes.resize(cartridge.banks.size() * CARTRIDGE_BANK_SIZE);
    roms.push_back({std::move(f.name), std::move(f.bytes)});
  }
  // With a header of the program's own, link_cartridge sets no title, so one is derived from the
  // package's file name.
  std::string title = cartridge.own_header ? default_ti_name(package_path) : cartridge.title;
  RpkPlan plan;
  std::string error;
  // The archive is made only if the plan succeeded, so error holds the message of the step that
  // failed. The plan's warnings are passed on only on success.
  if (!plan_rpk(std::move(roms), title, &plan, &error) || !rpk_archive(plan, bytes, &error)) {
    errors->push_back(package_path + ": " + error);
    return false;
  }
  warnings->insert(warnings->end(), plan.warnings.begin(), plan.warnings.end());
  return true;
}

std::vector<AddressRange> cartridge_free_ranges(const CartridgeBank& bank) {
  std::vector<AddressRange> free;
  uint32_t header_end = CARTRIDGE_FIRST + bank.header_size;
  for (AddressRange r : free_ranges(bank.link, {CARTRIDGE_FIRST, CARTRIDGE_END})) {
    // Moves a range that begins inside the generated header up to the header's end. A range lying
    // wholly within the header becomes empty and is dropped by the next test.
    r.first = std::max(r.first, header_end);
    if (r.first < r.end) free.push_back(r);
  }
  return free;
}
