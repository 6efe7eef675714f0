#pragma once
#include <string>
#include <vector>

#include "linker/linker.h"

// The linked program as one object file: one module whose every loaded word is an absolute data
// word at its final address, every DEF an absolute DEF, the entry point an absolute entry item,
// and each REF to the loader's own entries (GPLLNK to LOADER, UTLTAB) one chain for the loader to
// resolve when it loads the file.

/// The object file's records, each 80 columns with its checksum and sequence number, in order;
/// the module is named after the first linked module.
std::vector<std::string> linked_object_records(const LinkResult& result);

/// The records as yol writes them: each followed by a line feed.
std::string linked_object_text(const LinkResult& result);
