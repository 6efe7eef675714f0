/*
 * Carries a yld run from its command line to its exit status. After parsing, a run prints help or
 * the version, dumps object files, or links. A link reads all modules first, links them, builds
 * and stages the outputs, prints the messages, and only then writes standard output and commits
 * the files, so an error before that point replaces no target. The steps of a link share a warning
 * list and an error list, and a non-empty error list is what makes the run fail.
 */
#include "linker/run.h"

#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/command_line.h"
#include "linker/cartridge.h"
#include "linker/command.h"
#include "linker/disk_output.h"
#include "linker/dump.h"
#include "linker/linker.h"
#include "linker/map_svg.h"
#include "linker/object_output.h"
#include "linker/outputs.h"

namespace {

constexpr size_t MESSAGE_LIMIT = 100;

constexpr char VERSION_TEXT[] = "yld (yol toolchain) 1.0\n";

/// The memory each option 5 program file holds, from its header's load address and length.
std::vector<MapFile> program_ranges(const std::vector<OutputFile>& program) {
  std::vector<MapFile> ranges;
  for (const OutputFile& f : program) {
    // The load address is in header bytes 4 and 5, high byte first: 0xA0 and 0x00 give 0xA000.
    // Each file must hold a whole header, as those from program_image_files do.
    uint32_t load = static_cast<uint32_t>(f.bytes[4]) << 8 | f.bytes[5];
    // The header is not part of the loaded memory. With 0x100 bytes of data after it, a file that
    // loads at 0xA000 covers 0xA000 up to, not including, 0xA100.
    ranges.push_back(
        {f.name, {load, load + static_cast<uint32_t>(f.bytes.size()) - PROGRAM_HEADER_SIZE}});
  }
  return ranges;
}

// Keeps nothing but the console between its methods; the lists and results of a run are locals of
// link and dump, handed on by pointer.
class Runner {
 public:
  explicit Runner(const Console& console) : console_(console) {}

  int run(int argc, const char* const* argv) {
    LinkerCommand command;
    std::string error;
    if (!parse_linker_command(argc, argv, &command, &error)) {
      std::fprintf(console_.err, "yld: %s\n", error.c_str());
      std::fprintf(console_.err, "Try 'yld --help' for more information.\n");
      return LINKER_USAGE_STATUS;
    }
    if (command.help) {
      std::fputs(linker_help_text().c_str(), console_.out);
      return finished(0);
    }
    if (command.version) {
      std::fputs(VERSION_TEXT, console_.out);
      return finished(0);
    }
    // A dump ends through finished, like help and version, because its text goes to standard
    // output. link flushes on its own, since it must do so before it commits files.
    return command.dump ? finished(dump(command)) : link(command);
  }

 private:
  /// The status of a run that wrote to standard output: a failure if what it wrote is lost.
  int finished(int status) {
    // The flush stands first so that it runs even when the status is a failure already. Only a
    // status of 0 with a failed flush turns into 1; any other status is kept.
    return flush_standard_output(console_, "yld") || status != 0 ? status : 1;
  }

  bool read_file(const std::string& name, std::vector<uint8_t>* bytes) {
    std::string error;
    if (read_whole_file(name, bytes, &error)) return true;
    // yol takes its source without the extension; yld takes object files as they are named.
    std::string object = name + ".x99";
    // Relies on errno as the failed read left it. The hint appears only when the name does not
    // exist and the same name with .x99 can be read.
    if (errno == ENOENT && ::access(object.c_str(), R_OK) == 0)
      error += " (did you mean " + object + "?)";
    std::fprintf(console_.err, "yld: %s\n", error.c_str());
    return false;
  }

  int dump(const LinkerCommand& c) {
    int status = 0;
    for (const std::string& name : c.files) {
      std::vector<uint8_t> bytes;
      // A bad file sets the status and the loop goes on, so the remaining files are still dumped.
      if (!read_file(name, &bytes)) {
        status = 1;
        continue;
      }
      ObjectFileRead read = read_object_file(bytes);
      std::string mismatch = object_file_mismatch(name, bytes, read);
      if (!mismatch.empty()) {
        // Sent to both streams, so that a dump redirected to a file also shows which input has no
        // dump in it.
        std::fprintf(console_.out, "%s\n", mismatch.c_str());
        std::fprintf(console_.err, "%s\n", mismatch.c_str());
        status = 1;
        continue;
      }
      // The dump is printed even when the reader met problems; these follow on the error stream
      // and turn the status to 1.
      std::fputs(object_dump_text(name, read).c_str(), console_.out);
      for (const ObjectProblem& p : read.problems) {
        std::fprintf(console_.err, "%s\n", object_problem_text(name, p).c_str());
      }
      if (!read.problems.empty()) status = 1;
    }
    return status;
  }

  /// Prints the messages; past a hundred, a damaged file would only bury the first ones.
  void print_errors(const std::vector<std::string>& errors, const char* prefix) {
    // The limit holds for each call, so warnings and errors can fill 100 lines each. Of 130
    // messages, 100 are printed, then a line that tells of 30 more.
    size_t shown = std::min(errors.size(), MESSAGE_LIMIT);
    for (size_t i = 0; i < shown; i++)
      std::fprintf(console_.err, "%s%s\n", prefix, errors[i].c_str());
    if (errors.size() > shown) {
      std::fprintf(console_.err, "yld: %zu more messages not shown\n", errors.size() - shown);
    }
  }

  /// Reads the object files' modules; false when a file cannot be read or holds a fault.
  bool read_modules(const std::vector<std::string>& names, std::vector<ObjectModule>* modules) {
    std::vector<std::string> read_errors;
    bool readable = true;
    for (const std::string& name : names) {
      std::vector<uint8_t> bytes;
      // Reading goes on after a failure, so one run names every bad file. An unreadable file is
      // reported at once, faults inside object files after all names have been tried.
      if (!read_file(name, &bytes)) {
        readable = false;
        continue;
      }
      read_object_modules(name, bytes, modules, &read_errors);
    }
    print_errors(read_errors, "");
    return readable && read_errors.empty();
  }

  int link(const LinkerCommand& c) {
    // Bank 0 is made from the main file list and bank i + 1 from c.banks[i]. An ordinary program
    // uses banks[0] alone.
    std::vector<std::vector<ObjectModule>> banks(1 + c.banks.size());
    bool readable = read_modules(c.files, &banks[0]);
    // Uses &= because it still calls read_modules after a bank has failed, so the messages of all
    // banks appear; && would skip the rest.
    for (size_t i = 0; i < c.banks.size(); i++) readable &= read_modules(c.banks[i], &banks[i + 1]);
    if (!readable) return 1;
    LinkOptions options = c.link;
    // An object file alone may leave the loader's own entries to the loader.
    options.keep_loader_refs = !c.object.empty() && c.ea5.empty() && c.bin.empty();
    LinkResult result;
    Cartridge cartridge;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    bool linked;
    if (!c.cart.empty()) {
      linked = link_cartridge(banks, options, c.cartridge, &cartridge, &warnings, &errors);
      // Bank 0 also stands in for the single program, so the outputs below read result in both
      // cases. The test covers a link that left no bank.
      if (!cartridge.banks.empty()) result = cartridge.banks.front().link;
    } else {
      linked = link_modules(banks[0], options, &result, &errors);
      // link_modules leaves its warnings in the result, while link_cartridge fills the list
      // directly. They are taken over even after a failed link.
      warnings = result.warnings;
    }
    AtomicFileSet files;
    std::vector<OutputFile> to_stdout;
    if (linked) {
      stage_outputs(c, result, !c.cart.empty() ? &cartridge : nullptr, &files, &to_stdout,
                    &warnings, &errors);
    }
    // Printed whether or not the link succeeded. The error list then decides, since stage_outputs
    // returns nothing and reports its failures only there.
    print_errors(warnings, "yld: warning: ");
    print_errors(errors, "yld: ");
    if (!errors.empty()) return 1;
    // Standard output first, like a device: once it has failed, no file is replaced.
    for (const OutputFile& f : to_stdout)
      std::fwrite(f.bytes.data(), 1, f.bytes.size(), console_.out);
    if (!flush_standard_output(console_, "yld")) return 1;
    std::string error;
    if (!files.commit(&error)) {
      std::fprintf(console_.err, "yld: %s\n", error.c_str());
      return 1;
    }
    return 0;
  }

  /// Builds every requested output and stages it beside its target, or keeps it in to_stdout
  /// when it is named "-"; a failure adds an error.
  void stage_outputs(const LinkerCommand& c, const LinkResult& result, const Cartridge* cartridge,
                     AtomicFileSet* files, std::vector<OutputFile>* to_stdout,
                     std::vector<std::string>* warnings, std::vector<std::string>* errors) {
    std::vector<OutputFile> outputs;
    std::vector<MapFile> map_files;  // the program files, for the picture
    // With a disk image, the program files and the object file go inside it, so neither is written
    // as a file of its own.
    if (!c.disk.empty()) {
      OutputFile image{disk_image_target(c.disk), {}};
      if (disk_outputs(c, result, &image.bytes, &map_files, warnings, errors)) {
        outputs.push_back(image);
      }
    } else if (!c.ea5.empty()) {
      std::vector<OutputFile> program;
      if (program_image_files(result, c.ea5, &program, warnings, errors)) {
        map_files = program_ranges(program);
        outputs.insert(outputs.end(), program.begin(), program.end());
      }
    }
    // The program files and the disk image are files by every name, "-" included.
    size_t named_files = outputs.size();
    if (!c.bin.empty()) {
      OutputFile image{c.bin, {}};
      if (raw_image(result, c.range, &image.bytes, errors)) outputs.push_back(std::move(image));
    }
    // An empty name means that the output was not asked for.
    auto text_output = [&](const std::string& name, const std::string& text) {
      if (!name.empty()) outputs.push_back({name, std::vector<uint8_t>(text.begin(), text.end())});
    };
    if (cartridge != nullptr) {
      for (OutputFile& f : cartridge_files(*cartridge, c.cart)) outputs.push_back(std::move(f));
      OutputFile package{c.rpk, {}};
      if (!c.rpk.empty() &&
          cartridge_package(*cartridge, c.cart, c.rpk, &package.bytes, warnings, errors)) {
        outputs.push_back(std::move(package));
      }
    }
    if (!c.object.empty() && c.disk.empty()) text_output(c.object, linked_object_text(result));
    // The text is built before text_output can look at the name, so the test here avoids drawing a
    // picture that would be dropped.
    text_output(c.map_svg, c.map_svg.empty() ? "" : memory_map_svg(result, cartridge, map_files));
    // Every bank's names: the same name may stand for another address in another bank.
    std::vector<const LinkResult*> banks = {&result};
    if (cartridge != nullptr) {
      // Starts at 1 because result already stands for bank 0.
      for (size_t i = 1; i < cartridge->banks.size(); i++)
        banks.push_back(&cartridge->banks[i].link);
    }
    std::string map = c.map.empty()
                          ? ""
                          : link_map_text(banks, cartridge != nullptr ? MapFreeAreas::NONE
                                                                      : MapFreeAreas::LOADER);
    // Added even when no map was asked for; text_output then drops it because the name is empty.
    if (cartridge != nullptr) map += cartridge_map_text(*cartridge);
    text_output(c.map, map);
    text_output(c.equ, c.equ.empty() ? "" : equates_text(banks));
    text_output(c.sym, c.sym.empty() ? "" : symbols_text(banks));
    // All outputs have been tried by now, so the errors of several come out together, and nothing
    // has been staged yet.
    if (!errors->empty()) return;
    auto streamed = [&](size_t i) { return i >= named_files && outputs[i].name == "-"; };
    for (size_t i = 0; i < outputs.size(); i++) {
      const std::string& name = outputs[i].name;
      // Standard output and a device such as /dev/null take several outputs one after another.
      if (streamed(i) || is_character_device(name)) continue;
      bool input = std::any_of(c.files.begin(), c.files.end(),
                               [&](const std::string& f) { return same_file(f, name); });
      bool twice = false;
      // Looks only at later outputs, so each pair is compared once. Streamed ones are left out, as
      // several may share the name "-".
      for (size_t j = i + 1; j < outputs.size(); j++)
        twice |= !streamed(j) && same_file(outputs[j].name, name);
      if (input || twice) {
        errors->push_back(name + " would be written " +
                          (input ? "over an object file being linked" : "twice"));
        return;
      }
    }
    // Staging waits until every name has passed the checks above, so a clash found late leaves
    // nothing staged.
    for (size_t i = 0; i < outputs.size(); i++) {
      const OutputFile& f = outputs[i];
      if (streamed(i)) {
        to_stdout->push_back(f);
        continue;
      }
      std::string error;
      if (!files->stage(f.name, f.bytes, &error)) {
        errors->push_back(error);
        return;
      }
    }
  }

  /// The disk image with the option 5 files and the object file put on it.
  bool disk_outputs(const LinkerCommand& c, const LinkResult& result, std::vector<uint8_t>* image,
                    std::vector<MapFile>* map_files, std::vector<std::string>* warnings,
                    std::vector<std::string>* errors) {
    std::vector<DiskOutput> files;
    if (!c.ea5.empty()) {
      std::vector<OutputFile> program;
      if (!program_image_files(result, c.ea5, &program, warnings, errors)) return false;
      *map_files = program_ranges(program);
      // Moves the bytes away, so program_ranges must have read the headers before this.
      for (OutputFile& f : program) files.push_back({f.name, true, std::move(f.bytes), {}});
    }
    // An object file is passed as records and a program file as bytes; the field that does not
    // apply stays empty.
    if (!c.object.empty()) files.push_back({c.object, false, {}, linked_object_records(result)});
    const DiskGeometry* size = c.disk_size.empty() ? nullptr : find_disk_geometry(c.disk_size);
    return disk_image_with(c.disk, files, size, image, warnings, errors);
  }

  // A reference, so the console must outlive the runner.
  const Console& console_;
};

}  // namespace

int run_linker(int argc, const char* const* argv, const Console& console) {
  return Runner(console).run(argc, argv);
}
