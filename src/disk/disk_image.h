#pragma once
// A V9T9 sector disk image held in memory: the volume sector with its allocation bitmap, the file
// descriptor index, one descriptor record per file and the files' sectors. Reading checks every
// structure; every change is made to the bytes in memory and checked again, and the caller
// writes the image back in one piece (save_disk_image).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "disk/ti_file.h"

/// The largest number of sectors the volume sector's bitmap covers.
constexpr int DISK_MAX_SECTORS = 1600;
/// The largest number of files the descriptor index holds.
constexpr int DISK_MAX_FILES = 127;

/// A disk size: its name, sectors and the geometry the volume sector records.
struct DiskGeometry {
  const char* name;
  uint16_t sectors;
  uint8_t sectors_per_track;
  uint8_t tracks;
  uint8_t sides;
  uint8_t density;
};

class DiskImage;

/// The disk sizes an image can be created with, smallest first.
inline constexpr DiskGeometry DISK_GEOMETRIES[] = {
    {"sssd", 360, 9, 40, 1, 1},   {"dssd", 720, 9, 40, 2, 1}, {"ssdd", 720, 18, 40, 1, 2},
    {"dsdd", 1440, 18, 40, 2, 2}, {"cf", 1600, 20, 80, 1, 1},
};

/// The size of a new image when none is asked for: DSDD, 360 KB, which emulators and
/// double-density controllers read.
inline constexpr const DiskGeometry& DEFAULT_DISK_GEOMETRY = DISK_GEOMETRIES[3];
/// The names of the sizes, as a message lists them.
inline constexpr char DISK_SIZE_NAMES[] = "sssd, dssd, ssdd, dsdd or cf";

/// The disk size of a name ("sssd" ... "cf", any case); nullptr when there is none.
const DiskGeometry* find_disk_geometry(std::string_view name);
/// True when an image has the sectors and the sectors a track of a size.
bool has_disk_geometry(const DiskImage& image, const DiskGeometry& geometry);

/// Something wrong in an image; a fault that makes changes unsafe blocks them.
struct DiskFault {
  std::string text;
  bool blocks_changes = true;
};

/// One file of the catalogue.
struct DiskEntry {
  std::string name;
  TiFileType type;
  bool is_protected = false;
  /// Sectors the file takes, its descriptor record included, as a TI catalogue counts them.
  uint16_t sectors = 0;
  /// Records of a FIXED or VARIABLE file, bytes of a PROGRAM file; -1 when they cannot be read.
  int64_t size = 0;
  TiTimestamp updated;
};

/// Where a file lies on an image: its name, its descriptor record's sector and its data sectors
/// in file order.
struct DiskFileAt {
  std::string name;
  uint16_t descriptor = 0;
  std::vector<uint16_t> sectors;
  /// True when the data chain could not be followed (its sectors are then unknown).
  bool damaged = false;
};

/// A disk image in memory.
class DiskImage {
 public:
  /// A freshly formatted, empty image of a size, with a volume name checked by the caller.
  static DiskImage format(const DiskGeometry& geometry, std::string_view volume_name);
  /// Reads an image's bytes, recording every fault found; false (with the reason) only when the
  /// bytes are no disk image at all.
  static bool read(std::vector<uint8_t> bytes, DiskImage* image, std::string* error);

  /// Every fault found when the image was read.
  const std::vector<DiskFault>& faults() const { return faults_; }
  /// The volume name, blanks removed.
  std::string volume_name() const;
  /// The sectors the volume sector says the disk has (at most what the image holds).
  uint16_t total_sectors() const { return total_sectors_; }
  /// The sectors the bitmap marks free.
  uint16_t free_sectors() const;
  /// The files in the index's order.
  std::vector<DiskEntry> catalogue() const;
  /// True when a file of this name exists.
  bool contains(std::string_view name) const;
  /// Reads a file (descriptor and sectors); false with the reason when it is missing or its
  /// chain cannot be followed.
  bool find(std::string_view name, TiFile* file, std::string* error) const;

  /// Adds a file (its name checked), replacing one of the same name only when replace is set;
  /// false with the reason, the image unchanged, when it cannot be added.
  bool add(const TiFile& file, bool replace, std::string* error);
  /// Removes a file; a protected one only when force is set.
  bool remove(std::string_view name, bool force, std::string* error);
  /// Renames a file; an existing file of the new name is replaced only when force is set.
  bool rename(std::string_view from, std::string_view to, bool force, std::string* error);
  /// Sets or clears a file's write protection.
  bool set_protected(std::string_view name, bool on, std::string* error);

  /// The image's bytes.
  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  void scan();
  TiFile read_file(const DiskFileAt& at) const;
  uint16_t first_free_sector() const;
  bool changes_allowed(std::string* error) const;
  bool commit_change(std::vector<uint8_t> before, std::string* error);
  int index_of(std::string_view name) const;
  /// The message for a name not on the disk, naming the file it matches in another case.
  std::string no_file_text(std::string_view name) const;
  bool allocate(size_t count, uint16_t skip, std::vector<uint16_t>* sectors) const;
  void set_in_use(uint16_t sector, bool in_use);
  void remove_at(int index);
  void write_index(std::vector<uint16_t> descriptors);

  std::vector<uint8_t> bytes_;
  uint16_t total_sectors_ = 0;
  std::vector<DiskFileAt> files_;
  std::vector<DiskFault> faults_;
};

/// Reads an image file; false with the reason (naming the file) when it cannot be read or is no
/// disk image.
bool load_disk_image(const std::string& path, DiskImage* image, std::string* error);
/// The volume name a new image gets from its file's name: the name without folder and extension,
/// in capitals, cut to 10 characters, a '.', blank or unprintable character made '_' ("DISK"
/// when nothing is left).
std::string default_volume_name(std::string_view path);
/// Reads an image file, or formats a new image of a size (DSDD when none is given) with the
/// default volume name when the file does not exist; false with the reason when it cannot be
/// read or is no disk image.
bool load_or_create_disk_image(const std::string& path, DiskImage* image, std::string* error,
                               const DiskGeometry& new_size = DEFAULT_DISK_GEOMETRY);
/// Writes an image over a file in one piece (under a temporary name first, then renamed), so
/// that a failure leaves the old file as it was.
bool save_disk_image(const std::string& path, const DiskImage& image, std::string* error);
/// The name of a TI file made safe as a host file name in a folder: no '/', no leading '.', no
/// control characters, never empty.
std::string host_file_name(std::string_view ti_name);
