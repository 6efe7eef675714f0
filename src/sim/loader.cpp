/*
 * Turns the files named in the options into a LoadedProgram, then works out the processor state
 * its run starts in. load_program empties the result and runs a Loader, which reads the first
 * file, chooses a path from the options and the file's content, and hands the bytes on: raw image,
 * package, object files through the linker, a chain of program files, or cartridge ROMs. The paths
 * share program_, which they fill step by step, and errors_, so a failed load can leave the
 * program partly filled. Later, start_state takes the entry found here or walks the cartridge
 * header through cartridge_programs.
 */
#include "sim/loader.h"

#include <algorithm>
#include <unistd.h>

#include "common/ascii_case.h"
#include "common/atomic_file.h"
#include "common/path_name.h"
#include "disk/disk_image.h"
#include "disk/ti_file.h"
#include "disk/tifiles.h"
#include "linker/cartridge.h"
#include "linker/linker.h"
#include "linker/outputs.h"
#include "rpk/rpk.h"
#include "tiformat/ti_format.h"

namespace {

// add_banks cuts ROM files into pieces of this size; several messages spell it out as 8192, so
// they change with it.
constexpr uint32_t BANK_BYTES = 0x2000;
constexpr uint16_t ROM_FIRST = 0x6000;
/// More program files than this in one chain would load memory several times over: the chain
/// loops.
constexpr int CHAIN_LIMIT = 64;

// Words are stored high byte first: the bytes >60 >0A give >600A. Nothing is checked here, so the
// caller must know that at + 1 lies inside bytes.
uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

/// The letter of a ROM file's kind: the last character before its extension, in capitals.
char rom_letter(const std::string& path) {
  // GAMEC.BIN and gamec.bin both give 'C', and GAME8.BIN gives '8'. A name with no dot, or with
  // nothing before it, gives '\0', which sort_rom treats like any other unknown letter: the CPU
  // ROM.
  std::string name = file_part(path);
  size_t dot = name.find_last_of('.');
  if (dot == std::string::npos || dot == 0) return '\0';
  return static_cast<char>(to_upper_ascii(static_cast<unsigned char>(name[dot - 1])));
}

/// The path of the sibling ROM file with another kind letter, in the case the name uses.
std::string sibling_rom(const std::string& path, char letter) {
  // Works only on a path for which rom_letter found a letter, since dot is used unchecked. With
  // 'D', gamec.bin becomes gamed.bin and GAMEC.BIN becomes GAMED.BIN, which matters on hosts whose
  // file names are case-sensitive.
  size_t dot = path.find_last_of('.');
  std::string sibling = path;
  char old = path[dot - 1];
  sibling[dot - 1] = old >= 'a' && old <= 'z' ? static_cast<char>(to_lower_ascii(letter)) : letter;
  return sibling;
}

/// Reads a host file, or IMAGE:NAME, the file NAME on the disk image IMAGE (a PROGRAM file's
/// bytes, a DISPLAY file's records as lines); false with the reason.
bool read_input(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  // The whole path is tried as a host file first, so a host file with a colon in its name wins
  // over the IMAGE:NAME reading. The message from this attempt is the one reported when the path
  // has no usable colon or the image cannot be read.
  if (read_whole_file(path, bytes, error)) return true;
  // The last colon splits the path, so the image's own path may hold colons: a:b:NAME is the file
  // NAME on the image a:b. An empty part on either side is not accepted.
  size_t colon = path.rfind(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 == path.size()) return false;
  std::string image_path = path.substr(0, colon);
  if (::access(image_path.c_str(), R_OK) != 0) return false;
  DiskImage image;
  TiFile file;
  if (!load_disk_image(image_path, &image, error)) return false;
  if (!image.find(path.substr(colon + 1), &file, error) ||
      !ti_file_host_bytes(file, bytes, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Does one load. It keeps a reference and pointers to the caller's objects, which must outlive it.
// Steps that fail put their messages in errors_ and return false, so callers just pass the false
// on.
class Loader {
 public:
  Loader(const LoadOptions& options, LoadedProgram* program, std::vector<std::string>* errors)
      : options_(options), program_(program), errors_(errors) {}

  // The order of the tests decides the kind: --load overrides the content, formats recognised by
  // their content come next, and the cartridge ROM, which a .bin extension alone can claim, comes
  // last.
  bool load() {
    if (options_.files.empty()) return fail("no program file given");
    // The symbols have to be in program_->symbols before any path resolves --load or --entry,
    // because address_option looks names up there.
    if (!options_.symbol_file.empty() && !read_symbols()) return false;
    std::vector<uint8_t> first;
    if (!read(options_.files[0], &first)) return false;
    if (!options_.load.empty()) return load_raw(std::move(first));
    if (is_rpk_archive(first)) return only_one("a package") && load_package(first);
    if (is_object_file(first) || is_fixed_object(first)) return load_objects(std::move(first));
    TiFile wrapped;
    std::string reason;
    // A mark alone is not enough: if the unwrapping fails, its reason is dropped and the bytes go
    // on through the tests below as a plain file.
    if ((has_tifiles_mark(first) || has_old_file_header(first)) &&
        tifiles_unwrap(first, &wrapped, &reason)) {
      return load_wrapped(wrapped, std::move(first));
    }
    if (is_program_image(first)) return only_one("a program file") && load_chain(std::move(first));
    // Either sign will do: a .bin file needs no >AA first byte, and a file with that byte needs no
    // particular extension. The emptiness test guards first[0].
    if (has_extension(options_.files[0], ".bin") || (!first.empty() && first[0] == 0xAA))
      return load_rom_files(std::move(first));
    return fail(options_.files[0] +
                ": not an object file, program file, cartridge ROM or package (a raw image "
                "needs --load ADDR)");
  }

 private:
  // Returns false in every case so that a caller can report and leave in one statement.
  bool fail(const std::string& message) {
    errors_->push_back(message);
    return false;
  }

  bool only_one(const char* kind) {
    if (options_.files.size() == 1) return true;
    return fail(options_.files[0] + " is " + kind + ": give it alone, not with " +
                options_.files[1]);
  }

  // A buffer whose name equals the path exactly stands in for the file, and the disk is then not
  // touched. Either way the path goes into files_read, in the order of reading; a failure is
  // reported here, so callers add no message.
  bool read(const std::string& path, std::vector<uint8_t>* bytes) {
    for (const LoadBuffer& b : options_.buffers) {
      if (b.name == path) {
        *bytes = b.bytes;
        program_->files_read.push_back(path);
        return true;
      }
    }
    std::string error;
    if (read_input(path, bytes, &error)) {
      program_->files_read.push_back(path);
      return true;
    }
    return fail(error);
  }

  // The symbol file is read straight from the host: it is not looked up in the buffers and does
  // not appear in files_read. The text is only a view of bytes, so it must not be used after this
  // method returns.
  bool read_symbols() {
    std::vector<uint8_t> bytes;
    std::string error;
    if (!read_whole_file(options_.symbol_file, &bytes, &error)) return fail(error);
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (!read_symbol_lines(text, options_.symbol_file, &program_->symbols, &error))
      return fail(error);
    return true;
  }

  /// An address option's value, symbols of the link and the symbol file known.
  bool address_option(const char* option, const std::string& text, uint16_t* value) {
    uint32_t v;
    std::string error;
    if (!parse_address(text, program_->symbols, 0xFFFF, &v, &error)) {
      // A bad option value replaces the messages gathered so far, so that the user sees this one
      // alone; bad_option lets the caller tell a command line fault from a faulty file.
      errors_->clear();
      program_->bad_option = true;
      return fail(std::string(option) + " " + error);
    }
    *value = static_cast<uint16_t>(v);
    return true;
  }

  // Adds a block at the end of the list, in load order. Overlap is allowed and only warned about,
  // at most once for each block added. The address is 32 bits wide so that the sum with the size
  // cannot wrap round at >FFFF.
  bool place(uint32_t address, std::vector<uint8_t> bytes, const std::string& file) {
    if (address + bytes.size() > MEMORY_SIZE) {
      return fail(file + ": " + std::to_string(bytes.size()) + " bytes from " +
                  hex_address(address) + " go past the end of memory (>FFFF)");
    }
    for (const MemoryBlock& b : program_->memory) {
      // Ranges exclude their end: >100 bytes at >A000 and a block at >A100 only touch and are
      // apart. A block at >A080 would overlap, and the warning would name >A080, the higher of the
      // two starts, as the first shared address.
      bool apart = address + bytes.size() <= b.address || b.address + b.bytes.size() <= address;
      if (!apart && !bytes.empty() && !b.bytes.empty()) {
        program_->warnings.push_back(file + " loads over bytes loaded before at " +
                                     hex_address(std::max<uint32_t>(address, b.address)));
        break;
      }
    }
    program_->memory.push_back({static_cast<uint16_t>(address), std::move(bytes)});
    return true;
  }

  /// Orders the blocks and merges overlaps, the later load winning, as the loaders do.
  void settle_memory() {
    // Plays the blocks into a full memory image and cuts that into runs of loaded bytes. For
    // example, >100 bytes at >A000 followed by >100 bytes at >A080 become one block of >180 bytes
    // at >A000, holding the second load's bytes from >A080 on. Blocks that only touch are joined
    // too.
    std::vector<uint8_t> image(MEMORY_SIZE);
    std::vector<bool> loaded(MEMORY_SIZE);
    // The list must still be in load order here, because the later write to an address is the one
    // that stays.
    for (const MemoryBlock& b : program_->memory) {
      for (size_t i = 0; i < b.bytes.size(); i++) {
        image[b.address + i] = b.bytes[i];
        loaded[b.address + i] = true;
      }
    }
    program_->memory.clear();
    for (uint32_t a = 0; a < MEMORY_SIZE;) {
      if (!loaded[a]) {
        a++;
        continue;
      }
      uint32_t end = a;
      while (end < MEMORY_SIZE && loaded[end]) end++;
      program_->memory.push_back(
          {static_cast<uint16_t>(a), std::vector<uint8_t>(image.begin() + a, image.begin() + end)});
      // The byte at a is loaded, so end is past a and the loop always moves on.
      a = end;
    }
  }

  bool load_raw(std::vector<uint8_t> bytes) {
    if (!only_one("a raw image")) return false;
    program_->kind = ProgramKind::RAW;
    program_->ea_utilities = options_.ea_utilities;
    uint16_t at;
    if (!address_option("--load", options_.load, &at)) return false;
    if (bytes.empty()) return fail(options_.files[0] + ": the image is empty");
    if (!place(at, std::move(bytes), options_.files[0])) return false;
    // Without --entry the run starts at the image's first byte. No link takes place on this path,
    // so --entry can name only symbols from the symbol file.
    uint16_t entry = at;
    if (!options_.entry.empty() && !address_option("--entry", options_.entry, &entry))
      return false;
    program_->entry = entry;
    return true;
  }

  // Recognises records laid end to end with no line ends: 160 bytes can qualify, 200 cannot. Only
  // the first record is handed to is_object_file, as if it were a file of its own.
  static bool is_fixed_object(std::span<const uint8_t> bytes) {
    // The 80-byte records of a TI disk's DISPLAY/FIXED 80 file start like a line-ended one.
    return bytes.size() >= 80 && bytes.size() % 80 == 0 && bytes[0] == '0' &&
           is_object_file(bytes.first(80));
  }

  bool load_objects(std::vector<uint8_t> first) {
    std::vector<ObjectModule> modules;
    std::vector<std::string> read_errors;
    read_object_modules(options_.files[0], first, &modules, &read_errors);
    for (size_t i = 1; i < options_.files.size(); i++) {
      std::vector<uint8_t> bytes;
      // An unreadable file does not stop the loop, so the faults of all the files are reported
      // together. The check after the loop keeps an incomplete set from being linked.
      if (!read(options_.files[i], &bytes)) continue;
      TiFile wrapped;
      std::string reason;
      // The first file lost its header in load(); the others lose theirs here. A wrapped PROGRAM
      // file is left as it is, since it holds no records to take out.
      if (has_tifiles_mark(bytes) && tifiles_unwrap(bytes, &wrapped, &reason) &&
          !(wrapped.flags & ti_flag::PROGRAM)) {
        bytes = wrapped_records(wrapped);
      }
      read_object_modules(options_.files[i], bytes, &modules, &read_errors);
    }
    if (!errors_->empty() || !read_errors.empty()) {
      errors_->insert(errors_->end(), read_errors.begin(), read_errors.end());
      return false;
    }
    return link(modules);
  }

  /// The records of a DISPLAY/FIXED file taken out of its TIFILES header, one a line.
  static std::vector<uint8_t> wrapped_records(const TiFile& file) {
    std::vector<std::string> records;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!ti_file_records(file, &records, &error)) return bytes;
    for (const std::string& r : records) {
      bytes.insert(bytes.end(), r.begin(), r.end());
      bytes.push_back('\n');
    }
    return bytes;
  }

  bool link(const std::vector<ObjectModule>& modules) {
    LinkOptions link;
    link.base = options_.base;
    // The Editor/Assembler loader links object files, so its utilities are there to be called.
    link.ea_utilities = true;
    LinkResult result;
    std::vector<std::string> errors;
    if (!link_modules(modules, link, &result, &errors)) {
      errors_->insert(errors_->end(), errors.begin(), errors.end());
      return false;
    }
    program_->warnings.insert(program_->warnings.end(), result.warnings.begin(),
                              result.warnings.end());
    program_->kind = ProgramKind::OBJECT;
    program_->ea_utilities = true;
    // The linked names have to be added before --entry is resolved below, or an entry given as a
    // label of the program would not be found.
    for (const LinkedSymbol& s : result.symbols) program_->symbols.add(s.name, s.value);
    for (const LinkedModule& m : result.modules)
      program_->modules.push_back({m.name, m.file, m.base});
    // The console's and the Editor/Assembler's names the program REFs (VMBW, VDPWA, ...).
    for (const TableResolution& t : result.table_uses) program_->symbols.add(t.name, t.value);
    for (const AddressRange& r : loaded_ranges(result)) {
      program_->memory.push_back({static_cast<uint16_t>(r.first),
                                  std::vector<uint8_t>(result.memory.begin() + r.first,
                                                       result.memory.begin() + r.end)});
    }
    // The entry is chosen in this order: --entry, the one the objects carry, a DEF with a usual
    // name, none. Finding none is not a failure of loading: the reason is kept in no_entry, and
    // start_state reports it when a start is asked for.
    uint16_t entry;
    if (!options_.entry.empty()) {
      if (!address_option("--entry", options_.entry, &entry)) return false;
      program_->entry = entry;
    } else if (result.entry) {
      program_->entry = result.entry;
    } else if (const LinkedSymbol* usual = usual_start(result)) {
      // The Editor/Assembler would ask for the program's name: the usual one is taken.
      program_->entry = usual->value;
      program_->warnings.push_back("no entry point in the objects: the run starts at " +
                                   usual->name + " (" + hex_address(usual->value) +
                                   "); --entry starts elsewhere");
    } else {
      program_->no_entry = options_.files[0] + ": no entry point (the objects hold none): " +
                           entry_hint(result, loaded_ranges(result));
    }
    return true;
  }

  /// The first DEF of the usual names of a start (START, MAIN, BEGIN, GO, RUN, ENTRY) on a
  /// loaded even address.
  static const LinkedSymbol* usual_start(const LinkResult& result) {
    // The order of the names is their priority: START wins over MAIN wherever the two lie. Odd
    // values cannot be instruction addresses, and the loaded_by test passes over names whose value
    // is only a number or an address that nothing was loaded at.
    for (const char* name : {"START", "MAIN", "BEGIN", "GO", "RUN", "ENTRY"}) {
      const LinkedSymbol* s = find_symbol(result, name);
      if (s != nullptr && (s->value & 1) == 0 && result.loaded_by[s->value] != 0) return s;
    }
    return nullptr;
  }

  bool load_wrapped(const TiFile& file, std::vector<uint8_t> bytes) {
    // The PROGRAM flag separates a memory image, which goes to load_chain, from a file of records,
    // which can only be object code here.
    if (file.flags & ti_flag::PROGRAM) {
      bytes = ti_program_bytes(file);
      // When the bytes do not pass as a program image, those past the header's own length are cut
      // off: with >0106 in the second word, a 512-byte file shrinks to 262 bytes. The size test
      // comes first so that this word can be read; load_chain then checks the header in full.
      if (!is_program_image(bytes) && bytes.size() >= 6 && word_at(bytes, 2) <= bytes.size())
        bytes.resize(word_at(bytes, 2));
      return only_one("a program file") && load_chain(std::move(bytes));
    }
    return load_objects(wrapped_records(file));
  }

  /// The data of one program file; false with a message when its header is not one.
  bool program_piece(const std::string& name, std::vector<uint8_t> bytes, bool* more) {
    // The first file reaches this point already unwrapped by load_wrapped; this step serves the
    // later files of the chain, which load_chain passes on as read.
    TiFile wrapped;
    std::string reason;
    if (has_tifiles_mark(bytes) && tifiles_unwrap(bytes, &wrapped, &reason)) {
      bytes = ti_program_bytes(wrapped);
    }
    if (bytes.size() < 6) return fail(name + ": too short for a program file's header");
    // The header is three words: flag, length, load address. The length counts the header's own 6
    // bytes, so >FFFF >0106 >A000 places 256 bytes at >A000 and says that another file follows,
    // while a flag of >0000 ends the chain.
    uint16_t flag = word_at(bytes, 0);
    uint16_t length = word_at(bytes, 2);
    if (flag != 0x0000 && flag != 0xFFFF)
      return fail(name + ": not a program file (its first word is neither >0000 nor >FFFF)");
    if (length < 6 || length > bytes.size()) {
      return fail(name + ": the header's length " + std::to_string(length) +
                  " does not fit the file's " + std::to_string(bytes.size()) + " bytes");
    }
    uint16_t address = word_at(bytes, 4);
    // Only the first file of the chain sets the entry. The test must come before place(), which
    // adds a block even when there are no bytes, so the list is empty for the first file alone.
    if (program_->memory.empty()) program_->entry = address;
    *more = flag == 0xFFFF;
    return place(address, std::vector<uint8_t>(bytes.begin() + 6, bytes.begin() + length), name);
  }

  bool load_chain(std::vector<uint8_t> first) {
    program_->kind = ProgramKind::PROGRAM_FILE;
    program_->ea_utilities = true;
    std::string name = options_.files[0];
    bool more = false;
    if (!program_piece(name, std::move(first), &more)) return false;
    // count is the number of files loaded so far, so a chain of 64 files loads and one that asks
    // for a 65th is refused.
    for (int count = 1; more; count++) {
      std::string next;
      if (count == CHAIN_LIMIT)
        return fail(name + ": the chain of program files goes on past " +
                    std::to_string(CHAIN_LIMIT) + " files");
      // Each name is made from the previous file's name, not from the first one.
      if (!next_program_file_name(name, &next))
        return fail(name + ": another file follows, but its name cannot be made from this one");
      std::vector<uint8_t> bytes;
      std::string error;
      // Calls read_input instead of read() so that the message can say which file asked for this
      // one. The buffers are therefore not consulted for later files, and files_read is filled by
      // hand.
      if (!read_input(next, &bytes, &error))
        return fail(error + " (" + file_part(name) + " says that another file follows)");
      program_->files_read.push_back(next);
      name = next;
      if (!program_piece(name, std::move(bytes), &more)) return false;
    }
    // The files may load in any address order and overlap, while LoadedProgram::memory promises
    // ascending blocks without overlaps.
    settle_memory();
    return true;
  }

  // Appends to the banks already there, so a second call continues the numbering. A file of 20000
  // bytes gives banks of 8192, 8192 and 3616 bytes.
  bool add_banks(const std::string& name, const std::vector<uint8_t>& bytes) {
    if (bytes.empty()) return fail(name + ": the ROM file is empty");
    for (size_t at = 0; at < bytes.size(); at += BANK_BYTES) {
      size_t end = std::min<size_t>(bytes.size(), at + BANK_BYTES);
      // Only the last bank may be short, so the one before is checked each time another is about
      // to follow it.
      if (!program_->banks.empty() && program_->banks.back().size() != BANK_BYTES) {
        return fail(name + ": a bank before the last holds " +
                    std::to_string(program_->banks.back().size()) + " bytes, not 8192");
      }
      program_->banks.emplace_back(bytes.begin() + at, bytes.begin() + end);
    }
    if (program_->banks.size() > static_cast<size_t>(CARTRIDGE_BANK_LIMIT)) {
      return fail(name + ": more than " + std::to_string(CARTRIDGE_BANK_LIMIT) +
                  " banks, more than the bank-select writes reach");
    }
    return true;
  }

  // The ROM files of one cartridge by their place. A place counts as taken when its name is set,
  // not when it has bytes, so an empty file is still noticed.
  struct RomSet {
    std::string cpu, second, grom;
    std::vector<uint8_t> cpu_bytes, second_bytes, grom_bytes;
  };

  /// Sorts a ROM file into the set by its kind letter; a file of another letter is the CPU ROM.
  bool sort_rom(const std::string& name, std::vector<uint8_t> bytes, RomSet* set) {
    // The letter 8 and unknown letters share the CPU ROM's place with C, so GAMEC.BIN and
    // GAME8.BIN given together are refused.
    char letter = rom_letter(name);
    std::string* slot = letter == 'D' ? &set->second : letter == 'G' ? &set->grom : &set->cpu;
    std::vector<uint8_t>* data = letter == 'D'   ? &set->second_bytes
                                 : letter == 'G' ? &set->grom_bytes
                                                 : &set->cpu_bytes;
    if (!slot->empty()) {
      return fail(name + " and " + *slot +
                  " both claim one place (the letter before the extension: C the CPU ROM, "
                  "D its second bank, G the GROM, 8 the banks back to back)");
    }
    *slot = name;
    *data = std::move(bytes);
    return true;
  }

  bool load_rom_files(std::vector<uint8_t> first) {
    RomSet set;
    if (!sort_rom(options_.files[0], std::move(first), &set)) return false;
    for (size_t i = 1; i < options_.files.size(); i++) {
      std::vector<uint8_t> bytes;
      if (!read(options_.files[i], &bytes) || !sort_rom(options_.files[i], std::move(bytes), &set))
        return false;
    }
    // An emulator given NAMEC.BIN takes its NAMED.BIN and NAMEG.BIN too.
    if (!set.cpu.empty() && rom_letter(set.cpu) == 'C') {
      // A sibling is taken only when its place is still free, so a file named on the command line
      // wins. A sibling that is not there is passed over quietly, but one that exists and cannot
      // be read fails the load.
      for (char letter : {'D', 'G'}) {
        std::string sibling = sibling_rom(set.cpu, letter);
        std::string& slot = letter == 'D' ? set.second : set.grom;
        if (!slot.empty() || ::access(sibling.c_str(), R_OK) != 0) continue;
        std::vector<uint8_t> bytes;
        if (!read(sibling, &bytes) || !sort_rom(sibling, std::move(bytes), &set)) return false;
      }
    }
    return load_rom_set(set);
  }

  // Both loose ROM files and packages end here, so the rules on bank sizes are the same for both.
  bool load_rom_set(const RomSet& set) {
    program_->kind = ProgramKind::CARTRIDGE;
    program_->ea_utilities = options_.ea_utilities;
    if (set.cpu.empty()) {
      return fail((set.second.empty() ? set.grom : set.second) +
                  ": no CPU ROM (a NAMEC.BIN) given; a GROM-only cartridge is not run");
    }
    if (!add_banks(set.cpu, set.cpu_bytes)) return false;
    if (!set.second.empty()) {
      // The first file must be exactly one full bank, so that the second file becomes bank 1.
      if (program_->banks.size() != 1 || program_->banks[0].size() != BANK_BYTES)
        return fail(set.cpu + " is the first of two banks and must hold 8192 bytes");
      if (set.second_bytes.size() > BANK_BYTES)
        return fail(set.second + " holds more than one 8192-byte bank");
      if (!add_banks(set.second, set.second_bytes)) return false;
    }
    program_->grom = set.grom_bytes;
    // An entry makes start_state skip the header's program list; without one the list decides.
    if (!options_.entry.empty()) {
      uint16_t entry;
      if (!address_option("--entry", options_.entry, &entry)) return false;
      program_->entry = entry;
    }
    return true;
  }

  bool load_package(const std::vector<uint8_t>& bytes);

  const LoadOptions& options_;
  LoadedProgram* program_;
  std::vector<std::string>* errors_;
};

bool Loader::load_package(const std::vector<uint8_t>& bytes) {
  const std::string& path = options_.files[0];
  RpkContents package;
  std::string error;
  if (!read_rpk(bytes, &package, &error)) return fail(path + ": " + error);
  static constexpr const char* BOARDS[] = {"standard", "paged", "paged378", "paged379i"};
  if (std::find(std::begin(BOARDS), std::end(BOARDS), package.board) == std::end(BOARDS)) {
    return fail(path + ": the board type '" + package.board +
                "' is not one of standard, paged, paged378, paged379i");
  }
  program_->inverted_banking = package.board == "paged379i";
  RomSet set;
  for (RpkSocket& socket : package.sockets) {
    std::string* slot = socket.id == "rom_socket"    ? &set.cpu
                        : socket.id == "rom2_socket" ? &set.second
                        : socket.id == "grom_socket" ? &set.grom
                                                     : nullptr;
    // An unknown socket id gets the GROM pointer here too; the test of slot below returns before
    // anything is written through it.
    std::vector<uint8_t>* data = socket.id == "rom_socket"    ? &set.cpu_bytes
                                 : socket.id == "rom2_socket" ? &set.second_bytes
                                                              : &set.grom_bytes;
    if (slot == nullptr)
      return fail(path + ": layout.xml names a socket '" + socket.id + "' unknown here");
    *slot = path + ":" + socket.file;
    *data = std::move(socket.bytes);
  }
  return load_rom_set(set);
}

}  // namespace

bool load_program(const LoadOptions& options, LoadedProgram* program,
                  std::vector<std::string>* errors) {
  *program = LoadedProgram{};
  // The result starts fresh, but errors is not emptied, and load_objects takes any message in it
  // as a failure: the caller has to pass an empty list.
  return Loader(options, program, errors).load();
}

bool cartridge_programs(std::span<const uint8_t> rom, std::vector<CartridgeProgram>* programs,
                        std::string* error) {
  programs->clear();
  if (rom.size() < 16 || rom[0] != 0xAA) {
    *error = "the cartridge ROM has no header (no >AA at >6000)";
    return false;
  }
  // The comparison with ROM_FIRST comes first because the subtraction is unsigned and would wrap
  // below it. In an 8192-byte ROM, 5 bytes at >7FFB just fit and 5 at >7FFC do not.
  auto inside = [&](uint32_t address, uint32_t bytes) {
    return address >= ROM_FIRST && address - ROM_FIRST + bytes <= rom.size();
  };
  // The word at offset 6 points to the first entry. Each entry holds the next one's address, the
  // start address, a length byte and the name; a next address of 0 ends the list. The bytes >0000
  // >6030 >04 GAME describe a last program GAME that starts at >6030.
  uint16_t entry = word_at(rom, 6);
  while (entry != 0) {
    if (!inside(entry, 5)) {
      *error = "the header's program list reaches " + hex_address(entry) + ", outside the ROM";
      return false;
    }
    // An entry with a one-letter name takes 6 bytes, so a list with more entries than a bank has
    // room for must be coming back on itself. Without this limit such a list would never end.
    if (programs->size() == CARTRIDGE_BANK_SIZE / 6) {
      *error = "the header's program list loops";
      return false;
    }
    size_t at = entry - ROM_FIRST;
    uint8_t length = rom[at + 4];
    std::string name;
    // Only the 5 fixed bytes were checked above, so a name that runs past the ROM's end is cut
    // short there instead of being refused.
    for (size_t i = 0; i < length && at + 5 + i < rom.size(); i++)
      name += static_cast<char>(rom[at + 5 + i]);
    programs->push_back({name, word_at(rom, at + 2)});
    entry = word_at(rom, at);
  }
  if (programs->empty()) {
    *error = "the header's program list is empty: the console's menu offers no program";
    return false;
  }
  return true;
}

bool start_state(const LoadedProgram& program, std::span<const uint8_t> visible_rom,
                 int program_number, StartState* state, std::string* error) {
  *state = StartState{};
  // Every kind but a cartridge needs an entry; a cartridge with one starts there, and its header
  // is not read. Only pc is chosen here: wp and st keep the defaults of StartState.
  if (program.kind != ProgramKind::CARTRIDGE || program.entry) {
    if (!program.entry) {
      *error = program.no_entry.empty() ? "the program has no entry point" : program.no_entry;
      return false;
    }
    state->pc = *program.entry;
    return true;
  }
  std::vector<CartridgeProgram> programs;
  if (!cartridge_programs(visible_rom, &programs, error)) return false;
  // The test for numbers below 1 comes first, so the cast never sees a negative value. Asking for
  // 3 of two programs A and B gives a message ending in "lists 2 programs: 1 A, 2 B".
  if (program_number < 1 || static_cast<size_t>(program_number) > programs.size()) {
    *error = "--program " + std::to_string(program_number) + ": the cartridge lists " +
             std::to_string(programs.size()) + " program" + (programs.size() == 1 ? "" : "s");
    for (size_t i = 0; i < programs.size(); i++)
      *error += std::string(i == 0 ? ": " : ", ") + std::to_string(i + 1) + " " + programs[i].name;
    return false;
  }
  state->pc = programs[program_number - 1].start;
  return true;
}
