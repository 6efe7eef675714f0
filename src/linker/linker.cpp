/*
 * Links object modules into one memory image, following the loader's placement.
 * read_object_modules checks a file and cuts it into modules; link_modules runs a Linker over the
 * modules of the whole link. The Linker first loads every module, collecting DEFs, REFs and
 * clashes, then merges sections, sorts the symbols, and only then patches REF chains and picks the
 * entry point, since both look names up in the sorted list. Faults are added as messages while the
 * work goes on, so one run can show many. The remaining functions query a LinkResult or format
 * addresses for messages.
 */
#include "linker/linker.h"

#include <algorithm>
#include <map>
#include <set>

#include "common/ascii_case.h"

namespace {

// The last value of a row is loader_entry. Rows with false resolve a REF in any link; rows with
// true do so only under ea_utilities, because those addresses hold something only after an option
// 3 load. A DEF of the same name in a module goes before either.
constexpr CartridgeEquate CARTRIDGE_TABLE[] = {
    {"GPLLNK", 0x2100, true}, {"XMLLNK", 0x2104, true},  {"KSCAN", 0x2108, true},
    {"VSBW", 0x210C, true},   {"VMBW", 0x2110, true},    {"VSBR", 0x2114, true},
    {"VMBR", 0x2118, true},   {"VWTR", 0x211C, true},    {"DSRLNK", 0x2120, true},
    {"LOADER", 0x2124, true}, {"UTLTAB", 0x2022, true},  {"PAD", 0x8300, false},
    {"GPLWS", 0x83E0, false}, {"SCAN", 0x000E, false},   {"SOUND", 0x8400, false},
    {"VDPRD", 0x8800, false}, {"VDPSTA", 0x8802, false}, {"VDPWD", 0x8C00, false},
    {"VDPWA", 0x8C02, false}, {"SPCHRD", 0x9000, false}, {"SPCHWT", 0x9400, false},
    {"GRMRD", 0x9800, false}, {"GRMRA", 0x9802, false},  {"GRMWD", 0x9C00, false},
    {"GRMWA", 0x9C02, false},
};
// The cartridge's entries fill the top of the table exactly, from its start to >3FFF.
static_assert(std::size(CARTRIDGE_TABLE) * REF_DEF_ENTRY_SIZE == 0x4000 - REF_DEF_TABLE);

std::string item_place(const ObjectItem& item) {
  return "record " + std::to_string(item.record) + ", column " + std::to_string(item.column);
}

/// A byte loaded by one module that another had already loaded.
struct Collision {
  // Both are indexes into the result's modules. Modules load in order, so earlier is always the
  // smaller one.
  int earlier;
  int later;
  uint32_t address;
};

/// A REF item: the name and where its chain starts in the loaded memory.
struct PendingRef {
  std::string name;
  // An address in the linked memory, already relocated. 0 is an empty chain: the REF is still
  // looked up, but no word is patched.
  uint16_t head;
  int module;
};

// Does one link and is then done: the cursors and lists are not reset. It keeps references to the
// caller's options, result and errors, so these must outlive it. The result must come in without
// modules, because a module's index in the input is used as its index in the result.
class Linker {
 public:
  Linker(const LinkOptions& options, LinkResult& result, std::vector<std::string>& errors)
      : options_(options), r_(result), errors_(errors) {
    if (options.base) based_next_ = *options.base;
  }

  // The order matters. REFs are resolved after the last module is loaded, so that they can name a
  // DEF of a later module. Sections are merged before the collisions are reported, as the messages
  // quote them. The sort has to wait for the last DEF, because def_index_ holds positions in the
  // unsorted list, and must come before the first find_symbol, which is a binary search.
  void link(const std::vector<ObjectModule>& modules) {
    for (size_t i = 0; i < modules.size(); i++) load_module(modules[i], static_cast<int>(i));
    for (size_t i = 0; i < r_.modules.size(); i++) finish_sections(static_cast<int>(i));
    report_collisions();
    std::sort(r_.symbols.begin(), r_.symbols.end(),
              [](const LinkedSymbol& a, const LinkedSymbol& b) { return a.name < b.name; });
    resolve_refs();
    choose_entry();
    r_.table_bottom = static_cast<uint16_t>(table_start());
    warn_of_table_over_low_memory();
  }

 private:
  std::string label(int module) const { return module_label(r_.modules[module]); }

  void error(const std::string& message) { errors_.push_back(message); }

  /// Where the loader's table begins with the names met so far; it never reaches below low
  /// memory's start.
  uint32_t table_start() const {
    // When the names use up all the room, the result is LOW_MEMORY_FIRST itself, and place then
    // finds no space in low memory for any segment.
    uint32_t room = REF_DEF_TABLE - LOW_MEMORY_FIRST;
    return REF_DEF_TABLE - std::min<size_t>(room, REF_DEF_ENTRY_SIZE * table_names_.size());
  }

  /// A module is placed before its own DEFs and REFs reach the table, so the table may end up
  /// over the end of a segment in low memory: an option 3 load would fail or lose those bytes.
  void warn_of_table_over_low_memory() {
    for (const LinkedModule& m : r_.modules) {
      uint32_t end = m.base + m.length;
      // The end is exclusive, so a segment that stops exactly at the table's first byte is left
      // alone.
      if (m.area != PlacementArea::LOW || end <= r_.table_bottom) continue;
      r_.warnings.push_back("an option 3 load of these modules would build its REF/DEF table at " +
                            range_text({r_.table_bottom, 0x4000}) + ", over the end of " +
                            module_label(m) + " at " + range_text({m.base, end}));
    }
  }

  /// Puts a module's relocatable segment where the loader would; false when it has no room.
  bool place(LinkedModule& m) {
    uint32_t length = m.length;
    // An empty segment takes no space and moves no cursor, but still gets a base: the next free
    // address, from which any relocatable items it has are counted.
    if (length == 0) {
      m.area = PlacementArea::NONE;
      m.base =
          options_.base ? static_cast<uint16_t>(based_next_) : static_cast<uint16_t>(high_next_);
      return true;
    }
    if (options_.base) {
      // The cursor has 32 bits, so the sum does not wrap. A segment of 16 bytes at >FFF0 ends at
      // MEMORY_SIZE and still fits; the next one that is not empty is refused.
      if (based_next_ + length > MEMORY_SIZE) {
        error(module_label(m) + ": its segment of " + std::to_string(length) +
              " bytes does not fit from " + hex_address(based_next_) + " to the end of memory");
        return false;
      }
      m.area = PlacementArea::BASED;
      m.base = static_cast<uint16_t>(based_next_);
      based_next_ = round_even(based_next_ + length);
      return true;
    }
    uint32_t low_end = table_start();
    // High memory is tried first for every module, and the two cursors are independent. In the
    // 24536 bytes of >A000->FFD7, a module of 20000 bytes leaves 4536; one of 5000 then goes to
    // low memory, and a later one of 4000 still goes high.
    if (high_next_ + length <= HIGH_MEMORY_LAST + 1u) {
      m.area = PlacementArea::HIGH;
      m.base = static_cast<uint16_t>(high_next_);
      high_next_ = round_even(high_next_ + length);
    } else if (low_next_ + length <= low_end) {
      m.area = PlacementArea::LOW;
      m.base = static_cast<uint16_t>(low_next_);
      low_next_ = round_even(low_next_ + length);
    } else {
      error(module_label(m) + ": its segment of " + std::to_string(length) +
            " bytes fits neither in high memory (" + free_text(high_next_, HIGH_MEMORY_LAST + 1u) +
            ") nor in low memory (" + free_text(low_next_, low_end) + ")");
      return false;
    }
    return true;
  }

  // >A005 becomes >A006, and >A006 stays. A segment of odd length would otherwise put the words of
  // the next one at odd addresses, which store_word refuses.
  static uint32_t round_even(uint32_t address) { return (address + 1) & ~1u; }

  // Room between two cursors for the message; the end is exclusive, and equal values mean that
  // nothing is left.
  static std::string free_text(uint32_t first, uint32_t end) {
    if (first >= end) return "full";
    return std::to_string(end - first) + " bytes free from " + hex_address(first);
  }

  // Places one module, then runs its items through load_item with a load address that starts at
  // the module's base.
  void load_module(const ObjectModule& object, int index) {
    LinkedModule m;
    m.name = object.name;
    m.file = object.file;
    m.length = object.length;
    bool placed = place(m);
    // The module and its list of runs are added even when it found no room, so that an index means
    // the same module in r_.modules, runs_ and the input.
    r_.modules.push_back(m);
    runs_.emplace_back();
    uint16_t base = r_.modules[index].base;
    uint16_t load = base;
    // Data that comes before any load address item goes to the start of the segment and counts as
    // relocatable.
    bool relocatable = true;
    for (const ObjectItem& item : object.items) {
      // A module without room still DEFs its names, so that no REF to them adds to the errors.
      bool def = item.tag == object_tag::DEF_RELOCATABLE || item.tag == object_tag::DEF_ABSOLUTE;
      if (placed || def) load_item(item, index, base, &load, &relocatable);
    }
    // Done after the placement and for modules without room too: the names shrink the low memory
    // left for the modules that follow.
    for (const ObjectItem& item : object.items) note_table_name(item);
  }

  void load_item(const ObjectItem& item, int index, uint16_t base, uint16_t* load,
                 bool* relocatable) {
    // The sum is meant to wrap at 16 bits, so a value can point below the base: >FFFE with base
    // >A000 gives >9FFE, two bytes before the segment.
    uint16_t relocated = static_cast<uint16_t>(item.value + base);
    switch (item.tag) {
      case object_tag::LOAD_ABSOLUTE:
        *load = item.value;
        *relocatable = false;
        break;
      case object_tag::LOAD_RELOCATABLE:
        *load = relocated;
        *relocatable = true;
        break;
      case object_tag::DATA_ABSOLUTE:
      case object_tag::DATA_RELOCATABLE:
      case object_tag::UNDEFINED_WORD: {
        uint16_t word = item.tag == object_tag::DATA_RELOCATABLE ? relocated : item.value;
        // The fault is reported and the word stored all the same, so its address counts as loaded
        // and does not show up as a gap in later checks.
        if (item.tag == object_tag::UNDEFINED_WORD) {
          error(label(index) + ": undefined operation at " + hex_address(*load) + " (" +
                item_place(item) + ")");
        }
        // The flag passed on tells whether the load address is relocatable, not the word's value;
        // a section is a matter of where its words stand.
        store_word(index, *load, word, *relocatable, item);
        *load = static_cast<uint16_t>(*load + 2);
        break;
      }
      case object_tag::ENTRY_ABSOLUTE:
      case object_tag::ENTRY_RELOCATABLE:
        note_entry(item.tag == object_tag::ENTRY_ABSOLUTE ? item.value : relocated, index);
        break;
      case object_tag::REF_RELOCATABLE:
      case object_tag::REF_ABSOLUTE:
        // Only noted here, because the DEF may be in a module not loaded yet; resolve_refs works
        // through the list at the end.
        refs_.push_back(
            {item.name, item.tag == object_tag::REF_ABSOLUTE ? item.value : relocated, index});
        break;
      case object_tag::DEF_RELOCATABLE:
      case object_tag::DEF_ABSOLUTE:
        add_def(item, index, item.tag == object_tag::DEF_RELOCATABLE ? relocated : item.value);
        break;
      case object_tag::MODULE:
        break;  // a module item starts the next module: read_object_modules split it off
      default:
        break;  // checksums, ends of records and of the file carry nothing to load
    }
  }

  void store_word(int index, uint16_t address, uint16_t word, bool relocatable,
                  const ObjectItem& item) {
    // The word is refused but the load address still moves on by 2, so the words after it are odd
    // and reported as well. The advice about the dialect is given once per module: insert tells
    // whether this is the module's first such word.
    if (address & 1) {
      // A source written for the Editor/Assembler leaves words after an odd BYTE or TEXT for
      // the assembler to align: its dialect does that.
      bool first = odd_words_hinted_.insert(index).second;
      error(label(index) + ": data word at odd load address " + hex_address(address) + " (" +
            item_place(item) + "): the processor would write it at " + hex_address(address - 1u) +
            (first ? "; a source written for the Editor/Assembler is assembled with "
                     "yol --dialect=ea, which aligns such words"
                   : ""));
      return;
    }
    // The high byte goes to the lower address, the order of the TMS9900: >1234 at >A000 puts >12
    // there and >34 at >A001. As the address is even, the second byte cannot run past the end of
    // memory.
    store_byte(index, address, static_cast<uint8_t>(word >> 8));
    store_byte(index, address + 1u, static_cast<uint8_t>(word));
    std::vector<LinkedSection>& runs = runs_[index];
    // Only the last run can grow, and only when this word follows it directly and is of the same
    // kind. A jump or a change of kind starts a new run; finish_sections joins what still belongs
    // together.
    if (!runs.empty() && runs.back().range.end == address &&
        runs.back().relocatable == relocatable) {
      runs.back().range.end = address + 2u;
    } else {
      runs.push_back({{address, address + 2u}, relocatable});
    }
  }

  void store_byte(int index, uint32_t address, uint8_t value) {
    // Owners are stored as index plus one. A module that loads a byte of its own again is no
    // collision. The newest module becomes the owner, so a byte loaded by modules 0, 1 and 2 gives
    // the pairs 0 with 1 and 1 with 2.
    uint16_t owner = r_.loaded_by[address];
    if (owner != 0 && owner != index + 1) collisions_.push_back({owner - 1, index, address});
    r_.loaded_by[address] = static_cast<uint16_t>(index + 1);
    r_.memory[address] = value;
  }

  void note_entry(uint16_t address, int index) {
    // The first entry item wins. A later one with the same address passes silently, one with
    // another address only warns.
    if (!object_entry_) {
      object_entry_ = address;
      entry_module_ = index;
      return;
    }
    if (*object_entry_ != address) {
      r_.warnings.push_back(label(index) + " names the entry point " + hex_address(address) +
                            "; the first one, " + hex_address(*object_entry_) + " of " +
                            label(entry_module_) + ", is kept");
    }
  }

  void add_def(const ObjectItem& item, int index, uint16_t value) {
    // Looks in def_index_ instead of calling find_symbol, because the symbols are not sorted while
    // modules are loading.
    auto found = def_index_.find(item.name);
    if (found != def_index_.end()) {
      const LinkedSymbol& other = r_.symbols[found->second];
      // The same name with the same value again in one module is harmless and adds no second
      // symbol. From another module it is an error even when the values agree; the first DEF
      // stays.
      if (other.module == index && other.value == value) return;
      error(item.name + " is DEF'd twice: by " + label(other.module) + " (" +
            hex_address(other.value) + ") and by " + label(index) + " (" + hex_address(value) +
            ")");
      return;
    }
    def_index_[item.name] = r_.symbols.size();
    r_.symbols.push_back({item.name, value, index, item.tag == object_tag::DEF_RELOCATABLE});
  }

  /// Every DEF and every REF not in the cartridge's table takes an entry of the loader's table,
  /// which grows down into low memory.
  void note_table_name(const ObjectItem& item) {
    bool def = item.tag == object_tag::DEF_RELOCATABLE || item.tag == object_tag::DEF_ABSOLUTE;
    bool ref = item.tag == object_tag::REF_RELOCATABLE || item.tag == object_tag::REF_ABSOLUTE;
    // The set counts a name once, however many modules DEF or REF it, and table_start takes its
    // size from here.
    if (def || (ref && find_cartridge_equate(item.name) == nullptr)) table_names_.insert(item.name);
  }

  // Turns a module's runs, kept in load order, into sections in address order. Runs >A000->A00F
  // and >A010->A01F of the same kind become one section; a gap or a change of kind between them
  // keeps two.
  void finish_sections(int index) {
    std::vector<LinkedSection> runs = runs_[index];
    std::sort(runs.begin(), runs.end(), [](const LinkedSection& a, const LinkedSection& b) {
      return a.range.first < b.range.first;
    });
    std::vector<LinkedSection>& sections = r_.modules[index].sections;
    for (const LinkedSection& run : runs) {
      if (!sections.empty() && sections.back().relocatable == run.relocatable &&
          sections.back().range.end >= run.range.first) {
        // A run may lie wholly inside the section before it when a module loads bytes again: after
        // >A000->A00F, the run >A004->A007 must not pull the end back.
        sections.back().range.end = std::max(sections.back().range.end, run.range.end);
      } else {
        sections.push_back(run);
      }
    }
  }

  // Uses the merged sections, so finish_sections must have run for the module. nullptr when none
  // of them holds the address.
  const LinkedSection* section_at(int module, uint32_t address) const {
    for (const LinkedSection& s : r_.modules[module].sections) {
      if (s.range.contains(address)) return &s;
    }
    return nullptr;
  }

  /// One message per pair of modules and run of bytes they both load.
  void report_collisions() {
    // The sort puts the clashes of one pair side by side with rising addresses, which the loop
    // below needs to join them. Bytes >A000 to >A003 and >A010 to >A011 of one pair give two
    // messages.
    std::sort(collisions_.begin(), collisions_.end(), [](const Collision& a, const Collision& b) {
      if (a.earlier != b.earlier) return a.earlier < b.earlier;
      if (a.later != b.later) return a.later < b.later;
      return a.address < b.address;
    });
    size_t i = 0;
    while (i < collisions_.size()) {
      size_t j = i + 1;
      while (j < collisions_.size() && collisions_[j].earlier == collisions_[i].earlier &&
             collisions_[j].later == collisions_[i].later &&
             collisions_[j].address <= collisions_[j - 1].address + 1) {
        j++;
      }
      report_collision(collisions_[i], collisions_[j - 1].address + 1);
      i = j;
    }
  }

  // The end is exclusive. The sections quoted are those around the first shared byte, to show
  // which parts of the two modules meet.
  void report_collision(const Collision& c, uint32_t end) {
    std::string message =
        label(c.earlier) + " and " + label(c.later) + " both load " + range_text({c.address, end});
    const LinkedSection* a = section_at(c.earlier, c.address);
    const LinkedSection* b = section_at(c.later, c.address);
    if (a != nullptr && b != nullptr) {
      message += ": " + r_.modules[c.earlier].name + " loads " + range_text(a->range) + ", " +
                 r_.modules[c.later].name + " loads " + range_text(b->range);
    }
    error(message);
  }

  static bool is_loader_entry(std::string_view name) {
    const CartridgeEquate* equate = find_cartridge_equate(name);
    return equate != nullptr && equate->loader_entry;
  }

  /// The value a REF resolves to, or nothing; records what the cartridge table resolved.
  std::optional<uint16_t> resolve(const PendingRef& ref) {
    // A module's own DEF goes before the table, so a program can bring its own routine under the
    // name of a loader entry.
    if (const LinkedSymbol* def = find_symbol(r_, ref.name)) return def->value;
    const CartridgeEquate* equate = find_cartridge_equate(ref.name);
    if (equate == nullptr || (equate->loader_entry && !options_.ea_utilities)) return std::nullopt;
    // Each name of the table has one record, with the list of modules that use it; a module is
    // listed once however many REFs it has.
    auto use = std::find_if(r_.table_uses.begin(), r_.table_uses.end(),
                            [&](const TableResolution& t) { return t.name == ref.name; });
    if (use == r_.table_uses.end()) {
      r_.table_uses.push_back({ref.name, equate->value, equate->loader_entry, {}});
      // The iterator is fetched again because push_back may have moved the elements.
      use = r_.table_uses.end() - 1;
    }
    if (std::find(use->modules.begin(), use->modules.end(), ref.module) == use->modules.end()) {
      use->modules.push_back(ref.module);
    }
    if (equate->loader_entry) r_.needs_option3_load = true;
    return equate->value;
  }

  void resolve_refs() {
    // Gathers the modules per name, so that each missing name gives a single message, in name
    // order, that lists its users.
    std::map<std::string, std::vector<int>> unresolved;
    // One mark for each word of memory: 0 for a word in no chain so far, else the index of the REF
    // that reached it plus one.
    std::vector<uint32_t> chain_of(MEMORY_SIZE / 2);
    for (size_t i = 0; i < refs_.size(); i++) {
      const PendingRef& ref = refs_[i];
      std::optional<uint16_t> value = resolve(ref);
      RefResolution how = !value                                 ? RefResolution::UNRESOLVED
                          : find_symbol(r_, ref.name) != nullptr ? RefResolution::DEF
                                                                 : RefResolution::CARTRIDGE_TABLE;
      // Added before the chain is walked, since walk_chain records the uses in the entry with the
      // same index as the REF.
      r_.refs.push_back({ref.name, ref.module, how, {}});
      // With keep_loader_refs, a REF to a loader entry that got no value is no error: it stays
      // marked UNRESOLVED and its chain is left unpatched.
      bool kept = !value && options_.keep_loader_refs && is_loader_entry(ref.name) &&
                  find_symbol(r_, ref.name) == nullptr;
      if (kept) r_.needs_option3_load = true;  // left to the loader, which has the entry
      if (!value && !kept) {
        std::vector<int>& users = unresolved[ref.name];
        if (std::find(users.begin(), users.end(), ref.module) == users.end())
          users.push_back(ref.module);
      }
      // Walked without a value too: the chain is still checked and its uses recorded, just not
      // overwritten.
      walk_chain(static_cast<uint32_t>(i), value, chain_of);
    }
    for (const auto& [name, users] : unresolved) {
      std::string message = "unresolved REF " + name + ", used by ";
      for (size_t k = 0; k < users.size(); k++) message += (k == 0 ? "" : ", ") + label(users[k]);
      if (const CartridgeEquate* e = find_cartridge_equate(name)) {
        message += " (" + name + " at " + hex_address(e->value) +
                   " exists only after an option 3 load: link with --ea-utilities)";
      }
      error(message);
    }
  }

  /// Stores the value in every word of the chain (when it has one) and checks that the chain
  /// runs through loaded words only and ends.
  void walk_chain(uint32_t ref_index, std::optional<uint16_t> value,
                  std::vector<uint32_t>& chain_of) {
    // Each word of a chain holds the address of the next one, and 0 ends it. With head >A010
    // holding >A004, and >A004 holding 0, a value of >2100 ends up in both words. A fault stops
    // the walk there; words patched before it stay patched.
    const PendingRef& ref = refs_[ref_index];
    std::string what = "the REF chain of " + ref.name + " in " + label(ref.module);
    uint32_t address = ref.head;
    while (address != 0) {
      if (address & 1) return error(what + " runs through the odd address " + hex_address(address));
      if (r_.loaded_by[address] == 0 || r_.loaded_by[address + 1] == 0) {
        return error(what + " runs through " + hex_address(address) + ", a word no module loaded");
      }
      // The marks are tested before the word is read: a word already visited may hold a resolved
      // value instead of a link, and following that would lead to an arbitrary address.
      uint32_t& mark = chain_of[address / 2];
      if (mark == ref_index + 1) return error(what + " loops at " + hex_address(address));
      if (mark != 0) {
        const PendingRef& other = refs_[mark - 1];
        return error(what + " runs into the chain of " + other.name + " in " + label(other.module) +
                     " at " + hex_address(address));
      }
      mark = ref_index + 1;
      r_.refs[ref_index].uses.push_back(static_cast<uint16_t>(address));
      // The link must be read before the value is stored, as both use the same word.
      uint16_t next = memory_word(r_, address);
      if (value) {
        r_.memory[address] = static_cast<uint8_t>(*value >> 8);
        r_.memory[address + 1] = static_cast<uint8_t>(*value);
      }
      address = next;
    }
  }

  /// Names are compared as written; a name DEF'd in another case is the likely meaning.
  std::string unknown_entry_text() const {
    std::string text = "--entry " + options_.entry_name + ": no module DEFs this name";
    for (const LinkedSymbol& s : r_.symbols) {
      if (equal_ignoring_case(s.name.c_str(), options_.entry_name.c_str()))
        return text + " (" + s.name + " is DEF'd: names are compared as written)";
    }
    // A DEF'd name loaded nowhere (a segment that found no room) is left to its own message.
    std::string hint = entry_hint(r_, {{0, MEMORY_SIZE}});
    // entry_hint begins with "DEF " only when it found no candidate, its other texts with "give".
    // This test depends on that wording, so the two must change together.
    if (!r_.symbols.empty() && hint.starts_with("DEF ")) return text;
    return text + "; " + hint;
  }

  void choose_entry() {
    // The order of preference is the named entry, then the first entry item, then SLOAD when all
    // three S names are DEF'd. A name given but not found is an error and falls back on nothing.
    // When no case applies, the entry stays empty without a message here.
    if (!options_.entry_name.empty()) {
      const LinkedSymbol* def = find_symbol(r_, options_.entry_name);
      if (def == nullptr) return error(unknown_entry_text());
      r_.entry = def->value;
      r_.entry_origin = "--entry " + def->name;
    } else if (object_entry_) {
      r_.entry = object_entry_;
      r_.entry_origin = "entry item of " + label(entry_module_);
    } else if (find_symbol(r_, "SFIRST") && find_symbol(r_, "SLAST") && find_symbol(r_, "SLOAD")) {
      r_.entry = find_symbol(r_, "SLOAD")->value;
      r_.entry_origin = "SLOAD";
    }
  }

  const LinkOptions& options_;
  LinkResult& r_;
  std::vector<std::string>& errors_;
  // These cursors are the next free address of each area. They are wider than 16 bits so that one
  // standing just past the end of memory does not wrap to 0.
  uint32_t high_next_ = HIGH_MEMORY_FIRST;
  uint32_t low_next_ = LOW_MEMORY_FIRST;
  uint32_t based_next_ = 0;
  // By module index; within a module, in the order the words were loaded.
  std::vector<std::vector<LinkedSection>> runs_;
  std::vector<Collision> collisions_;
  std::vector<PendingRef> refs_;
  // Positions in r_.symbols, valid only until link sorts that list.
  std::map<std::string, size_t> def_index_;
  std::set<std::string> table_names_;
  std::set<int> odd_words_hinted_;
  std::optional<uint16_t> object_entry_;
  // Means something only once object_entry_ is set.
  int entry_module_ = 0;
};

}  // namespace

std::string object_file_mismatch(const std::string& file, std::span<const uint8_t> bytes,
                                 const ObjectFileRead& read) {
  // The Editor/Assembler's compressed form marks its first record with the byte >01 where the
  // tagged form has the character '0'; its fields are binary.
  if (!bytes.empty() && bytes[0] == 0x01) {
    return file +
           ": an object file in the Editor/Assembler's compressed form: compressed object files "
           "are not read; assemble without compression";
  }
  // An empty result tells the caller that nothing speaks against reading the file.
  std::string reason = not_an_object_file_reason(bytes, read);
  return reason.empty() ? "" : file + ": not an object file: " + reason;
}

// Appends to modules, so the files of a link can be read one after another into one list. Each
// failure comes before the file's first module is added, so on false the list is unchanged.
bool read_object_modules(const std::string& file, std::span<const uint8_t> bytes,
                         std::vector<ObjectModule>* modules, std::vector<std::string>* errors) {
  ObjectFileRead read = read_object_file(bytes);
  // A listing, a source or a program image given by mistake would bury the user in a fault for
  // every line: one message says what is wrong.
  std::string mismatch = object_file_mismatch(file, bytes, read);
  if (!mismatch.empty()) {
    errors->push_back(mismatch);
    return false;
  }
  for (const ObjectProblem& p : read.problems) errors->push_back(object_problem_text(file, p));
  if (!read.problems.empty()) return false;
  // Kept per file: a test for an empty list would not do, as it may hold modules of earlier files,
  // and a stray item would then join the last of those.
  bool started = false;
  for (const ObjectRecordRead& record : read.records) {
    for (const ObjectItem& item : record.items) {
      if (item.tag == object_tag::MODULE) {
        // The module item's value is taken as the length of the relocatable segment, which place
        // reserves even if fewer bytes are loaded.
        modules->push_back({file, item.name, item.value, {}});
        started = true;
      } else if (!started) {
        if (item.tag == object_tag::END_OF_FILE) continue;
        errors->push_back(object_problem_text(
            file, {item.record, item.column, "an item before the module item (tag 0)"}));
        return false;
      } else {
        modules->back().items.push_back(item);
      }
    }
  }
  return true;
}

bool link_modules(const std::vector<ObjectModule>& modules, const LinkOptions& options,
                  LinkResult* result, std::vector<std::string>* errors) {
  // The list may already hold messages from earlier steps, so success means that this link added
  // none.
  size_t before = errors->size();
  // Each byte's module is held in 16 bits, 0 standing for none.
  if (modules.size() >= 0xFFFF) {
    errors->push_back("too many modules: " + std::to_string(modules.size()) + ", at most 65534");
    return false;
  }
  Linker(options, *result, *errors).link(modules);
  return errors->size() == before;
}

// Suggests entry names from the DEFs that lie in the given ranges, at an even address and in
// loaded memory. Usual names come first, then those at the start of a module or loaded block, then
// the rest, each group by address. With INIT at the base >A000, LOOP at >A020 amid loaded code and
// START at >A100, the order is START, INIT, LOOP.
std::string entry_hint(const LinkResult& result, const std::vector<AddressRange>& within) {
  static constexpr std::string_view USUAL[] = {"START", "MAIN", "BEGIN", "GO", "RUN", "ENTRY"};
  std::vector<std::pair<int, const LinkedSymbol*>> candidates;
  for (const LinkedSymbol& s : result.symbols) {
    bool inside = std::any_of(within.begin(), within.end(),
                              [&](const AddressRange& r) { return r.contains(s.value); });
    if (!inside || (s.value & 1) != 0 || result.loaded_by[s.value] == 0) continue;
    bool usual = std::find(std::begin(USUAL), std::end(USUAL), s.name) != std::end(USUAL);
    // The test for 0 comes first because the byte before it does not exist and the index would
    // fall outside the table.
    bool starts = s.value == 0 || result.loaded_by[s.value - 1u] == 0 ||
                  std::any_of(result.modules.begin(), result.modules.end(),
                              [&](const LinkedModule& m) { return m.base == s.value; });
    candidates.push_back({usual ? 0 : starts ? 1 : 2, &s});
  }
  if (candidates.empty()) {
    return "DEF the label where the program starts and give --entry NAME";
  }
  // Stable, so names that share rank and address keep the order of the symbol list, which is by
  // name after a link.
  std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first < b.first : a.second->value < b.second->value;
  });
  // Keeps the message short: of seven candidates, five are named and "and 2 more" follows.
  constexpr size_t SHOWN = 5;
  std::string text = candidates.size() == 1 ? "give --entry NAME with the DEF'd name "
                                            : "give --entry NAME with one of the DEF'd names ";
  for (size_t i = 0; i < candidates.size() && i < SHOWN; i++) {
    const LinkedSymbol& s = *candidates[i].second;
    text += (i == 0 ? "" : ", ") + s.name + " (" + hex_address(s.value) + ")";
  }
  if (candidates.size() > SHOWN)
    text += " and " + std::to_string(candidates.size() - SHOWN) + " more";
  return text;
}

// Joins neighbouring loaded bytes whatever module they come from, so a range can span several
// modules. The ends are exclusive and the ranges rise.
std::vector<AddressRange> loaded_ranges(const LinkResult& result) {
  std::vector<AddressRange> ranges;
  for (uint32_t a = 0; a < MEMORY_SIZE; a++) {
    if (result.loaded_by[a] == 0) continue;
    if (!ranges.empty() && ranges.back().end == a) {
      ranges.back().end = a + 1;
    } else {
      ranges.push_back({a, a + 1});
    }
  }
  return ranges;
}

// A byte is free when it lies in no placed segment and nothing loaded it. The segments are counted
// by their full length, so space a module reserves without loading is taken; loaded_by adds the
// words at absolute addresses outside them. The area must end no higher than MEMORY_SIZE, as it
// indexes both tables.
std::vector<AddressRange> free_ranges(const LinkResult& result, AddressRange area) {
  std::vector<bool> taken(MEMORY_SIZE);
  for (const LinkedModule& m : result.modules) {
    if (m.area == PlacementArea::NONE) continue;
    for (uint32_t a = m.base; a < m.base + static_cast<uint32_t>(m.length) && a < MEMORY_SIZE;
         a++) {
      taken[a] = true;
    }
  }
  std::vector<AddressRange> ranges;
  for (uint32_t a = area.first; a < area.end; a++) {
    if (taken[a] || result.loaded_by[a] != 0) continue;
    if (!ranges.empty() && ranges.back().end == a) {
      ranges.back().end = a + 1;
    } else {
      ranges.push_back({a, a + 1});
    }
  }
  return ranges;
}

// Binary search, right only on symbols sorted by name, as link leaves them. Names are compared
// exactly, and nullptr means that there is none.
const LinkedSymbol* find_symbol(const LinkResult& result, std::string_view name) {
  auto it = std::lower_bound(result.symbols.begin(), result.symbols.end(), name,
                             [](const LinkedSymbol& s, std::string_view n) { return s.name < n; });
  // lower_bound gives the first name not below the one sought, which may be a different name or
  // the end of the list.
  return it != result.symbols.end() && it->name == name ? &*it : nullptr;
}

// Both addresses wrap at 64 KB, so the word at >FFFF takes its low byte from >0000 instead of
// reading past the memory.
uint16_t memory_word(const LinkResult& result, uint32_t address) {
  return static_cast<uint16_t>(result.memory[address & 0xFFFF] << 8 |
                               result.memory[(address + 1) & 0xFFFF]);
}

std::string module_label(const LinkedModule& module) {
  return module.name.empty() ? module.file : module.name + " (" + module.file + ")";
}

const CartridgeEquate* find_cartridge_equate(std::string_view name) {
  for (const CartridgeEquate& e : CARTRIDGE_TABLE) {
    if (name == e.name) return &e;
  }
  return nullptr;
}

std::span<const CartridgeEquate> cartridge_equates() { return CARTRIDGE_TABLE; }

// Only the low 16 bits are shown: the address just past the end of memory, >10000, prints as
// >0000.
std::string hex_address(uint32_t value) {
  char digits[5];
  hex4(static_cast<uint16_t>(value), digits);
  return std::string(">") + digits;
}

// Ranges exclude their end but are printed with their last address: first >A000 and end >A100 give
// ">A000->A0FF". The range must not be empty, or the last address would come out below the first.
std::string range_text(AddressRange range) {
  char last[5];
  hex4(static_cast<uint16_t>(range.end - 1), last);
  return hex_address(range.first) + "->" + last;
}
