/*
 * Matches one argument against the long options and stores its value in AssemblerOptions.
 * parse_long_option looks for the table row whose name stands before the =, and that row's
 * function checks the value before storing it. A repeated --diagnostics or --dialect replaces the
 * earlier choice, while --include and --define add to tables with a fixed limit.
 */
#include "driver/options.h"

#include <cstring>

#include "common/ascii_case.h"

namespace {

/// The value after "--name=" when the argument is exactly that option with a value.
const char* value_of(const char* argument, const char* name) {
  size_t length = std::strlen(name);
  // Testing for = right after the name keeps longer names out: --defines=A does not match
  // --define. For --define=A=5 the value is A=5, as only the first = is consumed.
  if (std::strncmp(argument, name, length) != 0 || argument[length] != '=') return nullptr;
  return argument + length + 1;
}

LongOptionResult take_diagnostics(const char* value, AssemblerOptions& options) {
  if (std::strcmp(value, "gnu") == 0) {
    options.diagnostics = DiagnosticsFormat::GNU;
  } else if (std::strcmp(value, "json") == 0) {
    options.diagnostics = DiagnosticsFormat::JSON;
  } else if (std::strcmp(value, "classic") == 0) {
    options.diagnostics = DiagnosticsFormat::CLASSIC;
  } else {
    return LongOptionResult::BAD;
  }
  return LongOptionResult::TAKEN;
}

LongOptionResult take_dialect(const char* value, AssemblerOptions& options) {
  if (std::strcmp(value, "ea") == 0) {
    options.dialect = Dialect::EDITOR_ASSEMBLER;
  } else if (std::strcmp(value, "native") == 0) {
    options.dialect = Dialect::NATIVE;
  } else {
    return LongOptionResult::BAD;
  }
  return LongOptionResult::TAKEN;
}

LongOptionResult take_include(const char* value, AssemblerOptions& options) {
  // An empty folder name is refused, and so is one more than MAX_INCLUDE_DIRS. The order of the
  // options is the order in the table.
  if (*value == '\0' || options.include_dir_count == MAX_INCLUDE_DIRS) return LongOptionResult::BAD;
  options.include_dirs[options.include_dir_count++] = value;
  return LongOptionResult::TAKEN;
}

bool is_name_start(char c) {
  unsigned char u = to_upper_ascii(static_cast<unsigned char>(c));
  return (u >= 'A' && u <= 'Z') || c == '$' || c == '.' || c == '_';
}

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

/// A value of one to four hexadecimal digits.
bool parse_define_hex(const char* digits, uint16_t& value) {
  int count = 0;
  uint32_t v = 0;
  for (const char* p = digits; *p != '\0'; p++, count++) {
    unsigned char c = to_upper_ascii(static_cast<unsigned char>(*p));
    int digit = c >= '0' && c <= '9' ? c - '0' : (c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1);
    // The limit counts digits, not size, so >00FF gives 255 but >000FF is refused.
    if (digit < 0 || count == 4) return false;
    v = v * 16 + static_cast<uint32_t>(digit);
  }
  value = static_cast<uint16_t>(v);
  return count > 0;
}

/// Decimal 0 to 65535, >HHHH or 0xHHHH.
bool parse_define_value(const char* text, uint16_t& value) {
  if (text[0] == '>') return parse_define_hex(text + 1, value);
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'))
    return parse_define_hex(text + 2, value);
  uint32_t v = 0;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + static_cast<uint32_t>(*p - '0');
    // Checked after every digit, so v never exceeds 65535 * 10 + 9 and cannot overflow its 32
    // bits; 65535 passes and 65536 fails.
    if (v > 0xFFFF) return false;
  }
  value = static_cast<uint16_t>(v);
  // Refuses the empty value of NAME=, for which the loop above runs no turn.
  return text[0] != '\0';
}

/// NAME or NAME=VALUE: a symbol name as a source may write it, and a value for it.
LongOptionResult take_define(const char* text, AssemblerOptions& options) {
  // The full table is tested first, so with no place left even a repeated name gives BAD, not
  // REPEATED.
  if (options.define_count == MAX_COMMAND_LINE_DEFINES || !is_name_start(text[0])) {
    return LongOptionResult::BAD;
  }
  CommandLineDefine define;
  int length = 0;
  for (; is_name_char(text[length]); length++) {
    // Leaves room for the terminator: a name of DEFINE_NAME_SIZE - 1 characters ends the loop
    // normally, one more is refused rather than cut.
    if (length == DEFINE_NAME_SIZE - 1) return LongOptionResult::BAD;
    define.name[length] = text[length];
  }
  define.name[length] = '\0';
  if (text[length] == '=') {
    if (!parse_define_value(text + length + 1, define.value)) return LongOptionResult::BAD;
  } else if (text[length] != '\0') {
    return LongOptionResult::BAD;
  }
  // Comes after the value check, so a repeated name with a bad value gives BAD. The first
  // definition stays as it was in both cases.
  if (find_define(options, define.name) != nullptr) return LongOptionResult::REPEATED;
  options.defines[options.define_count++] = define;
  return LongOptionResult::TAKEN;
}

}  // namespace

LongOptionResult parse_long_option(const char* argument, AssemblerOptions& options,
                                   const char** bad_option) {
  if (argument[0] != '-' || argument[1] != '-') return LongOptionResult::NOT_LONG;
  if (std::strcmp(argument, "--symbols") == 0) {
    options.symbol_table = true;
    return LongOptionResult::TAKEN;
  }
  struct Row {
    const char* name;
    LongOptionResult (*take)(const char* value, AssemblerOptions& options);
  };
  static constexpr Row WITH_VALUE[] = {
      {"--diagnostics", take_diagnostics},
      {"--dialect", take_dialect},
      {"--include", take_include},
      {"--define", take_define},
  };
  for (const Row& row : WITH_VALUE) {
    const char* value = value_of(argument, row.name);
    if (value == nullptr) continue;
    LongOptionResult result = row.take(value, options);
    if (result == LongOptionResult::BAD) *bad_option = row.name;
    return result;
  }
  // Also reached by a known name without its =, such as a bare --define, which parse_command_line
  // then treats as a bad argument.
  return LongOptionResult::NOT_LONG;
}
