// The format facts the linker and the disk tools share: program file headers, TI names and the
// names of a chain, and XML text.
#include "tiformat/ti_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xml_text.h"

namespace {

// The header is three words, high byte first: >FFFF if another file follows or >0000 if not, the
// length, and the load address.
TEST(ProgramFile, HeaderAndRecognition) {
  auto last = program_file_header(false, 0x0010, 0xA000);
  EXPECT_EQ(std::vector<uint8_t>(last.begin(), last.end()),
            (std::vector<uint8_t>{0x00, 0x00, 0x00, 0x10, 0xA0, 0x00}));
  auto more = program_file_header(true, 0x2000, 0xBFFA);
  std::vector<uint8_t> file(more.begin(), more.end());
  EXPECT_EQ(file, (std::vector<uint8_t>{0xFF, 0xFF, 0x20, 0x00, 0xBF, 0xFA}));
  // The length word counts the header too, so the whole file is padded to >2000 bytes.
  file.resize(0x2000);
  EXPECT_TRUE(is_program_image(file));
  EXPECT_TRUE(program_image_continues(file));
  file.pop_back();  // the length disagrees
  EXPECT_FALSE(is_program_image(file));
  std::vector<uint8_t> alone(last.begin(), last.end());
  alone.resize(0x10);
  EXPECT_TRUE(is_program_image(alone));
  EXPECT_FALSE(program_image_continues(alone));
  // The length word matches the five bytes, but a header needs six.
  EXPECT_FALSE(is_program_image(std::vector<uint8_t>{0x00, 0x00, 0x00, 0x05, 0xA0}));
}

// Ten characters pass and eleven do not. The colon must be allowed because the name after PROG9 is
// PROG:.
TEST(TiName, ChecksLengthDotsAndBlanks) {
  struct Case {
    const char* name;
    bool ok;
  } const cases[] = {
      {"A", true},       {"ABCDEFGHIJ", true},   {"PROG:", true}, {"lower1", true},
      {"", false},       {"ABCDEFGHIJK", false}, {"A.B", false},  {"A B", false},
      {"TAB\tX", false}, {"\x80X", false},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_EQ(check_ti_name(c.name, &error), c.ok) << c.name << ": " << error;
    // A message is set exactly when the name is refused; each case starts with a fresh string.
    EXPECT_EQ(error.empty(), c.ok) << c.name;
  }
  std::string error;
  EXPECT_FALSE(check_ti_name("A\x1B[2J", &error));
  // The escape byte is spelled out as \x1B in the message and is not copied raw.
  EXPECT_EQ(error, "TI name \"A\\x1B[2J\" holds a character that is not printable ASCII");
}

TEST(TiName, ChainNames) {
  EXPECT_EQ(next_chain_name("PROG1"), "PROG2");
  EXPECT_EQ(next_chain_name("PROG9"), "PROG:");
  // The last character goes up by one code, 9 (>39) to the colon (>3A). There is no next name
  // where that would give a dot (from -), a slash (from a dot) or >7F (from ~), nor for an empty
  // name.
  struct {
    const char* name;
    const char* next;  // nullptr: no next name
  } const cases[] = {
      {"PROG1", "PROG2"}, {"PROG9", "PROG:"}, {"PROGA", "PROGB"}, {"dir/X", "dir/Y"},
      {"PROG-", nullptr}, {"PROG.", nullptr}, {"PROG~", nullptr}, {"", nullptr},
  };
  for (const auto& c : cases) {
    std::string next;
    bool ok = next_program_file_name(c.name, &next);
    EXPECT_EQ(ok, c.next != nullptr) << c.name;
    // Without the check for nullptr, a name wrongly accepted would be compared with a null string.
    if (ok && c.next != nullptr) {
      EXPECT_EQ(next, c.next) << c.name;
    }
  }
}

TEST(XmlText, EscapesMarkupAndKeepsOrReplacesOtherBytes) {
  EXPECT_EQ(xml_text("A & <B> \"C\""), "A &amp; &lt;B&gt; &quot;C&quot;");
  EXPECT_EQ(xml_text("caf\xC3\xA9\t"), "caf\xC3\xA9\t");
  // REPLACED gives one question mark per byte, not per character: two for é and one for the tab.
  // Markup is still escaped.
  EXPECT_EQ(xml_text("caf\xC3\xA9\t<", XmlBytes::REPLACED), "caf???&lt;");
}

}  // namespace
