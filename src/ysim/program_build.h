#pragma once
// A program made of the files a user names: sources assembled in-process with the assembler
// library, object files, program files, cartridges or raw images as the loader takes them. What
// is known about each module's source is kept beside the loaded program: its listing (made
// in-process, or a NAME.l99 beside an object file) and the source position of every
// instruction, so that addresses can be shown as FILE:LINE and the listing annotated.
#include <cstdint>
#include <string>
#include <vector>

#include "sim/loader.h"

/// How sources are assembled.
struct SourceOptions {
  /// "native" or "ea".
  std::string dialect = "native";
  std::vector<std::string> include_dirs;
  std::vector<std::pair<std::string, uint16_t>> defines;
};

/// Whether a file is a source to assemble (by its extension: .yol, .a99, .asm, .s).
bool is_source_file(const std::string& path);

/// A place in a source or listing.
struct SourceLine {
  std::string file;
  int line = 0;
};

/// A module whose listing is at hand.
struct ListedModule {
  /// The name of the annotated listing: the source's or object file's name without folder or
  /// extension.
  std::string name;
  /// The object file (or the source's stand-in name) the module was linked from.
  std::string object_file;
  /// The listing's text.
  std::string listing;
  /// The listing file, when the positions come from it (an object file's NAME.l99).
  std::string listing_file;
  /// The labels of the module (from the index), relative to their section, for routines.
  struct Label {
    std::string name;
    uint16_t value = 0;
    bool relocatable = false;
  };
  std::vector<Label> labels;
  bool has_labels = false;
  /// The words the index places (sources only): relative to their section, and their line.
  struct IndexedWord {
    uint16_t address = 0;
    bool relocatable = false;
    uint32_t file = 0;  // in ProgramSources::files
    int line = 0;
  };
  std::vector<IndexedWord> words;
  /// Where the module's relocatable segment went (after place_sources).
  uint16_t base = 0;
  bool linked = false;
};

/// What is known of the program beyond its memory: the modules' listings and, for every word
/// address, the source line of the instruction or data there.
struct ProgramSources {
  std::vector<ListedModule> modules;
  std::vector<std::string> files;                 // positions' file names
  std::vector<uint32_t> line_at = std::vector<uint32_t>(32768);  // (file + 1) << 20 | line
  /// The object files named whose listing was not found (for the annotation's message).
  std::vector<std::string> unlisted;

  /// "FILE:LINE" of the word at an address, or "".
  std::string where(uint16_t address) const;
};

/// Assembles the sources among files into object bytes kept as buffers of load, and names the
/// files in load->files in the same order; false with messages (FILE:LINE: text, as the
/// assembler gives them) when a source does not assemble. folder is prefixed to relative
/// paths.
bool assemble_sources(const std::vector<std::string>& files, const SourceOptions& options,
                      LoadOptions* load, ProgramSources* sources,
                      std::vector<std::string>* errors);

/// After loading: the modules' labels placed as linked join the program's symbols, their
/// instructions' positions are recorded, and object files' listings beside them are read.
void place_sources(LoadedProgram* program, ProgramSources* sources);

/// ">HHHH (NAME+>OFF, FILE:LINE)" of an address, each part in parentheses where known.
std::string describe_place(uint16_t address, const SymbolMap& symbols,
                           const ProgramSources& sources);

/// Makes a folder and the folders above it that are missing; false with the message.
bool make_folders(const std::string& path, std::string* error);
