#include "linker/disk_output.h"

#include "common/atomic_file.h"
#include "disk/disk_image.h"

// An image reached through a symbolic link is written where the link leads; the link stays.
std::string disk_image_target(const std::string& path) { return followed_link(path); }

bool disk_image_with(const std::string& path, const std::vector<DiskOutput>& files,
                     const DiskGeometry* size, std::vector<uint8_t>* image,
                     std::vector<std::string>* warnings, std::vector<std::string>* errors) {
  DiskImage disk;
  std::string error;
  if (!load_or_create_disk_image(path, &disk, &error, size ? *size : DEFAULT_DISK_GEOMETRY)) {
    errors->push_back(error);
    return false;
  }
  if (size != nullptr && !has_disk_geometry(disk, *size)) {
    warnings->push_back(path + " exists with " + std::to_string(disk.total_sectors()) +
                        " sectors: --disk-size " + size->name +
                        " sizes a new image only, and this one keeps its size");
  }
  for (const DiskOutput& out : files) {
    TiFile file;
    if (out.program) {
      file = make_program_file(out.name, out.bytes);
    } else if (!make_record_file(out.name, {false, false, false, 80}, out.records, &file, &error)) {
      errors->push_back(path + ": " + out.name + ": " + error);
      return false;
    }
    // A file of the same name is replaced, as a new link's output replaces the last one's,
    // but not one the user write-protected.
    TiFile existing;
    if (disk.find(out.name, &existing, &error) && ti_file_protected(existing)) {
      errors->push_back(path + ": \"" + out.name + "\" is protected on the disk (ydisk unprotect " +
                        path + " " + out.name + " lets it be replaced)");
      return false;
    }
    if (!disk.add(file, true, &error)) {
      errors->push_back(path + ": " + error);
      return false;
    }
  }
  *image = disk.bytes();
  return true;
}
