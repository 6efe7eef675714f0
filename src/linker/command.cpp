/*
 * Turns yld's arguments into a LinkerCommand and writes the help text, both driven by the OPTIONS
 * table. parse_linker_command builds getopt_long's list from the rows, and for each option found
 * stores the value through the row's member pointer, its take function or both, and marks the row
 * as given. Rules that involve several options wait until everything is read, since options come
 * in any order; check_command then applies them. The first fault ends the reading with one message
 * and false, and the command may then be partly filled.
 */
#include "linker/command.h"

#include <getopt.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <span>

#include "common/ascii_case.h"
#include "common/atomic_file.h"
#include "common/command_line.h"
#include "disk/disk_image.h"
#include "tiformat/ti_format.h"

namespace {

/// What an option's value is.
enum class Value {
  // The one kind the scan treats apart: getopt_long is told that no argument follows, and the
  // row's flag or take runs without a value. For the other kinds a value is required.
  NONE,     // a flag
  FILE,     // a host file's name
  NAME,     // a name (a DEF, a cartridge's name prefix)
  TEXT,     // free text
  ADDRESS,  // >HHHH, 0xHHHH or decimal
  RANGE,    // FROM:TO
  FILES,    // FILE[,FILE...]
};

/// What an output option's value names on the host, for refusing two outputs to one file.
enum class Target {
  // Rows of this kind may have a null text pointer, so check_command leaves them out before
  // host_target would read through it.
  NONE,       // no file: the option is no output
  FILE,       // the file named
  DISK_FILE,  // the file named, or a file on the image when --disk is given
  CART_FILE,  // NAMEC.BIN and the other ROM files of the cartridge NAME
};

/// Where the option stands in the help.
enum class Group { OUTPUTS, CARTRIDGES, LINKING, OTHER };

// Indexed by the Group value, so the titles must stand in the order of the enumerators.
constexpr const char* GROUP_TITLES[] = {"Outputs:", "Cartridges:", "Linking:", "Other:"};

using Take = bool (*)(const std::string& value, LinkerCommand* c, std::string* error);
using Check = bool (*)(const LinkerCommand& c, std::string* error);

/// One option of the command line.
struct OptionRow {
  // Without the leading dashes; getopt_long's list, the messages and needs use the same spelling.
  const char* name;
  Value value;
  /// The value's name in the help.
  const char* value_name;
  // Rows of one group must stand together in the table: the help prints a title at each change of
  // group, so a stray row would print its title a second time.
  Group group;
  /// The output the option names (Target::NONE: none).
  Target target;
  /// Where the value is kept as given (an output's name).
  std::string LinkerCommand::*text;
  /// The flag an option without a value sets.
  bool LinkerCommand::*flag;
  /// Reads a value kept otherwise (or sets what a flag sets); false with the message for a value
  /// it refuses.
  Take take;
  /// The option whose output this one feeds: without it the option is refused.
  const char* needs;
  /// Rules on the whole command line, once it is read; false with the message.
  Check check;
  /// The help's description, lines separated by '\n'.
  const char* help;
};

// Declared ahead because the table below holds pointers to them while their bodies come after it.
bool take_range(const std::string& value, LinkerCommand* c, std::string* error);
bool take_base(const std::string& value, LinkerCommand* c, std::string* error);
bool take_entry(const std::string& value, LinkerCommand* c, std::string*);
bool take_title(const std::string& value, LinkerCommand* c, std::string*);
bool take_bank(const std::string& value, LinkerCommand* c, std::string* error);
bool take_ea_utilities(const std::string&, LinkerCommand* c, std::string*);
bool take_disk_size(const std::string& value, LinkerCommand*, std::string* error);
bool check_disk(const LinkerCommand& c, std::string* error);
bool check_cart(const LinkerCommand& c, std::string* error);
bool check_banks(const LinkerCommand& c, std::string* error);

using C = LinkerCommand;

// The order of the rows is the help's order, and the order in which the checks run.
constexpr OptionRow OPTIONS[] = {
    {"ea5", Value::FILE, "FILE", Group::OUTPUTS, Target::DISK_FILE, &C::ea5, nullptr, nullptr,
     nullptr, nullptr,
     "Editor/Assembler option 5 program files: FILE, then FILE\n"
     "with its last character incremented for each next file"},
    {"bin", Value::FILE, "FILE", Group::OUTPUTS, Target::FILE, &C::bin, nullptr, nullptr, nullptr,
     nullptr, "a raw memory image, unloaded bytes 0"},
    {"range", Value::RANGE, "FROM:TO", Group::OUTPUTS, Target::NONE, nullptr, nullptr, take_range,
     "bin", nullptr,
     "the addresses of --bin, TO not included (default: the\n"
     "lowest to the highest loaded byte)"},
    {"map", Value::FILE, "FILE", Group::OUTPUTS, Target::FILE, &C::map, nullptr, nullptr, nullptr,
     nullptr, "the link map: modules, sections, definitions, free memory"},
    {"equ", Value::FILE, "FILE", Group::OUTPUTS, Target::FILE, &C::equ, nullptr, nullptr, nullptr,
     nullptr, "'NAME EQU >VALUE' lines of every DEF, for a COPY"},
    {"sym", Value::FILE, "FILE", Group::OUTPUTS, Target::FILE, &C::sym, nullptr, nullptr, nullptr,
     nullptr, "'>ADDR NAME' lines of every DEF, sorted by address"},
    {"object", Value::FILE, "FILE", Group::OUTPUTS, Target::DISK_FILE, &C::object, nullptr, nullptr,
     nullptr, nullptr,
     "the linked program as one object file: absolute words, the\n"
     "DEFs, the entry point; the loader's own entries left to it"},
    {"map-svg", Value::FILE, "FILE", Group::OUTPUTS, Target::FILE, &C::map_svg, nullptr, nullptr,
     nullptr, nullptr, "the memory map as an SVG picture"},
    {"disk", Value::FILE, "IMAGE", Group::OUTPUTS, Target::FILE, &C::disk, nullptr, nullptr,
     nullptr, check_disk,
     "put the --ea5 and --object files on a V9T9 disk image (made\n"
     "when missing) instead: their names are then TI file names"},
    {"disk-size", Value::NAME, "SIZE", Group::OUTPUTS, Target::NONE, &C::disk_size, nullptr,
     take_disk_size, "disk", nullptr,
     "the size of a new --disk image: sssd (90 KB) or dssd\n"
     "(180 KB), which every disk controller reads; ssdd (180 KB)\n"
     "or dsdd (360 KB, the default), which double-density\n"
     "controllers and emulators read; cf (400 KB), for\n"
     "flash-card devices"},
    {"cart", Value::NAME, "NAME", Group::CARTRIDGES, Target::CART_FILE, &C::cart, nullptr, nullptr,
     nullptr, check_cart,
     "a cartridge ROM: NAMEC.BIN, placed from >6000 after a header\n"
     "made here when the program has none (>AA at >6000)"},
    {"rpk", Value::FILE, "FILE", Group::CARTRIDGES, Target::FILE, &C::rpk, nullptr, nullptr, "cart",
     nullptr,
     "also the cartridge package FILE (.rpk) of the ROM files, for\n"
     "emulators"},
    {"title", Value::TEXT, "TEXT", Group::CARTRIDGES, Target::NONE, nullptr, nullptr, take_title,
     "cart", nullptr,
     "the program's name in the console's menu (default: the first\n"
     "module's IDT name)"},
    {"bank", Value::FILES, "FILE[,FILE...]", Group::CARTRIDGES, Target::NONE, nullptr, nullptr,
     take_bank, "cart", check_banks,
     "the object files of the next bank (bank 0: the OBJECT\n"
     "arguments); then NAME8.BIN holds all banks back to back,\n"
     "and two banks are also NAMEC.BIN and NAMED.BIN"},
    {"base", Value::ADDRESS, "ADDR", Group::LINKING, Target::NONE, nullptr, nullptr, take_base,
     nullptr, nullptr,
     "place the relocatable segments one after another from\n"
     "ADDR (default: high memory >A000->FFD7, then low memory\n"
     "from >2676)"},
    {"entry", Value::NAME, "NAME", Group::LINKING, Target::NONE, nullptr, nullptr, take_entry,
     nullptr, nullptr, "start the program at the DEF'd NAME"},
    {"ea-utilities", Value::NONE, nullptr, Group::LINKING, Target::NONE, nullptr, nullptr,
     take_ea_utilities, nullptr, nullptr,
     "resolve REFs to the loader's own entries (GPLLNK to\n"
     "LOADER, UTLTAB): the program then runs only after an\n"
     "option 3 load"},
    {"dump", Value::NONE, nullptr, Group::OTHER, Target::NONE, nullptr, &C::dump, nullptr, nullptr,
     nullptr, "decode every record of the object files and check them"},
    {"help", Value::NONE, nullptr, Group::OTHER, Target::NONE, nullptr, &C::help, nullptr, nullptr,
     nullptr, "print this text and exit"},
    {"version", Value::NONE, nullptr, Group::OTHER, Target::NONE, nullptr, &C::version, nullptr,
     nullptr, nullptr, "print the version and exit"},
};

// Also the length of the given array, whose element i belongs to row i.
constexpr size_t OPTION_COUNT = std::size(OPTIONS);

/// getopt_long's code of the row i.
constexpr int FIRST_CODE = 256;

// Finds a row by its exact name, nullptr when there is none. check_command turns the result into
// an index by subtracting OPTIONS, so a row's needs must spell the name of an existing row.
const OptionRow* row_named(const std::string& name) {
  for (const OptionRow& row : OPTIONS) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// Returns false so that a caller can set the message and leave in one statement.
bool fail(std::string* error, const std::string& message) {
  *error = message;
  return false;
}

// Splits at the first colon and reads both halves with parse_address; a second colon lands in the
// second half and is refused there as no digit. ">A000:>A100" gives first >A000 and end >A100,
// which is 256 bytes. The range is written only on success.
bool parse_range(const std::string& text, AddressRange* range) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  uint32_t first, end;
  // The end is exclusive, so it may be MEMORY_SIZE itself, one past the last address; the first
  // address may not. Equal ends are refused too, so an accepted range holds at least one byte.
  if (!parse_address(text.substr(0, colon), 0xFFFF, &first) ||
      !parse_address(text.substr(colon + 1), MEMORY_SIZE, &end) || first >= end) {
    return false;
  }
  *range = {first, end};
  return true;
}

bool take_range(const std::string& value, LinkerCommand* c, std::string* error) {
  AddressRange range;
  if (!parse_range(value, &range)) {
    return fail(error, "--range " + value + ": expected FROM:TO with FROM below TO, " +
                           "addresses >HHHH, 0xHHHH or decimal");
  }
  // Stays unset when the option is absent, which is how a default range can be told from a given
  // one. A repeated option replaces the earlier value.
  c->range = range;
  return true;
}

bool take_base(const std::string& value, LinkerCommand* c, std::string* error) {
  uint32_t address;
  if (!parse_address(value, 0xFFFF, &address)) {
    return fail(error, "--base " + value + ": expected an address >HHHH, 0xHHHH or decimal");
  }
  // The linker puts words at even addresses only; an odd base would make the relocatable data
  // words of the first segment fail one by one as odd load addresses.
  if (address & 1) return fail(error, "--base " + value + ": the base must be even");
  c->link.base = static_cast<uint16_t>(address);
  return true;
}

bool take_entry(const std::string& value, LinkerCommand* c, std::string*) {
  c->link.entry_name = value;
  return true;
}

bool take_ea_utilities(const std::string&, LinkerCommand* c, std::string*) {
  c->link.ea_utilities = true;
  return true;
}

bool take_title(const std::string& value, LinkerCommand* c, std::string*) {
  c->cartridge.title = value;
  return true;
}

// Each use of the option adds one bank, so the order of the options is the order of the banks, and
// banks[0] here is the cartridge's bank 1.
bool take_bank(const std::string& value, LinkerCommand* c, std::string* error) {
  std::vector<std::string> files;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    // For "A,B" the first round takes one character from 0, the second everything from 2. A
    // trailing comma leaves start at the end of the text, where substr gives an empty name,
    // refused like the one in "A,,B".
    std::string file = value.substr(start, comma == std::string::npos ? comma : comma - start);
    if (file.empty()) return fail(error, "--bank " + value + ": an empty file name");
    files.push_back(file);
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  c->banks.push_back(std::move(files));
  return true;
}

// Only checks the value: the row also has a text member, and the scan has stored the name there
// before this call.
bool take_disk_size(const std::string& value, LinkerCommand*, std::string* error) {
  if (find_disk_geometry(value) != nullptr) return true;
  return fail(error, "--disk-size " + value + ": expected " + DISK_SIZE_NAMES);
}

bool check_disk(const LinkerCommand& c, std::string* error) {
  if (c.ea5.empty() && c.object.empty()) return fail(error, "--disk needs --ea5 or --object");
  for (const std::string* name : {&c.ea5, &c.object}) {
    std::string reason;
    // A slash gets its own message ahead of check_ti_name, because it most likely means that a
    // host path was given.
    if (!name->empty() && name->find('/') != std::string::npos) {
      return fail(error,
                  "with --disk, " + *name + " is the name of a file on the disk, not a path");
    }
    if (!name->empty() && !check_ti_name(*name, &reason)) {
      return fail(error, "with --disk, " + *name + " is the name of a file on the disk: " + reason);
    }
  }
  // Both names are on the image here, so the comparison of host files in check_command does not
  // see them. They cannot both be empty at this point, so equal means a real clash.
  if (c.ea5 == c.object) return fail(error, "two outputs are written to " + c.ea5);
  return true;
}

bool check_cart(const LinkerCommand& c, std::string* error) {
  // These outputs describe a program in ordinary memory, while a cartridge's banks are linked for
  // the space at >6000. The map and symbol outputs are not refused.
  if (!c.ea5.empty() || !c.bin.empty() || !c.object.empty() || !c.disk.empty()) {
    return fail(error,
                "--cart links for the cartridge space: give it no --ea5, --bin, "
                "--object or --disk");
  }
  // "--cart GAMEC.BIN" would write GAMEC.BINC.BIN: the option takes the name before it.
  if (c.cart.size() >= 4 && equal_ignoring_case(c.cart.c_str() + c.cart.size() - 4, ".BIN")) {
    return fail(error, "--cart " + c.cart + ": give the name without C.BIN (--cart GAME " +
                           "writes GAMEC.BIN)");
  }
  return true;
}

bool check_banks(const LinkerCommand& c, std::string* error) {
  // The list leaves out bank 0, so the total is one more than its size: with a limit of 4096
  // banks, 4095 uses of --bank pass and the next one is refused.
  if (c.banks.size() >= static_cast<size_t>(CARTRIDGE_BANK_LIMIT)) {
    return fail(error,
                "a cartridge has at most " + std::to_string(CARTRIDGE_BANK_LIMIT) + " banks");
  }
  return true;
}

/// The host file an output row writes, empty when none.
std::string host_target(const OptionRow& row, const LinkerCommand& c) {
  // The row must have a text member, which holds for the rows whose target is not NONE. An output
  // not asked for is an empty name and gives no target.
  const std::string& value = c.*row.text;
  if (value.empty()) return "";
  switch (row.target) {
    case Target::FILE:
      return value;
    case Target::DISK_FILE:  // with --disk, a name on the image
      // With --disk the name is no host file; the image itself takes part in the comparison
      // through the disk row.
      return c.disk.empty() ? value : "";
    case Target::CART_FILE:
      return value + "C.BIN";
    case Target::NONE:
      break;
  }
  return "";
}

/// The rules that concern the command line as a whole; given[i] tells whether row i was used.
bool check_command(const LinkerCommand& c, std::span<const bool> given, std::string* error) {
  // These need no object files, and no other rule of this function applies to them. A fault found
  // during the scan is still reported first.
  if (c.help || c.version) return true;
  if (c.files.empty()) return fail(error, "no object files given");
  // Linking one file twice would give a clash for each of its DEFs and each byte at a fixed
  // address; this says it once. Each pair is compared a single time.
  for (size_t i = 0; i < c.files.size(); i++) {
    for (size_t j = i + 1; j < c.files.size(); j++) {
      if (same_file(c.files[i], c.files[j]))
        return fail(error, "the object file " + c.files[j] + " is named twice");
    }
  }
  // Rows are visited in table order, so with several faults the message does not depend on how the
  // user ordered the options.
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    const OptionRow& row = OPTIONS[i];
    if (!given[i]) continue;
    // The pointer difference is the index of the needed row. Presence is what counts: --title
    // without --cart is refused whatever its text.
    if (row.needs != nullptr && !given[row_named(row.needs) - OPTIONS]) {
      return fail(error, std::string("--") + row.name + " needs --" + row.needs);
    }
    // Options that name no file, such as --entry, pass here.
    if (c.dump && row.target != Target::NONE) {
      return fail(error, "--dump writes no files: give it no output options");
    }
    if (row.check != nullptr && !row.check(c, error)) return false;
  }
  // Holds a place for each output row, with an empty string for an output not asked for; the loops
  // below skip those.
  std::vector<std::string> targets;
  for (const OptionRow& row : OPTIONS) {
    if (row.target != Target::NONE) targets.push_back(host_target(row, c));
  }
  for (size_t i = 0; i < targets.size(); i++) {
    if (targets[i].empty()) continue;
    // Standard output and a device such as /dev/null take several outputs one after another.
    bool takes_several = targets[i] == "-" || is_character_device(targets[i]);
    // Only later entries are compared, as the earlier pairs have been tested. For "-" or a device
    // the loop does not run, but the object files are still checked below.
    for (size_t j = i + 1; !takes_several && j < targets.size(); j++) {
      if (!targets[j].empty() && same_file(targets[i], targets[j]))
        return fail(error, "two outputs are written to " + targets[i]);
    }
    for (const std::string& f : c.files) {
      if (same_file(f, targets[i]))
        return fail(error, "an output would overwrite the object file " + f);
    }
  }
  return true;
}

}  // namespace

// Takes the radix from the prefix, checks every character, then converts. ">2676" and "0x2676"
// both give 9846. On failure the value is left as it was.
bool parse_address(const std::string& text, uint32_t limit, uint32_t* value) {
  const char* digits = text.c_str();
  int radix = 10;
  // The size test keeps a lone ">" or "0x" out of the hexadecimal branch; it is then read as
  // decimal and refused at its first character that is no digit.
  if (text.size() > 1 && text[0] == '>') {
    digits += 1;
    radix = 16;
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits += 2;
    radix = 16;
  }
  if (*digits == '\0') return false;
  // strtoul would skip leading blanks, take a sign and stop quietly at the first odd character, so
  // the text must consist of digits before it is called.
  for (const char* p = digits; *p != '\0'; p++) {
    bool ok =
        radix == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : (*p >= '0' && *p <= '9');
    if (!ok) return false;
  }
  // strtoul reports overflow only through errno and leaves an old value there on success, so errno
  // has to be cleared first.
  errno = 0;
  unsigned long v = std::strtoul(digits, nullptr, radix);
  if (errno != 0 || v > limit) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

// Walks the rows in table order, so a new option shows up in the help without a change here.
std::string linker_help_text() {
  constexpr size_t COLUMN = 20;  // where the descriptions start
  std::string text =
      "Usage: yld [OPTION]... OBJECT...\n"
      "       yld --dump OBJECT...\n"
      "Links TMS9900 object files in the order given, as the Editor/Assembler loader\n"
      "places them, and writes the outputs asked for; nothing is written when the\n"
      "link fails. An output FILE of - is standard output (for all but --ea5 and\n"
      "--disk).\n"
      "\n";
  int group = -1;
  for (const OptionRow& row : OPTIONS) {
    // The group starts at -1, which is no Group value, so the first row always prints its title.
    if (static_cast<int>(row.group) != group) {
      group = static_cast<int>(row.group);
      text += std::string(GROUP_TITLES[group]) + "\n";
    }
    std::string head = std::string("  --") + row.name;
    if (row.value_name != nullptr) head += std::string(" ") + row.value_name;
    // At least two spaces part the option from its description. "  --ea5 FILE" has 12 characters
    // and gets 8 spaces; "  --bank FILE[,FILE...]" has 23, too many for the column, and gets just
    // two.
    head += head.size() + 2 <= COLUMN ? std::string(COLUMN - head.size(), ' ') : "  ";
    text += head;
    // Each line break inside a description is followed by the indent, so the help strings in the
    // table carry no spaces of their own for it.
    for (const char* p = row.help; *p != '\0'; p++) {
      text += *p;
      if (*p == '\n') text += std::string(COLUMN, ' ');
    }
    text += "\n";
  }
  text +=
      "\n"
      "Addresses are written >HHHH (quote it in a shell), 0xHHHH or in decimal.\n"
      "Exit status: 0 success; 1 a bad object file, a link error or a failed write;\n"
      "2 a bad command line.\n";
  return text;
}

// The caller passes a fresh command: files and banks are appended to, and options not given keep
// the values they came with.
bool parse_linker_command(int argc, const char* const* argv, LinkerCommand* c, std::string* error) {
  std::vector<option> long_options;
  for (size_t i = 0; i < OPTION_COUNT; i++) {
    const OptionRow& row = OPTIONS[i];
    // The codes start at 256, above any character, so a row's code cannot be taken for the '?' and
    // ':' that getopt_long returns for faults.
    long_options.push_back({row.name, row.value == Value::NONE ? no_argument : required_argument,
                            nullptr, FIRST_CODE + static_cast<int>(i)});
  }
  // getopt_long finds the end of the list by this row of zeros.
  long_options.push_back({nullptr, 0, nullptr, 0});
  // getopt_long reorders the pointers it is given, so it works on a copy and the caller's argv
  // keeps its order.
  std::vector<char*> args;
  for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  bool given[OPTION_COUNT] = {};
  optind = 0;  // a fresh scan, also when one process runs the linker twice
  // Silences getopt_long's own messages; the caller gets the text through error instead.
  opterr = 0;
  int code;
  // The option string holds no letters, as there are no short options; its leading colon makes a
  // missing value come back as ':' instead of '?'.
  while ((code = getopt_long(argc, args.data(), ":", long_options.data(), nullptr)) != -1) {
    if (code == '?') {
      return fail(error,
                  "unknown option '" + refused_option(args.data(), long_options.data()) + "'");
    }
    if (code == ':') {
      return fail(error, "option '" + std::string(args[optind - 1]) + "' needs a value");
    }
    // Undoes the numbering used when the list was built: code 256 is row 0.
    size_t index = static_cast<size_t>(code - FIRST_CODE);
    const OptionRow& row = OPTIONS[index];
    given[index] = true;
    if (row.value == Value::NONE) {
      if (row.flag != nullptr) c->*row.flag = true;
      // The result can be ignored: the only row without a value that has a take function is
      // ea-utilities, and that function always returns true.
      if (row.take != nullptr) row.take("", c, error);
      continue;
    }
    std::string value = optarg;
    // An empty string stands for an option not given throughout LinkerCommand, so an empty value
    // would silently drop the output that was asked for.
    if (value.empty()) {
      // "--map=" is the argument as written; "--map ''" leaves the option's name to show.
      std::string written = args[optind - 1];
      if (!written.starts_with("-")) written = std::string("--") + row.name;
      return fail(error, "option '" + written + "' needs a value");
    }
    // A row may have both: the text is stored first, then take can still refuse the value.
    if (row.text != nullptr) c->*row.text = value;
    if (row.take != nullptr && !row.take(value, c, error)) return false;
  }
  for (int i = optind; i < argc; i++) c->files.push_back(args[i]);  // getopt_long moved them last
  return check_command(*c, given, error);
}
