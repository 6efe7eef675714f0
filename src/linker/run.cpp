#include "linker/run.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "linker/dump.h"
#include "linker/linker.h"
#include "linker/outputs.h"

namespace {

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
  OPT_HELP,
  OPT_VERSION,
};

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
    {"help", no_argument, nullptr, OPT_HELP},
    {"version", no_argument, nullptr, OPT_VERSION},
    {nullptr, 0, nullptr, 0},
};

/// What the command line asks for.
struct LinkerCommand {
  std::vector<std::string> files;
  LinkOptions link;
  std::string ea5, bin, map, equ, sym;
  std::optional<AddressRange> range;
  bool dump = false;
  bool help = false;
  bool version = false;
};

/// Reads ">HHHH", "0xHHHH" or a decimal number up to limit.
bool parse_address(const std::string& text, uint32_t limit, uint32_t* value) {
  const char* digits = text.c_str();
  int radix = 10;
  if (text.size() > 1 && text[0] == '>') {
    digits += 1;
    radix = 16;
  } else if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    digits += 2;
    radix = 16;
  }
  if (*digits == '\0') return false;
  for (const char* p = digits; *p != '\0'; p++) {
    bool ok =
        radix == 16 ? std::isxdigit(static_cast<unsigned char>(*p)) != 0 : (*p >= '0' && *p <= '9');
    if (!ok) return false;
  }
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
  if (!parse_address(text.substr(0, colon), 0xFFFF, &first) ||
      !parse_address(text.substr(colon + 1), MEMORY_SIZE, &end) || first >= end) {
    return false;
  }
  *range = {first, end};
  return true;
}

class Runner {
 public:
  explicit Runner(const Console& console) : console_(console) {}

  int run(int argc, const char* const* argv) {
    LinkerCommand command;
    if (!parse(argc, argv, &command)) {
      std::fprintf(console_.err, "Try 'yld --help' for more information.\n");
      return LINKER_USAGE_STATUS;
    }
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
    std::vector<char*> args;
    for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
    args.push_back(nullptr);
    optind = 0;  // a fresh scan, also when one process runs the linker twice
    opterr = 0;
    int code;
    while ((code = getopt_long(argc, args.data(), ":", LONG_OPTIONS, nullptr)) != -1) {
      if (!take_option(code, optarg == nullptr ? "" : optarg, args[optind - 1], c)) return false;
    }
    for (int i = optind; i < argc; i++) c->files.push_back(args[i]);  // getopt_long moved them last
    return check_command(*c);
  }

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

  bool check_command(const LinkerCommand& c) {
    if (c.help || c.version) return true;
    if (c.files.empty()) return usage_error("no object files given");
    if (c.range && c.bin.empty()) return usage_error("--range needs --bin");
    bool outputs =
        !c.ea5.empty() || !c.bin.empty() || !c.map.empty() || !c.equ.empty() || !c.sym.empty();
    if (c.dump && outputs) return usage_error("--dump writes no files: give it no output options");
    const std::string* targets[] = {&c.ea5, &c.bin, &c.map, &c.equ, &c.sym};
    for (size_t i = 0; i < std::size(targets); i++) {
      if (targets[i]->empty()) continue;
      for (size_t j = i + 1; j < std::size(targets); j++) {
        if (*targets[i] == *targets[j])
          return usage_error("two outputs are written to " + *targets[i]);
      }
      for (const std::string& f : c.files) {
        if (f == *targets[i]) return usage_error("an output would overwrite the object file " + f);
      }
    }
    return true;
  }

  bool read_file(const std::string& name, std::vector<uint8_t>* bytes) {
    std::string error;
    if (read_whole_file(name, bytes, &error)) return true;
    std::fprintf(console_.err, "yld: %s\n", error.c_str());
    return false;
  }

  int dump(const LinkerCommand& c) {
    int status = 0;
    for (const std::string& name : c.files) {
      std::vector<uint8_t> bytes;
      if (!read_file(name, &bytes)) {
        status = 1;
        continue;
      }
      ObjectFileRead read = read_object_file(bytes);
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

  int link(const LinkerCommand& c) {
    std::vector<ObjectModule> modules;
    std::vector<std::string> read_errors;
    bool readable = true;
    for (const std::string& name : c.files) {
      std::vector<uint8_t> bytes;
      if (!read_file(name, &bytes)) {
        readable = false;
        continue;
      }
      read_object_modules(name, bytes, &modules, &read_errors);
    }
    print_errors(read_errors, "");
    if (!readable || !read_errors.empty()) return 1;
    LinkResult result;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool linked = link_modules(modules, c.link, &result, &errors);
    warnings = result.warnings;
    AtomicFileSet files;
    if (linked) stage_outputs(c, result, &files, &warnings, &errors);
    print_errors(warnings, "yld: warning: ");
    print_errors(errors, "yld: ");
    if (!errors.empty()) return 1;
    std::string error;
    if (!files.commit(&error)) {
      std::fprintf(console_.err, "yld: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  /// Builds every requested output and stages it beside its target; a failure adds an error.
  void stage_outputs(const LinkerCommand& c, const LinkResult& result, AtomicFileSet* files,
                     std::vector<std::string>* warnings, std::vector<std::string>* errors) {
    std::vector<OutputFile> outputs;
    if (!c.ea5.empty()) {
      std::vector<OutputFile> program;
      if (program_image_files(result, c.ea5, &program, warnings, errors)) {
        outputs.insert(outputs.end(), program.begin(), program.end());
      }
    }
    if (!c.bin.empty()) {
      OutputFile image{c.bin, {}};
      if (raw_image(result, c.range, &image.bytes, errors)) outputs.push_back(std::move(image));
    }
    auto text_output = [&](const std::string& name, const std::string& text) {
      if (!name.empty()) outputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    };
    text_output(c.map, c.map.empty() ? "" : link_map_text(result));
    text_output(c.equ, c.equ.empty() ? "" : equates_text(result));
    text_output(c.sym, c.sym.empty() ? "" : symbols_text(result));
    if (!errors->empty()) return;
    for (size_t i = 0; i < outputs.size(); i++) {
      const std::string& name = outputs[i].name;
      bool input = std::find(c.files.begin(), c.files.end(), name) != c.files.end();
      auto same = [&](const OutputFile& other) { return other.name == name; };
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

  const Console& console_;
};

}  // namespace

int run_linker(int argc, const char* const* argv, const Console& console) {
  return Runner(console).run(argc, argv);
}
