#pragma once
// The checks the disk fuzz targets make, shared with the replay of their saved inputs in the
// tests: whatever the bytes, reading ends ordinarily, every file read stays inside what was
// read, and what is written reads back the same.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "disk/disk_image.h"
#include "disk/tifiles.h"

namespace diskfuzz {

/// "" when a file survives being wrapped in a TIFILES header and read back, else what differs.
inline std::string tifiles_round_trip_problem(const TiFile& file) {
  TiFile back;
  std::string error;
  std::vector<uint8_t> wrapped = tifiles_wrap(file);
  if (!tifiles_unwrap(wrapped, &back, &error)) return "a wrapped file does not unwrap: " + error;
  std::string name = file.name.substr(0, TI_NAME_SIZE);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
  if (back.sectors != file.sectors || back.flags != file.flags ||
      back.level3_records != file.level3_records || back.eof_offset != file.eof_offset ||
      back.record_length != file.record_length || back.name != name) {
    return "a wrapped file reads back different";
  }
  return "";
}

/// Reads bytes as a disk image, then lists, checks and extracts every file and, when the image
/// allows changes, adds and removes one; "" when everything behaved, else the fault.
inline std::string disk_image_problem(const uint8_t* data, size_t size) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  DiskImage image;
  std::string error;
  if (!DiskImage::read(std::vector<uint8_t>(data, data + size), &image, &error)) return "";
  if (image.bytes().size() != size) return "the image's bytes changed when read";
  bool blocked = false;
  for (const DiskFault& f : image.faults()) blocked = blocked || f.blocks_changes;
  for (const DiskEntry& entry : image.catalogue()) {
    TiFile file;
    if (!image.find(entry.name, &file, &error)) continue;
    if (file.sectors.size() % TI_SECTOR_SIZE != 0 || file.sectors.size() > size) {
      return "a file holds more than the image";
    }
    std::vector<uint8_t> host;
    ti_file_host_bytes(file, &host, &error);
    if (host_file_name(file.name).find('/') != std::string::npos) return "a host name with '/'";
    std::string round_trip = tifiles_round_trip_problem(file);
    if (!round_trip.empty()) return round_trip;
  }
  if (blocked) return "";
  const std::vector<uint8_t> before = image.bytes();
  TiFile extra = make_program_file("FUZZ", std::vector<uint8_t>(300, 0x42));
  if (!image.add(extra, true, &error)) {
    if (image.bytes() != before) return "a refused add changed the image";
    if (error.find("would leave a fault") != std::string::npos) return "add: " + error;
    return "";
  }
  TiFile back;
  if (!image.find("FUZZ", &back, &error) || back.sectors != extra.sectors) {
    return "an added file does not read back";
  }
  if (!image.remove("FUZZ", true, &error)) return "an added file cannot be removed: " + error;
  return "";
}

/// Reads bytes as a TIFILES file, takes its contents out and wraps it again; and makes a file of
/// the bytes as each kind of type; "" when everything behaved, else the fault.
inline std::string tifiles_problem(const uint8_t* data, size_t size) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  std::vector<uint8_t> bytes(data, data + size);
  TiFile file;
  std::string error;
  if (tifiles_unwrap(bytes, &file, &error)) {
    std::vector<uint8_t> host;
    ti_file_host_bytes(file, &host, &error);
    ti_file_problems(file);
    std::string round_trip = tifiles_round_trip_problem(file);
    if (!round_trip.empty()) return round_trip;
  }
  // The first byte picks a type; a file made of the rest gives its bytes back.
  if (bytes.empty()) return "";
  static const char* const TYPES[] = {"program", "dis/var 80", "int/var 254", "int/fix 13"};
  TiFileType type;
  parse_ti_file_type(TYPES[bytes[0] % 4], &type);
  std::vector<uint8_t> rest(bytes.begin() + 1, bytes.end());
  if (!make_ti_file("F", type, rest, &file, &error)) return "";
  std::vector<uint8_t> host;
  if (!ti_file_host_bytes(file, &host, &error)) return "a made file does not read: " + error;
  // Programs and INTERNAL records come back as they went, a FIXED file's last record padded with
  // zeros; DISPLAY lines lose their carriage returns.
  if (type.internal && !type.variable) rest.resize((rest.size() + 12) / 13 * 13, 0);
  if ((type.program || type.internal) && host != rest) return "a made file gives other bytes back";
  return tifiles_round_trip_problem(file);
}

}  // namespace diskfuzz
