/*
 * Maps file: URIs to file names and back, working on bytes without checking that they are UTF-8.
 * An absolute name without a NUL byte survives the trip through path_to_uri and uri_to_path
 * unchanged.
 */
#include "yls/uri.h"

namespace yls {

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string uri_to_path(std::string_view uri) {
  static constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size()) return {};
  for (size_t i = 0; i < scheme.size(); ++i) {
    char c = uri[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != scheme[i]) return {};
  }
  std::string_view rest = uri.substr(scheme.size());
  // file://host/path: only the local host is ours.
  size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return {};
  rest.remove_prefix(slash);
  // The query and fragment are cut before decoding, so an escaped %3F stays in the name as a
  // question mark.
  size_t end = rest.find_first_of("?#");
  if (end != std::string_view::npos) rest = rest.substr(0, end);
  std::string path;
  for (size_t i = 0; i < rest.size(); ++i) {
    int high, low;
    // A percent sign without two hex digits after it is kept literally.
    if (rest[i] == '%' && i + 2 < rest.size() && (high = hex_value(rest[i + 1])) >= 0 &&
        (low = hex_value(rest[i + 2])) >= 0) {
      path += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      path += rest[i];
    }
  }
  // A NUL would end the name early in calls that take C strings.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

std::string path_to_uri(std::string_view path) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (char ch : path) {
    // Unsigned, so that bytes from 0x80 up give digit indexes from 0 to 15: 0xC3 becomes %C3.
    unsigned char c = static_cast<unsigned char>(ch);
    bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                 c == '/' || c == '-' || c == '.' || c == '_' || c == '~';
    if (plain) {
      uri += ch;
    } else {
      uri += '%';
      uri += digits[c >> 4];
      uri += digits[c & 15];
    }
  }
  return uri;
}

}  // namespace yls
