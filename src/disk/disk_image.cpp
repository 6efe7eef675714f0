/*
 * Reads, checks, creates and edits disk images held in memory as one byte vector of 256-byte
 * sectors. A scan derives the file list and the faults from the bytes, and lookups use that list,
 * so a change to the bytes needs a fresh scan. The editing methods refuse an image with blocking
 * faults, keep a copy of the bytes, make the change and end in commit_change, which scans again
 * and restores the copy if a blocking fault has appeared. Nothing reaches the host's disk until
 * the image is saved.
 */
#include "disk/disk_image.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>

#include "common/ascii_case.h"
#include "common/atomic_file.h"

namespace {

// The volume sector.
constexpr size_t VOLUME_NAME_AT = 0x00;
constexpr size_t TOTAL_SECTORS_AT = 0x0A;
constexpr size_t SECTORS_PER_TRACK_AT = 0x0C;
constexpr size_t DSK_MARK_AT = 0x0D;
constexpr size_t PROTECTION_AT = 0x10;
constexpr size_t TRACKS_AT = 0x11;
constexpr size_t SIDES_AT = 0x12;
constexpr size_t DENSITY_AT = 0x13;
constexpr size_t BITMAP_AT = 0x38;
constexpr size_t BITMAP_SIZE = 200;
static_assert(BITMAP_AT + BITMAP_SIZE == TI_SECTOR_SIZE && BITMAP_SIZE * 8 == DISK_MAX_SECTORS);

// The file descriptor index in sector 1.
constexpr size_t INDEX_AT = TI_SECTOR_SIZE;

// A file descriptor record: the name, the fields of DESCRIPTOR_FIELDS, the data chain.
constexpr size_t FLAGS_AT = DESCRIPTOR_FIELDS.flags;
constexpr size_t ALLOCATED_AT = DESCRIPTOR_FIELDS.sectors;
constexpr size_t CHAIN_AT = 0x1C;
constexpr size_t MAX_CLUSTERS = 76;
// 28 + 3 * 76 = 256: the chain fills the rest of the record, so a 77th cluster would run into the
// next sector.
static_assert(CHAIN_AT + 3 * MAX_CLUSTERS == TI_SECTOR_SIZE);

// Where the disk software puts descriptors and data.
constexpr uint16_t FIRST_DESCRIPTOR_SECTOR = 2;
constexpr uint16_t FIRST_DATA_SECTOR = 34;

// Owners of sectors while an image is checked.
constexpr int FREE = -1;
constexpr int VOLUME_SECTOR = -2;
constexpr int INDEX_SECTOR = -3;

// Words are stored high byte first: 0x01 0x68 reads as 0x0168, which is 360.
uint16_t word_at(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}
void put_word(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<uint8_t>(value >> 8);
  bytes[at + 1] = static_cast<uint8_t>(value);
}

std::string padded_name_at(const std::vector<uint8_t>& bytes, size_t at) {
  return std::string(reinterpret_cast<const char*>(bytes.data() + at), TI_NAME_SIZE);
}
std::string trimmed(std::string name) {
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}
void put_name(std::vector<uint8_t>& bytes, size_t at, std::string_view name) {
  for (size_t i = 0; i < TI_NAME_SIZE; ++i) {
    bytes[at + i] = i < name.size() ? static_cast<uint8_t>(name[i]) : ' ';
  }
}

// Sector s has bit s % 8, counted from the low end, of byte s / 8: sector 34 is bit 2 of byte 4. A
// set bit means in use.
bool bitmap_in_use(const std::vector<uint8_t>& bytes, uint16_t sector) {
  return (bytes[BITMAP_AT + sector / 8] >> (sector % 8) & 1) != 0;
}

std::string sector_range(uint16_t first, uint16_t last) {
  if (first == last) return "sector " + std::to_string(first);
  return "sectors " + std::to_string(first) + "-" + std::to_string(last);
}

// A run of consecutive disk sectors. The second field is the position of the run's last sector
// within the file, counted from 0, and not a length; the length follows from the cluster before
// it.
struct Cluster {
  uint16_t start;
  uint16_t last_file_sector;
};

// Two 12-bit numbers share three bytes: 0x23 0x51 0x04 gives start 0x123 and last file sector
// 0x045. The middle byte holds the top of the first number in its low half and the bottom of the
// second in its high half.
Cluster cluster_at(const std::vector<uint8_t>& bytes, size_t at) {
  return {static_cast<uint16_t>(bytes[at] | (bytes[at + 1] & 0x0F) << 8),
          static_cast<uint16_t>(bytes[at + 1] >> 4 | bytes[at + 2] << 4)};
}
// The inverse of cluster_at. Both numbers must be below 4096, since higher bits are lost.
void put_cluster(std::vector<uint8_t>& bytes, size_t at, Cluster c) {
  bytes[at] = static_cast<uint8_t>(c.start);
  bytes[at + 1] = static_cast<uint8_t>((c.start >> 8 & 0x0F) | (c.last_file_sector & 0x0F) << 4);
  bytes[at + 2] = static_cast<uint8_t>(c.last_file_sector >> 4);
}

// The runs of consecutive sectors of a list, as clusters of a data chain.
std::vector<Cluster> clusters_of(const std::vector<uint16_t>& sectors) {
  std::vector<Cluster> clusters;
  for (size_t i = 0; i < sectors.size(); ++i) {
    // The sectors 34, 35, 36, 50 become {34, 2} and {50, 3}. The list is in file order, so a
    // sector that does not directly follow its predecessor starts a new cluster.
    if (clusters.empty() || sectors[i] != sectors[i - 1] + 1) {
      clusters.push_back({sectors[i], static_cast<uint16_t>(i)});
    } else {
      clusters.back().last_file_sector = static_cast<uint16_t>(i);
    }
  }
  return clusters;
}

// Writes a file's descriptor record: its fields, then its data chain.
void put_descriptor(std::vector<uint8_t>& bytes, size_t d, const TiFile& file,
                    const std::vector<Cluster>& clusters) {
  // The record is cleared first because a reused sector may hold old data, and a chain of fewer
  // than 76 clusters is ended by three zero bytes.
  std::fill(bytes.begin() + static_cast<ptrdiff_t>(d),
            bytes.begin() + static_cast<ptrdiff_t>(d + TI_SECTOR_SIZE), 0);
  put_name(bytes, d, file.name);
  put_ti_fields(bytes.data() + d, DESCRIPTOR_FIELDS, file);
  for (size_t k = 0; k < clusters.size(); ++k) {
    put_cluster(bytes, d + CHAIN_AT + 3 * k, clusters[k]);
  }
}

}  // namespace

const DiskGeometry* find_disk_geometry(std::string_view name) {
  std::string lower;
  for (char c : name) lower.push_back(static_cast<char>(to_lower_ascii(c)));
  for (const DiskGeometry& g : DISK_GEOMETRIES) {
    if (lower == g.name) return &g;
  }
  return nullptr;
}

// The total alone is ambiguous: 9 sectors x 40 tracks x 2 sides and 18 x 40 x 1 both give 720, so
// the sectors per track are compared too.
bool has_disk_geometry(const DiskImage& image, const DiskGeometry& geometry) {
  return image.total_sectors() == geometry.sectors &&
         image.bytes()[SECTORS_PER_TRACK_AT] == geometry.sectors_per_track;
}

DiskImage DiskImage::format(const DiskGeometry& geometry, std::string_view volume_name) {
  DiskImage image;
  std::vector<uint8_t>& b = image.bytes_;
  b.assign(static_cast<size_t>(geometry.sectors) * TI_SECTOR_SIZE, 0);
  put_name(b, VOLUME_NAME_AT, volume_name);
  put_word(b, TOTAL_SECTORS_AT, geometry.sectors);
  b[SECTORS_PER_TRACK_AT] = geometry.sectors_per_track;
  std::memcpy(&b[DSK_MARK_AT], "DSK", 3);
  b[PROTECTION_AT] = ' ';
  b[TRACKS_AT] = geometry.tracks;
  b[SIDES_AT] = geometry.sides;
  b[DENSITY_AT] = geometry.density;
  // Sectors past the disk's end are marked in use, so that nothing is ever placed there.
  for (int s = 0; s < DISK_MAX_SECTORS; ++s) {
    // Sectors 0 and 1 belong to the volume sector and the index. For a disk of 360 sectors, byte 0
    // of the bitmap becomes 0x03 and bytes 45 to 199 become 0xFF.
    if (s < 2 || s >= geometry.sectors) b[BITMAP_AT + s / 8] |= static_cast<uint8_t>(1 << (s % 8));
  }
  image.scan();
  return image;
}

// Only a short length or a lacking mark leads to refusal, and *image is then left as it was. Other
// damage is recorded as faults, so that a damaged image can still be inspected.
bool DiskImage::read(std::vector<uint8_t> bytes, DiskImage* image, std::string* error) {
  if (bytes.size() < 2 * TI_SECTOR_SIZE) {
    *error = "too short for a disk image (" + std::to_string(bytes.size()) + " bytes)";
    return false;
  }
  if (std::memcmp(&bytes[DSK_MARK_AT], "DSK", 3) != 0) {
    *error = "no disk image: its first sector lacks the DSK mark";
    return false;
  }
  DiskImage result;
  result.bytes_ = std::move(bytes);
  result.scan();
  *image = std::move(result);
  return true;
}

namespace {

// The checks of one scan: who owns each sector, and the faults found so far.
struct Scan {
  const std::vector<uint8_t>& bytes;
  uint16_t total;
  std::vector<int> owner;
  std::vector<std::string> owner_names;
  std::vector<DiskFault>& faults;

  void fault(std::string text, bool blocks = true) { faults.push_back({std::move(text), blocks}); }
  std::string owner_name(int who) const {
    if (who == VOLUME_SECTOR) return "the volume sector";
    if (who == INDEX_SECTOR) return "the file index";
    return owner_names[static_cast<size_t>(who)];
  }
  // The first claimant keeps the sector; a later one gets a fault and false. The sector must be
  // below total, because owner has one element for each usable sector.
  bool claim(uint16_t sector, int who, const std::string& what) {
    if (owner[sector] != FREE) {
      fault(what + ": sector " + std::to_string(sector) + " is used by " +
            owner_name(owner[sector]) + " as well");
      return false;
    }
    owner[sector] = who;
    return true;
  }
};

// Works out how many sectors the scan may touch: the smaller of what the volume sector says and
// what the image holds. With 720 stated and 360 held, the result is 360 and a blocking fault is
// added. The result is at least 2, which scan() needs to enter the owners of sectors 0 and 1.
uint16_t usable_sectors(const std::vector<uint8_t>& bytes, std::vector<DiskFault>& faults) {
  const size_t held = std::min<size_t>(bytes.size() / TI_SECTOR_SIZE, DISK_MAX_SECTORS);
  const uint16_t said = word_at(bytes, TOTAL_SECTORS_AT);
  const std::string said_text = std::to_string(said);
  if (bytes.size() % TI_SECTOR_SIZE != 0) {
    faults.push_back({"the image's size is not a whole number of sectors", false});
  }
  if (said < 2) {
    faults.push_back({"the volume sector says the disk has " + said_text + " sectors", true});
    return static_cast<uint16_t>(held);
  }
  if (said > DISK_MAX_SECTORS) {
    faults.push_back(
        {"the volume sector says " + said_text + " sectors, more than its bitmap covers (1600)",
         true});
  } else if (said > held) {
    faults.push_back({"the volume sector says " + said_text + " sectors, the image holds " +
                          std::to_string(bytes.size() / TI_SECTOR_SIZE),
                      true});
  } else if (said < bytes.size() / TI_SECTOR_SIZE) {
    faults.push_back({"the image holds " + std::to_string(bytes.size() / TI_SECTOR_SIZE) +
                          " sectors, the volume sector says " + said_text,
                      false});
  }
  // 9 sectors a track x 40 tracks x 1 side gives 360. A mismatch does not block changes, since the
  // stated total, not the geometry, bounds the sectors used here.
  unsigned geometry = bytes[SECTORS_PER_TRACK_AT] * bytes[TRACKS_AT] * bytes[SIDES_AT];
  if (geometry != said) {
    faults.push_back({"its geometry (" + std::to_string(bytes[SECTORS_PER_TRACK_AT]) +
                          " sectors a track, " + std::to_string(bytes[TRACKS_AT]) + " tracks, " +
                          std::to_string(bytes[SIDES_AT]) + " sides) gives " +
                          std::to_string(geometry) + " sectors, the volume sector says " +
                          said_text,
                      false});
  }
  return static_cast<uint16_t>(std::min<size_t>(said, held));
}

// Follows a descriptor's data chain, claiming its sectors; false when the chain is damaged.
bool follow_chain(Scan& scan, size_t descriptor_at, int who, const std::string& name,
                  std::vector<uint16_t>* sectors) {
  bool sound = true;
  // Stands for the position before the first file sector, so that the first length comes out
  // right: {34, 2} holds 2 - (-1) = 3 sectors, 34 to 36, and a following {50, 3} holds 3 - 2 = 1.
  int previous_last = -1;
  for (size_t k = 0; k < MAX_CLUSTERS; ++k) {
    size_t at = descriptor_at + CHAIN_AT + 3 * k;
    // Three zero bytes end the chain; a full chain of 76 clusters has no such mark and ends with
    // the loop.
    if (scan.bytes[at] == 0 && scan.bytes[at + 1] == 0 && scan.bytes[at + 2] == 0) break;
    Cluster c = cluster_at(scan.bytes, at);
    std::string where = name + ": cluster " + std::to_string(k + 1);
    // Positions must rise, or the unsigned count below would be zero or wrap around.
    if (c.last_file_sector <= previous_last) {
      scan.fault(where + " ends at file sector " + std::to_string(c.last_file_sector) +
                 ", not after the cluster before it");
      return false;
    }
    unsigned count = static_cast<unsigned>(c.last_file_sector - previous_last);
    previous_last = c.last_file_sector;
    // Tested before the claims, because owner has no element at or past total. Three sectors from
    // 34 on need a total of at least 37.
    if (c.start < 2 || c.start + count > scan.total) {
      scan.fault(where + " (" + sector_range(c.start, static_cast<uint16_t>(c.start + count - 1)) +
                 ") lies outside the disk's data sectors");
      return false;
    }
    for (unsigned i = 0; i < count; ++i) {
      uint16_t s = static_cast<uint16_t>(c.start + i);
      // A clash does not end the walk, so that further clashes are reported and the sectors are
      // counted in full for the comparison below.
      if (!scan.claim(s, who, name)) sound = false;
      sectors->push_back(s);
    }
  }
  uint16_t allocated = word_at(scan.bytes, descriptor_at + ALLOCATED_AT);
  if (allocated != sectors->size()) {
    scan.fault(name + ": its descriptor says " + std::to_string(allocated) +
               " sectors, its chain holds " + std::to_string(sectors->size()));
    sound = false;
  }
  return sound;
}

void check_bitmap(Scan& scan) {
  // Runs of sectors whose bitmap bit disagrees with their use, one fault a run.
  uint16_t s = 0;
  while (s < scan.total) {
    bool marked = bitmap_in_use(scan.bytes, s);
    int who = scan.owner[s];
    bool wrong = marked != (who != FREE);
    if (!wrong) {
      ++s;
      continue;
    }
    uint16_t last = s;
    while (last + 1 < scan.total && bitmap_in_use(scan.bytes, last + 1) == marked &&
           scan.owner[last + 1] == who) {
      ++last;
    }
    const char* them = s == last ? "it" : "them";
    // A marked sector without an owner only wastes room. One in use but marked free could be
    // handed out by allocate() and overwritten, so that fault blocks changes.
    if (marked) {
      scan.fault("the bitmap marks " + sector_range(s, last) + " in use, but nothing uses " + them,
                 false);
    } else {
      scan.fault("the bitmap marks " + sector_range(s, last) + " free, but " +
                 scan.owner_name(who) + " uses " + them);
    }
    s = static_cast<uint16_t>(last + 1);
  }
}

// The descriptor fields and data sectors of a file.
TiFile file_of(const std::vector<uint8_t>& bytes, const DiskFileAt& at) {
  const size_t d = static_cast<size_t>(at.descriptor) * TI_SECTOR_SIZE;
  TiFile file;
  file.name = at.name;
  read_ti_fields(bytes.data() + d, DESCRIPTOR_FIELDS, &file);
  file.sectors.reserve(at.sectors.size() * TI_SECTOR_SIZE);
  // The sectors come in chain order, so the data is in file order even when the file is scattered
  // over the disk.
  for (uint16_t s : at.sectors) {
    auto first = bytes.begin() + static_cast<ptrdiff_t>(s) * TI_SECTOR_SIZE;
    file.sectors.insert(file.sectors.end(), first, first + TI_SECTOR_SIZE);
  }
  return file;
}

// Checks the descriptor record an index entry points to and follows its chain; the file goes on
// the list unless the entry itself is unusable.
void scan_index_entry(Scan& scan, int index, uint16_t descriptor, std::vector<DiskFileAt>* files) {
  std::string entry = "index entry " + std::to_string(index + 1);
  if (descriptor < 2 || descriptor >= scan.total) {
    scan.fault(entry + " points to sector " + std::to_string(descriptor) +
               ", outside the disk's data sectors");
    return;
  }
  size_t at = static_cast<size_t>(descriptor) * TI_SECTOR_SIZE;
  DiskFileAt file{trimmed(padded_name_at(scan.bytes, at)), descriptor, {}};
  std::string shown = "\"" + printable_ti_name(file.name) + "\" (descriptor in sector " +
                      std::to_string(descriptor) + ")";
  int who = static_cast<int>(scan.owner_names.size());
  // The name is registered before the first claim, because who is its position in owner_names.
  scan.owner_names.push_back(shown);
  // Fails when an earlier entry points to the same descriptor or an earlier file's data covers it;
  // this entry is then left off the list.
  if (!scan.claim(descriptor, who, entry)) return;
  std::string reason;
  if (!check_ti_name(file.name, &reason)) scan.fault(shown + ": " + reason, false);
  if (follow_chain(scan, at, who, shown, &file.sectors)) {
    for (const std::string& problem : ti_file_problems(file_of(scan.bytes, file))) {
      scan.fault(shown + ": " + problem, false);
    }
  } else {
    // A damaged file stays on the list under its name but without sectors, so that none of its
    // doubtful data is read.
    file.sectors.clear();
    file.damaged = true;
  }
  files->push_back(std::move(file));
}

// Names are unique, and the index lists them sorted.
void check_names(Scan& scan, const std::vector<DiskFileAt>& files) {
  std::set<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!names.insert(files[i].name).second) {
      scan.fault("two files are named \"" + printable_ti_name(files[i].name) + "\"");
    }
    if (i == 0) continue;
    // Neighbours are compared in padded form, the same key that write_index sorts by.
    std::string a = padded_name_at(scan.bytes, files[i - 1].descriptor * size_t{TI_SECTOR_SIZE});
    std::string b = padded_name_at(scan.bytes, files[i].descriptor * size_t{TI_SECTOR_SIZE});
    if (a > b) {
      scan.fault("the file index is not sorted by name: \"" + printable_ti_name(trimmed(a)) +
                     "\" comes before \"" + printable_ti_name(trimmed(b)) + "\"",
                 false);
    }
  }
}

}  // namespace

// Rebuilds the total, the file list and the faults from the bytes alone. The order matters: the
// total sizes the owner table, the index entries then claim their sectors, and only after that can
// the bitmap be compared with the owners. Positions in files_ and references to its elements are
// out of date afterwards.
void DiskImage::scan() {
  faults_.clear();
  files_.clear();
  total_sectors_ = usable_sectors(bytes_, faults_);
  Scan scan{bytes_, total_sectors_, std::vector<int>(total_sectors_, FREE), {}, faults_};
  scan.owner[0] = VOLUME_SECTOR;
  scan.owner[1] = INDEX_SECTOR;
  for (int i = 0; i < DISK_MAX_FILES; ++i) {
    uint16_t descriptor = word_at(bytes_, INDEX_AT + 2 * i);
    if (descriptor == 0) break;
    scan_index_entry(scan, i, descriptor, &files_);
  }
  // The entries take 127 words, or 254 bytes, which leaves the sector's last word as the end mark
  // of a full index.
  if (word_at(bytes_, INDEX_AT + 2 * DISK_MAX_FILES) != 0) {
    scan.fault("the file index has no end mark", false);
  }
  check_names(scan, files_);
  check_bitmap(scan);
}

TiFile DiskImage::read_file(const DiskFileAt& at) const { return file_of(bytes_, at); }

std::string DiskImage::volume_name() const {
  return trimmed(padded_name_at(bytes_, VOLUME_NAME_AT));
}

// Counts by the bitmap and not by the owners a scan found, so sectors marked without a user are
// not offered.
uint16_t DiskImage::free_sectors() const {
  uint16_t count = 0;
  for (uint16_t s = 0; s < total_sectors_; ++s) {
    if (!bitmap_in_use(bytes_, s)) ++count;
  }
  return count;
}

std::vector<DiskEntry> DiskImage::catalogue() const {
  std::vector<DiskEntry> entries;
  for (const DiskFileAt& at : files_) {
    TiFile file = read_file(at);
    DiskEntry entry;
    entry.name = at.name;
    entry.type = ti_file_type(file);
    entry.is_protected = ti_file_protected(file);
    entry.sectors = static_cast<uint16_t>(at.sectors.size() + 1);
    entry.updated = file.updated;
    if (at.damaged) {
      // A size of -1 means that it could not be found out. Otherwise it counts bytes for a program
      // and records for other files.
      entry.size = -1;
    } else if (entry.type.program) {
      entry.size = static_cast<int64_t>(ti_program_bytes(file).size());
    } else {
      std::vector<std::string> records;
      std::string error;
      entry.size =
          ti_file_records(file, &records, &error) ? static_cast<int64_t>(records.size()) : -1;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Compares with the trimmed names, so a name passed with its padding is not found.
int DiskImage::index_of(std::string_view name) const {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

std::string DiskImage::no_file_text(std::string_view name) const {
  std::string text = "no file \"" + printable_ti_name(name) + "\" on the disk";
  // TI names are matched exactly; one in another case is what was probably meant.
  for (const DiskFileAt& f : files_) {
    if (f.name.size() == name.size() &&
        std::equal(name.begin(), name.end(), f.name.begin(), [](char a, char b) {
          return to_upper_ascii(static_cast<unsigned char>(a)) ==
                 to_upper_ascii(static_cast<unsigned char>(b));
        })) {
      return text + " (there is \"" + printable_ti_name(f.name) + "\": names are matched exactly)";
    }
  }
  return text;
}

bool DiskImage::contains(std::string_view name) const { return index_of(name) >= 0; }

bool DiskImage::find(std::string_view name, TiFile* file, std::string* error) const {
  int i = index_of(name);
  if (i < 0) {
    *error = no_file_text(name);
    return false;
  }
  if (files_[i].damaged) {
    *error =
        "the sectors of \"" + printable_ti_name(name) + "\" cannot be followed (see ydisk check)";
    return false;
  }
  *file = read_file(files_[i]);
  return true;
}

// Faults that do not block, such as an unsorted index, pass. A damaged chain or an unusable index
// entry does block, so the editing methods can rely on files_ being complete, with the sectors of
// each file.
bool DiskImage::changes_allowed(std::string* error) const {
  for (const DiskFault& f : faults_) {
    if (f.blocks_changes) {
      *error = "the image has faults that make a change unsafe (ydisk check lists them): " + f.text;
      return false;
    }
  }
  return true;
}

// The argument must hold the bytes from ahead of the edit, and changes_allowed must have passed on
// them; a blocking fault found here then comes from the edit itself.
bool DiskImage::commit_change(std::vector<uint8_t> before, std::string* error) {
  scan();
  for (const DiskFault& f : faults_) {
    if (f.blocks_changes) {
      bytes_ = std::move(before);
      scan();
      *error = "the change would leave a fault in the image (" + f.text + "); nothing changed";
      return false;
    }
  }
  return true;
}

void DiskImage::set_in_use(uint16_t sector, bool in_use) {
  uint8_t bit = static_cast<uint8_t>(1 << (sector % 8));
  uint8_t& byte = bytes_[BITMAP_AT + sector / 8];
  byte = static_cast<uint8_t>(in_use ? byte | bit : byte & ~bit);
}

// Free sectors for count sectors of data: from the usual data area up, then below it.
bool DiskImage::allocate(size_t count, uint16_t skip, std::vector<uint16_t>* sectors) const {
  sectors->clear();
  // Takes free sectors in rising order until count is reached. The sector in skip is set aside for
  // the descriptor, which the bitmap does not show as used yet.
  auto take = [&](uint16_t from, uint16_t to) {
    for (uint16_t s = from; s < to && sectors->size() < count; ++s) {
      if (s != skip && !bitmap_in_use(bytes_, s)) sectors->push_back(s);
    }
  };
  // The limits keep both ranges inside a disk of fewer than 34 sectors, where this first range is
  // empty.
  take(std::min(FIRST_DATA_SECTOR, total_sectors_), total_sectors_);
  take(FIRST_DESCRIPTOR_SECTOR, std::min(FIRST_DATA_SECTOR, total_sectors_));
  return sectors->size() == count;
}

// Descriptors go low, from sector 2, where the disk software looks for them first. The caller
// has made sure that a sector is free.
uint16_t DiskImage::first_free_sector() const {
  // The disk's last sector is returned without a test of its bit, which is why a free sector must
  // exist.
  uint16_t s = FIRST_DESCRIPTOR_SECTOR;
  while (s + 1 < total_sectors_ && bitmap_in_use(bytes_, s)) ++s;
  return s;
}

// Writes the index of these descriptor sectors, sorted by the names their records hold.
void DiskImage::write_index(std::vector<uint16_t> descriptors) {
  // Names are read from the records, so a new or renamed descriptor must be in the bytes before
  // write_index is called.
  auto name_of = [&](uint16_t d) { return padded_name_at(bytes_, d * size_t{TI_SECTOR_SIZE}); };
  std::stable_sort(descriptors.begin(), descriptors.end(),
                   [&](uint16_t a, uint16_t b) { return name_of(a) < name_of(b); });
  // Clearing the sector also supplies the zero word behind the last entry, provided there are at
  // most 127 descriptors.
  std::fill(bytes_.begin() + INDEX_AT, bytes_.begin() + INDEX_AT + TI_SECTOR_SIZE, 0);
  for (size_t i = 0; i < descriptors.size(); ++i)
    put_word(bytes_, INDEX_AT + 2 * i, descriptors[i]);
}

// Frees the file's sectors in the bitmap and writes the index without it; the contents stay in the
// bytes until something overwrites them. The closing scan rebuilds files_, so the reference taken
// here and positions found earlier must not be used after it. Keeping a copy for a rollback is the
// caller's task.
void DiskImage::remove_at(int index) {
  const DiskFileAt& gone = files_[static_cast<size_t>(index)];
  for (uint16_t s : gone.sectors) set_in_use(s, false);
  set_in_use(gone.descriptor, false);
  std::vector<uint16_t> rest;
  for (size_t i = 0; i < files_.size(); ++i) {
    if (static_cast<int>(i) != index) rest.push_back(files_[i].descriptor);
  }
  write_index(rest);
  scan();
}

// Adds a file, in place of one with the same name if replace is set. The old file is removed
// first, so that its sectors and its index entry count as free for the new one; if the new one
// does not fit, the old bytes are put back.
bool DiskImage::add(const TiFile& file, bool replace, std::string* error) {
  if (!changes_allowed(error) || !check_ti_name(file.name, error)) return false;
  if (file.sectors.size() % TI_SECTOR_SIZE != 0) {
    *error = "\"" + file.name + "\" does not hold whole sectors";
    return false;
  }
  int existing = index_of(file.name);
  if (existing >= 0 && !replace) {
    *error = "\"" + file.name + "\" is on the disk already (--force replaces it)";
    return false;
  }
  std::vector<uint8_t> before = bytes_;
  auto refuse = [&](std::string why) {
    bytes_ = before;
    scan();
    *error = std::move(why);
    return false;
  };
  if (existing >= 0) remove_at(existing);
  if (files_.size() >= DISK_MAX_FILES) {
    return refuse("the disk holds 127 files, as many as its index takes");
  }
  const size_t count = file.sectors.size() / TI_SECTOR_SIZE;
  // One sector more than the data is asked for, so first_free_sector has a sector to find and
  // allocate can still fill its whole count; its result is therefore not tested.
  if (count + 1 > free_sectors()) {
    return refuse("\"" + file.name + "\" needs " + std::to_string(count + 1) +
                  " sectors (its descriptor included), the disk has " +
                  std::to_string(free_sectors()) + " free");
  }
  const uint16_t descriptor = first_free_sector();
  std::vector<uint16_t> data;
  allocate(count, descriptor, &data);
  std::vector<Cluster> clusters = clusters_of(data);
  // Enough free sectors may still be too scattered. This is tested before anything is written, as
  // the record has room for 76 clusters.
  if (clusters.size() > MAX_CLUSTERS) {
    return refuse("\"" + file.name + "\" would lie in " + std::to_string(clusters.size()) +
                  " pieces on this disk, a descriptor holds 76");
  }
  for (size_t i = 0; i < data.size(); ++i) {
    std::copy_n(file.sectors.begin() + static_cast<ptrdiff_t>(i * TI_SECTOR_SIZE), TI_SECTOR_SIZE,
                bytes_.begin() + static_cast<ptrdiff_t>(data[i]) * TI_SECTOR_SIZE);
    set_in_use(data[i], true);
  }
  put_descriptor(bytes_, descriptor * size_t{TI_SECTOR_SIZE}, file, clusters);
  set_in_use(descriptor, true);
  std::vector<uint16_t> descriptors{descriptor};
  for (const DiskFileAt& f : files_) descriptors.push_back(f.descriptor);
  write_index(descriptors);
  return commit_change(std::move(before), error);
}

bool DiskImage::remove(std::string_view name, bool force, std::string* error) {
  if (!changes_allowed(error)) return false;
  int i = index_of(name);
  if (i < 0) {
    *error = no_file_text(name);
    return false;
  }
  if (ti_file_protected(read_file(files_[i])) && !force) {
    *error = "\"" + printable_ti_name(name) + "\" is protected (--force removes it)";
    return false;
  }
  std::vector<uint8_t> before = bytes_;
  remove_at(i);
  return commit_change(std::move(before), error);
}

// Changes only the name in the descriptor and the order of the index; the file's data stays where
// it is. With force, another file that has the new name is removed first. A rename to the same
// name removes nothing.
bool DiskImage::rename(std::string_view from, std::string_view to, bool force, std::string* error) {
  if (!changes_allowed(error) || !check_ti_name(to, error)) return false;
  if (index_of(from) < 0) {
    *error = no_file_text(from);
    return false;
  }
  if (ti_file_protected(read_file(files_[index_of(from)])) && !force) {
    *error = "\"" + printable_ti_name(from) + "\" is protected (--force renames it)";
    return false;
  }
  std::vector<uint8_t> before = bytes_;
  int other = index_of(to);
  if (other >= 0 && from != to) {
    if (!force) {
      *error = "\"" + printable_ti_name(to) + "\" is on the disk already (--force replaces it)";
      return false;
    }
    remove_at(other);
  }
  // The position is looked up again because remove_at may have shifted it. The name is written
  // before write_index runs, since that sorts by the names in the records.
  put_name(bytes_, files_[index_of(from)].descriptor * size_t{TI_SECTOR_SIZE}, to);
  std::vector<uint16_t> descriptors;
  for (const DiskFileAt& f : files_) descriptors.push_back(f.descriptor);
  write_index(descriptors);
  return commit_change(std::move(before), error);
}

bool DiskImage::set_protected(std::string_view name, bool on, std::string* error) {
  if (!changes_allowed(error)) return false;
  int i = index_of(name);
  if (i < 0) {
    *error = no_file_text(name);
    return false;
  }
  std::vector<uint8_t> before = bytes_;
  uint8_t& flags = bytes_[files_[i].descriptor * size_t{TI_SECTOR_SIZE} + FLAGS_AT];
  flags = static_cast<uint8_t>(on ? flags | ti_flag::PROTECTED : flags & ~ti_flag::PROTECTED);
  return commit_change(std::move(before), error);
}

bool load_disk_image(const std::string& path, DiskImage* image, std::string* error) {
  std::vector<uint8_t> bytes;
  if (!read_whole_file(path, &bytes, error)) return false;
  if (!DiskImage::read(std::move(bytes), image, error)) {
    *error = path + ": " + *error;
    return false;
  }
  return true;
}

// Characters outside 0x21 to 0x7E and the dot become underscores: a TI name of MY.DISK gives
// MY_DISK.
std::string default_volume_name(std::string_view path) {
  std::string name = default_ti_name(path);
  for (char& c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x21 || u > 0x7E || c == '.') c = '_';
  }
  return name.empty() ? "DISK" : name;
}

bool load_or_create_disk_image(const std::string& path, DiskImage* image, std::string* error,
                               const DiskGeometry& new_size) {
  std::error_code ec;
  // When the test for existence itself fails, ec is set and loading is tried, so that an
  // unreachable file is reported and not taken for a missing one. A new image exists only in
  // memory until it is saved.
  if (!std::filesystem::exists(path, ec) && !ec) {
    *image = DiskImage::format(new_size, default_volume_name(path));
    return true;
  }
  return load_disk_image(path, image, error);
}

bool save_disk_image(const std::string& path, const DiskImage& image, std::string* error) {
  // An image reached through a symbolic link is written where the link leads; the link stays.
  return write_file_atomically(path, image.bytes(), error);
}

// A/B becomes A_B, .X becomes _.X and an empty name becomes a single underscore. The prefix also
// rules out the directory names . and .. as results.
std::string host_file_name(std::string_view ti_name) {
  std::string name;
  for (char c : ti_name) {
    unsigned char u = static_cast<unsigned char>(c);
    name.push_back(u < 0x21 || u > 0x7E || c == '/' || c == '\\' ? '_' : c);
  }
  if (name.empty() || name[0] == '.') name.insert(name.begin(), '_');
  return name;
}
