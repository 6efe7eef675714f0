#include "driver/options.h"

#include <cstring>

namespace {

/// The value after "--name=" when the argument is exactly that option with a value.
const char* value_of(const char* argument, const char* name) {
  size_t length = std::strlen(name);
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
  if (*value == '\0' || options.include_dir_count == MAX_INCLUDE_DIRS) return LongOptionResult::BAD;
  options.include_dirs[options.include_dir_count++] = value;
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
  };
  for (const Row& row : WITH_VALUE) {
    const char* value = value_of(argument, row.name);
    if (value == nullptr) continue;
    LongOptionResult result = row.take(value, options);
    if (result == LongOptionResult::BAD) *bad_option = row.name;
    return result;
  }
  return LongOptionResult::NOT_LONG;
}
