#include "linker/disk_output.h"

#include <sys/stat.h>

#include <cerrno>

#include "disk/disk_image.h"

namespace {

constexpr char NEW_DISK_SIZE[] = "dsdd";

bool open_or_create(const std::string& path, DiskImage* image, std::vector<std::string>* errors) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0 && errno == ENOENT) {
    std::string volume = default_ti_name(path);
    std::string error;
    if (!check_ti_name(volume, &error)) {
      errors->push_back(path + ": the volume name drawn from the file's name is no TI name (" +
                        error + "): create the image with ydisk create --name");
      return false;
    }
    *image = DiskImage::format(*find_disk_geometry(NEW_DISK_SIZE), volume);
    return true;
  }
  std::string error;
  if (!load_disk_image(path, image, &error)) {
    errors->push_back(error);
    return false;
  }
  return true;
}

}  // namespace

bool disk_image_with(const std::string& path, const std::vector<DiskOutput>& files,
                     std::vector<uint8_t>* image, std::vector<std::string>* errors) {
  DiskImage disk;
  if (!open_or_create(path, &disk, errors)) return false;
  for (const DiskOutput& out : files) {
    std::string error;
    TiFile file;
    if (out.program) {
      file = make_program_file(out.name, out.bytes);
    } else if (!make_record_file(out.name, {false, false, false, 80}, out.records, &file, &error)) {
      errors->push_back(path + ": " + out.name + ": " + error);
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
