#pragma once
#include <cstring>
#include <string>
#include <string_view>

#include "common/ascii_case.h"

/// The name after a path's last '/': the whole path when it has none.
inline std::string file_part(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// Whether the file's name ends in EXTENSION (written in small letters, ".bin") in any case and
/// has more before it.
inline bool has_extension(std::string_view path, const char* extension) {
  size_t slash = path.find_last_of('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t n = std::strlen(extension);
  if (name.size() <= n) return false;
  name.remove_prefix(name.size() - n);
  for (size_t i = 0; i < n; i++) {
    unsigned char c = to_lower_ascii(static_cast<unsigned char>(name[i]));
    if (c != static_cast<unsigned char>(extension[i])) return false;
  }
  return true;
}
