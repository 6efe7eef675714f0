#pragma once
#include <string>
#include <vector>

#include "disk/disk_image.h"
#include "linker/outputs.h"

// yld's files put straight on a V9T9 disk image: option 5 program files as PROGRAM files and the
// linked object file as DISPLAY/FIXED 80 records, through the disk library.

/// A file for the disk: a TI name and either program bytes or 80-column records.
struct DiskOutput {
  std::string name;
  bool program = true;
  std::vector<uint8_t> bytes;
  std::vector<std::string> records;
};

/// The image at path (a new one of the size asked for, else double-sided, double-density, named
/// after the file, when there is no file) with the files added, replacing files of the same
/// names; the bytes to write over it. Warns when an existing image is not of the size asked for,
/// which it keeps. False, with one message per fault, when the image cannot be read or a file
/// does not fit.
bool disk_image_with(const std::string& path, const std::vector<DiskOutput>& files,
                     const DiskGeometry* size, std::vector<uint8_t>* image,
                     std::vector<std::string>* warnings, std::vector<std::string>* errors);

/// Where the image at path is written: the file a symbolic link leads to, else path itself.
std::string disk_image_target(const std::string& path);
