#pragma once
// The members of a ZIP archive read back with libzip, for the tests of cartridge packages.
#include <zip.h>

#include <map>
#include <string>

/// The members of an archive, by name; empty when it is no archive.
inline std::map<std::string, std::string> zip_members(const std::string& archive) {
  std::map<std::string, std::string> members;
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* source = zip_source_buffer_create(archive.data(), archive.size(), 0, &ze);
  zip_t* zip = source ? zip_open_from_source(source, ZIP_RDONLY, &ze) : nullptr;
  if (zip == nullptr) {
    if (source != nullptr) zip_source_free(source);
    return members;
  }
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(zip, static_cast<zip_uint64_t>(i), 0, &st);
    std::string bytes(st.size, '\0');
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0);
    zip_fread(f, bytes.data(), st.size);
    zip_fclose(f);
    members[st.name] = bytes;
  }
  zip_close(zip);
  return members;
}
