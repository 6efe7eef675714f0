/*
 * Links addresses of the loaded program back to source lines. assemble_sources runs before the
 * link: it replaces each source with an object in memory and keeps its labels and word positions.
 * place_sources runs after the link, when the modules' bases are known, and enters both these and
 * the listings found beside object files in line_at. where and describe_place then read that table
 * for messages. The file also has make_folders, which creates a path of folders.
 */
#include "ysim/program_build.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/atomic_file.h"
#include "common/path_name.h"
#include "driver/assembler.h"
#include "ysim/listing_lines.h"

namespace {

/// The name without folder and extension.
std::string stem(const std::string& path) {
  // Cuts only the last extension, and a leading dot is not one: src/game.v2.asm gives game.v2, and
  // .asm stays .asm.
  std::string name = file_part(path);
  size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

/// The path with its extension replaced.
std::string with_extension(const std::string& path, const char* extension) {
  // A dot before the last slash belongs to a folder, so lib.d/prog gets the extension appended
  // instead of being cut at lib.
  size_t slash = path.find_last_of('/');
  size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + extension;
  return path.substr(0, dot) + extension;
}

// Each name is kept once. Entries are only appended, so an index already packed into line_at stays
// valid.
uint32_t file_index(std::vector<std::string>* files, const std::string& name) {
  auto found = std::find(files->begin(), files->end(), name);
  if (found != files->end()) return static_cast<uint32_t>(found - files->begin());
  files->push_back(name);
  return static_cast<uint32_t>(files->size() - 1);
}

constexpr uint32_t LINE_BITS = 20;
constexpr uint32_t LINE_MASK = (uint32_t{1} << LINE_BITS) - 1;

// One slot serves both bytes of a word. The first place recorded for it stays, and lines beyond
// 1048575 are stored as that number. Index plus one keeps 0 free to mean "no place known".
void set_line(ProgramSources* sources, uint16_t address, uint32_t file, int line) {
  if (line <= 0) return;
  uint32_t& slot = sources->line_at[address >> 1];
  if (slot == 0)
    slot = (file + 1) << LINE_BITS | std::min<uint32_t>(static_cast<uint32_t>(line), LINE_MASK);
}

}  // namespace

bool is_source_file(const std::string& path) {
  for (const char* ext : {".yol", ".a99", ".asm", ".s"}) {
    if (has_extension(path, ext)) return true;
  }
  return false;
}

std::string ProgramSources::where(uint16_t address) const {
  uint32_t slot = line_at[address >> 1];
  if (slot == 0) return "";
  return files[(slot >> LINE_BITS) - 1] + ":" + std::to_string(slot & LINE_MASK);
}

// Goes on after a source that fails, so one call collects the errors of all of them; the result is
// false if any failed. Files that are not sources are passed on unchanged.
bool assemble_sources(const std::vector<std::string>& files, const SourceOptions& options,
                      LoadOptions* load, ProgramSources* sources,
                      std::vector<std::string>* errors) {
  bool good = true;
  for (const std::string& file : files) {
    // Entered before assembling so that the files keep their command-line order for the link; a
    // source's entry is replaced below once its object exists.
    load->files.push_back(file);
    if (!is_source_file(file)) continue;
    yol::Request request;
    request.source = file;
    request.options.dialect =
        options.dialect == "ea" ? Dialect::EDITOR_ASSEMBLER : Dialect::NATIVE;
    request.options.include_dirs = options.include_dirs;
    // A COPY file beside the source is found wherever the run starts from, as when yol is run
    // in the source's folder.
    size_t slash = file.find_last_of('/');
    // Added after the --include folders. A name without a slash has no folder to add.
    if (slash != std::string::npos) request.options.include_dirs.push_back(file.substr(0, slash));
    for (const auto& [name, value] : options.defines)
      request.options.defines.push_back(yol::Define{name, value});
    std::string name = stem(file);
    request.options.object = name;
    request.options.listing = name + "-listing";
    // The index supplies the labels and the line of each word, which are used below.
    request.want_index = true;
    yol::Result result = yol::assemble(request);
    // Success without any object is treated as a failure too, as there would be nothing to link.
    if (result.status != yol::Status::SUCCESS || result.object.empty()) {
      good = false;
      bool any = false;
      for (const yol::Message& m : result.messages) {
        // Warnings and notes are not reported as reasons for the failure.
        if (m.severity == yol::Severity::WARNING || m.severity == yol::Severity::NOTE) continue;
        std::string at = m.position.file.empty() ? file : m.position.file;
        if (m.position.line > 0) at += ":" + std::to_string(m.position.line);
        errors->push_back(at + ": " + m.text);
        any = true;
      }
      // Makes sure that each failed source leaves at least one line in errors.
      if (!any) {
        std::string text = result.err.empty() ? "it does not assemble" : result.err;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        errors->push_back(file + ": " + text);
      }
      continue;
    }
    // The object stands in for a file of the source's name with the object's extension.
    std::string object_name = with_extension(file, ".x99");
    load->files.back() = object_name;
    // The buffer carries the same name as the entry in files, which is what ties the two together.
    load->buffers.push_back({object_name, std::vector<uint8_t>(result.object.begin(),
                                                               result.object.end())});
    ListedModule module;
    module.name = name;
    module.object_file = object_name;
    module.listing = std::move(result.listing);
    if (result.index) {
      module.has_labels = true;
      for (const yol::Symbol& s : result.index->symbols) {
        bool label = s.section == yol::Section::ABSOLUTE || s.section == yol::Section::RELOCATABLE;
        // Only symbols that stand for an address and were defined in a file become labels; those
        // set on the command line are constants.
        if (!label || s.definition.file.empty() || s.command_line) continue;
        module.labels.push_back({s.name, s.value, s.section == yol::Section::RELOCATABLE});
      }
      for (const yol::Statement& st : result.index->statements) {
        // A dummy section describes a layout and places no bytes, so its addresses must not claim
        // lines.
        if (st.section == yol::Section::DUMMY) continue;
        // The file is the statement's own, which can be a COPY file and not the source being
        // assembled.
        uint32_t index = file_index(&sources->files, st.at.file);
        for (const yol::Word& w : st.words) {
          module.words.push_back(
              {w.address, st.section == yol::Section::RELOCATABLE, index, st.at.line});
        }
      }
    }
    sources->modules.push_back(std::move(module));
  }
  return good;
}

// Needs the linked program. It adds modules for object files that have a listing, then relocates
// every module's labels and lines.
void place_sources(LoadedProgram* program, ProgramSources* sources) {
  // The modules' bases by the file they were linked from.
  auto base_of = [&](const std::string& file, bool* found) -> uint16_t {
    // If several modules came from one file, the base of the first is used.
    for (const LoadedModule& m : program->modules) {
      if (m.file == file) {
        *found = true;
        return m.base;
      }
    }
    *found = false;
    return 0;
  };
  // The object files named with a listing beside them.
  if (program->kind == ProgramKind::OBJECT) {
    // An object file can hold several modules; its listing is read only once. Files assembled here
    // are passed over because they already have their entry.
    std::vector<std::string> seen;
    for (const LoadedModule& m : program->modules) {
      if (is_source_file(m.file) ||
          std::any_of(sources->modules.begin(), sources->modules.end(),
                      [&](const ListedModule& l) { return l.object_file == m.file; }) ||
          std::find(seen.begin(), seen.end(), m.file) != seen.end()) {
        continue;
      }
      seen.push_back(m.file);
      std::string listing_file = with_extension(m.file, ".l99");
      std::vector<uint8_t> bytes;
      std::string error;
      if (!read_whole_file(listing_file, &bytes, &error)) {
        // A missing listing is no error; the object file is only noted as unlisted.
        sources->unlisted.push_back(m.file);
        continue;
      }
      ListedModule module;
      module.name = stem(m.file);
      module.object_file = m.file;
      module.listing.assign(bytes.begin(), bytes.end());
      module.listing_file = listing_file;
      sources->modules.push_back(std::move(module));
    }
  }
  // A flat copy of memory as loaded, against which listing_lines compares the listed words. Each
  // block must end within 64 KiB.
  std::vector<uint8_t> image(65536);
  for (const MemoryBlock& b : program->memory)
    std::copy(b.bytes.begin(), b.bytes.end(), image.begin() + b.address);
  for (ListedModule& module : sources->modules) {
    bool found = false;
    module.base = base_of(module.object_file, &found);
    module.linked = found;
    // Without a base the module's relocatable addresses mean nothing, so it adds no symbols or
    // lines.
    if (!found) continue;
    for (const ListedModule::Label& l : module.labels)
      program->symbols.add(l.name, static_cast<uint16_t>(l.value + (l.relocatable ? module.base : 0)));
    for (const ListedModule::IndexedWord& w : module.words) {
      // With base >A000, a relocatable word at >0010 belongs to >A010; an absolute one keeps its
      // address.
      uint16_t at = static_cast<uint16_t>(w.address + (w.relocatable ? module.base : 0));
      set_line(sources, at, w.file, w.line);
    }
    // Only modules read from disk have a listing file. Assembled ones already got exact source
    // lines from the index.
    if (module.listing_file.empty()) continue;
    // From a listing alone: each statement's words at the addresses the link gave them.
    uint32_t index = file_index(&sources->files, module.listing_file);
    // The place recorded here is the line in the .l99 file, not in the source it was made from.
    for (const ListingLine& line : listing_lines(module.listing, module.base, image)) {
      if (line.has_word) set_line(sources, line.address, index, line.number);
    }
  }
}

// Adds what is known in brackets: a symbol LOOP and the place game.asm:12 give the address
// followed by (LOOP, game.asm:12).
std::string describe_place(uint16_t address, const SymbolMap& symbols,
                           const ProgramSources& sources) {
  std::string text = hex_word(address);
  std::string name = symbols.describe(address);
  std::string at = sources.where(address);
  // A description that only repeats the address is dropped, so it is not printed twice.
  if (name == text) name.clear();
  if (!at.empty()) name += (name.empty() ? "" : ", ") + at;
  return name.empty() ? text : text + " (" + name + ")";
}

// Makes each missing folder from the top down: out/a/b tries out, out/a and out/a/b. Starting at 1
// skips the slash of an absolute path; an empty path makes nothing and succeeds. Folders made
// before a failure remain.
bool make_folders(const std::string& path, std::string* error) {
  for (size_t at = 1; at <= path.size(); at++) {
    if (at < path.size() && path[at] != '/') continue;
    std::string part = path.substr(0, at);
    struct stat st;
    if (::stat(part.c_str(), &st) == 0) {
      if (S_ISDIR(st.st_mode)) continue;
      *error = part + ": not a folder";
      return false;
    }
    // EEXIST is accepted because another process may create the folder between the stat and this
    // call.
    if (::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      *error = part + ": cannot make the folder: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
