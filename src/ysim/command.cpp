/*
 * Turns ysim's arguments into a YsimCommand and builds the help from the same rows.
 * parse_ysim_command makes getopt_long's table from OPTIONS, looks up the row of each option found
 * and lets its take function store the value or refuse it with a message. What is left over
 * becomes the program files, and check_command then tests the combinations that no single option
 * can judge. Parsing changes getopt's global state (optind, opterr, optarg), so two command lines
 * must not be read at the same time. Nothing is opened or loaded here; addresses and ranges mostly
 * pass through as text.
 */
#include "ysim/command.h"

#include <getopt.h>
#include <sys/stat.h>

#include <iterator>

#include "common/atomic_file.h"
#include "common/command_line.h"

namespace {

/// Where the option stands in the help.
enum class Group { PROGRAM, RUNNING, OUTPUTS, MACHINE, OTHER };

// Indexed by the numeric value of Group, so the titles must keep the order of the enumerators. A
// new group needs its title at the same position, or the help prints options under the wrong
// heading.
constexpr const char* GROUP_TITLES[] = {"Program:", "Running:", "Outputs:",
                                         "The TI-99/4A machine (--machine ti99):", "Other:"};

/// Reads an option's value (empty for a flag) into the command; false with the message for a
/// value it refuses.
using Take = bool (*)(const std::string& value, YsimCommand* c, std::string* error);

// One row describes an option to both the parser and the help. The row's index in OPTIONS is also
// the code getopt_long returns for it, so no other table needs to be kept in step.
struct OptionRow {
  // The name without its leading dashes; the parser's and the help's texts add them.
  const char* name;
  /// The value's name in the help; nullptr for a flag.
  const char* value_name;
  // Picks the heading the option is listed under; parsing ignores it.
  Group group;
  // Called once for each occurrence of the option. A repeated option therefore overwrites a plain
  // field, while folders, dumps and keys are appended.
  Take take;
  /// The help's description, lines separated by '\n'.
  const char* help;
  /// True for an option whose FILE is the next argument (--dump FROM:TO FILE).
  bool takes_file = false;
};

// Reads decimal digits only, so a sign, a blank or a 0x prefix is refused; n is written only on
// success. The empty text would give 0: parse_ysim_command refuses an empty value before it gets
// here, and take_keys_at checks for an empty frame itself.
bool count(const std::string& value, const char* option, uint64_t* n, std::string* error) {
  uint64_t v = 0;
  for (char ch : value) {
    // The limit is tested before the multiplication, so that v * 10 + 9 cannot wrap. With v at
    // most 1844674407370955160, the largest count taken is 18446744073709551609.
    if (ch < '0' || ch > '9' || v > (UINT64_MAX - 9) / 10) {
      *error = std::string("--") + option + " " + value + ": expected a count (decimal)";
      return false;
    }
    v = v * 10 + static_cast<uint64_t>(ch - '0');
  }
  *n = v;
  return true;
}

// The match is exact and case-sensitive. The stored name is compared again in check_command, which
// allows the screen, sound, frame and key options for ti99 only.
bool take_machine(const std::string& v, YsimCommand* c, std::string* e) {
  if (v != "ti99" && v != "bare") {
    *e = "--machine " + v + ": expected ti99 or bare";
    return false;
  }
  c->machine = v;
  return true;
}
// There is one accepted word, because the default order is chosen by leaving the option out.
bool take_banking(const std::string& v, YsimCommand* c, std::string* e) {
  if (v != "inverted") {
    *e = "--banking " + v + ": expected inverted (a write to >6000 + 2n selects bank n otherwise)";
    return false;
  }
  c->inverted_banking = true;
  return true;
}
// The address stays unread here, so a malformed one is not reported by the parser.
bool take_load(const std::string& v, YsimCommand* c, std::string*) {
  c->load.load = v;
  return true;
}
bool take_entry(const std::string& v, YsimCommand* c, std::string*) {
  c->load.entry = v;
  return true;
}
// Unlike the other addresses this one is read at once, so it must be a number and cannot be a
// symbol. It may not pass >FFFF, as it is stored in 16 bits.
bool take_base(const std::string& v, YsimCommand* c, std::string* e) {
  uint32_t address;
  if (!parse_number(v, 0xFFFF, &address)) {
    *e = "--base " + v + ": expected an address >HHHH, 0xHHHH or decimal";
    return false;
  }
  // The TMS9900 addresses words at even addresses, so an odd base would put each linked word
  // across two of them: >A000 is taken, >A001 refused.
  if (address & 1) {
    *e = "--base " + v + ": the base must be even";
    return false;
  }
  c->load.base = static_cast<uint16_t>(address);
  return true;
}
bool take_ea_utilities(const std::string&, YsimCommand* c, std::string*) {
  c->load.ea_utilities = true;
  return true;
}
// Folders add up in the order given on the command line.
bool take_include(const std::string& v, YsimCommand* c, std::string*) {
  c->include_dirs.push_back(v);
  return true;
}
bool take_dialect(const std::string& v, YsimCommand* c, std::string* e) {
  if (v != "native" && v != "ea") {
    *e = "--dialect " + v + ": expected native or ea";
    return false;
  }
  c->dialect = v;
  return true;
}
bool take_sym(const std::string& v, YsimCommand* c, std::string*) {
  c->load.symbol_file = v;
  return true;
}
// The number counts from 1, so 0 is refused here, as is anything above 4096; that bound also makes
// the cast to int lossless.
bool take_program(const std::string& v, YsimCommand* c, std::string* e) {
  uint64_t n;
  if (!count(v, "program", &n, e)) return false;
  if (n < 1 || n > 4096) {
    *e = "--program " + v + ": expected the entry's number in the cartridge's list, from 1";
    return false;
  }
  c->program = static_cast<int>(n);
  return true;
}
bool take_until(const std::string& v, YsimCommand* c, std::string*) {
  c->until = v;
  return true;
}
// 0 is accepted and differs from leaving the option out: the optional then holds 0 instead of
// being empty.
bool take_max_cycles(const std::string& v, YsimCommand* c, std::string* e) {
  uint64_t n;
  if (!count(v, "max-cycles", &n, e)) return false;
  c->max_cycles = n;
  return true;
}
bool take_max_instructions(const std::string& v, YsimCommand* c, std::string* e) {
  uint64_t n;
  if (!count(v, "max-instructions", &n, e)) return false;
  c->max_instructions = n;
  return true;
}
bool take_state(const std::string& v, YsimCommand* c, std::string*) {
  c->state_file = v;
  return true;
}
// Stores the range with an empty file name. The row's takes_file makes parse_ysim_command fill in
// the file of this last entry straight afterwards, so the push must stay at the end of the list.
bool take_dump(const std::string& v, YsimCommand* c, std::string*) {
  c->dumps.push_back({v, ""});
  return true;
}
bool take_trace(const std::string& v, YsimCommand* c, std::string*) {
  c->trace_file = v;
  return true;
}
bool take_trace_from(const std::string& v, YsimCommand* c, std::string*) {
  c->trace_from = v;
  return true;
}
bool take_trace_to(const std::string& v, YsimCommand* c, std::string*) {
  c->trace_to = v;
  return true;
}
// Zero lines would make the option pointless, and the upper bound limits how many lines a user can
// ask to have kept.
bool take_trace_last(const std::string& v, YsimCommand* c, std::string* e) {
  uint64_t n;
  if (!count(v, "trace-last", &n, e)) return false;
  if (n == 0 || n > 10000000) {
    *e = "--trace-last " + v + ": expected a count from 1 to 10000000";
    return false;
  }
  c->trace_last = n;
  return true;
}
bool take_profile(const std::string& v, YsimCommand* c, std::string*) {
  c->profile_file = v;
  return true;
}
bool take_annotate(const std::string& v, YsimCommand* c, std::string*) {
  c->annotate_dir = v;
  return true;
}
bool take_screen(const std::string& v, YsimCommand* c, std::string*) {
  c->screen_file = v;
  return true;
}
bool take_screen_text(const std::string& v, YsimCommand* c, std::string*) {
  c->screen_text_file = v;
  return true;
}
bool take_vram_dump(const std::string& v, YsimCommand* c, std::string*) {
  c->vram_dump_file = v;
  return true;
}
bool take_sound_log(const std::string& v, YsimCommand* c, std::string*) {
  c->sound_log_file = v;
  return true;
}
// Zero is refused, so whenever the optional is set it holds at least 1 and check_command can test
// its presence alone.
bool take_frames(const std::string& v, YsimCommand* c, std::string* e) {
  uint64_t n = 0;
  if (!count(v, "frames", &n, e)) return false;
  if (n == 0) {
    *e = "--frames 0: expected a count of frames from 1";
    return false;
  }
  c->frames = n;
  return true;
}
// Same as --keys-at with frame 0. The entries stay in command-line order and are not sorted by
// frame.
bool take_keys(const std::string& v, YsimCommand* c, std::string*) {
  c->keys.push_back({0, v});
  return true;
}
// Splits at the first colon, so the text may hold more of them: 120:A:B types "A:B" from frame
// 120. An empty text after the colon is accepted.
bool take_keys_at(const std::string& v, YsimCommand* c, std::string* e) {
  const size_t colon = v.find(':');
  uint64_t frame = 0;
  // An empty frame needs its own test because count would read it as 0. The message count leaves
  // behind is replaced below by one that shows the whole FRAME:TEXT form.
  if (colon == std::string::npos || colon == 0 ||
      !count(v.substr(0, colon), "keys-at", &frame, e)) {
    *e = "--keys-at " + v + ": expected FRAME:TEXT, the frame a count (decimal)";
    return false;
  }
  c->keys.push_back({frame, v.substr(colon + 1)});
  return true;
}
bool take_disassemble(const std::string& v, YsimCommand* c, std::string*) {
  c->disassemble = v;
  return true;
}
// Only sets a flag; scanning goes on, so a bad option after --help is still reported.
bool take_help(const std::string&, YsimCommand* c, std::string*) {
  c->help = true;
  return true;
}
bool take_version(const std::string&, YsimCommand* c, std::string*) {
  c->version = true;
  return true;
}

// The order of the rows is the help's order.
constexpr OptionRow OPTIONS[] = {
    {"machine", "NAME", Group::PROGRAM, take_machine,
     "ti99 (the default): the TI-99/4A's memory map and wait\n"
     "states; bare: 64 KiB of RAM and no wait states"},
    {"banking", "inverted", Group::PROGRAM, take_banking,
     "a write to >6000 + 2n selects the bank counted from the\n"
     "last (default: bank n)"},
    {"load", "ADDR", Group::PROGRAM, take_load,
     "the FILE is a raw image, its first byte at ADDR"},
    {"entry", "ADDR", Group::PROGRAM, take_entry,
     "start at ADDR (a symbol, SYMBOL+N or an address)\n"
     "instead of the program's own start"},
    {"base", "ADDR", Group::PROGRAM, take_base,
     "link the relocatable segments one after another from ADDR"},
    {"ea-utilities", nullptr, Group::PROGRAM, take_ea_utilities,
     "the program runs as the Editor/Assembler cartridge runs\n"
     "it, with its utilities (always so for object and program\n"
     "files)"},
    {"program", "N", Group::PROGRAM, take_program,
     "start entry N (from 1) of a cartridge's program list"},
    {"sym", "FILE", Group::PROGRAM, take_sym, "symbols from '>ADDR NAME' lines (yld --sym)"},
    {"include", "DIR", Group::PROGRAM, take_include,
     "a folder for the COPY files of sources (FILE.yol, .a99,\n"
     ".asm, .s), which are assembled as yol assembles them"},
    {"dialect", "NAME", Group::PROGRAM, take_dialect, "the sources' dialect: native or ea"},
    {"until", "ADDR", Group::RUNNING, take_until,
     "stop before the instruction at ADDR runs (status 0)"},
    {"max-cycles", "N", Group::RUNNING, take_max_cycles, "stop after N clock cycles (status 124)"},
    {"max-instructions", "N", Group::RUNNING, take_max_instructions,
     "stop after N instructions (status 124)"},
    {"state", "FILE", Group::OUTPUTS, take_state,
     "the final state as JSON: registers, cycles, the stop"},
    {"dump", "FROM:TO FILE", Group::OUTPUTS, take_dump,
     "the bytes of memory from FROM up to TO (not included)", true},
    {"trace", "FILE", Group::OUTPUTS, take_trace,
     "a line per instruction: cycles, address, instruction and\n"
     "what it changed"},
    {"trace-from", "ADDR", Group::OUTPUTS, take_trace_from,
     "trace from each time the instruction at ADDR runs"},
    {"trace-to", "ADDR", Group::OUTPUTS, take_trace_to,
     "until the instruction at ADDR has run"},
    {"trace-last", "N", Group::OUTPUTS, take_trace_last,
     "keep the last N lines of the trace, and show them on\n"
     "standard error when the run ends abnormally"},
    {"profile", "FILE", Group::OUTPUTS, take_profile,
     "cycles and calls per routine (from a symbol up to the\n"
     "next), the most expensive first"},
    {"annotate", "DIR", Group::OUTPUTS, take_annotate,
     "DIR/NAME.l99 for each module with a listing (a source,\n"
     "or an object file with NAME.l99 beside it): each line\n"
     "with the runs and cycles of its instruction, then each\n"
     "routine's instructions run and cycles per call"},
    {"screen", "FILE", Group::MACHINE, take_screen,
     "the picture on the screen at the end, as PNG (256 x 192)"},
    {"screen-text", "FILE", Group::MACHINE, take_screen_text,
     "the screen image at the end as text, 32 or 40\n"
     "characters a line; '.' for a byte outside printable ASCII"},
    {"vram-dump", "FILE", Group::MACHINE, take_vram_dump,
     "the 16 KiB of video memory at the end"},
    {"sound-log", "FILE", Group::MACHINE, take_sound_log,
     "a line per byte sent to the sound chip: cycle and byte"},
    {"frames", "N", Group::MACHINE, take_frames,
     "stop when N frames (of 50,000 cycles) have been shown\n"
     "(status 0)"},
    {"keys", "TEXT", Group::MACHINE, take_keys,
     "type TEXT: characters, {ENTER}, {FCTN-=}, {WAIT N}\n"
     "(frames) and the other key names in braces; each key held\n"
     "3 frames and released 3"},
    {"keys-at", "FRAME:TEXT", Group::MACHINE, take_keys_at,
     "type TEXT from frame FRAME on"},
    {"disassemble", "FROM:TO", Group::OTHER, take_disassemble,
     "print the memory from FROM up to TO as yol source, and\n"
     "run nothing"},
    {"help", nullptr, Group::OTHER, take_help, "print this text and exit"},
    {"version", nullptr, Group::OTHER, take_version, "print the version and exit"},
};

// Row numbers double as getopt codes and must stay below 58, the value of ':', which with '?' (63)
// is what getopt_long returns for errors. A row with such a number would be taken for an error.
constexpr int OPTION_COUNT = static_cast<int>(std::size(OPTIONS));

// Returns false so that a caller can set the message and give up in one statement.
bool fail(std::string* error, std::string message) {
  *error = std::move(message);
  return false;
}

// Runs once all options are read, so the order in which they were given does not matter. The first
// rule broken decides the message.
bool check_command(const YsimCommand& c, std::string* error) {
  // Help and version need no program file, so they pass before any other rule applies.
  if (c.help || c.version) return true;
  if (c.load.files.empty()) return fail(error, "no program file given");
  // The bounds only narrow a trace, so they need one to act on: a trace file or the kept last
  // lines.
  if ((!c.trace_from.empty() || !c.trace_to.empty()) && c.trace_file.empty() && !c.trace_last)
    return fail(error, "--trace-from and --trace-to need --trace or --trace-last");
  // Disassembly executes nothing, so these outputs would have no run to report on.
  if (!c.disassemble.empty() &&
      (!c.state_file.empty() || !c.dumps.empty() || !c.trace_file.empty() ||
       !c.profile_file.empty() || !c.annotate_dir.empty()))
    return fail(error, "--disassemble runs nothing: give it no --state, --dump, --trace, "
                       "--profile or --annotate");
  // frames is an optional and counts as given when it holds a value; the others count when they
  // are not empty.
  const bool machine_option = !c.screen_file.empty() || !c.screen_text_file.empty() ||
                              !c.vram_dump_file.empty() || !c.sound_log_file.empty() ||
                              c.frames || !c.keys.empty();
  if (machine_option && c.machine != "ti99")
    return fail(error, "--screen, --screen-text, --vram-dump, --sound-log, --frames and --keys "
                       "are options of --machine ti99");
  if (machine_option && !c.disassemble.empty())
    return fail(error, "--disassemble runs nothing: give it no options of the machine");
  // Every output file once; "-" (standard output) and a device (/dev/null) may be named by
  // several.
  std::vector<std::string> outputs = {c.state_file,       c.trace_file,     c.profile_file,
                                      c.screen_file,      c.screen_text_file, c.vram_dump_file,
                                      c.sound_log_file};
  // Dumps join the single-valued outputs, so two dumps to one file are caught as well.
  for (const DumpRequest& d : c.dumps) outputs.push_back(d.file);
  for (size_t i = 0; i < outputs.size(); i++) {
    // An empty name is an option that was not given, and it must not match another one that was
    // not given.
    if (outputs[i].empty() || outputs[i] == "-") continue;
    struct stat st;
    // Character devices can take several outputs without one replacing another. A file that does
    // not exist yet fails stat and goes on to the comparison.
    if (::stat(outputs[i].c_str(), &st) == 0 && S_ISCHR(st.st_mode)) continue;
    // Only later entries are compared, as earlier ones have already been checked against this one.
    for (size_t j = i + 1; j < outputs.size(); j++) {
      if (!outputs[j].empty() && outputs[j] != "-" && same_file(outputs[i], outputs[j]))
        return fail(error, "two outputs are written to " + outputs[i]);
    }
    // Output files may be written over the program itself when a name is mistyped, so each is
    // compared with every input file too.
    for (const std::string& f : c.load.files) {
      if (same_file(f, outputs[i])) return fail(error, "an output would overwrite the input " + f);
    }
  }
  return true;
}

}  // namespace

// Fills the command in place and does not reset it first, so the caller should pass a fresh one.
// After a failure it may hold the options read before the bad one.
bool parse_ysim_command(int argc, const char* const* argv, YsimCommand* command,
                        std::string* error) {
  std::vector<option> long_options;
  for (int i = 0; i < OPTION_COUNT; i++) {
    // A null flag pointer makes getopt_long return the last field, here the row's index.
    long_options.push_back(
        {OPTIONS[i].name, OPTIONS[i].value_name ? required_argument : no_argument, nullptr, i});
  }
  // getopt_long finds the end of its table by this all-zero entry.
  long_options.push_back({nullptr, 0, nullptr, 0});
  std::vector<char*> args;
  // getopt_long reorders the pointers so that options come before file names. It works on this
  // copy, which leaves the caller's argv as it was; the strings themselves are shared.
  for (int i = 0; i < argc; i++) args.push_back(const_cast<char*>(argv[i]));
  args.push_back(nullptr);
  optind = 0;  // a fresh scan, also when one process reads two command lines
  // Keeps getopt from printing its own messages, since errors go back to the caller as text.
  opterr = 0;
  int code;
  // The leading colon in the short-option string makes a missing value come back as ':' instead of
  // '?', which allows a separate message. There are no short options.
  while ((code = getopt_long(argc, args.data(), ":", long_options.data(), nullptr)) != -1) {
    if (code == '?') {
      return fail(error, "unknown option '" + refused_option(args.data(), long_options.data()) +
                             "'");
    }
    if (code == ':') {
      // A missing value means the option was the last argument, and optind has already moved past
      // it.
      return fail(error, std::string("option '") + args[optind - 1] + "' needs a value");
    }
    const OptionRow& row = OPTIONS[code];
    // optarg is null for a flag, and a std::string must not be built from a null pointer.
    std::string value = optarg == nullptr ? "" : optarg;
    // getopt_long accepts --load= as a value of no characters. It is refused here because an empty
    // field means "not given" in check_command.
    if (row.value_name != nullptr && value.empty())
      return fail(error, std::string("--") + row.name + " needs a value");
    if (!row.take(value, command, error)) return false;
    if (row.takes_file) {
      // After the option and its value, optind stands at the next argument: in --dump >A000:>A100
      // out.bin game.x99 it is out.bin.
      if (optind >= argc || args[optind][0] == '\0')
        return fail(error, std::string("--") + row.name + " " + value + " needs a FILE after it");
      // Advancing optind keeps the file out of the remaining arguments, where it would be read as
      // a program to load.
      command->dumps.back().file = args[optind++];
    }
  }
  // By now the options have been moved to the front, so everything from optind on is a program
  // file, in the order given.
  for (int i = optind; i < argc; i++) command->load.files.push_back(args[i]);
  return check_command(*command, error);
}

// Descriptions start at column 22. Each group goes through the whole option table and picks its
// own rows, so rows of one group appear in table order.
std::string ysim_help_text() {
  std::string text =
      "Usage: ysim [OPTION]... FILE...\n"
      "       ysim --disassemble FROM:TO [OPTION]... FILE...\n"
      "       ysim test [OPTION]... FILE.toml...   (see ysim test --help)\n"
      "Runs a TMS9900 program headless: object files (linked as yld links them), an\n"
      "Editor/Assembler option 5 program file (the first of its chain), a cartridge\n"
      "(NAMEC.BIN, NAMED.BIN, NAME8.BIN or NAME.rpk), a raw image (--load) or sources\n"
      "(assembled in-process). The program prints by storing a byte at >1FFC and ends\n"
      "by storing its exit status at >1FFE; standard output carries only what it\n"
      "prints.\n";
  for (int g = 0; g < static_cast<int>(std::size(GROUP_TITLES)); g++) {
    text += std::string("\n") + GROUP_TITLES[g] + "\n";
    for (const OptionRow& row : OPTIONS) {
      if (static_cast<int>(row.group) != g) continue;
      std::string head = std::string("  --") + row.name;
      if (row.value_name != nullptr) head += std::string(" ") + row.value_name;
      std::string help = row.help;
      size_t start = 0;
      bool first = true;
      // Goes through the lines of one description; the option's name stands only before the first.
      while (start <= help.size()) {
        size_t end = help.find('\n', start);
        std::string line = help.substr(start, end == std::string::npos ? end : end - start);
        std::string lead = first ? head : "";
        // A name needs two blanks before its description, so at most 20 characters fit. "
        // --machine NAME" has 16 and shares the line; "  --dump FROM:TO FILE" has 21 and gets a
        // line of its own.
        if (first && lead.size() + 2 > 22) {
          text += lead + "\n";
          lead = "";
        }
        // Pads the name, or an empty lead on further lines, so that all descriptions line up.
        lead.resize(22, ' ');
        text += lead + line + "\n";
        first = false;
        if (end == std::string::npos) break;
        start = end + 1;
      }
    }
  }
  text +=
      "\n"
      "Addresses are a symbol, SYMBOL+N, >HHHH (quote it in a shell), 0xHHHH or\n"
      "decimal; an output FILE of - is standard output, after what the program\n"
      "printed.\n"
      "Exit status: the program's own (>1FFE); 0 at --until or when the program idles;\n"
      "124 at a limit; 125 for an illegal opcode, a jump into unmapped memory or into\n"
      "words never loaded or written; 1 when a file cannot be read, linked or loaded;\n"
      "2 for a bad command line.\n";
  return text;
}
