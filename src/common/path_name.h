#pragma once
// The name part of a host path.
#include <string>
#include <string_view>

#include "common/ascii_case.h"

/// The name after the path's last '/' (the whole path when it has none).
inline std::string file_part(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// True when the path's name is longer than EXTENSION (in small letters, with its dot) and ends
/// with it in either case.
inline bool has_extension(const std::string& path, std::string_view extension) {
  std::string name = file_part(path);
  size_t n = extension.size();
  if (name.size() <= n) return false;
  for (size_t i = 0; i < n; i++) {
    if (to_lower_ascii(static_cast<unsigned char>(name[name.size() - n + i])) != extension[i])
      return false;
  }
  return true;
}
