#pragma once
// Shared by the linker's fuzz target and the corpus replay test: arbitrary bytes read as object
// files, linked, and every output made from the result, with the properties each must have
// whatever the input.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "linker/dump.h"
#include "linker/linker.h"
#include "linker/map_svg.h"
#include "linker/object_output.h"
#include "linker/outputs.h"

namespace yolfuzz {

/// The first byte chooses link options: bit 0 --ea-utilities, bit 1 a base of >2000 plus bits 2
/// to 7 times >100, bit 2 (without bit 1) --entry START. The rest, split on NUL bytes, is the
/// object files in their order.
struct LinkInput {
  LinkOptions options;
  std::vector<std::string> files;
};

inline LinkInput link_input(const std::string& bytes) {
  LinkInput input;
  if (bytes.empty()) return input;
  uint8_t flags = static_cast<uint8_t>(bytes[0]);
  input.options.ea_utilities = (flags & 1) != 0;
  if (flags & 2) {
    input.options.base = static_cast<uint16_t>(0x2000 + (flags >> 2) * 0x100);
  } else if (flags & 4) {
    input.options.entry_name = "START";
  }
  size_t start = 1;
  while (start <= bytes.size()) {
    size_t nul = bytes.find('\0', start);
    if (nul == std::string::npos) nul = bytes.size();
    input.files.push_back(bytes.substr(start, nul - start));
    start = nul + 1;
  }
  return input;
}

inline std::span<const uint8_t> bytes_of(const std::string& text) {
  return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

/// Loads program files as the option 5 loader does and checks them against the linked memory:
/// each header's flag and length, each file within 8192 bytes and its bytes those of memory, and
/// (without the SAVE names) every loaded byte in exactly one file.
inline std::string program_files_problem(const LinkResult& result,
                                         const std::vector<OutputFile>& files) {
  std::vector<int> covered(MEMORY_SIZE);
  for (size_t i = 0; i < files.size(); i++) {
    const std::vector<uint8_t>& b = files[i].bytes;
    if (b.size() < 7 || b.size() > static_cast<size_t>(PROGRAM_FILE_LIMIT))
      return "program file size";
    unsigned flag = b[0] << 8 | b[1], length = b[2] << 8 | b[3], load = b[4] << 8 | b[5];
    if (flag != (i + 1 < files.size() ? 0xFFFFu : 0u)) return "program file flag";
    if (length != b.size()) return "program file length";
    if (load + b.size() - PROGRAM_HEADER_SIZE > MEMORY_SIZE) return "program file beyond memory";
    for (size_t k = PROGRAM_HEADER_SIZE; k < b.size(); k++) {
      uint32_t a = static_cast<uint32_t>(load + k - PROGRAM_HEADER_SIZE);
      if (b[k] != result.memory[a]) return "program file bytes differ from memory";
      covered[a]++;
    }
  }
  if (find_symbol(result, "SFIRST") && find_symbol(result, "SLAST") && find_symbol(result, "SLOAD"))
    return "";
  for (uint32_t a = 0; a < MEMORY_SIZE; a++) {
    if (covered[a] != (result.loaded_by[a] != 0 ? 1 : 0))
      return "a loaded byte not in exactly one file";
  }
  return "";
}

/// Checks the outputs of a successful link.
inline std::string outputs_problem(const LinkResult& result) {
  for (uint16_t owner : result.loaded_by) {
    if (owner > result.modules.size()) return "a byte loaded by a module that does not exist";
  }
  std::vector<OutputFile> files;
  std::vector<std::string> warnings, errors;
  if (program_image_files(result, "P1", &files, &warnings, &errors)) {
    std::string problem = program_files_problem(result, files);
    if (!problem.empty()) return problem;
  } else if (errors.empty()) {
    return "program files failed without a message";
  }
  std::vector<uint8_t> image;
  std::vector<AddressRange> loaded = loaded_ranges(result);
  if (raw_image(result, std::nullopt, &image, &errors) !=
      (!loaded.empty() && image.size() == loaded.back().end - loaded.front().first)) {
    return "raw image";
  }
  std::string equates = equates_text(result);
  if (static_cast<size_t>(std::count(equates.begin(), equates.end(), '\n')) !=
      result.symbols.size()) {
    return "an equate line for each DEF";
  }
  if (link_map_text(result).empty() || symbols_text(result).size() < result.symbols.size())
    return "map";
  return "";
}

/// The linked program as one object file, read and linked again as the loader would (with the
/// same table), must load the same bytes to the same memory with the same DEFs and entry point;
/// and the picture of the map must be a whole document.
inline std::string linked_object_problem(const LinkResult& result, const LinkOptions& options) {
  std::string object = linked_object_text(result);
  std::vector<ObjectModule> modules;
  std::vector<std::string> errors;
  if (!read_object_modules("linked.x99", bytes_of(object), &modules, &errors))
    return "the linked object file does not read back";
  LinkOptions again;
  again.ea_utilities = options.ea_utilities;
  LinkResult relinked;
  if (!link_modules(modules, again, &relinked, &errors)) return "the linked object file fails";
  for (uint32_t a = 0; a < MEMORY_SIZE; a++) {
    if ((relinked.loaded_by[a] != 0) != (result.loaded_by[a] != 0) ||
        relinked.memory[a] != result.memory[a]) {
      return "the linked object file loads other memory";
    }
  }
  if (relinked.entry != result.entry || relinked.symbols.size() != result.symbols.size())
    return "the linked object file's entry point or DEFs differ";
  std::string svg = memory_map_svg(result, nullptr);
  if (svg.rfind("<?xml", 0) != 0 || svg.size() < 7 ||
      svg.compare(svg.size() - 7, 7, "</svg>\n") != 0)
    return "the map picture is not whole";
  return "";
}

/// Reads, dumps and links the input and gives what is wrong with the outcome: empty when a
/// failed read or link gave messages, or a successful one gave outputs that hold.
inline std::string link_and_check(const std::string& bytes) {
  LinkInput input = link_input(bytes);
  std::vector<ObjectModule> modules;
  std::vector<std::string> errors;
  bool readable = true;
  for (size_t i = 0; i < input.files.size(); i++) {
    std::string name = "f" + std::to_string(i) + ".x99";
    ObjectFileRead read = read_object_file(bytes_of(input.files[i]));
    std::string dump = object_dump_text(name, read);
    std::string verdict = "\n" + name + ": intact\n";
    bool intact = dump.size() >= verdict.size() &&
                  dump.compare(dump.size() - verdict.size(), verdict.size(), verdict) == 0;
    if (intact != read.problems.empty()) return "the dump's verdict disagrees with the reader";
    size_t before = errors.size();
    bool ok = read_object_modules(name, bytes_of(input.files[i]), &modules, &errors);
    if (ok != (errors.size() == before)) return "a read failed without a message or the other way";
    readable = readable && ok;
  }
  if (!readable) return "";
  LinkResult result;
  if (!link_modules(modules, input.options, &result, &errors)) {
    return errors.empty() ? "a link failed without a message" : "";
  }
  std::string problem = outputs_problem(result);
  return problem.empty() ? linked_object_problem(result, input.options) : problem;
}

}  // namespace yolfuzz
