/*
 * Feeds object text held in strings to read_object_text and checks the items, file form, checksum
 * verdicts and problems it returns. One hand-made record is tried in several file forms that must
 * give the same items, and a table of damaged records pins the position and wording of the first
 * fault found. Records and columns in the messages count from one, while the vectors are indexed
 * from zero.
 */
#include "objfmt/object_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Checksum worked out by hand: the characters up to and including the 7 add up to >05EF.
const std::string RECORD_ITEMS = "0000AMAIN    A0000B1234C00027FA11F";
// Blanks fill the record to column 76, and the sequence number takes columns 77 to 80. The
// constant uses RECORD_ITEMS during start-up and so must stay below it. The checksum field is the
// two's complement of the sum: >10000 - >05EF = >FA11.
const std::string RECORD = RECORD_ITEMS + std::string(76 - RECORD_ITEMS.size(), ' ') + "0001";
// Ten characters and 70 blanks make 80, which the fixed-length forms need.
const std::string END = ":free text" + std::string(70, ' ');

std::string items_of(const ObjectFileRead& read) {
  std::string text;
  for (const ObjectRecordRead& r : read.records) {
    for (const ObjectItem& item : r.items) {
      char field[32];
      std::snprintf(field, sizeof field, "%c%04X%s@%d.%d ", item.tag, item.value, item.name.c_str(),
                    item.record, item.column);
      text += field;
    }
  }
  return text;
}

TEST(ObjectReader, ReadsAHandMadeRecordInEveryForm) {
  const std::string expected =
      "0000AMAIN@1.1 A0000@1.14 B1234@1.19 C0002@1.24 7FA11@1.29 F0000@1.34 :0000@2.1 ";
  // Text without line ends is read as 80-byte records. In the last row, 96 NULs bring the 160
  // bytes to 256, and this padding must not count as further records.
  struct {
    const char* what;
    std::string bytes;
    ObjectFileForm form;
  } const forms[] = {
      {"LF", RECORD + "\n" + END + "\n", ObjectFileForm::LINES},
      {"CR LF", RECORD + "\r\n" + END + "\r\n", ObjectFileForm::LINES},
      {"no line end after the last line", RECORD + "\n:", ObjectFileForm::LINES},
      {"lines without blanks and sequence", RECORD_ITEMS + "\n:\n", ObjectFileForm::LINES},
      {"80-byte records", RECORD + END, ObjectFileForm::FIXED_80},
      {"80-byte records, a padded last sector", RECORD + END + std::string(96, '\0'),
       ObjectFileForm::FIXED_80},
  };
  for (const auto& f : forms) {
    ObjectFileRead read = read_object_text(f.bytes);
    // The message is evaluated only when the check fails, so front is not called on an empty list.
    EXPECT_TRUE(read.problems.empty()) << f.what << ": " << read.problems.front().message;
    EXPECT_EQ(read.form, f.form) << f.what;
    EXPECT_TRUE(read.ended) << f.what;
    EXPECT_EQ(items_of(read), expected) << f.what;
    ASSERT_EQ(read.records.size(), 2u) << f.what;
    EXPECT_EQ(read.records[0].checksum, ChecksumVerdict::GOOD) << f.what;
  }
}

TEST(ObjectReader, IgnoresWhatFollowsTheEndRecordAndTheFieldOfTag8) {
  // The four characters after tag 8 are not hex digits and still raise no problem. With no tag 7
  // in the record there is no checksum to judge.
  ObjectFileRead read = read_object_text("B00018ZZZZF\n:\nnot an object record\n");
  EXPECT_TRUE(read.problems.empty());
  EXPECT_EQ(read.records.size(), 2u);
  EXPECT_EQ(read.records[0].checksum, ChecksumVerdict::NONE);
}

TEST(ObjectReader, NamesRecordAndColumnOfEveryFault) {
  std::string thirteen_words;
  for (int i = 0; i < 13; i++) thirteen_words += "B0000";
  // Fifteen words fill columns 1 to 75, which leaves column 76 as the last place for the F.
  // Thirteen words end at column 65, so an 11-character item after them ends exactly at 76.
  const std::string fifteen_words = thirteen_words + "B0000B0000";
  // Index 30 is the second digit of the checksum field. The digits are not part of the sum, so the
  // computed value stays >FA11.
  std::string bad_sum = RECORD;
  bad_sum[30] = 'B';  // the record says >FB11
  // At 81 characters the result depends on what comes first. After a normal line it is a line that
  // is too long; as the first line it has no line end after 80 characters, so the X becomes column
  // 1 of record 2.
  std::string long_line = RECORD + "X";
  struct {
    std::string text;
    const char* expected;
  } const cases[] = {
      {bad_sum + "\n:\n",
       "t.x99: record 1, column 29: bad checksum (record says >FB11, computed >FA11)"},
      {"B12G4F\n:\n", "t.x99: record 1, column 4: bad hex digit 'G'"},
      {"B12a4F\n:\n", "t.x99: record 1, column 4: bad hex digit 'a'"},
      {"B1234F\nB0000D1234F\n:\n", "t.x99: record 2, column 6: unknown tag 'D'"},
      {"B1234\x01\n:\n", "t.x99: record 1, column 6: unknown tag (byte >01)"},
      {"B1234B0000\n:\n", "t.x99: record 1, column 11: record ends before its end-of-record tag F"},
      {"60000LONG\n:\n", "t.x99: record 1, column 1: record ends inside an item"},
      {"\n:\n", "t.x99: record 1, column 1: empty record"},
      {"B0000" + std::string(70, ' ') + "B0000\n:\n", "t.x99: record 1, column 6: unknown tag ' '"},
      {fifteen_words + "60000ABCDEF\n:\n",
       "t.x99: record 1, column 76: item runs into columns 77-80"},
      {fifteen_words + "F\n:\n", nullptr},
      {thirteen_words + "60000ABCDEF0001\n:\n",
       "t.x99: record 1, column 77: no end-of-record tag F before column 77"},
      {RECORD + "\n" + long_line + "\n:\n",
       "t.x99: record 2, column 81: record longer than 80 columns"},
      {long_line + "\n:\n",
       "t.x99: record 2, column 1: unknown tag 'X'"},  // read as 80-byte records
      {RECORD + "\n", "t.x99: record 2, column 1: no end-of-file record (tag ':')"},
      {"", "t.x99: record 1, column 1: no end-of-file record (tag ':')"},
  };
  for (const auto& c : cases) {
    ObjectFileRead read = read_object_text(c.text);
    // The row without a message is the boundary case: the F in column 76 is still accepted.
    if (c.expected == nullptr) {
      EXPECT_TRUE(read.problems.empty()) << c.text;
      continue;
    }
    ASSERT_FALSE(read.problems.empty()) << c.text;
    // Just the first problem is compared, since one damaged record may lead to more.
    EXPECT_EQ(object_problem_text("t.x99", read.problems.front()), c.expected) << c.text;
  }
}

TEST(ObjectReader, GoesOnAfterABadRecord) {
  // The first record has an unknown tag and the second a wrong checksum; the third is good and
  // must be read as such, which shows that the reader picks up again at the next line.
  ObjectFileRead read = read_object_text("B0000Z\nB00007FFFFF\nB0000F\n:\n");
  ASSERT_EQ(read.problems.size(), 2u);
  EXPECT_EQ(read.problems[0].record, 1);
  EXPECT_EQ(read.problems[1].record, 2);
  EXPECT_EQ(read.records[1].checksum, ChecksumVerdict::BAD);
  EXPECT_TRUE(read.records[1].bad);
  EXPECT_FALSE(read.records[2].bad);
  EXPECT_TRUE(read.ended);
}

}  // namespace
