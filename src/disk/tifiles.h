#pragma once
// TIFILES: one TI file on a host file system, a 128-byte header of its descriptor fields followed
// by its sectors. The older per-file header form (a descriptor's first bytes and zeros) is read
// too.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "disk/ti_file.h"

/// Bytes of the header before the first sector.
constexpr int TIFILES_HEADER_SIZE = 128;

/// The TIFILES form of a file: its header, then its sectors.
std::vector<uint8_t> tifiles_wrap(const TiFile& file);
/// True when the bytes begin with the TIFILES mark.
bool has_tifiles_mark(std::span<const uint8_t> bytes);
/// True when the bytes are in the older per-file header form, judged strictly (descriptor bytes
/// of a valid name, zeros to the end of the header, a size that agrees with the sector count).
bool has_old_file_header(std::span<const uint8_t> bytes);
/// Reads a TIFILES file or one with the older header (the name empty when the header holds
/// none); false with the reason when the bytes are neither or shorter than the sectors their
/// header counts.
bool tifiles_unwrap(std::span<const uint8_t> bytes, TiFile* file, std::string* error);
/// Every fault of a TIFILES file (or one with the older header): a body cut short, a header
/// name that is no TI name, a descriptor that disagrees with the sectors; empty when it is sound.
std::vector<std::string> tifiles_problems(std::span<const uint8_t> bytes);
