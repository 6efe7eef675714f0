/*
 * Turns the arguments after the program name into switches and file names in AssemblyState, and
 * prints the sign-on and usage texts. parse_command_line offers each argument to parse_long_option
 * first; what that does not know is taken as a source name or as a -l, -o or -p option. A bad
 * argument sets a flag and reading goes on, so one run can report several mistakes. The state
 * therefore holds the values accepted so far even when the result is BAD.
 */
#include "driver/command_line.h"

#include <cstdio>
#include <cstring>

#include "common/ascii_case.h"
#include "driver/options.h"
#include "driver/state.h"

// The extern declaration in the header gives this array external linkage; a const array at
// namespace scope would otherwise be visible in this source only.
const char PRODUCT_TITLE[] = "yol - TMS9900 Family Cross Assembler, version 1.0";
static const char SIGN_ON_SECOND_LINE[] = "Assembles TMS9900, TMS9900 extended and TMS99000 source";

void print_sign_on(AssemblyState& s) {
  console_out(s, "\n%s\n%s\n", PRODUCT_TITLE, SIGN_ON_SECOND_LINE);
}

void print_usage(AssemblyState& s) {
  static const char* const lines[] = {
      "\nUsage: yol [-ohex object] [-llisting file] [-poptions] filename\n",
      " File extensions are assumed, do not specify them:\n",
      "         .yol   for source file\n",
      "         .l99   for listing file\n",
      "         .x99   for hexadecimal object file\n",
      " The listing file, object file, and options are all optional,\n",
      " if they are not specified then they will not be produced.\n",
      "\n",
      " The options are specified as single letter small characters:\n",
      "\n",
      "       n  - do not produce register definitions\n",
      "       g  - produce TMS9900 extended instructions\n",
      "       h  - produce TMS99000 extended instructions\n",
      "\n",
  };
  for (const char* line : lines) console_out(s, "%s", line);
}

/// Copies a name from the command line whole; a name too long for its buffer with the extension
/// is remembered as it stands, so that its file is reported as not openable under its full name.
void take_name(char* field, const char*& overlong, const char* name) {
  size_t length = std::strlen(name);
  // The 5 is a four-character extension such as .l99 plus the terminating zero: a name of
  // FILE_NAME_SIZE - 5 characters still fits, one more does not.
  if (length + 5 > FILE_NAME_SIZE) {
    field[0] = '\0';
    overlong = name;
    return;
  }
  std::memcpy(field, name, length + 1);
  overlong = nullptr;
}

// Letters combine, so -pnh clears the register definitions and switches on both instruction sets.
// An unknown letter is reported and marks the line bad, but the letters after it still take
// effect.
static void option_letters(AssemblyState& s, const char* letters, bool& bad) {
  for (const char* p = letters; *p != '\0'; p++) {
    switch (*p) {
      case 'n': s.define_registers = 0; break;
      case 'g': s.extended_set_enabled = 1; break;
      case 'h':
        s.extended_set_enabled = 1;
        s.tms99000_set_enabled = 1;
        break;
      default:
        console_out(s, "Unrecognized Parameter %c\n", *p);
        bad = true;
    }
  }
}

/// Names the symbol of a --define given twice: the name only, checked to hold name characters.
void print_repeated_define(AssemblyState& s, const char* argument) {
  // The first = must exist: REPEATED comes only from an option that was matched together with its
  // =. For --define=AB=5 the name starts at AB, the second = ends it and the length is 2.
  const char* name = std::strchr(argument, '=') + 1;
  const char* end = std::strchr(name, '=');
  int length = end != nullptr ? static_cast<int>(end - name) : static_cast<int>(std::strlen(name));
  console_out(s, "Symbol defined twice on the command line: %.*s\n", length, name);
}

static bool is_register_name(const char* name) {
  for (int n = 0; n < 16; n++) {
    // R15 and its terminator fill the four bytes. Whole names are compared, so r7 matches while
    // R07 and R16 do not.
    char register_name[4];
    std::snprintf(register_name, sizeof register_name, "R%d", n);
    if (equal_ignoring_case(name, register_name)) return true;
  }
  return false;
}

/// While R0 to R15 are predefined they cannot be given another value: their definition is the
/// one every lookup finds.
bool defines_a_register(AssemblyState& s) {
  if (!s.define_registers) return false;
  bool found = false;
  for (int i = 0; i < s.options.define_count; i++) {
    if (!is_register_name(s.options.defines[i].name)) continue;
    console_out(s, "Register symbol given with --define: %s\n", s.options.defines[i].name);
    found = true;
  }
  return found;
}

CommandLineResult parse_command_line(AssemblyState& s, int count, const char* const* arguments) {
  // --help and --version count only as the sole argument; beside others they fall through to the
  // switch on arg[1] and make the line bad.
  if (count == 1 && std::strcmp(arguments[0], "--help") == 0) return CommandLineResult::HELP;
  if (count == 1 && std::strcmp(arguments[0], "--version") == 0) return CommandLineResult::VERSION;
  bool bad = false;
  bool listing_seen = false;
  bool object_seen = false;
  bool source_seen = false;
  for (int i = 0; i < count; i++) {
    const char* arg = arguments[i];
    const char* bad_option = nullptr;
    // Each continue here moves on to the next argument; only NOT_LONG goes on to the rules below.
    switch (parse_long_option(arg, s.options, &bad_option)) {
      case LongOptionResult::TAKEN: continue;
      case LongOptionResult::BAD:
        console_out(s, "Bad value in option %s\n", bad_option);
        bad = true;
        continue;
      case LongOptionResult::REPEATED:
        print_repeated_define(s, arg);
        bad = true;
        continue;
      case LongOptionResult::NOT_LONG: break;
    }
    if (arg[0] != '-') {
      if (source_seen) {
        bad = true;
      } else {
        take_name(s.source_name, s.overlong_source_name, arg);
        source_seen = true;
      }
      continue;
    }
    switch (arg[1]) {
      case 'l':
        if (listing_seen) {
          bad = true;
        } else {
          take_name(s.listing.listing_name, s.overlong_listing_name, arg + 2);
          listing_seen = true;
          s.listing.listing_requested = 1;
        }
        break;
      case 'o':
        if (object_seen) {
          bad = true;
        } else {
          take_name(s.object_name, s.overlong_object_name, arg + 2);
          object_seen = true;
          s.object.object_requested = 1;
        }
        break;
      case 'p':
        option_letters(s, arg + 2, bad);
        break;
      // Also catches a lone - and any unknown long option, whose second character is another -.
      default:
        bad = true;
    }
  }
  // Has to wait for the last argument, because -pn may stand after the --define it permits:
  // --define=R1=5 -pn is accepted in either order.
  if (defines_a_register(s)) bad = true;
  if (bad || !source_seen) return CommandLineResult::BAD;
  return CommandLineResult::RUN;
}
