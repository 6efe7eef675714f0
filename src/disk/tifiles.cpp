#include "disk/tifiles.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr char MARK[] = "\x07TIFILES";
constexpr size_t MARK_SIZE = 8;

// Offsets in a TIFILES header.
constexpr size_t SECTORS_AT = 0x08;
constexpr size_t FLAGS_AT = 0x0A;
constexpr size_t PER_SECTOR_AT = 0x0B;
constexpr size_t EOF_AT = 0x0C;
constexpr size_t RECORD_LENGTH_AT = 0x0D;
constexpr size_t LEVEL3_AT = 0x0E;
constexpr size_t NAME_AT = 0x10;
constexpr size_t CREATED_AT = 0x1E;
constexpr size_t UPDATED_AT = 0x22;

// Offsets in the older header, a descriptor record's first bytes.
constexpr size_t OLD_FLAGS_AT = 0x0C;
constexpr size_t OLD_PER_SECTOR_AT = 0x0D;
constexpr size_t OLD_SECTORS_AT = 0x0E;
constexpr size_t OLD_EOF_AT = 0x10;
constexpr size_t OLD_RECORD_LENGTH_AT = 0x11;
constexpr size_t OLD_LEVEL3_AT = 0x12;
constexpr size_t OLD_CREATED_AT = 0x14;
constexpr size_t OLD_UPDATED_AT = 0x18;
constexpr size_t OLD_FIELDS_END = 0x1C;

void put_word(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}
uint16_t word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
uint16_t little_word_at(std::span<const uint8_t> bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

std::string name_at(std::span<const uint8_t> bytes, size_t at) {
  std::string name(reinterpret_cast<const char*>(bytes.data() + at), TI_NAME_SIZE);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  return name;
}

// The sectors after the header: a body short of its last sector's padding is padded with zeros,
// bytes past the sector count are ignored.
bool take_sectors(std::span<const uint8_t> bytes, size_t count, TiFile* file, std::string* error) {
  size_t body = bytes.size() - TIFILES_HEADER_SIZE;
  size_t wanted = count * TI_SECTOR_SIZE;
  if (body + TI_SECTOR_SIZE <= wanted) {
    *error = "the header counts " + std::to_string(count) + " sectors, the file holds " +
             std::to_string(body) + " bytes after the header";
    return false;
  }
  file->sectors.assign(wanted, 0);
  std::copy_n(bytes.begin() + TIFILES_HEADER_SIZE, std::min(body, wanted), file->sectors.begin());
  return true;
}

bool body_fits(std::span<const uint8_t> bytes, size_t count) {
  size_t body = bytes.size() - TIFILES_HEADER_SIZE;
  size_t wanted = count * TI_SECTOR_SIZE;
  return body <= wanted && body + TI_SECTOR_SIZE > wanted;
}

}  // namespace

std::vector<uint8_t> tifiles_wrap(const TiFile& file) {
  std::vector<uint8_t> out(TIFILES_HEADER_SIZE, 0);
  std::memcpy(out.data(), MARK, MARK_SIZE);
  put_word(&out[SECTORS_AT], ti_file_sector_count(file));
  out[FLAGS_AT] = file.flags;
  out[PER_SECTOR_AT] = file.records_per_sector;
  out[EOF_AT] = file.eof_offset;
  out[RECORD_LENGTH_AT] = file.record_length;
  out[LEVEL3_AT] = static_cast<uint8_t>(file.level3_records);
  out[LEVEL3_AT + 1] = static_cast<uint8_t>(file.level3_records >> 8);
  for (size_t i = 0; i < TI_NAME_SIZE; ++i) {
    out[NAME_AT + i] = i < file.name.size() ? static_cast<uint8_t>(file.name[i]) : ' ';
  }
  put_word(&out[CREATED_AT], file.created.time);
  put_word(&out[CREATED_AT + 2], file.created.date);
  put_word(&out[UPDATED_AT], file.updated.time);
  put_word(&out[UPDATED_AT + 2], file.updated.date);
  out.insert(out.end(), file.sectors.begin(), file.sectors.end());
  return out;
}

bool has_tifiles_mark(std::span<const uint8_t> bytes) {
  return bytes.size() >= MARK_SIZE && std::memcmp(bytes.data(), MARK, MARK_SIZE) == 0;
}

bool has_old_file_header(std::span<const uint8_t> bytes) {
  if (bytes.size() < TIFILES_HEADER_SIZE || has_tifiles_mark(bytes)) return false;
  std::string error;
  if (!check_ti_name(name_at(bytes, 0), &error)) return false;
  if (bytes[TI_NAME_SIZE] != 0 || bytes[TI_NAME_SIZE + 1] != 0) return false;
  for (size_t i = OLD_FIELDS_END; i < TIFILES_HEADER_SIZE; ++i) {
    if (bytes[i] != 0) return false;
  }
  return body_fits(bytes, word_at(bytes, OLD_SECTORS_AT));
}

bool tifiles_unwrap(std::span<const uint8_t> bytes, TiFile* file, std::string* error) {
  if (bytes.size() < TIFILES_HEADER_SIZE) {
    *error = "shorter than a TIFILES header";
    return false;
  }
  TiFile result;
  size_t count = 0;
  if (has_tifiles_mark(bytes)) {
    count = word_at(bytes, SECTORS_AT);
    result.flags = bytes[FLAGS_AT];
    result.records_per_sector = bytes[PER_SECTOR_AT];
    result.eof_offset = bytes[EOF_AT];
    result.record_length = bytes[RECORD_LENGTH_AT];
    result.level3_records = little_word_at(bytes, LEVEL3_AT);
    result.name = name_at(bytes, NAME_AT);
    result.created = {word_at(bytes, CREATED_AT), word_at(bytes, CREATED_AT + 2)};
    result.updated = {word_at(bytes, UPDATED_AT), word_at(bytes, UPDATED_AT + 2)};
  } else if (has_old_file_header(bytes)) {
    count = word_at(bytes, OLD_SECTORS_AT);
    result.flags = bytes[OLD_FLAGS_AT];
    result.records_per_sector = bytes[OLD_PER_SECTOR_AT];
    result.eof_offset = bytes[OLD_EOF_AT];
    result.record_length = bytes[OLD_RECORD_LENGTH_AT];
    result.level3_records = little_word_at(bytes, OLD_LEVEL3_AT);
    result.name = name_at(bytes, 0);
    result.created = {word_at(bytes, OLD_CREATED_AT), word_at(bytes, OLD_CREATED_AT + 2)};
    result.updated = {word_at(bytes, OLD_UPDATED_AT), word_at(bytes, OLD_UPDATED_AT + 2)};
  } else {
    *error = "neither a TIFILES file nor a file with the older per-file header";
    return false;
  }
  if (!take_sectors(bytes, count, &result, error)) return false;
  *file = std::move(result);
  return true;
}
