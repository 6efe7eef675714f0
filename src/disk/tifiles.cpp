/*
 * Turns a TiFile into the bytes of a TIFILES file and back: a header of 128 bytes, then whole
 * sectors. Reading looks for the mark first and then puts the bytes to the strict test for the
 * older header. The answer picks the field offsets and the place of the name, after which both
 * forms share the code that copies the sectors. The problem check reads a file in this same way
 * before it judges the name and the descriptor.
 */
#include "disk/tifiles.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char MARK[] = "\x07TIFILES";
// Leaves out the null that closes the string literal, which is not part of the header.
constexpr size_t MARK_SIZE = 8;

// The name in a TIFILES header; its other fields are at TIFILES_FIELDS.
constexpr size_t NAME_AT = 0x10;
// The older header is a descriptor record's first bytes: the name, then DESCRIPTOR_FIELDS.
constexpr size_t OLD_FIELDS_END = 0x1C;

uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
// Padding is cut from the end only, so a field of nothing but spaces or nulls gives an empty name.
std::string name_at(std::span<const uint8_t> bytes, size_t at) {
  std::string name(reinterpret_cast<const char*>(bytes.data() + at), TI_NAME_SIZE);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

// The sectors after the header; bytes past the sector count are ignored. A body shorter than the
// count is a file cut short: what it lacks is not known, so it is refused, not padded.
bool take_sectors(std::span<const uint8_t> bytes, size_t count, TiFile* file, std::string* error) {
  size_t body = bytes.size() - TIFILES_HEADER_SIZE;
  size_t wanted = count * TI_SECTOR_SIZE;
  if (body < wanted) {
    *error = "cut short: the header counts " + std::to_string(count) +
             (count == 1 ? " sector (" : " sectors (") + std::to_string(wanted) +
             " bytes), the file holds " + std::to_string(body) + " bytes after the header";
    return false;
  }
  file->sectors.assign(bytes.begin() + TIFILES_HEADER_SIZE,
                       bytes.begin() + static_cast<ptrdiff_t>(TIFILES_HEADER_SIZE + wanted));
  return true;
}

// The body may lack up to 255 bytes of its last sector: for 3 counted sectors (768 bytes) it may
// hold 513 to 768. This serves only to recognise the older header; take_sectors still refuses a
// body under 768.
bool body_fits(std::span<const uint8_t> bytes, size_t count) {
  size_t body = bytes.size() - TIFILES_HEADER_SIZE;
  size_t wanted = count * TI_SECTOR_SIZE;
  return body <= wanted && body + TI_SECTOR_SIZE > wanted;
}

}  // namespace

std::vector<uint8_t> tifiles_wrap(const TiFile& file) {
  std::vector<uint8_t> out(TIFILES_HEADER_SIZE, 0);
  std::memcpy(out.data(), MARK, MARK_SIZE);
  put_ti_fields(out.data(), TIFILES_FIELDS, file);
  for (size_t i = 0; i < TI_NAME_SIZE; ++i) {
    // Fills a short name up with spaces and drops what goes past TI_NAME_SIZE.
    out[NAME_AT + i] = i < file.name.size() ? static_cast<uint8_t>(file.name[i]) : ' ';
  }
  out.insert(out.end(), file.sectors.begin(), file.sectors.end());
  return out;
}

bool has_tifiles_mark(std::span<const uint8_t> bytes) {
  return bytes.size() >= MARK_SIZE && std::memcmp(bytes.data(), MARK, MARK_SIZE) == 0;
}

bool has_old_file_header(std::span<const uint8_t> bytes) {
  // The size is tested first, as the checks below read up to the header's last byte.
  if (bytes.size() < TIFILES_HEADER_SIZE || has_tifiles_mark(bytes)) return false;
  std::string error;
  if (!check_ti_name(name_at(bytes, 0), &error)) return false;
  if (bytes[TI_NAME_SIZE] != 0 || bytes[TI_NAME_SIZE + 1] != 0) return false;
  for (size_t i = OLD_FIELDS_END; i < TIFILES_HEADER_SIZE; ++i) {
    if (bytes[i] != 0) return false;
  }
  return body_fits(bytes, word_at(bytes, DESCRIPTOR_FIELDS.sectors));
}

std::vector<std::string> tifiles_problems(std::span<const uint8_t> bytes) {
  TiFile file;
  std::string error;
  // Bytes that cannot be unwrapped give this one problem, since there is no file to check further.
  if (!tifiles_unwrap(bytes, &file, &error)) return {error};
  std::vector<std::string> problems;
  if (!file.name.empty() && !check_ti_name(file.name, &error)) problems.push_back(error);
  for (std::string& p : ti_file_problems(file)) problems.push_back(std::move(p));
  return problems;
}

bool tifiles_unwrap(std::span<const uint8_t> bytes, TiFile* file, std::string* error) {
  if (bytes.size() < TIFILES_HEADER_SIZE) {
    *error = "shorter than a TIFILES header";
    return false;
  }
  // Filled on the side, so that *file keeps its old contents when reading fails.
  TiFile result;
  size_t count = 0;
  if (has_tifiles_mark(bytes)) {
    count = read_ti_fields(bytes.data(), TIFILES_FIELDS, &result);
    result.name = name_at(bytes, NAME_AT);
  } else if (has_old_file_header(bytes)) {
    count = read_ti_fields(bytes.data(), DESCRIPTOR_FIELDS, &result);
    result.name = name_at(bytes, 0);
  } else {
    *error = "neither a TIFILES file nor a file with the older per-file header";
    return false;
  }
  if (!take_sectors(bytes, count, &result, error)) return false;
  *file = std::move(result);
  return true;
}
