#pragma once
#include <string>
#include <string_view>

namespace yls {

/// The file name of a file: URI (percent escapes decoded); empty for other schemes.
std::string uri_to_path(std::string_view uri);
/// The file: URI of an absolute file name, with the bytes that need it percent-escaped.
std::string path_to_uri(std::string_view path);

}  // namespace yls
