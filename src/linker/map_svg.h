#pragma once
#include <string>

#include "linker/cartridge.h"
#include "linker/linker.h"

// The link map as a picture: the 64 KiB address space drawn to scale with the console's areas,
// every section a module loads as a coloured block labelled with the module's name and its
// addresses, the free memory, the entry point, and for a cartridge one strip per bank.

/// The SVG document of a linked program; with a cartridge (whose bank 0 is result), its banks too.
std::string memory_map_svg(const LinkResult& result, const Cartridge* cartridge);
