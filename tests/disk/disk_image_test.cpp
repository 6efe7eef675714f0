// Sector disk images: the bytes of a new disk and of a file's descriptor worked out by hand,
// files placed around holes, every fault the reader finds, and changes that are refused without
// touching the image.
#include "disk/disk_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// Builds small sector images in memory and compares their raw bytes, free counts and fault texts
// with values worked out from the layout: the volume sector with its bitmap at >38, the index in
// sector 1, then descriptors and data. Tests of changes start from DiskImage::format and add files
// through the helpers here. The damage tests instead alter bytes from sample_disk() and hand them
// to DiskImage::read, which must still load the image and list the fault.
std::string hex_of(const std::vector<uint8_t>& bytes, size_t from, size_t to) {
  std::string out;
  char two[4];
  for (size_t i = from; i < to; ++i) {
    std::snprintf(two, sizeof two, "%02X", bytes[i]);
    if (!out.empty()) out += ' ';
    out += two;
  }
  return out;
}

const DiskGeometry& geometry(const char* name) { return *find_disk_geometry(name); }

TiFile program_of(const char* name, size_t size, uint8_t fill = 0x5A) {
  return make_program_file(name, std::vector<uint8_t>(size, fill));
}

// A failed ASSERT_TRUE leaves only this helper; the calling test runs on without the file. The
// false means no force, so a name already on the disk is an error.
void add_ok(DiskImage& image, const TiFile& file) {
  std::string error;
  ASSERT_TRUE(image.add(file, false, &error)) << error;
}

std::vector<std::string> fault_texts(const DiskImage& image) {
  std::vector<std::string> texts;
  for (const DiskFault& f : image.faults()) texts.push_back(f.text);
  return texts;
}

class DiskImageTest : public ::testing::Test {
 protected:
  // Time 0 puts time word 0 and date word >8C21 into descriptors. The last argument overwrites a
  // value already set, so the expected bytes do not depend on the environment.
  void SetUp() override { setenv("SOURCE_DATE_EPOCH", "0", 1); }
};

TEST_F(DiskImageTest, NewDiskVolumeSectorIsTheHandWorkedOne) {
  DiskImage image = DiskImage::format(geometry("dsdd"), "TEST");
  const std::vector<uint8_t>& b = image.bytes();
  ASSERT_EQ(b.size(), 1440u * 256);
  // Ten name bytes padded with blanks, then >05A0 = 1440 sectors, >12 = 18 sectors a track, DSK, a
  // blank, >28 = 40 tracks and 2 sides: 18 * 40 * 2 = 1440.
  EXPECT_EQ(hex_of(b, 0, 0x14), "54 45 53 54 20 20 20 20 20 20 05 A0 12 44 53 4B 20 28 02 02");
  // The lowest bit of a bitmap byte is its lowest sector, so >03 marks sectors 0 and 1, the volume
  // sector and the index.
  EXPECT_EQ(b[0x38], 0x03);
  // 1440 sectors take 180 bitmap bytes; the 20 after them are marked in use.
  EXPECT_EQ(b[0x38 + 179], 0x00);
  EXPECT_EQ(b[0x38 + 180], 0xFF);
  EXPECT_EQ(b[0xFF], 0xFF);
  EXPECT_EQ(image.free_sectors(), 1438);
  EXPECT_TRUE(image.faults().empty());
  EXPECT_EQ(image.volume_name(), "TEST");

  struct Size {
    const char* name;
    const char* fields;  // >0A to >13
    int bitmap_bytes;
  } const sizes[] = {
      {"sssd", "01 68 09 44 53 4B 20 28 01 01", 45},
      {"dssd", "02 D0 09 44 53 4B 20 28 02 01", 90},
      {"ssdd", "02 D0 12 44 53 4B 20 28 01 02", 90},
      {"cf", "06 40 14 44 53 4B 20 50 01 01", 200},
  };
  for (const auto& s : sizes) {
    DiskImage other = DiskImage::format(geometry(s.name), "X");
    EXPECT_EQ(hex_of(other.bytes(), 0x0A, 0x14), s.fields) << s.name;
    EXPECT_EQ(other.bytes()[0x38 + s.bitmap_bytes - 1], 0x00) << s.name;
    // With 200 bytes the bitmap ends with the volume sector (>38 + 200 = 256); the next byte would
    // belong to the index.
    if (s.bitmap_bytes < 200) {
      EXPECT_EQ(other.bytes()[0x38 + s.bitmap_bytes], 0xFF) << s.name;
    }
    EXPECT_TRUE(other.faults().empty()) << s.name;
  }
}

TEST_F(DiskImageTest, DescriptorOfAThreeSectorFileIsTheHandWorkedOne) {
  DiskImage image = DiskImage::format(geometry("sssd"), "T");
  add_ok(image, program_of("HELLO", 600));
  const std::vector<uint8_t>& b = image.bytes();
  // The index names sector 2; the descriptor: name, 0, PROGRAM, 0 per sector, 3 sectors, EOF
  // >58 (600 mod 256), no record length, no level-3 records, two dates, then the cluster
  // 22 20 00 (sectors 34-36 hold file sectors 0-2) and its end.
  EXPECT_EQ(hex_of(b, 256, 260), "00 02 00 00");
  // A cluster's three bytes hold two 12-bit numbers, low parts first: 22 20 00 is start >022 = 34
  // and last file sector >002. The second number counts from the start of the file, not of the
  // cluster.
  EXPECT_EQ(hex_of(b, 512, 512 + 0x22),
            "48 45 4C 4C 4F 20 20 20 20 20 00 00 01 00 00 03 58 00 00 00 00 00 8C 21 00 00 8C 21 "
            "22 20 00 00 00 00");
  // Sectors 0, 1, 2 and 34-36 are in use.
  EXPECT_EQ(hex_of(b, 0x38, 0x3D), "07 00 00 00 1C");
  EXPECT_EQ(b[34 * 256], 0x5A);
  EXPECT_EQ(image.free_sectors(), 360 - 6);
  TiFile back;
  std::string error;
  ASSERT_TRUE(image.find("HELLO", &back, &error)) << error;
  EXPECT_EQ(ti_program_bytes(back), std::vector<uint8_t>(600, 0x5A));
}

// A, B and C take descriptors 2, 3, 4 and data sectors 34, 35, 36, so removing B leaves one free
// data sector in front of C. D needs three and has to be split.
TEST_F(DiskImageTest, FileAroundAHoleTakesTwoClusters) {
  DiskImage image = DiskImage::format(geometry("sssd"), "T");
  add_ok(image, program_of("A", 256, 1));
  add_ok(image, program_of("B", 256, 2));
  add_ok(image, program_of("C", 256, 3));
  std::string error;
  ASSERT_TRUE(image.remove("B", false, &error)) << error;
  // Ten bytes short of three sectors, so the last is partly filled. Each sector gets its own value
  // (10, 11, 12), which shows where it landed.
  std::vector<uint8_t> data(3 * 256 - 10);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i / 256 + 10);
  add_ok(image, make_program_file("D", data));
  const std::vector<uint8_t>& b = image.bytes();
  // D's descriptor takes B's, sector 3; its data B's sector 35, then 37-38 after C.
  EXPECT_EQ(hex_of(b, 256, 264), "00 02 00 04 00 03 00 00");
  // 23 00 00 is sector 35, ending at file sector 0; 25 20 00 starts at 37 and ends at file sector
  // 2, so it holds file sectors 1 and 2.
  EXPECT_EQ(hex_of(b, 3 * 256 + 0x1C, 3 * 256 + 0x25), "23 00 00 25 20 00 00 00 00");
  EXPECT_EQ(b[35 * 256], 10);
  EXPECT_EQ(b[37 * 256], 11);
  EXPECT_EQ(b[38 * 256], 12);
  TiFile back;
  ASSERT_TRUE(image.find("D", &back, &error)) << error;
  EXPECT_EQ(ti_program_bytes(back), data);
  // The message is evaluated only when the check fails, so [0] is not taken from an empty list.
  EXPECT_TRUE(image.faults().empty()) << fault_texts(image)[0];
  // Read from its bytes, the image is the same.
  DiskImage again;
  ASSERT_TRUE(DiskImage::read(image.bytes(), &again, &error));
  EXPECT_TRUE(again.faults().empty());
  EXPECT_EQ(again.catalogue().size(), 3u);
}

TEST_F(DiskImageTest, IndexStaysSortedByName) {
  DiskImage image = DiskImage::format(geometry("sssd"), "T");
  for (const char* name : {"ZED", "ALPHA", "MID", "AL"}) add_ok(image, program_of(name, 10));
  std::vector<std::string> names;
  for (const DiskEntry& e : image.catalogue()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AL", "ALPHA", "MID", "ZED"}));
  std::string error;
  // AAA sorts before the other names, so the index entry of ZED has to move from the last place to
  // the first; changing the name in the descriptor is not enough.
  ASSERT_TRUE(image.rename("ZED", "AAA", false, &error)) << error;
  names.clear();
  for (const DiskEntry& e : image.catalogue()) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"AAA", "AL", "ALPHA", "MID"}));
  EXPECT_TRUE(image.faults().empty());
}

// FIRST takes 4 data sectors and a descriptor, which leaves 360 - 2 - 5 = 353 free. Both size
// cases are one sector over: BIG needs 353 + 1 = 354, the forced replacement 358 + 1 = 359 against
// 353 + 5 = 358.
TEST_F(DiskImageTest, RefusedChangesLeaveTheBytesAsTheyWere) {
  DiskImage image = DiskImage::format(geometry("sssd"), "T");
  add_ok(image, program_of("FIRST", 1000));
  std::string error;
  ASSERT_TRUE(image.set_protected("FIRST", true, &error));
  const std::vector<uint8_t> before = image.bytes();
  struct Case {
    const char* what;
    std::function<bool(DiskImage&, std::string*)> change;
    const char* error;
  } const cases[] = {
      {"too large",
       [](DiskImage& d, std::string* e) { return d.add(program_of("BIG", 353 * 256), false, e); },
       "\"BIG\" needs 354 sectors (its descriptor included), the disk has 353 free"},
      {"name taken",
       [](DiskImage& d, std::string* e) { return d.add(program_of("FIRST", 1), false, e); },
       "\"FIRST\" is on the disk already (--force replaces it)"},
      {"bad name",
       [](DiskImage& d, std::string* e) { return d.add(program_of("A.B", 1), false, e); },
       "TI name \"A.B\" holds a '.'"},
      {"protected", [](DiskImage& d, std::string* e) { return d.remove("FIRST", false, e); },
       "\"FIRST\" is protected (--force removes it)"},
      {"missing", [](DiskImage& d, std::string* e) { return d.remove("NONE", false, e); },
       "no file \"NONE\" on the disk"},
      {"rename to blank",
       [](DiskImage& d, std::string* e) { return d.rename("FIRST", "A B", true, e); },
       "TI name \"A B\" holds a blank"},
      // Replacing FIRST would free its 5 sectors, still too few.
      {"replacement too large",
       [](DiskImage& d, std::string* e) { return d.add(program_of("FIRST", 358 * 256), true, e); },
       "\"FIRST\" needs 359 sectors (its descriptor included), the disk has 358 free"},
  };
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(c.change(image, &why)) << c.what;
    EXPECT_EQ(why, c.error) << c.what;
    EXPECT_TRUE(image.bytes() == before) << c.what;
  }
  // The largest file that fits does fit, and fills the disk.
  ASSERT_TRUE(image.add(program_of("BIG", 352 * 256), false, &error)) << error;
  EXPECT_EQ(image.free_sectors(), 0);
}

// 127 two-byte entries fill 254 of the index's 256 bytes and leave one zero word. Sectors are not
// short, as 1438 - 127 * 2 = 1184 stay free, so the index alone causes the refusal.
TEST_F(DiskImageTest, HundredAndTwentyEightFilesAreRefused) {
  DiskImage image = DiskImage::format(geometry("dsdd"), "T");
  for (int i = 0; i < DISK_MAX_FILES; ++i)
    add_ok(image, program_of(("F" + std::to_string(i)).c_str(), 1));
  std::string error;
  EXPECT_FALSE(image.add(program_of("ONEMORE", 1), false, &error));
  EXPECT_EQ(error, "the disk holds 127 files, as many as its index takes");
  EXPECT_TRUE(image.faults().empty());
}

// A disk with a PROGRAM file of two clusters (A) and a DIS/FIX 80 file (B), damaged one way each.
struct DamageCase {
  const char* name;
  std::function<void(std::vector<uint8_t>&)> damage;
  const char* fault;  // nullptr: no fault at all
  bool blocks_changes;
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

// Leaves A in two clusters. A first takes 34-35, GAP 36 and B 37-38; with GAP gone, the larger A
// gets 34-36 and then 39. Results are not tested here, but the "intact" case checks that the disk
// has no faults.
std::vector<uint8_t> sample_disk() {
  DiskImage image = DiskImage::format(*find_disk_geometry("sssd"), "SAMPLE");
  std::string error;
  image.add(program_of("A", 300), false, &error);
  image.add(program_of("GAP", 256), false, &error);
  TiFile b;
  make_record_file("B", TiFileType{false, false, false, 80}, std::vector<std::string>(4, "rec"), &b,
                   &error);
  image.add(b, false, &error);
  image.remove("GAP", false, &error);
  TiFile a;
  image.find("A", &a, &error);
  a.sectors.resize(4 * 256, 0x11);
  a.eof_offset = 0;
  image.add(a, true, &error);  // A: sectors 34-36, then 39 (B has 37-38)
  return image.bytes();
}

class Damage : public ::testing::TestWithParam<DamageCase> {};

TEST_P(Damage, IsFoundByTheReader) {
  // Damage does not derive from DiskImageTest, whose SetUp therefore does not run; the date must
  // be set before sample_disk() makes its files.
  setenv("SOURCE_DATE_EPOCH", "0", 1);
  const DamageCase& c = GetParam();
  std::vector<uint8_t> bytes = sample_disk();
  c.damage(bytes);
  DiskImage image;
  std::string error;
  ASSERT_TRUE(DiskImage::read(bytes, &image, &error)) << error;
  std::vector<std::string> faults = fault_texts(image);
  if (c.fault == nullptr) {
    EXPECT_EQ(faults, std::vector<std::string>{});
    return;
  }
  ASSERT_FALSE(faults.empty());
  // One change can cause several faults, so the order in which the reader reports them counts:
  // moving B to sector 35 also leaves 37 and 38 marked in use for nothing.
  EXPECT_EQ(faults[0], c.fault);
  EXPECT_EQ(image.faults()[0].blocks_changes, c.blocks_changes);
  // Listing and extracting every file still stay inside the image.
  for (const DiskEntry& e : image.catalogue()) {
    TiFile file;
    if (image.find(e.name, &file, &error)) {
      EXPECT_LE(file.sectors.size(), bytes.size());
    }
  }
  if (c.blocks_changes) {
    EXPECT_FALSE(image.add(program_of("NEW", 10), false, &error));
    EXPECT_TRUE(image.bytes() == bytes);
  }
}

// Offsets in the sample: A's descriptor in sector 2, B's in 4 (GAP had 3).
constexpr size_t A_AT = 2 * 256;
constexpr size_t B_AT = 4 * 256;

// Descriptor offsets used below: >0C flags, >0D records per sector, >0E sectors, >12 level-3 count
// with its low byte first, >1C the clusters. A's chain starts out as 22 20 00 27 30 00.
const DamageCase kDamage[] = {
    {"intact", [](std::vector<uint8_t>&) {}, nullptr, false},
    {"bits_past_the_end_zero",
     [](std::vector<uint8_t>& b) { std::fill(b.begin() + 0x38 + 45, b.begin() + 256, 0); }, nullptr,
     false},
    {"chain_outside_the_disk",
     [](std::vector<uint8_t>& b) {
       // With the next byte this makes start >168 = 360, the first sector past the end, while the
       // cluster's last file sector stays 3, so the start alone is wrong.
       b[A_AT + 0x1C + 3] = 0x68;
       b[A_AT + 0x1C + 4] = 0x31;
     },
     "\"A\" (descriptor in sector 2): cluster 2 (sector 360) lies outside the disk's data sectors",
     true},
    {"chain_on_the_volume_sector",
     [](std::vector<uint8_t>& b) {
       b[A_AT + 0x1C] = 0x00;
       b[A_AT + 0x1C + 1] = 0x10;
     },
     "\"A\" (descriptor in sector 2): cluster 1 (sectors 0-1) lies outside the disk's data sectors",
     true},
    {"sector_used_twice", [](std::vector<uint8_t>& b) { b[B_AT + 0x1C] = 35; },
     "\"B\" (descriptor in sector 4): sector 35 is used by \"A\" (descriptor in sector 2) as well",
     true},
    {"cluster_going_back", [](std::vector<uint8_t>& b) { b[A_AT + 0x1C + 4] = 0x00; },
     "\"A\" (descriptor in sector 2): cluster 2 ends at file sector 0, not after the cluster "
     "before it",
     true},
    {"sectors_allocated_wrong", [](std::vector<uint8_t>& b) { b[A_AT + 0x0F] = 5; },
     "\"A\" (descriptor in sector 2): its descriptor says 5 sectors, its chain holds 4", true},
    {"bitmap_free_under_a_file", [](std::vector<uint8_t>& b) { b[0x38 + 4] &= 0x7F; },
     "the bitmap marks sector 39 free, but \"A\" (descriptor in sector 2) uses it", true},
    {"bitmap_in_use_under_nothing", [](std::vector<uint8_t>& b) { b[0x38 + 10] = 0x81; },
     "the bitmap marks sector 80 in use, but nothing uses it", false},
    {"index_not_sorted", [](std::vector<uint8_t>& b) { std::swap(b[257], b[259]); },
     "the file index is not sorted by name: \"B\" comes before \"A\"", false},
    {"index_outside_the_disk",
     [](std::vector<uint8_t>& b) {
       // Index entries have their high byte first, unlike clusters: >0168 = 360.
       b[259] = 0x68;
       b[258] = 0x01;
     },
     "index entry 2 points to sector 360, outside the disk's data sectors", true},
    {"index_twice_the_same", [](std::vector<uint8_t>& b) { b[259] = 2; },
     "index entry 2: sector 2 is used by \"A\" (descriptor in sector 2) as well", true},
    {"record_count_too_high", [](std::vector<uint8_t>& b) { b[B_AT + 0x12] = 7; },
     "\"B\" (descriptor in sector 4): its 7 records need 3 sectors, it holds 2", false},
    {"records_per_sector_wrong", [](std::vector<uint8_t>& b) { b[B_AT + 0x0D] = 2; },
     "\"B\" (descriptor in sector 4): 2 records per sector, DIS/FIX 80 holds 3", false},
    {"name_with_a_dot", [](std::vector<uint8_t>& b) { b[B_AT + 1] = '.'; },
     "\"B.\" (descriptor in sector 4): TI name \"B.\" holds a '.'", false},
    {"two_files_one_name", [](std::vector<uint8_t>& b) { b[B_AT] = 'A'; },
     "two files are named \"A\"", true},
    {"more_sectors_than_the_image",
     [](std::vector<uint8_t>& b) {
       // >02D0 = 720 sectors, which the bitmap could cover but the image does not hold. The next
       // case makes it >0768 = 1896, past the bitmap's 200 * 8 = 1600.
       b[0x0A] = 0x02;
       b[0x0B] = 0xD0;
     },
     "the volume sector says 720 sectors, the image holds 360", true},
    {"more_sectors_than_the_bitmap", [](std::vector<uint8_t>& b) { b[0x0A] = 0x07; },
     "the volume sector says 1896 sectors, more than its bitmap covers (1600)", true},
    {"image_longer_than_the_disk", [](std::vector<uint8_t>& b) { b.resize(b.size() + 256 * 10); },
     "the image holds 370 sectors, the volume sector says 360", false},
    {"image_cut_inside_a_sector", [](std::vector<uint8_t>& b) { b.resize(b.size() - 100); },
     "the image's size is not a whole number of sectors", false},
    {"geometry_wrong", [](std::vector<uint8_t>& b) { b[0x11] = 80; },
     "its geometry (9 sectors a track, 80 tracks, 1 sides) gives 720 sectors, the volume sector "
     "says 360",
     false},
    {"variable_sector_count_wrong",
     [](std::vector<uint8_t>& b) {
       // Flag >80 makes B a variable file, whose count at >12 means sectors, not records, so its 4
       // records now read as 4 sectors. Three per sector is right for variable records of 80 too
       // (81 bytes each with the length byte), so that field causes no fault.
       b[B_AT + 0x0C] = 0x80;
       b[B_AT + 0x0D] = 3;
     },
     "\"B\" (descriptor in sector 4): its descriptor counts 4 sectors of records, it holds 2",
     false},
    {"variable_sector_count_short",
     [](std::vector<uint8_t>& b) {
       b[B_AT + 0x0C] = 0x80;
       b[B_AT + 0x0D] = 3;
       b[B_AT + 0x12] = 1;
     },
     "\"B\" (descriptor in sector 4): its descriptor counts 1 sector of records, it holds 2: the "
     "records after them are not read",
     false},
};

INSTANTIATE_TEST_SUITE_P(Sample, Damage, ::testing::ValuesIn(kDamage),
                         [](const ::testing::TestParamInfo<DamageCase>& info) {
                           return info.param.name;
                         });

// Length is checked first: 511 bytes are one short of a volume sector and an index. 360 sectors of
// zeros get past that and are stopped by the missing DSK at >0D.
TEST_F(DiskImageTest, BytesThatAreNoDiskAreRefused) {
  DiskImage image;
  std::string error;
  EXPECT_FALSE(DiskImage::read(std::vector<uint8_t>(511, 0), &image, &error));
  EXPECT_EQ(error, "too short for a disk image (511 bytes)");
  EXPECT_FALSE(DiskImage::read(std::vector<uint8_t>(360 * 256, 0), &image, &error));
  EXPECT_EQ(error, "no disk image: its first sector lacks the DSK mark");
}

TEST_F(DiskImageTest, MissingImageIsCreatedAndAnExistingOneRead) {
  TempDir dir;
  std::string path = dir.path() + "/new.disk.dsk";
  DiskImage image;
  std::string error;
  ASSERT_TRUE(load_or_create_disk_image(path, &image, &error)) << error;
  EXPECT_EQ(image.volume_name(), "NEW_DISK");
  EXPECT_EQ(image.total_sectors(), 1440);
  EXPECT_FALSE(dir.exists("new.disk.dsk"));  // nothing written before it is saved
  add_ok(image, program_of("P", 10));
  ASSERT_TRUE(save_disk_image(path, image, &error)) << error;
  DiskImage again;
  ASSERT_TRUE(load_or_create_disk_image(path, &again, &error)) << error;
  EXPECT_TRUE(again.contains("P"));
  dir.write("not.dsk", "text");
  EXPECT_FALSE(load_or_create_disk_image(dir.path() + "/not.dsk", &again, &error));
  EXPECT_EQ(error, dir.path() + "/not.dsk: too short for a disk image (4 bytes)");
}

// Slash, backslash and newline become underscores, and a name that begins with a dot gets one in
// front, so "../X" turns into ".._X" and then "_.._X". The empty name becomes "_", since a host
// file needs a name.
TEST(HostFileName, KeepsNamesFromLeavingTheFolder) {
  struct Case {
    const char* ti;
    const char* host;
  } const cases[] = {
      {"HELLO", "HELLO"}, {"../X", "_.._X"}, {"/", "_"},      {"..", "_.."},
      {"", "_"},          {"A\\B", "A_B"},   {"A\nB", "A_B"}, {".X", "_.X"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_file_name(c.ti), c.host) << c.ti;
}

}  // namespace
