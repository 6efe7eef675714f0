/*
 * Converts between host bytes and a TI file held in memory as 256-byte sectors plus descriptor
 * fields. On the way in, a type is parsed from text, host bytes are cut into records, the records
 * are packed into sectors, and the descriptor fields are set to match. On the way out, those
 * fields drive the reading of the records, which are then joined into host bytes. Functions that
 * can fail return false with a reason in error, and the builders hand over their result only once
 * it is complete. The field readers and writers at the end move the same descriptor values to and
 * from a raw header.
 */
#include "disk/ti_file.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "common/ascii_case.h"
#include "common/clock.h"

namespace {

// The sector count is written to a header as a 16-bit word, so a larger file could not be
// described.
constexpr size_t MAX_SECTORS = 0xFFFF;
// For a FIXED file level3_records counts records, and that field has 16 bits.
constexpr size_t MAX_FIXED_RECORDS = 0xFFFF;
// Stands where the next record's length byte would be, so no record in a VARIABLE sector can have
// length 255.
constexpr uint8_t VARIABLE_SECTOR_END = 0xFF;

// Removes a leading word from text, ignoring the case of text; the forms themselves must be in
// lower case. The long form is tried first: with "internal", matching "int" first would leave
// "ernal" behind and the '/' check in the caller would fail. On false, text is unchanged.
bool take_word(std::string_view& text, std::string_view short_form, std::string_view long_form) {
  for (std::string_view form : {long_form, short_form}) {
    if (text.size() >= form.size()) {
      bool same = true;
      for (size_t i = 0; i < form.size(); ++i) {
        if (to_lower_ascii(text[i]) != form[i]) same = false;
      }
      if (same) {
        text.remove_prefix(form.size());
        return true;
      }
    }
  }
  return false;
}

// Accepts optional blanks and then one to three digits, nothing after them, so both "VAR80" and
// "VAR 80" parse. The three-digit cap keeps value at 999 or less before the range check, so it
// cannot overflow.
bool read_record_length(std::string_view text, uint8_t* length) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (text.empty() || text.size() > 3) return false;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value < 1 || value > 255) return false;
  *length = static_cast<uint8_t>(value);
  return true;
}

// A VARIABLE record takes one more byte for its length: VAR 127 gives 256 / 128 = 2, FIX 127 gives
// 256 / 127 = 2, but VAR 128 gives 1 where FIX 128 gives 2. FIX 1 would give 256, which does not
// fit the result, so make_record_file refuses it.
uint8_t records_per_sector(const TiFileType& type) {
  if (type.program || type.record_length == 0) return 0;
  int per_record = type.record_length + (type.variable ? 1 : 0);
  return static_cast<uint8_t>(TI_SECTOR_SIZE / per_record);
}

// DISPLAY and FIXED have no bit of their own; they are the absence of INTERNAL and VARIABLE.
uint8_t type_flags(const TiFileType& type) {
  if (type.program) return ti_flag::PROGRAM;
  return static_cast<uint8_t>((type.internal ? ti_flag::INTERNAL : 0) |
                              (type.variable ? ti_flag::VARIABLE : 0));
}

// Fills in what follows from the name and type alone; the sectors, level3_records and eof_offset
// are left to the packing functions.
TiFile blank_file(std::string_view name, const TiFileType& type) {
  TiFile file;
  file.name = std::string(name);
  file.flags = type_flags(type);
  file.record_length = type.program ? 0 : type.record_length;
  file.records_per_sector = records_per_sector(type);
  file.created = ti_timestamp(clock_now());
  file.updated = file.created;
  return file;
}

// Records never straddle a sector. With FIX 80, three fit in 240 bytes, the last 16 bytes stay
// zero, and the fourth record starts at offset 256. The caller must have made sure that
// records_per_sector is not 0, that no record exceeds the length and that the count fits 16 bits.
void pack_fixed(const TiFileType& type, const std::vector<std::string>& records, TiFile* file) {
  const size_t length = type.record_length;
  const size_t per_sector = file->records_per_sector;
  const size_t sectors = (records.size() + per_sector - 1) / per_sector;
  // Short records are filled up to the full length, with blanks in a DISPLAY file and zeros in an
  // INTERNAL one.
  const uint8_t pad = type.internal ? 0 : ' ';
  file->sectors.assign(sectors * TI_SECTOR_SIZE, 0);
  for (size_t i = 0; i < records.size(); ++i) {
    uint8_t* at =
        file->sectors.data() + (i / per_sector) * TI_SECTOR_SIZE + (i % per_sector) * length;
    for (size_t k = 0; k < length; ++k) {
      at[k] = k < records[i].size() ? static_cast<uint8_t>(records[i][k]) : pad;
    }
  }
  file->level3_records = static_cast<uint16_t>(records.size());
  // The number of records in the last sector, from 1 to per_sector. Four FIX 80 records leave one
  // there, giving offset 80; two FIX 128 records fill it, and 256 wraps to 0, which stands for a
  // full sector.
  size_t in_last = records.empty() ? 0 : (records.size() - 1) % per_sector + 1;
  file->eof_offset = static_cast<uint8_t>(in_last * length % TI_SECTOR_SIZE);
}

// Each record is stored as a length byte and its text, and an end mark closes each sector. Here
// level3_records counts sectors, not records, and eof_offset is the position of the last end mark.
void pack_variable(const std::vector<std::string>& records, TiFile* file) {
  std::vector<uint8_t>& out = file->sectors;
  size_t used = 0;
  for (const std::string& record : records) {
    // The second + 1 reserves room for the end mark. After three 80-byte records used is 243, and
    // a fourth would need 243 + 82 = 325 bytes, so it opens a new sector. A 254-byte record just
    // fits an empty one, and used never passes 255.
    if (out.empty() || used + 1 + record.size() + 1 > TI_SECTOR_SIZE) {
      // The old sector must be closed before the resize, because its position is worked out from
      // the current end of out.
      if (!out.empty()) out[out.size() - TI_SECTOR_SIZE + used] = VARIABLE_SECTOR_END;
      out.resize(out.size() + TI_SECTOR_SIZE, 0);
      used = 0;
    }
    // Taken afresh for each record, since the resize may have moved the buffer.
    uint8_t* at = out.data() + out.size() - TI_SECTOR_SIZE + used;
    at[0] = static_cast<uint8_t>(record.size());
    for (size_t k = 0; k < record.size(); ++k) at[1 + k] = static_cast<uint8_t>(record[k]);
    used += 1 + record.size();
  }
  if (!out.empty()) out[out.size() - TI_SECTOR_SIZE + used] = VARIABLE_SECTOR_END;
  file->level3_records = static_cast<uint16_t>(out.size() / TI_SECTOR_SIZE);
  file->eof_offset = static_cast<uint8_t>(used);
}

// A DISPLAY file's lines: a line feed ends each, a carriage return before it is dropped; a last
// line without a line feed counts too.
std::vector<std::string> split_lines(std::span<const uint8_t> bytes) {
  std::vector<std::string> lines;
  std::string line;
  for (uint8_t b : bytes) {
    if (b == '\n') {
      // Only the carriage return right before the line feed goes; others stay part of the line. An
      // empty line still becomes an empty record.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(std::move(line));
      // A moved-from string has unspecified contents, so it is cleared before the next line is
      // collected.
      line.clear();
    } else {
      line.push_back(static_cast<char>(b));
    }
  }
  if (!line.empty()) lines.push_back(std::move(line));
  return lines;
}

// The last piece may be shorter, and empty input gives no pieces. The length must be at least 1,
// or the loop would not advance.
std::vector<std::string> split_pieces(std::span<const uint8_t> bytes, size_t length) {
  std::vector<std::string> pieces;
  for (size_t at = 0; at < bytes.size(); at += length) {
    size_t n = std::min(length, bytes.size() - at);
    pieces.emplace_back(reinterpret_cast<const char*>(bytes.data() + at), n);
  }
  return pieces;
}

bool has_line_end(std::span<const uint8_t> bytes) {
  for (uint8_t b : bytes) {
    if (b == '\n' || b == '\r') return true;
  }
  return false;
}

// The longest record that can be stored, which for VARIABLE may be less than the type's declared
// length because the length byte and end mark share the sector with it.
size_t record_limit(const TiFileType& type) {
  return type.variable && type.record_length > TI_MAX_VARIABLE_RECORD ? TI_MAX_VARIABLE_RECORD
                                                                      : type.record_length;
}

// Appends to records without clearing them. The records per sector are worked out from the length,
// not taken from the descriptor's own byte, so a wrong byte there does not shift the reading.
bool read_fixed_records(const TiFile& file, std::vector<std::string>* records, std::string* error) {
  const size_t length = file.record_length;
  if (length == 0) {
    *error = "a FIXED file with record length 0";
    return false;
  }
  const size_t per_sector = TI_SECTOR_SIZE / length;
  const size_t count = file.level3_records;
  const size_t needed = (count + per_sector - 1) / per_sector;
  // Must come before the loop, which trusts count and would otherwise read past the end of the
  // sectors.
  if (needed > ti_file_sector_count(file)) {
    *error = "its " + std::to_string(count) + " records need " + std::to_string(needed) +
             " sectors, it holds " + std::to_string(ti_file_sector_count(file));
    return false;
  }
  for (size_t i = 0; i < count; ++i) {
    size_t at = (i / per_sector) * TI_SECTOR_SIZE + (i % per_sector) * length;
    records->emplace_back(reinterpret_cast<const char*>(file.sectors.data() + at), length);
  }
  return true;
}

// Reads the records of one VARIABLE sector; the offset of its end mark (256 when a record fills
// the sector to its end) in end.
bool read_variable_sector(const uint8_t* sector, size_t number, std::vector<std::string>* records,
                          size_t* end, std::string* error) {
  size_t at = 0;
  while (at < TI_SECTOR_SIZE && sector[at] != VARIABLE_SECTOR_END) {
    size_t length = sector[at];
    // A record may end exactly at 256, leaving no room for an end mark; the loop then stops on the
    // size test instead of the mark.
    if (at + 1 + length > TI_SECTOR_SIZE) {
      *error = "sector " + std::to_string(number) + " of the file: a record runs past its end";
      return false;
    }
    records->emplace_back(reinterpret_cast<const char*>(sector + at + 1), length);
    at += 1 + length;
  }
  *end = at;
  return true;
}

// Reads as many sectors as level3_records counts. Each sector overwrites last_end, so it finishes
// with the end of the last one, or 0 when there are none.
bool read_variable_records(const TiFile& file, std::vector<std::string>* records, size_t* last_end,
                           std::string* error) {
  const size_t count = file.level3_records;
  if (count > ti_file_sector_count(file)) {
    *error = "its descriptor counts " + std::to_string(count) + " sectors of records, it holds " +
             std::to_string(ti_file_sector_count(file));
    return false;
  }
  *last_end = 0;
  for (size_t s = 0; s < count; ++s) {
    if (!read_variable_sector(file.sectors.data() + s * TI_SECTOR_SIZE, s, records, last_end,
                              error)) {
      return false;
    }
  }
  return true;
}

// Only the low byte is shown, so an end of 256 prints as >00, the way a descriptor stores a full
// sector.
std::string hex2(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, ">%02X", value & 0xFFu);
  return text;
}

}  // namespace

// Accepts "program", or a form such as "dis/var 80" or "INTERNAL/FIXED128". The program branch
// relies on a default-built TiFileType meaning PROGRAM. On false, type is left as it was.
bool parse_ti_file_type(std::string_view text, TiFileType* type) {
  std::string_view rest = text;
  if (take_word(rest, "program", "program") && rest.empty()) {
    *type = TiFileType{};
    return true;
  }
  TiFileType result;
  result.program = false;
  rest = text;
  if (take_word(rest, "int", "internal")) {
    result.internal = true;
  } else if (!take_word(rest, "dis", "display")) {
    return false;
  }
  if (rest.empty() || rest.front() != '/') return false;
  rest.remove_prefix(1);
  if (take_word(rest, "var", "variable")) {
    result.variable = true;
  } else if (!take_word(rest, "fix", "fixed")) {
    return false;
  }
  if (!read_record_length(rest, &result.record_length)) return false;
  *type = result;
  return true;
}

// For record lengths 1 to 255 the text can be read back by parse_ti_file_type.
std::string ti_file_type_text(const TiFileType& type) {
  if (type.program) return "PROGRAM";
  std::string text = type.internal ? "INT/" : "DIS/";
  text += type.variable ? "VAR " : "FIX ";
  return text + std::to_string(type.record_length);
}

TiFileType ti_file_type(const TiFile& file) {
  TiFileType type;
  type.program = (file.flags & ti_flag::PROGRAM) != 0;
  // The PROGRAM flag wins: the other flags and the record length are then ignored.
  if (type.program) return type;
  type.internal = (file.flags & ti_flag::INTERNAL) != 0;
  type.variable = (file.flags & ti_flag::VARIABLE) != 0;
  type.record_length = file.record_length;
  return type;
}

// Packs hours, minutes and half seconds in 5, 6 and 5 bits, so odd seconds round down: 13:45:30
// becomes 0x6DAF. The date holds a two-digit year, month and day in 7, 4 and 5 bits: 2024-03-09
// becomes 0x3069.
TiTimestamp ti_timestamp(int64_t seconds) {
  std::time_t t = static_cast<std::time_t>(seconds);
  std::tm parts{};
  // A fixed clock is read as UTC, so its stamps do not depend on the machine's time zone.
  bool ok = clock_is_fixed() ? gmtime_r(&t, &parts) != nullptr : localtime_r(&t, &parts) != nullptr;
  if (!ok) return {};
  TiTimestamp stamp;
  stamp.time = static_cast<uint16_t>(parts.tm_hour << 11 | parts.tm_min << 5 | parts.tm_sec / 2);
  stamp.date = static_cast<uint16_t>(((parts.tm_year + 1900) % 100) << 9 | (parts.tm_mon + 1) << 5 |
                                     parts.tm_mday);
  return stamp;
}

std::string ti_timestamp_text(const TiTimestamp& stamp) {
  // Day and month start at 1, so a real date is never 0; 0 means no stamp.
  if (stamp.date == 0) return "";
  unsigned year = stamp.date >> 9;
  // Two-digit years, read as the C library reads them: 70-99 in the 1900s, the rest after 2000.
  year += year < 70 ? 2000 : 1900;
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", year, stamp.date >> 5 & 15u,
                stamp.date & 31u, stamp.time >> 11, stamp.time >> 5 & 63u, (stamp.time & 31u) * 2);
  return text;
}

std::string default_ti_name(std::string_view path) {
  size_t slash = path.find_last_of('/');
  std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  size_t dot = base.find_last_of('.');
  // Only the last extension goes, and a leading dot does not start one: "a/game.v2.obj" gives
  // "GAME.V2", and ".obj" stays ".OBJ" (within the name size).
  if (dot != std::string_view::npos && dot > 0) base = base.substr(0, dot);
  std::string name;
  for (char c : base.substr(0, TI_NAME_SIZE)) name.push_back(to_upper_ascii(c));
  return name;
}

bool is_text_file(std::span<const uint8_t> bytes) {
  if (bytes.empty()) return false;
  for (uint8_t b : bytes) {
    bool printable = b >= 0x20 && b <= 0x7E;
    if (!printable && b != '\t' && b != '\n' && b != '\r' && b != '\f') return false;
  }
  return true;
}

// Looks for a '0' followed by four hex digits in capitals. The rest only has to be text; its
// contents are not checked further.
bool is_object_file(std::span<const uint8_t> bytes) {
  if (bytes.size() < 13 || bytes[0] != '0' || !is_text_file(bytes)) return false;
  for (int i = 1; i <= 4; ++i) {
    char c = static_cast<char>(bytes[i]);
    if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

bool make_record_file(std::string_view name, const TiFileType& type,
                      const std::vector<std::string>& records, TiFile* file, std::string* error) {
  if (type.program || type.record_length == 0) {
    *error = "records need a FIXED or VARIABLE type";
    return false;
  }
  // 256 one-byte records would fill a sector, a count the descriptor's byte cannot hold: the
  // field would read 0, and a reader dividing by it fails.
  if (!type.variable && TI_SECTOR_SIZE / type.record_length > UINT8_MAX) {
    *error = "a FIXED record length of 1 would put 256 records in a sector, more than a "
             "descriptor can count; use 2 or more";
    return false;
  }
  const size_t limit = record_limit(type);
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].size() > limit) {
      *error = "record " + std::to_string(i + 1) + " has " + std::to_string(records[i].size()) +
               " bytes, more than " + std::to_string(limit);
      return false;
    }
  }
  TiFile made = blank_file(name, type);
  if (type.variable) {
    pack_variable(records, &made);
  } else {
    // Checked before packing, because pack_fixed narrows the count to 16 bits.
    if (records.size() > MAX_FIXED_RECORDS) {
      *error = "more than 65535 records";
      return false;
    }
    pack_fixed(type, records, &made);
  }
  // A VARIABLE file's sector count is known only after packing. A FIXED file cannot fail here, as
  // it has at most 65535 records and at least one in each sector.
  if (made.sectors.size() / TI_SECTOR_SIZE > MAX_SECTORS) {
    *error = "more than 65535 sectors";
    return false;
  }
  *file = std::move(made);
  return true;
}

TiFile make_program_file(std::string_view name, std::span<const uint8_t> bytes) {
  TiFile file = blank_file(name, TiFileType{});
  size_t sectors = (bytes.size() + TI_SECTOR_SIZE - 1) / TI_SECTOR_SIZE;
  file.sectors.assign(sectors * TI_SECTOR_SIZE, 0);
  std::copy(bytes.begin(), bytes.end(), file.sectors.begin());
  // 600 bytes take three sectors with offset 88; 512 bytes take two with offset 0, meaning the
  // last is full.
  file.eof_offset = static_cast<uint8_t>(bytes.size() % TI_SECTOR_SIZE);
  return file;
}

bool make_ti_file(std::string_view name, const TiFileType& type, std::span<const uint8_t> bytes,
                  TiFile* file, std::string* error) {
  if (type.program) {
    if (bytes.size() > MAX_SECTORS * TI_SECTOR_SIZE) {
      *error = "more than 65535 sectors";
      return false;
    }
    *file = make_program_file(name, bytes);
    return true;
  }
  std::vector<std::string> records;
  // INTERNAL data, and FIXED data without any line end, is cut purely by length. Other input is
  // split into lines, one record each.
  if (type.internal || (!type.variable && !has_line_end(bytes))) {
    records = split_pieces(bytes, record_limit(type));
  } else {
    records = split_lines(bytes);
    const size_t limit = record_limit(type);
    // make_record_file checks the limit too, but doing it here lets the message name the line of
    // the input.
    for (size_t i = 0; i < records.size(); ++i) {
      if (records[i].size() > limit) {
        *error = "line " + std::to_string(i + 1) + " has " + std::to_string(records[i].size()) +
                 " characters, more than " + std::to_string(limit);
        return false;
      }
    }
  }
  return make_record_file(name, type, records, file, error);
}

std::vector<uint8_t> ti_program_bytes(const TiFile& file) {
  size_t sectors = ti_file_sector_count(file);
  if (sectors == 0) return {};
  // Undoes make_program_file: three sectors with offset 88 give 512 + 88 = 600 bytes. The empty
  // case has returned already, since sectors - 1 would wrap around.
  size_t size = (sectors - 1) * TI_SECTOR_SIZE + (file.eof_offset == 0 ? 256 : file.eof_offset);
  return std::vector<uint8_t>(file.sectors.begin(), file.sectors.begin() + size);
}

// On failure, records may still hold those read before the bad sector.
bool ti_file_records(const TiFile& file, std::vector<std::string>* records, std::string* error) {
  records->clear();
  TiFileType type = ti_file_type(file);
  if (type.program) {
    *error = "a PROGRAM file holds no records";
    return false;
  }
  if (!type.variable) return read_fixed_records(file, records, error);
  size_t last_end = 0;
  return read_variable_records(file, records, &last_end, error);
}

bool ti_file_host_bytes(const TiFile& file, std::vector<uint8_t>* bytes, std::string* error) {
  TiFileType type = ti_file_type(file);
  if (type.program) {
    *bytes = ti_program_bytes(file);
    return true;
  }
  std::vector<std::string> records;
  if (!ti_file_records(file, &records, error)) return false;
  bytes->clear();
  for (const std::string& record : records) {
    bytes->insert(bytes->end(), record.begin(), record.end());
    // INTERNAL records are joined with nothing between them, so their boundaries are lost. The
    // blanks that pad a DISPLAY FIXED record are kept before its line feed.
    if (!type.internal) bytes->push_back('\n');
  }
  return true;
}

// Compares the descriptor with what the sectors really hold; an empty list means no mismatch was
// found. It stops early where later checks would have no readable records to work on.
std::vector<std::string> ti_file_problems(const TiFile& file) {
  std::vector<std::string> problems;
  TiFileType type = ti_file_type(file);
  if (type.program) return problems;
  if (file.record_length == 0) {
    problems.push_back("record length 0");
    return problems;
  }
  if (file.records_per_sector != records_per_sector(type)) {
    problems.push_back(std::to_string(file.records_per_sector) + " records per sector, " +
                       ti_file_type_text(type) + " holds " +
                       std::to_string(records_per_sector(type)));
  }
  std::vector<std::string> records;
  std::string error;
  if (!type.variable) {
    if (!read_fixed_records(file, &records, &error)) problems.push_back(error);
    return problems;
  }
  size_t last_end = 0;
  if (!read_variable_records(file, &records, &last_end, &error)) {
    problems.push_back(error);
    return problems;
  }
  // The records are read from the sectors the descriptor counts; any after them would be lost.
  const size_t held = ti_file_sector_count(file);
  if (file.level3_records < held) {
    problems.push_back("its descriptor counts " + std::to_string(file.level3_records) +
                       (file.level3_records == 1 ? " sector" : " sectors") +
                       " of records, it holds " + std::to_string(held) +
                       ": the records after them are not read");
  }
  for (size_t i = 0; i < records.size(); ++i) {
    if (records[i].size() > file.record_length) {
      problems.push_back("record " + std::to_string(i + 1) + " has " +
                         std::to_string(records[i].size()) + " bytes, more than its length " +
                         std::to_string(file.record_length));
      break;
    }
  }
  // A last sector filled to its end gives 256, which the descriptor's byte stores as 0, hence the
  // remainder. With no sectors counted there is no end to compare.
  if (file.level3_records > 0 && last_end % TI_SECTOR_SIZE != file.eof_offset) {
    problems.push_back("end-of-file offset " + hex2(file.eof_offset) +
                       ", the last sector's records end at " + hex2(last_end));
  }
  return problems;
}

// Returns the header's sector count instead of storing it, since file gets neither its sectors nor
// its name here. The offsets come from at, so one routine can serve headers with different
// layouts.
uint16_t read_ti_fields(const uint8_t* header, const TiFieldOffsets& at, TiFile* file) {
  auto word = [&](size_t offset) {
    return static_cast<uint16_t>(header[offset] << 8 | header[offset + 1]);
  };
  file->flags = header[at.flags];
  file->records_per_sector = header[at.records_per_sector];
  file->eof_offset = header[at.eof_offset];
  file->record_length = header[at.record_length];
  // Unlike the other words, this one has its low byte first: 300 is stored as 2C 01.
  file->level3_records =
      static_cast<uint16_t>(header[at.level3_records] | header[at.level3_records + 1] << 8);
  file->created = {word(at.created), word(at.created + 2)};
  file->updated = {word(at.updated), word(at.updated + 2)};
  return word(at.sectors);
}

// The mirror of read_ti_fields, and the two must keep the same byte orders. The sector count comes
// from the sectors actually held; the name is left to the caller.
void put_ti_fields(uint8_t* header, const TiFieldOffsets& at, const TiFile& file) {
  auto put_word = [&](size_t offset, uint16_t value) {
    header[offset] = static_cast<uint8_t>(value >> 8);
    header[offset + 1] = static_cast<uint8_t>(value);
  };
  put_word(at.sectors, ti_file_sector_count(file));
  header[at.flags] = file.flags;
  header[at.records_per_sector] = file.records_per_sector;
  header[at.eof_offset] = file.eof_offset;
  header[at.record_length] = file.record_length;
  header[at.level3_records] = static_cast<uint8_t>(file.level3_records);
  header[at.level3_records + 1] = static_cast<uint8_t>(file.level3_records >> 8);
  put_word(at.created, file.created.time);
  put_word(at.created + 2, file.created.date);
  put_word(at.updated, file.updated.time);
  put_word(at.updated + 2, file.updated.date);
}
