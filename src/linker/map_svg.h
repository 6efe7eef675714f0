#pragma once
#include <string>
#include <vector>

#include "linker/cartridge.h"
#include "linker/linker.h"

// The link map as a picture: the 64 KiB address space drawn to scale with the console's areas,
// every section a module loads as a coloured block labelled with the module's name and its
// addresses, the free memory the text map reports, the DEFs and the entry point, the program
// files and the ranges they hold, a legend, and for a cartridge one strip per bank with its
// header drawn apart. Every block carries a <title>, which a browser shows on hover.

/// A file written from the linked memory (an option 5 program file) and the range it holds.
struct MapFile {
  std::string name;
  AddressRange range;
};

/// The SVG document of a linked program; with a cartridge (whose bank 0 is result), its banks
/// too.
std::string memory_map_svg(const LinkResult& result, const Cartridge* cartridge,
                           const std::vector<MapFile>& files = {});
