#pragma once
#include <string>

#include "objfmt/object_reader.h"

/// Every record of an object file decoded item by item: load addresses, data words with their
/// addresses (an apostrophe marks a relocatable value), module, entry, DEF and REF items, each
/// record's checksum verdict and its faults, and a last line that says whether the file is
/// intact.
std::string object_dump_text(const std::string& file, const ObjectFileRead& read);
