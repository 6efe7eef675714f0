/*
 * Runs the yld command line from its arguments to an exit status. The arguments are gathered in
 * one LinkerCommand and checked as a whole before any object file is read; the run then prints
 * help or the version, dumps the object files, or links them. A link goes through fixed steps:
 * read the modules, link them, build the requested outputs in memory, compare their names, stage
 * them, and commit them together. Errors are collected in lists and printed, and an error before
 * the commit means exit status 1 with nothing committed.
 */
#include "linker/run.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/ascii_case.h"
#include "common/atomic_file.h"
#include "common/command_line.h"
#include "disk/ti_file.h"
#include "linker/cartridge.h"
#include "linker/disk_output.h"
#include "linker/dump.h"
#include "linker/linker.h"
#include "linker/map_svg.h"
#include "linker/object_output.h"
#include "linker/outputs.h"

namespace {

// Applies to each call of print_errors, so warnings and errors have a hundred lines each.
constexpr size_t MESSAGE_LIMIT = 100;

constexpr char VERSION_TEXT[] = "yld (yol toolchain) 1.0\n";

constexpr char HELP_TEXT[] =
    "Usage: yld [OPTION]... OBJECT...\n"
    "       yld --dump OBJECT...\n"
    "Links TMS9900 object files in the order given, as the Editor/Assembler loader\n"
    "places them, and writes the outputs asked for; nothing is written when the\n"
    "link fails.\n"
    "\n"
    "Outputs:\n"
    "  --ea5 FILE        Editor/Assembler option 5 program files: FILE, then FILE\n"
    "                    with its last character incremented for each next file\n"
    "  --bin FILE        a raw memory image, unloaded bytes 0\n"
    "  --range FROM:TO   the addresses of --bin, TO not included (default: the\n"
    "                    lowest to the highest loaded byte)\n"
    "  --map FILE        the link map: modules, sections, definitions, free memory\n"
    "  --equ FILE        'NAME EQU >VALUE' lines of every DEF, for a COPY\n"
    "  --sym FILE        '>ADDR NAME' lines of every DEF, sorted by address\n"
    "  --object FILE     the linked program as one object file: absolute words, the\n"
    "                    DEFs, the entry point; the loader's own entries left to it\n"
    "  --map-svg FILE    the memory map as an SVG picture\n"
    "  --disk IMAGE      put the --ea5 and --object files on a V9T9 disk image (made\n"
    "                    when missing) instead: their names are then TI file names\n"
    "Cartridges:\n"
    "  --cart NAME       a cartridge ROM: NAMEC.BIN, placed from >6000 after a header\n"
    "                    made here when the program has none (>AA at >6000)\n"
    "  --title TEXT      the program's name in the console's menu (default: the first\n"
    "                    module's IDT name)\n"
    "  --bank FILE[,FILE...]  the object files of the next bank (bank 0: the OBJECT\n"
    "                    arguments); then NAME8.BIN holds all banks back to back,\n"
    "                    and two banks are also NAMEC.BIN and NAMED.BIN\n"
    "Linking:\n"
    "  --base ADDR       place the relocatable segments one after another from\n"
    "                    ADDR (default: high memory >A000->FFD7, then low memory\n"
    "                    from >2676)\n"
    "  --entry NAME      start the program at the DEF'd NAME\n"
    "  --ea-utilities    resolve REFs to the loader's own entries (GPLLNK to\n"
    "                    LOADER, UTLTAB): the program then runs only after an\n"
    "                    option 3 load\n"
    "Other:\n"
    "  --dump            decode every record of the object files and check them\n"
    "  --help            print this text and exit\n"
    "  --version         print the version and exit\n"
    "\n"
    "Addresses are written >HHHH (quote it in a shell), 0xHHHH or in decimal.\n"
    "Exit status: 0 success; 1 a bad object file, a link error or a failed write;\n"
    "2 a bad command line.\n";

// Starting at 256 keeps the codes apart from the characters getopt_long returns itself, '?' and
// ':', which take_option handles in the same switch.
enum OptionCode {
  OPT_EA5 = 256,
  OPT_BIN,
  OPT_RANGE,
  OPT_MAP,
  OPT_EQU,
  OPT_SYM,
  OPT_BASE,
  OPT_ENTRY,
  OPT_EA_UTILITIES,
  OPT_DUMP,
  OPT_OBJECT,
  OPT_MAP_SVG,
  OPT_DISK,
  OPT_CART,
  OPT_TITLE,
  OPT_BANK,
  OPT_HELP,
  OPT_VERSION,
};

// getopt_long finds the end of the table by the all-zero last entry. A new option needs an entry
// here, a code above, a case in take_option and a line in HELP_TEXT.
constexpr option LONG_OPTIONS[] = {
    {"ea5", required_argument, nullptr, OPT_EA5},
    {"bin", required_argument, nullptr, OPT_BIN},
    {"range", required_argument, nullptr, OPT_RANGE},
    {"map", required_argument, nullptr, OPT_MAP},
    {"equ", required_argument, nullptr, OPT_EQU},
    {"sym", required_argument, nullptr, OPT_SYM},
    {"base", required_argument, nullptr, OPT_BASE},
    {"entry", required_argument, nullptr, OPT_ENTRY},
    {"ea-utilities", no_argument, nullptr, OPT_EA_UTILITIES},
    {"dump", no_argument, nullptr, OPT_DUMP},
    {"object", required_argument, nullptr, OPT_OBJECT},
    {"map-svg", required_argument, nullptr, OPT_MAP_SVG},
    {"disk", required_argument, nullptr, OPT_DISK},
    {"cart", required_argument, nullptr, OPT_CART},
    {"title", required_argument, nullptr, OPT_TITLE},
    {"bank", required_argument, nullptr, OPT_BANK},
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

/// What the command line asks for.
struct LinkerCommand {
  std::vector<std::string> files;
  LinkOptions link;
  // An empty name means the output was not asked for; the checks and stage_outputs test for that.
  std::string ea5, bin, map, equ, sym;
  std::string object, map_svg, disk;
  // Set when --cart was given; it also selects link_cartridge over link_modules.
  std::optional<std::string> cart;
  CartridgeOptions cartridge;
  /// The object files of the banks after bank 0.
  std::vector<std::vector<std::string>> banks;
  std::optional<AddressRange> range;
  bool dump = false;
  bool help = false;
  bool version = false;
};

/// Reads ">HHHH", "0xHHHH" or a decimal number up to limit.
bool parse_address(const std::string& text, uint32_t limit, uint32_t* value) {
  // '>A000' and '0xA000' both give 40960. A lone '>' or '0x' is too short to count as a prefix and
  // falls through to decimal, where its non-digit is refused. *value is written only on success.
  const char* digits = text.c_str();
  int radix = 10;
  if (text.size() > 1 && text[0] == '>') {
    digits += 1;
    radix = 16;
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits += 2;
    radix = 16;
  }
  // An empty text ends here, such as the part before the colon in ':>7000'.
  if (*digits == '\0') return false;
  // strtoul alone would accept leading blanks and signs, and a second '0x' in base 16, so each
  // character is checked first.
  for (const char* p = digits; *p != '\0'; p++) {
    bool ok =
        radix == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : (*p >= '0' && *p <= '9');
    if (!ok) return false;
  }
  // strtoul reports a number too large for unsigned long through errno and does not clear it on
  // success, hence the reset before the call.
  errno = 0;
  unsigned long v = std::strtoul(digits, nullptr, radix);
  if (errno != 0 || v > limit) return false;
  *value = static_cast<uint32_t>(v);
  return true;
}

bool parse_range(const std::string& text, AddressRange* range) {
  size_t colon = text.find(':');
  if (colon == std::string::npos) return false;
  uint32_t first, end;
  // FROM stops at >FFFF, while TO may equal MEMORY_SIZE because it is not part of the range.
  // '>A000:>A100' gives 256 bytes; '5:5' is empty and refused. The order of the tests matters,
  // since first and end have no value until both parses succeed. A second colon ends up in the TO
  // text and fails there.
  if (!parse_address(text.substr(0, colon), 0xFFFF, &first) ||
      !parse_address(text.substr(colon + 1), MEMORY_SIZE, &end) || first >= end) {
    return false;
  }
  *range = {first, end};
  return true;
}

// Keeps nothing but the console; the command, modules and results are locals passed from step to
// step. The console is held by reference and must outlive the Runner.
class Runner {
 public:
  explicit Runner(const Console& console) : console_(console) {}

  int run(int argc, const char* const* argv) {
    LinkerCommand command;
    if (!parse(argc, argv, &command)) {
      std::fprintf(console_.err, "Try 'yld --help' for more information.\n");
      return LINKER_USAGE_STATUS;
    }
    // Help wins over version, and both win over dump and link, whatever the order of the options.
    if (command.help) {
      std::fputs(HELP_TEXT, console_.out);
      return 0;
    }
    if (command.version) {
      std::fputs(VERSION_TEXT, console_.out);
      return 0;
    }
    return command.dump ? dump(command) : link(command);
  }

 private:
  bool usage_error(const std::string& message) {
    std::fprintf(console_.err, "yld: %s\n", message.c_str());
    return false;
  }

  bool parse(int argc, const char* const* argv, LinkerCommand* c) {
    // getopt_long reorders the pointer array it scans, so it gets a copy and the caller's argv
    // keeps its order; the strings themselves are shared. The closing nullptr matches the form of
    // main's argv.
    std::vector<char*> args;
    for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    optind = 0;  // a fresh scan, also when one process runs the linker twice
    opterr = 0;
    int code;
    // The leading ':' in the option string makes a missing value come back as ':' instead of '?',
    // which lets take_option give the two faults different messages. No short options are defined.
    while ((code = getopt_long(argc, args.data(), ":", LONG_OPTIONS, nullptr)) != -1) {
      std::string argument =
          code == '?' ? refused_option(args.data(), LONG_OPTIONS) : args[optind - 1];
      if (!take_option(code, optarg == nullptr ? "" : optarg, argument.c_str(), c)) return false;
    }
    for (int i = optind; i < argc; i++) c->files.push_back(args[i]);  // getopt_long moved them last
    // Checked after the whole scan because the rules concern combinations, which must not depend
    // on the order of the options.
    return check_command(*c);
  }

  // Stores one option in the command. A repeated option replaces the earlier value, except --bank,
  // where each use adds a bank. Rules that involve two options are left to check_command.
  bool take_option(int code, const std::string& value, const char* argument, LinkerCommand* c) {
    uint32_t address;
    bool takes_value = code == OPT_EA5 || code == OPT_BIN || code == OPT_MAP || code == OPT_EQU ||
                       code == OPT_SYM || code == OPT_ENTRY;
    if (takes_value && value.empty()) {
      return usage_error(std::string("option '") + argument + "' needs a value");
    }
    switch (code) {
      case OPT_EA5:
        c->ea5 = value;
        break;
      case OPT_BIN:
        c->bin = value;
        break;
      case OPT_MAP:
        c->map = value;
        break;
      case OPT_EQU:
        c->equ = value;
        break;
      case OPT_SYM:
        c->sym = value;
        break;
      case OPT_ENTRY:
        c->link.entry_name = value;
        break;
      case OPT_EA_UTILITIES:
        c->link.ea_utilities = true;
        break;
      case OPT_DUMP:
        c->dump = true;
        break;
      case OPT_OBJECT:
        c->object = value;
        break;
      case OPT_MAP_SVG:
        c->map_svg = value;
        break;
      case OPT_DISK:
        c->disk = value;
        break;
      case OPT_CART:
        if (value.empty()) return usage_error("--cart needs a name");
        c->cart = value;
        break;
      case OPT_TITLE:
        c->cartridge.title = value;
        break;
      case OPT_BANK:
        return take_bank(value, c);
      case OPT_HELP:
        c->help = true;
        break;
      case OPT_VERSION:
        c->version = true;
        break;
      case OPT_RANGE: {
        AddressRange range;
        if (!parse_range(value, &range)) {
          return usage_error("--range " + value + ": expected FROM:TO with FROM below TO, " +
                             "addresses >HHHH, 0xHHHH or decimal");
        }
        c->range = range;
        break;
      }
      case OPT_BASE:
        if (!parse_address(value, 0xFFFF, &address)) {
          return usage_error("--base " + value + ": expected an address >HHHH, 0xHHHH or decimal");
        }
        // Words lie at even addresses on the TMS9900. The limit of >FFFF in the parse above means
        // the cast below loses no bits.
        if (address & 1) return usage_error("--base " + value + ": the base must be even");
        c->link.base = static_cast<uint16_t>(address);
        break;
      case ':':
        return usage_error(std::string("option '") + argument + "' needs a value");
      default:
        return usage_error(std::string("unknown option '") + argument + "'");
    }
    return true;
  }

  // Splits at the commas: 'A,B' gives A and B. With no comma left, npos as the length takes the
  // rest of the text. 'A,', ',A' and 'A,,B' each yield an empty piece and are refused, so a stored
  // bank has at least one file.
  bool take_bank(const std::string& value, LinkerCommand* c) {
    std::vector<std::string> files;
    size_t start = 0;
    while (true) {
      size_t comma = value.find(',', start);
      std::string file = value.substr(start, comma == std::string::npos ? comma : comma - start);
      if (file.empty()) return usage_error("--bank " + value + ": an empty file name");
      files.push_back(file);
      if (comma == std::string::npos) break;
      start = comma + 1;
    }
    c->banks.push_back(std::move(files));
    return true;
  }

  /// The rules of the cartridge, object and disk options.
  bool check_new_outputs(const LinkerCommand& c) {
    if (!c.cart) {
      if (!c.banks.empty()) return usage_error("--bank needs --cart");
      if (!c.cartridge.title.empty()) return usage_error("--title needs --cart");
    } else if (!c.ea5.empty() || !c.bin.empty() || !c.object.empty() || !c.disk.empty()) {
      return usage_error(
          "--cart links for the cartridge space: give it no --ea5, --bin, "
          "--object or --disk");
    }
    // "--cart GAMEC.BIN" would write GAMEC.BINC.BIN: the option takes the name before it.
    if (c.cart && c.cart->size() >= 4 &&
        equal_ignoring_case(c.cart->c_str() + c.cart->size() - 4, ".BIN")) {
      return usage_error("--cart " + *c.cart + ": give the name without C.BIN (--cart GAME " +
                         "writes GAMEC.BIN)");
    }
    // c.banks leaves out bank 0, so the total is one more than its size; hence >= and not >.
    if (c.banks.size() >= static_cast<size_t>(CARTRIDGE_BANK_LIMIT)) {
      return usage_error("a cartridge has at most " + std::to_string(CARTRIDGE_BANK_LIMIT) +
                         " banks");
    }
    if (!c.disk.empty()) {
      if (c.ea5.empty() && c.object.empty()) return usage_error("--disk needs --ea5 or --object");
      for (const std::string* name : {&c.ea5, &c.object}) {
        std::string error;
        if (!name->empty() && name->find('/') != std::string::npos) {
          return usage_error("with --disk, " + *name +
                             " is the name of a file on the disk, not a path");
        }
        if (!name->empty() && !check_ti_name(*name, &error)) {
          return usage_error("with --disk, " + *name +
                             " is the name of a file on the disk: " + error);
        }
      }
      // The test above ensures that one of the two names is set, so equal names mean that both are
      // set and clash on the disk.
      if (c.ea5 == c.object) return usage_error("two outputs are written to " + c.ea5);
    }
    if (c.dump && (c.cart || !c.object.empty() || !c.map_svg.empty() || !c.disk.empty()))
      return usage_error("--dump writes no files: give it no output options");
    return true;
  }

  bool check_command(const LinkerCommand& c) {
    if (c.help || c.version) return true;
    if (c.files.empty()) return usage_error("no object files given");
    for (size_t i = 0; i < c.files.size(); i++) {
      for (size_t j = i + 1; j < c.files.size(); j++) {
        if (same_file(c.files[i], c.files[j]))
          return usage_error("the object file " + c.files[j] + " is named twice");
      }
    }
    if (c.range && c.bin.empty()) return usage_error("--range needs --bin");
    bool outputs =
        !c.ea5.empty() || !c.bin.empty() || !c.map.empty() || !c.equ.empty() || !c.sym.empty();
    if (c.dump && outputs) return usage_error("--dump writes no files: give it no output options");
    if (!check_new_outputs(c)) return false;
    std::string on_disk;  // with --disk, --ea5 and --object name no host files
    std::string cart_file = c.cart ? *c.cart + "C.BIN" : "";
    // This finds the clashes visible in the command itself. Names made later, such as the further
    // files of a program chain, are compared in stage_outputs.
    const std::string* targets[] = {
        c.disk.empty() ? &c.ea5 : &on_disk,    &c.bin,     &c.map,  &c.equ,    &c.sym,
        c.disk.empty() ? &c.object : &on_disk, &c.map_svg, &c.disk, &cart_file};
    for (size_t i = 0; i < std::size(targets); i++) {
      if (targets[i]->empty()) continue;
      for (size_t j = i + 1; j < std::size(targets); j++) {
        if (!targets[j]->empty() && same_file(*targets[i], *targets[j]))
          return usage_error("two outputs are written to " + *targets[i]);
      }
      for (const std::string& f : c.files) {
        if (same_file(f, *targets[i]))
          return usage_error("an output would overwrite the object file " + f);
      }
    }
    return true;
  }

  bool read_file(const std::string& name, std::vector<uint8_t>* bytes) {
    std::string error;
    if (read_whole_file(name, bytes, &error)) return true;
    // yol takes its source without the extension; yld takes object files as they are named.
    std::string object = name + ".x99";
    // errno must still be the one read_whole_file left, so no call that may change it belongs
    // between the two. The hint appears when the file does not exist but the same name with .x99
    // can be read: 'GAME' suggests 'GAME.x99'.
    if (errno == ENOENT && ::access(object.c_str(), R_OK) == 0)
      error += " (did you mean " + object + "?)";
    std::fprintf(console_.err, "yld: %s\n", error.c_str());
    return false;
  }

  // Goes on to the next file after a fault, so one run reports on all of them; the status stays 1
  // once a file has failed.
  int dump(const LinkerCommand& c) {
    int status = 0;
    for (const std::string& name : c.files) {
      std::vector<uint8_t> bytes;
      if (!read_file(name, &bytes)) {
        status = 1;
        continue;
      }
      ObjectFileRead read = read_object_file(bytes);
      std::string mismatch = not_an_object_file_reason(bytes, read);
      if (!mismatch.empty()) {
        std::fprintf(console_.out, "%s: not an object file: %s\n", name.c_str(), mismatch.c_str());
        std::fprintf(console_.err, "%s: not an object file: %s\n", name.c_str(), mismatch.c_str());
        status = 1;
        continue;
      }
      // Problems do not suppress the dump: what was decoded is printed first, then the faults go
      // to the error stream.
      std::fputs(object_dump_text(name, read).c_str(), console_.out);
      for (const ObjectProblem& p : read.problems) {
        std::fprintf(console_.err, "%s\n", object_problem_text(name, p).c_str());
      }
      if (!read.problems.empty()) status = 1;
    }
    return status;
  }

  /// Prints the messages; past a hundred, a damaged file would only bury the first ones.
  void print_errors(const std::vector<std::string>& errors, const char* prefix) {
    size_t shown = std::min(errors.size(), MESSAGE_LIMIT);
    for (size_t i = 0; i < shown; i++)
      std::fprintf(console_.err, "%s%s\n", prefix, errors[i].c_str());
    if (errors.size() > shown) {
      std::fprintf(console_.err, "yld: %zu more messages not shown\n", errors.size() - shown);
    }
  }

  /// Reads the object files' modules; false when a file cannot be read or holds a fault.
  bool read_modules(const std::vector<std::string>& names, std::vector<ObjectModule>* modules) {
    std::vector<std::string> read_errors;
    // There are two kinds of failure: read_file prints its own message and clears readable, while
    // faults in the contents gather in read_errors and are printed after the last file. Reading
    // goes on after either. Modules are appended as they are read, so after false the list may be
    // incomplete and must not be linked.
    bool readable = true;
    for (const std::string& name : names) {
      std::vector<uint8_t> bytes;
      if (!read_file(name, &bytes)) {
        readable = false;
        continue;
      }
      read_object_modules(name, bytes, modules, &read_errors);
    }
    print_errors(read_errors, "");
    return readable && read_errors.empty();
  }

  int link(const LinkerCommand& c) {
    // Index 0 holds the OBJECT arguments and index i + 1 the files of c.banks[i].
    std::vector<std::vector<ObjectModule>> banks(1 + c.banks.size());
    bool readable = read_modules(c.files, &banks[0]);
    // &= does not short-circuit, so a later bank is read and its faults are printed even when an
    // earlier one failed.
    for (size_t i = 0; i < c.banks.size(); i++) readable &= read_modules(c.banks[i], &banks[i + 1]);
    if (!readable) return 1;
    LinkOptions options = c.link;
    // An object file alone may leave the loader's own entries to the loader.
    options.keep_loader_refs = !c.object.empty() && c.ea5.empty() && c.bin.empty();
    LinkResult result;
    Cartridge cartridge;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool linked;
    if (c.cart) {
      linked = link_cartridge(banks, options, c.cartridge, &cartridge, &warnings, &errors);
      // From here on result stands for the first bank, so --equ and --sym list that bank's DEFs.
      // The test covers a link that leaves no banks, where front() would be undefined.
      if (!cartridge.banks.empty()) result = cartridge.banks.front().link;
    } else {
      linked = link_modules(banks[0], options, &result, &errors);
      warnings = result.warnings;
    }
    AtomicFileSet files;
    if (linked) stage_outputs(c, result, c.cart ? &cartridge : nullptr, &files, &warnings, &errors);
    print_errors(warnings, "yld: warning: ");
    print_errors(errors, "yld: ");
    // The status goes by the messages, not by linked: a link step that fails must leave an error
    // in the list, or the run would go on to the commit.
    if (!errors.empty()) return 1;
    std::string error;
    if (!files.commit(&error)) {
      std::fprintf(console_.err, "yld: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  /// Builds every requested output and stages it beside its target; a failure adds an error.
  void stage_outputs(const LinkerCommand& c, const LinkResult& result, const Cartridge* cartridge,
                     AtomicFileSet* files, std::vector<std::string>* warnings,
                     std::vector<std::string>* errors) {
    // The outputs are all built first, then their names are compared, then they are staged. A
    // writer that fails skips its own output while the others still run, so their messages appear
    // in the same run.
    std::vector<OutputFile> outputs;
    // With --disk the program files and the object file become parts of one image, so their plain
    // host files are left out here and below.
    if (!c.disk.empty()) {
      OutputFile image{disk_image_target(c.disk), {}};
      if (disk_outputs(c, result, &image.bytes, warnings, errors)) outputs.push_back(image);
    } else if (!c.ea5.empty()) {
      std::vector<OutputFile> program;
      if (program_image_files(result, c.ea5, &program, warnings, errors)) {
        outputs.insert(outputs.end(), program.begin(), program.end());
      }
    }
    if (!c.bin.empty()) {
      OutputFile image{c.bin, {}};
      if (raw_image(result, c.range, &image.bytes, errors)) outputs.push_back(std::move(image));
    }
    // An empty name drops the text, so options not given need no test of their own; the conditions
    // in the calls below spare the work of building it.
    auto text_output = [&](const std::string& name, const std::string& text) {
      if (!name.empty()) outputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    };
    if (cartridge != nullptr) {
      for (OutputFile& f : cartridge_files(*cartridge, *c.cart)) outputs.push_back(std::move(f));
    }
    if (!c.object.empty() && c.disk.empty()) text_output(c.object, linked_object_text(result));
    text_output(c.map_svg, c.map_svg.empty() ? "" : memory_map_svg(result, cartridge));
    std::string map = c.map.empty() ? ""
                      : link_map_text(result, cartridge != nullptr ? MapFreeAreas::NONE
                                                                   : MapFreeAreas::LOADER);
    // Added even without --map; text_output then drops it because the name is empty.
    if (cartridge != nullptr) map += cartridge_map_text(*cartridge);
    text_output(c.map, map);
    text_output(c.equ, c.equ.empty() ? "" : equates_text(result));
    text_output(c.sym, c.sym.empty() ? "" : symbols_text(result));
    if (!errors->empty()) return;
    // Catches names that were not known when check_command ran: --ea5 PROG with two pieces also
    // writes PROH, which clashes with --bin PROH. Each output is compared with those after it, so
    // a pair is tested once.
    for (size_t i = 0; i < outputs.size(); i++) {
      const std::string& name = outputs[i].name;
      bool input = std::any_of(c.files.begin(), c.files.end(),
                               [&](const std::string& f) { return same_file(f, name); });
      auto same = [&](const OutputFile& other) { return same_file(other.name, name); };
      if (input || std::any_of(outputs.begin() + i + 1, outputs.end(), same)) {
        errors->push_back(name + " would be written " +
                          (input ? "over an object file being linked" : "twice"));
        return;
      }
    }
    for (const OutputFile& f : outputs) {
      std::string error;
      if (!files->stage(f.name, f.bytes, &error)) {
        errors->push_back(error);
        return;
      }
    }
  }

  /// The disk image with the option 5 files and the object file put on it.
  bool disk_outputs(const LinkerCommand& c, const LinkResult& result, std::vector<uint8_t>* image,
                    std::vector<std::string>* warnings, std::vector<std::string>* errors) {
    // Program files go in as bytes and the object file as records; each entry fills one of the two
    // and leaves the other empty, with the flag telling them apart.
    std::vector<DiskOutput> files;
    if (!c.ea5.empty()) {
      std::vector<OutputFile> program;
      if (!program_image_files(result, c.ea5, &program, warnings, errors)) return false;
      for (OutputFile& f : program) files.push_back({f.name, true, std::move(f.bytes), {}});
    }
    if (!c.object.empty()) files.push_back({c.object, false, {}, linked_object_records(result)});
    return disk_image_with(c.disk, files, image, errors);
  }

  const Console& console_;
};

}  // namespace

// Runs in one process may follow each other but must not overlap, since getopt_long keeps its
// position in globals.
int run_linker(int argc, const char* const* argv, const Console& console) {
  return Runner(console).run(argc, argv);
}
