// TI files as descriptors and sectors hold them: types, names, time words, the packing of
// records into sectors, and TIFILES headers, checked against bytes worked out by hand.
#include "disk/ti_file.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "disk/tifiles.h"

namespace {

// Takes host bytes through the disk library and back: a type is parsed from text, the bytes are
// cut into records and packed into the 256-byte sectors of a TiFile, which is wrapped with a
// 128-byte TIFILES header, unwrapped and turned into host bytes again. The steps are compared with
// literal header and sector bytes, so a fault shared by the writer and the reader still shows.
// Later tests alter a finished file or header by a byte or a count and expect a refusal with a
// given message. Tests that compare dates first set SOURCE_DATE_EPOCH to 0.
std::vector<uint8_t> bytes_of(const std::string& s) { return {s.begin(), s.end()}; }

// Covers the half-open range from..to and stops at the end of the vector, so a result that is too
// short gives a shorter string and a readable mismatch instead of a read out of bounds.
std::string hex_of(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::string out;
  char two[4];
  for (size_t i = from; i < to && i < bytes.size(); ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += two;
  }
  return out;
}

// The accepted spellings come back in one canonical form, whatever their case, long words or
// missing blank. The refused rows hold the limits on both sides: lengths 0 and 256, no length at
// all, and characters left over after a number or a word.
TEST(TiFileType, ReadsWhatUsersWrite) {
  struct Case {
    const char* text;
    const char* shown;  // nullptr: no type
  } const cases[] = {
      {"program", "PROGRAM"},
      {"PROGRAM", "PROGRAM"},
      {"dis/fix 80", "DIS/FIX 80"},
      {"DIS/VAR80", "DIS/VAR 80"},
      {"int/fix 1", "INT/FIX 1"},
      {"Int/Var 255", "INT/VAR 255"},
      {"display/fixed 128", "DIS/FIX 128"},
      {"internal/variable 254", "INT/VAR 254"},
      {"dis/fix 0", nullptr},
      {"dis/fix 256", nullptr},
      {"dis/fix", nullptr},
      {"dis/fix 8x", nullptr},
      {"dis fix 80", nullptr},
      {"programs", nullptr},
      {"bin/fix 80", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    TiFileType type;
    bool ok = parse_ti_file_type(c.text, &type);
    EXPECT_EQ(ok, c.shown != nullptr) << c.text;
    // EXPECT_EQ lets the test go on, so a text accepted by mistake gets here with a null shown,
    // which must not be compared.
    if (ok && c.shown) {
      EXPECT_EQ(ti_file_type_text(type), c.shown) << c.text;
    }
  }
}

// The folder and the last extension go, the rest is put in upper case and cut at ten characters. A
// dot in first place starts no extension, so ".hidden" stays whole. The result may still hold a
// dot, as "A.B" does.
TEST(TiName, Defaults) {
  EXPECT_EQ(default_ti_name("build/hello.bin"), "HELLO");
  EXPECT_EQ(default_ti_name("averylongfilename.x99"), "AVERYLONGF");
  EXPECT_EQ(default_ti_name("noext"), "NOEXT");
  EXPECT_EQ(default_ti_name("a.b.c"), "A.B");
  EXPECT_EQ(default_ti_name(".hidden"), ".HIDDEN");
}

TEST(TiTimestamp, PacksHourMinuteSecondAndDate) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  TiTimestamp epoch = ti_timestamp(0);
  EXPECT_EQ(epoch.time, 0);
  EXPECT_EQ(epoch.date, 70 << 9 | 1 << 5 | 1);  // >8C21
  // 2024-03-05 14:07:36 UTC: 14 << 11 | 7 << 5 | 36 / 2 and 24 << 9 | 3 << 5 | 5.
  TiTimestamp stamp = ti_timestamp(1709647656);
  EXPECT_EQ(stamp.time, 0x70F2);
  EXPECT_EQ(stamp.date, 0x3065);
  // A date word keeps two digits of the year: 24 is read back as 2024 and 70 as 1970. Seconds are
  // stored halved, so the even 36 returns exactly, where 37 would also come back as 36.
  EXPECT_EQ(ti_timestamp_text(stamp), "2024-03-05 14:07:36");
  EXPECT_EQ(ti_timestamp_text(epoch), "1970-01-01 00:00:00");
}

TEST(Tifiles, HeaderOfAnEightRecordObjectFileIsTheHandWorkedOne) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  // Three 80-byte records take 240 bytes of a sector, so eight records need three sectors holding
  // 3, 3 and 2.
  std::vector<std::string> records(8, std::string(80, 'R'));
  TiFile file;
  std::string error;
  ASSERT_TRUE(
      make_record_file("ASHELLO", TiFileType{false, false, false, 80}, records, &file, &error))
      << error;
  std::vector<uint8_t> wrapped = tifiles_wrap(file);
  // After the signature come the sector count 3, flags 0, 3 records per sector, the end offset >A0
  // (2 * 80 bytes in the last sector), the length >50 and the record count 8 with its low byte
  // first. The name is padded with blanks to ten characters.
  EXPECT_EQ(hex_of(wrapped, 0, 0x1E),
            "07 54 49 46 49 4C 45 53 00 03 00 03 A0 50 08 00 41 53 48 45 4C 4C 4F 20 20 20 00 00 "
            "00 00");
  // Two time and date pairs, both at the epoch: time 0 and date >8C21.
  EXPECT_EQ(hex_of(wrapped, 0x1E, 0x26), "00 00 8C 21 00 00 8C 21");
  EXPECT_EQ(wrapped.size(), 128u + 3 * 256);
  // Third record of the first sector at 160, then zeros; the last sector holds two records.
  EXPECT_EQ(wrapped[128 + 239], 'R');
  // A fixed record never crosses a sector, so the 16 bytes left after the third one are filled
  // with zeros.
  EXPECT_EQ(wrapped[128 + 240], 0);
  EXPECT_EQ(wrapped[128 + 512 + 159], 'R');
  EXPECT_EQ(wrapped[128 + 512 + 160], 0);
}

TEST(Tifiles, VariableRecordsEndEachSectorWithFF) {
  // Records of 100 bytes: two fit a sector (2 * 101 + the end mark), the third starts the next.
  std::vector<std::string> records = {std::string(100, 'a'), std::string(100, 'b'),
                                      std::string(100, 'c'), "xyz"};
  TiFile file;
  std::string error;
  ASSERT_TRUE(make_record_file("V", TiFileType{false, false, true, 100}, records, &file, &error));
  // Flag >80 marks variable records. The end offset >69 is 105: 101 bytes for the third record
  // with its length byte and 4 for "xyz". The last count is 2, the number of sectors and not of
  // the four records, as variable files use that field differently from fixed ones.
  EXPECT_EQ(hex_of(tifiles_wrap(file), 8, 16), "00 02 80 02 69 64 02 00");
  ASSERT_EQ(file.sectors.size(), 512u);
  EXPECT_EQ(file.sectors[0], 100);
  EXPECT_EQ(file.sectors[101], 100);
  // 202 is 2 * 101, the place right after two records with their length bytes.
  EXPECT_EQ(file.sectors[202], 0xFF);
  EXPECT_EQ(file.sectors[256], 100);
  // 357 is 256 + 101, where the fourth record starts behind the third one in the second sector.
  EXPECT_EQ(hex_of(file.sectors, 357, 362), "03 78 79 7A FF");
  EXPECT_TRUE(ti_file_problems(file).empty());
}

TEST(Tifiles, ProgramImageExampleTakesOneSector) {
  // Three header words come first: 0 for no further file, the size >0010, which counts all 16
  // bytes, and the load address >A000.
  std::vector<uint8_t> image = {0x00, 0x00, 0x00, 0x10, 0xA0, 0x00, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  ASSERT_TRUE(is_program_image(image));
  TiFile file = make_program_file("HELLO", image);
  // A program has flag >01 and no record fields. Its end offset >10 is what lets the 16 bytes be
  // told from the padding of the sector, as the next check needs.
  EXPECT_EQ(hex_of(tifiles_wrap(file), 8, 16), "00 01 01 00 10 00 00 00");
  EXPECT_EQ(ti_program_bytes(file), image);
}

TEST(Tifiles, EveryTypeComesBackAsItWent) {
  std::string binary;
  // 37 is odd, so the low byte runs through all 256 values, line ends, zero and >FF among them.
  // The 700 bytes end inside a third sector, which makes the end offset matter.
  for (int i = 0; i < 700; ++i) binary.push_back(static_cast<char>(i * 37));
  std::string object;
  for (int i = 0; i < 7; ++i)
    object += "0" + std::string(75, 'A') + "000" + std::to_string(i) + "\n";
  // The bytes for the fixed types are whole records (680 = 34 * 20, 510 = 2 * 255), since a short
  // last record would be padded and come back longer. The variable types need no such care: 700
  // bytes split into 254, 254 and 192.
  struct Case {
    const char* type;
    std::string bytes;
  } const cases[] = {
      {"program", binary},
      {"program", ""},
      {"dis/fix 80", object},
      {"dis/var 80", "line one\n\n  indented\tline\n"},
      {"dis/var 254", std::string(254, 'w') + "\n" + std::string(3, 'x') + "\n"},
      {"int/fix 20", binary.substr(0, 680)},
      {"int/fix 255", binary.substr(0, 510)},
      {"int/var 100", binary},
      {"int/var 254", binary},
  };
  for (const auto& c : cases) {
    TiFileType type;
    ASSERT_TRUE(parse_ti_file_type(c.type, &type));
    TiFile file;
    std::string error;
    ASSERT_TRUE(make_ti_file("F", type, bytes_of(c.bytes), &file, &error)) << c.type << error;
    EXPECT_TRUE(ti_file_problems(file).empty()) << c.type;
    TiFile back;
    ASSERT_TRUE(tifiles_unwrap(tifiles_wrap(file), &back, &error)) << c.type << error;
    std::vector<uint8_t> host;
    ASSERT_TRUE(ti_file_host_bytes(back, &host, &error)) << c.type << error;
    // Compared after wrapping and unwrapping, so both the packing and the header have to keep the
    // length exact.
    EXPECT_EQ(std::string(host.begin(), host.end()), c.bytes) << c.type;
    EXPECT_EQ(back.name, "F");
    EXPECT_EQ(back.flags, file.flags);
    EXPECT_EQ(back.level3_records, file.level3_records);
    EXPECT_EQ(back.eof_offset, file.eof_offset);
  }
}

TEST(Tifiles, DisplayLinesLoseCarriageReturnsAndGetPadded) {
  TiFile file;
  std::string error;
  TiFileType fix10{false, false, false, 10};
  ASSERT_TRUE(make_ti_file("F", fix10, bytes_of("ab\r\ncd"), &file, &error));
  std::vector<uint8_t> host;
  ASSERT_TRUE(ti_file_host_bytes(file, &host, &error));
  // The last line had no line end, yet it becomes a record and gets one on the way out. Both are
  // filled with blanks to ten characters, which the way back does not strip.
  EXPECT_EQ(std::string(host.begin(), host.end()), "ab        \ncd        \n");
  // The 80-byte form of an object file (no line ends) is cut into records.
  ASSERT_TRUE(make_ti_file("F", fix10, bytes_of("0123456789abcdefghij"), &file, &error));
  EXPECT_EQ(file.level3_records, 2);
}

TEST(Tifiles, RecordsTooLongAreRefusedWithTheirLine) {
  TiFile file;
  std::string error;
  std::string text = "short\n" + std::string(81, 'x') + "\n";
  EXPECT_FALSE(
      make_ti_file("F", TiFileType{false, false, true, 80}, bytes_of(text), &file, &error));
  EXPECT_EQ(error, "line 2 has 81 characters, more than 80");
  // A declared length of 255 is still held to 254 here: the length byte and the end mark take the
  // other two bytes of a sector.
  EXPECT_FALSE(make_ti_file("F", TiFileType{false, false, true, 255},
                            bytes_of(std::string(255, 'x')), &file, &error));
  EXPECT_EQ(error, "line 1 has 255 characters, more than 254");
}

TEST(Tifiles, FixedRecordsOfOneByteAreRefused) {
  TiFile file;
  std::string error;
  // Both kinds of fixed file are tried, since the limit comes from the one-byte count of records
  // per sector, which cannot hold 256.
  for (bool internal : {false, true}) {
    EXPECT_FALSE(make_ti_file("F", TiFileType{false, internal, false, 1}, bytes_of("a\nb\n"),
                              &file, &error));
    EXPECT_EQ(error,
              "a FIXED record length of 1 would put 256 records in a sector, more than a "
              "descriptor can count; use 2 or more");
  }
  ASSERT_TRUE(make_ti_file("F", TiFileType{false, false, true, 1}, bytes_of("a\nb\n"), &file,
                           &error));
  // One byte of data and its length byte make 2 bytes, so 128 records fit and the count is in
  // range. Fixed records of length 2 reach the same number below.
  EXPECT_EQ(file.records_per_sector, 128);
  ASSERT_TRUE(make_ti_file("F", TiFileType{false, true, false, 2}, bytes_of("abc"), &file,
                           &error));
  EXPECT_EQ(file.records_per_sector, 128);
}

TEST(Tifiles, RecognisesHostFiles) {
  // The size word >0008 equals the vector's own length. That agreement is part of what makes it a
  // program image, and the first word >FFFF is accepted as well as 0.
  std::vector<uint8_t> program = {0xFF, 0xFF, 0x00, 0x08, 0xA0, 0x00, 0x12, 0x34};
  EXPECT_TRUE(is_program_image(program));
  program[3] = 0x09;  // the size disagrees
  EXPECT_FALSE(is_program_image(program));
  EXPECT_TRUE(is_object_file(bytes_of("00000HELLO   A0000B1234 7F2B2F  0001\n")));
  // The x stands where a hex digit is due after the leading tag.
  EXPECT_FALSE(is_object_file(bytes_of("0000xHELLO   A0000B1234 7F2B2F  0001\n")));
  EXPECT_TRUE(is_text_file(bytes_of("\tDATA 1\r\n")));
  // The length 3 is passed because a string built from the bare literal would end at the zero byte
  // and look like text.
  EXPECT_FALSE(is_text_file(bytes_of(std::string("a\0b", 3))));
  EXPECT_FALSE(is_text_file({}));
}

TEST(Tifiles, OlderHeaderFormIsRead) {
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  // A descriptor's first >1C bytes: name, 0, flags, records per sector, sectors, EOF, length,
  // level-3 records, dates; then zeros to 128.
  std::vector<uint8_t> old(128, 0);
  const char name[] = "NOTES     ";
  std::copy(name, name + 10, old.begin());
  old[0x0C] = 0x80;  // DIS/VAR
  old[0x0D] = 3;
  old[0x0F] = 1;  // one sector
  // The end offset is 6: one length byte and five characters, the index where the end mark is put
  // below.
  old[0x10] = 6;
  old[0x11] = 80;
  old[0x12] = 1;
  std::vector<uint8_t> sector(256, 0);
  sector[0] = 5;
  std::copy_n("hello", 5, sector.begin() + 1);
  sector[6] = 0xFF;
  old.insert(old.end(), sector.begin(), sector.end());
  ASSERT_TRUE(has_old_file_header(old));
  TiFile file;
  std::string error;
  ASSERT_TRUE(tifiles_unwrap(old, &file, &error)) << error;
  EXPECT_EQ(file.name, "NOTES");
  std::vector<uint8_t> host;
  ASSERT_TRUE(ti_file_host_bytes(file, &host, &error)) << error;
  EXPECT_EQ(std::string(host.begin(), host.end()), "hello\n");
  EXPECT_TRUE(ti_file_problems(file).empty());
  // The zeros are part of how this form is recognised, so one other byte among them is enough to
  // refuse it.
  old[0x40] = 1;  // not zeros after the descriptor's fields
  EXPECT_FALSE(has_old_file_header(old));
}

TEST(Tifiles, DamagedFilesAreReportedNotRead) {
  std::string error;
  TiFile file;
  // Eight bytes of signature, far short of the 128-byte header.
  EXPECT_FALSE(tifiles_unwrap(bytes_of("\x07TIFILES"), &file, &error));
  std::vector<uint8_t> wrapped = tifiles_wrap(make_program_file("P", std::vector<uint8_t>(600, 7)));
  std::vector<uint8_t> cut(wrapped.begin(), wrapped.begin() + 128 + 512);
  EXPECT_FALSE(tifiles_unwrap(cut, &file, &error));
  EXPECT_EQ(error,
            "cut short: the header counts 3 sectors (768 bytes), the file holds 512 bytes after "
            "the header");
  // Short by one byte of the last sector: what is missing cannot be known, so it is refused.
  for (size_t body : {size_t{600}, size_t{767}}) {
    cut.assign(wrapped.begin(), wrapped.begin() + 128 + static_cast<ptrdiff_t>(body));
    EXPECT_FALSE(tifiles_unwrap(cut, &file, &error)) << body;
    EXPECT_EQ(tifiles_problems(cut).size(), 1u) << body;
  }
  // Whole, and with bytes after its sectors, which are not read.
  EXPECT_TRUE(tifiles_problems(wrapped).empty());
  cut = wrapped;
  cut.push_back(0xEE);
  ASSERT_TRUE(tifiles_unwrap(cut, &file, &error)) << error;
  // The extra byte is ignored and the padding cut off: 600 is two sectors and an end offset of 88.
  EXPECT_EQ(ti_program_bytes(file), std::vector<uint8_t>(600, 7));

  TiFile fixed;
  ASSERT_TRUE(make_record_file("F", TiFileType{false, false, false, 80},
                               std::vector<std::string>(3, "r"), &fixed, &error));
  fixed.level3_records = 4;  // one more record than its one sector holds
  std::vector<std::string> records;
  EXPECT_FALSE(ti_file_records(fixed, &records, &error));
  EXPECT_EQ(error, "its 4 records need 2 sectors, it holds 1");
  TiFile variable;
  ASSERT_TRUE(
      make_record_file("V", TiFileType{false, false, true, 80}, {"abc"}, &variable, &error));
  // The records "abc" end at byte 4. A length of >FC there would reach from byte 5 to byte 256,
  // one past the last byte of the sector.
  variable.sectors[4] = 0xFC;  // a second record running past the sector's end
  EXPECT_FALSE(ti_file_records(variable, &records, &error));
  EXPECT_EQ(error, "sector 0 of the file: a record runs past its end");
  // Puts the end mark back, so the wrong end offset is the one fault left to report.
  variable.sectors[4] = 0xFF;
  variable.eof_offset = 9;
  EXPECT_EQ(
      ti_file_problems(variable),
      std::vector<std::string>{"end-of-file offset >09, the last sector's records end at >04"});
}

}  // namespace
