#pragma once
// A TI file as the disk software stores it: a descriptor (name, type, record layout, dates) and
// whole 256-byte sectors of records or program bytes. Disk images and TIFILES files hold the same
// fields; this module turns host bytes into such a file and back.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tiformat/ti_format.h"

constexpr int TI_SECTOR_SIZE = 256;
/// The longest record a VARIABLE file can hold: its length byte and the sector's end mark fit too.
constexpr int TI_MAX_VARIABLE_RECORD = 254;

/// Bits of a file's flags byte, as a descriptor record and a TIFILES header hold them.
namespace ti_flag {
constexpr uint8_t PROGRAM = 0x01;
constexpr uint8_t INTERNAL = 0x02;
constexpr uint8_t PROTECTED = 0x08;
constexpr uint8_t VARIABLE = 0x80;
}  // namespace ti_flag

/// A file's type: PROGRAM, or DISPLAY or INTERNAL records of a fixed or variable length.
struct TiFileType {
  bool program = true;
  bool internal = false;
  bool variable = false;
  uint8_t record_length = 0;
};

/// A time word and a date word as TI disks store them.
struct TiTimestamp {
  uint16_t time = 0;
  uint16_t date = 0;
};

/// A file as its descriptor and its sectors hold it.
struct TiFile {
  std::string name;
  uint8_t flags = ti_flag::PROGRAM;
  uint8_t records_per_sector = 0;
  uint8_t eof_offset = 0;
  uint8_t record_length = 0;
  uint16_t level3_records = 0;
  TiTimestamp created;
  TiTimestamp updated;
  /// Whole sectors, 256 bytes each.
  std::vector<uint8_t> sectors;
};

/// Where a header keeps a file's fields: a disk's descriptor record (and the older per-file
/// header, which is its first bytes) and a TIFILES header hold the same fields at other offsets.
struct TiFieldOffsets {
  size_t sectors;  // big-endian word
  size_t flags;
  size_t records_per_sector;
  size_t eof_offset;
  size_t record_length;
  size_t level3_records;  // little-endian word
  size_t created;         // time word, date word
  size_t updated;
};
/// The fields' offsets in a file descriptor record.
inline constexpr TiFieldOffsets DESCRIPTOR_FIELDS = {0x0E, 0x0C, 0x0D, 0x10, 0x11,
                                                     0x12, 0x14, 0x18};
/// The fields' offsets in a TIFILES header.
inline constexpr TiFieldOffsets TIFILES_FIELDS = {0x08, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x1E, 0x22};
/// Reads the fields of a header of at least 0x26 bytes into file (name and sectors aside) and
/// gives the sector count the header states.
uint16_t read_ti_fields(const uint8_t* header, const TiFieldOffsets& at, TiFile* file);
/// Writes a file's fields into a header, the sector count from its sectors.
void put_ti_fields(uint8_t* header, const TiFieldOffsets& at, const TiFile& file);

/// Reads a type as a user writes it ("program", "dis/fix 80", "INT/VAR254"); false when it is none.
bool parse_ti_file_type(std::string_view text, TiFileType* type);
/// The type as a catalogue shows it: "PROGRAM", "DIS/FIX 80", "INT/VAR 254".
std::string ti_file_type_text(const TiFileType& type);
/// The type that a file's flags and record length give.
TiFileType ti_file_type(const TiFile& file);
/// True when a file's flags mark it write-protected.
inline bool ti_file_protected(const TiFile& file) { return (file.flags & ti_flag::PROTECTED) != 0; }
/// The number of whole sectors a file holds.
inline uint16_t ti_file_sector_count(const TiFile& file) {
  return static_cast<uint16_t>(file.sectors.size() / TI_SECTOR_SIZE);
}

/// The time and date words of a moment (UTC when SOURCE_DATE_EPOCH fixes the clock, else local).
TiTimestamp ti_timestamp(int64_t seconds);
/// The text of a timestamp ("2024-03-05 14:07:36"), empty when it holds no date.
std::string ti_timestamp_text(const TiTimestamp& stamp);

/// The usual TI name of a host file: its name without folder and extension, in capitals, cut to
/// 10 characters.
std::string default_ti_name(std::string_view path);

/// True for an object file: printable lines whose first record starts with a module item.
bool is_object_file(std::span<const uint8_t> bytes);
/// True for printable text (lines of printable characters and tabs).
bool is_text_file(std::span<const uint8_t> bytes);

/// Packs records into a new file of a record type, dated now; false with the reason when a record
/// is too long for the type.
bool make_record_file(std::string_view name, const TiFileType& type,
                      const std::vector<std::string>& records, TiFile* file, std::string* error);
/// Makes a PROGRAM file of bytes, dated now.
TiFile make_program_file(std::string_view name, std::span<const uint8_t> bytes);
/// Makes a file of host bytes, dated now: a PROGRAM file's bytes, a DISPLAY file's lines (or,
/// with no line end at all in a FIXED file, pieces of the record length), an INTERNAL file's
/// pieces of the record length; false with the reason (naming the line) when it does not fit.
bool make_ti_file(std::string_view name, const TiFileType& type, std::span<const uint8_t> bytes,
                  TiFile* file, std::string* error);

/// The bytes of a PROGRAM file (its sectors up to the end-of-file offset).
std::vector<uint8_t> ti_program_bytes(const TiFile& file);
/// The records of a FIXED or VARIABLE file; false with the reason when its sectors do not hold
/// what its descriptor says.
bool ti_file_records(const TiFile& file, std::vector<std::string>* records, std::string* error);
/// The file as host bytes: a program's bytes, a DISPLAY file's records as lines, an INTERNAL
/// file's records back to back; false with the reason when the file is damaged.
bool ti_file_host_bytes(const TiFile& file, std::vector<uint8_t>* bytes, std::string* error);
/// Every way in which a file's descriptor disagrees with its type or its sectors, as texts.
std::vector<std::string> ti_file_problems(const TiFile& file);
