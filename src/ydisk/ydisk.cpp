/*
 * Runs the ydisk command line: run_ydisk finds the command's row in a table, parse_invocation
 * turns the remaining words into an Invocation, and the row's function does the work and returns
 * the exit status. Commands that change an image load it into memory, apply every change there and
 * save once at the end, so a change that is refused leaves the image file as it was. Results go to
 * the console's out stream and complaints to its err stream. The commands share no state of their
 * own; only getopt's globals are touched, and they are reset before each parse.
 */
#include "ydisk/ydisk.h"

#include <getopt.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/atomic_file.h"
#include "common/command_line.h"
#include "disk/disk_image.h"
#include "disk/tifiles.h"
#include "rpk/rpk.h"

namespace fs = std::filesystem;

namespace {

constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr char VERSION_TEXT[] = "ydisk (yol toolchain) 1.0\n";

// The options a command may take, as bits of its row.
enum OptionBit : unsigned {
  OPT_SIZE = 1u << 0,
  OPT_NAME = 1u << 1,
  OPT_TYPE = 1u << 2,
  OPT_FORCE = 1u << 3,
  OPT_OUTPUT = 1u << 4,
  OPT_TIFILES = 1u << 5,
  OPT_TITLE = 1u << 6,
};

// One option as getopt_long needs it, with the bit a command sets in its row to accept it. A value
// below 256 is also the option's short letter; from 256 up the option has only its long form.
struct OptionRow {
  const char* name;
  int has_arg;
  int value;
  unsigned bit;
};

// The numbers 256 to 260 are the case labels of the switch in parse_invocation, so a row added or
// renumbered here needs the matching case there.
constexpr OptionRow OPTION_ROWS[] = {
    {"size", required_argument, 256, OPT_SIZE},     {"name", required_argument, 257, OPT_NAME},
    {"type", required_argument, 258, OPT_TYPE},     {"force", no_argument, 'f', OPT_FORCE},
    {"output", required_argument, 'o', OPT_OUTPUT}, {"tifiles", no_argument, 259, OPT_TIFILES},
    {"title", required_argument, 260, OPT_TITLE},
};
constexpr int HELP_VALUE = 'h';

// What parse_invocation read. An empty optional means the option was not given, which the commands
// keep apart from a given value. Every row asks for at least one argument, so a command may use
// args[0] without a test.
struct Invocation {
  std::vector<std::string> args;
  std::optional<std::string> size, name, type, output, title;
  bool force = false;
  bool tifiles = false;
};

// Needed ahead of its definition: the function type takes a row, and the row holds a pointer of
// that function type.
struct CommandRow;
using CommandFunction = int (*)(const CommandRow&, const Invocation&, const Console&);

// A command as data: the parser takes the accepted options and the argument limits from it, and
// the help texts are printed from it.
struct CommandRow {
  const char* name;
  CommandFunction run;
  unsigned options;
  int min_args;
  int max_args;  // -1: no limit
  const char* synopsis;
  const char* help;
};

// Returns the failure status so that a command can report and return in one statement; the
// functions that return bool drop it. The attribute lets the compiler check the arguments against
// the format, and finished messages go through "%s" so that a percent sign in a file name is not
// read as a directive.
__attribute__((format(printf, 2, 3))) int fail(const Console& console, const char* format, ...) {
  std::fputs("ydisk: ", console.err);
  va_list list;
  va_start(list, format);
  std::vfprintf(console.err, format, list);
  va_end(list);
  std::fputc('\n', console.err);
  return EXIT_FAILED;
}

// For a wrong command line, as opposed to work that failed: it exits with 2 where fail gives 1,
// and points to the command's own help.
int usage_error(const CommandRow& row, const Console& console, const std::string& message) {
  std::fprintf(console.err, "ydisk %s: %s\nTry 'ydisk %s --help'.\n", row.name, message.c_str(),
               row.name);
  return EXIT_USAGE;
}

void warn(const Console& console, const std::string& message) {
  std::fprintf(console.err, "ydisk: warning: %s\n", message.c_str());
}

bool save(const Console& console, const std::string& path, const DiskImage& image) {
  std::string error;
  if (save_disk_image(path, image, &error)) return true;
  fail(console, "%s", error.c_str());
  return false;
}

// Whether the file exists is tested first only to give a more helpful message than a failed read
// would. On false the reason is already printed, so callers just return their status.
bool load(const Console& console, const std::string& path, DiskImage* image) {
  std::string error;
  if (!fs::exists(path)) {
    fail(console, "%s: no such image (ydisk create makes one)", path.c_str());
    return false;
  }
  if (load_disk_image(path, image, &error)) return true;
  fail(console, "%s", error.c_str());
  return false;
}

// Without --type it returns true and leaves type empty, which later means that the kind is
// recognised from the bytes. It returns false only after setting status, which the caller then
// returns.
bool parse_type(const CommandRow& row, const Invocation& in, const Console& console,
                std::optional<TiFileType>* type, int* status) {
  if (!in.type) return true;
  TiFileType parsed;
  if (!parse_ti_file_type(*in.type, &parsed)) {
    *status = usage_error(
        row, console,
        "unknown type '" + *in.type + "' (program, dis/fix N, dis/var N, int/fix N or int/var N)");
    return false;
  }
  *type = parsed;
  return true;
}

// A host file made a TI file: with a type given, its bytes as that type; else a TIFILES file's
// own header, a program image, an object file, or text.
bool file_from_host(const std::string& path, const std::vector<uint8_t>& bytes,
                    const std::optional<TiFileType>& type, bool take_tifiles, TiFile* file,
                    std::string* error) {
  std::string name = default_ti_name(path);
  bool made = false;
  // The first branch that matches decides, so the order is part of the rule: a given type
  // overrides all recognition, and even a TIFILES file is then taken as plain bytes of that type.
  if (type) {
    made = make_ti_file(name, *type, bytes, file, error);
  } else if (take_tifiles && (has_tifiles_mark(bytes) || has_old_file_header(bytes))) {
    made = tifiles_unwrap(bytes, file, error);
    // The content is thrown away; converting it merely proves that the file's records can be read,
    // so that a damaged one is refused here and not put on a disk.
    std::vector<uint8_t> content;
    if (made && !ti_file_host_bytes(*file, &content, error)) made = false;
    // A header may carry no name; the one made from the host path then stands in.
    if (made && file->name.empty()) file->name = name;
  } else if (has_tifiles_mark(bytes)) {
    *error = "a TIFILES file already (untifiles takes it out)";
  } else if (is_program_image(bytes)) {
    *file = make_program_file(name, bytes);
    made = true;
  } else if (is_object_file(bytes)) {
    // Fixed records of 80 bytes, DIS/FIX 80. The text branch below differs in the third flag
    // alone, which makes it DIS/VAR 80.
    made = make_ti_file(name, TiFileType{false, false, false, 80}, bytes, file, error);
  } else if (is_text_file(bytes)) {
    made = make_ti_file(name, TiFileType{false, false, true, 80}, bytes, file, error);
  } else if (bytes.empty()) {
    *error = "an empty file, of no type of its own: give its --type (dis/var 80 for text)";
  } else {
    *error = "neither a program image, an object file nor text: give its --type";
  }
  // Each failing branch leaves only the reason in error; the path is put in front once, here.
  if (!made) *error = path + ": " + *error;
  return made;
}

// The program images of one chain, in order: every file but the last says another follows.
bool is_program_chain(const std::vector<std::vector<uint8_t>>& contents) {
  // A single image is no chain, whatever its flag says, since there is no second file to name
  // after it.
  if (contents.size() < 2) return false;
  for (size_t i = 0; i < contents.size(); ++i) {
    if (!is_program_image(contents[i])) return false;
    bool more = program_image_continues(contents[i]);
    // With three files, the flags must say more, more, last. A last flag in the middle or a more
    // flag at the end means that the files do not belong together in this order.
    if (more != (i + 1 < contents.size())) return false;
  }
  return true;
}

// The form with an error code does not throw: a path that cannot be examined counts as no folder.
bool is_directory(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

// An empty directory yields the bare name, which is a path in the current folder. A slash already
// at the end is not doubled: "out" and "out/" both give "out/NAME".
std::string in_directory(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

int run_create(const CommandRow& row, const Invocation& in, const Console& console) {
  const std::string& path = in.args[0];
  // The pointer is null only for a size that was given and not found, so the message below may use
  // in.size.
  const DiskGeometry* geometry = in.size ? find_disk_geometry(*in.size) : &DEFAULT_DISK_GEOMETRY;
  if (geometry == nullptr) {
    return usage_error(row, console, "unknown size '" + *in.size + "' (" + DISK_SIZE_NAMES + ")");
  }
  std::string volume = in.name.value_or(default_volume_name(path));
  std::string error;
  // The default made from the path is checked as well as a given name; the prefix points to the
  // option that mends either.
  if (!check_ti_name(volume, &error)) return usage_error(row, console, "--name: " + error);
  // Tested before anything is formatted or written, so without --force an existing file is left
  // alone.
  if (fs::exists(path) && !in.force) {
    return fail(console, "%s exists already (--force replaces it)", path.c_str());
  }
  return save(console, path, DiskImage::format(*geometry, volume)) ? EXIT_OK : EXIT_FAILED;
}

// The name of the known geometry the image matches, in capitals, with its sector count, or the
// count alone when none matches. The shift from 'a' to 'A' is right for lower-case letters only,
// so a geometry name with a digit in it would need another conversion.
std::string geometry_text(const DiskImage& image) {
  for (const DiskGeometry& g : DISK_GEOMETRIES) {
    if (has_disk_geometry(image, g)) {
      std::string name = g.name;
      for (char& c : name) c = static_cast<char>(c - 'a' + 'A');
      return name + ", " + std::to_string(g.sectors) + " sectors";
    }
  }
  return std::to_string(image.total_sectors()) + " sectors";
}

// Only a hint on the error stream: a faulty image is still listed and the command still succeeds,
// while a listing sent to a file stays free of the warning.
void warn_of_faults(const Console& console, const std::string& path, const DiskImage& image) {
  if (image.faults().empty()) return;
  warn(console, path + " has " + std::to_string(image.faults().size()) +
                    (image.faults().size() == 1 ? " fault" : " faults") +
                    " (ydisk check lists them)");
}

int run_list(const CommandRow&, const Invocation& in, const Console& console) {
  DiskImage image;
  if (!load(console, in.args[0], &image)) return EXIT_FAILED;
  std::fprintf(console.out, "Volume %s (%s)\n", image.volume_name().c_str(),
               geometry_text(image).c_str());
  std::fprintf(console.out, "%-10s %7s  %-11s %7s  %s  %s\n", "Name", "Sectors", "Type", "Records",
               "P", "Updated");
  std::vector<DiskEntry> entries = image.catalogue();
  for (const DiskEntry& e : entries) {
    // A negative size marks a record count that is not known. A program has no records and shows a
    // dash; the test for a negative size comes first, so it holds for programs too.
    std::string size = e.size < 0 ? "?" : e.type.program ? "-" : std::to_string(e.size);
    // Names come from the disk and may hold control bytes, so they are shown in escaped form.
    std::fprintf(console.out, "%-10s %7u  %-11s %7s  %s  %s\n", printable_ti_name(e.name).c_str(),
                 e.sectors, ti_file_type_text(e.type).c_str(), size.c_str(),
                 e.is_protected ? "P" : " ", ti_timestamp_text(e.updated).c_str());
  }
  std::fprintf(console.out, "%zu %s, %u of %u sectors free\n", entries.size(),
               entries.size() == 1 ? "file" : "files", image.free_sectors(), image.total_sectors());
  warn_of_faults(console, in.args[0], image);
  return EXIT_OK;
}

// The TI files an add makes of its host files, named.
bool files_to_add(const Invocation& in, const std::optional<TiFileType>& type,
                  const Console& console, std::vector<TiFile>* files) {
  std::vector<std::vector<uint8_t>> contents;
  // args[0] is the image, so the host files begin at 1 and files[i] belongs to args[i + 1]; the
  // message further down relies on that.
  for (size_t i = 1; i < in.args.size(); ++i) {
    std::vector<uint8_t> bytes;
    std::string error;
    TiFile file;
    if (!read_whole_file(in.args[i], &bytes, &error) ||
        !file_from_host(in.args[i], bytes, type, true, &file, &error)) {
      fail(console, "%s", error.c_str());
      return false;
    }
    contents.push_back(std::move(bytes));
    files->push_back(std::move(file));
  }
  // With --type the bytes are data of that type and their program headers mean nothing, so no
  // chain is looked for and each file keeps a name of its own.
  bool chain = !type && is_program_chain(contents);
  if (in.name && files->size() > 1 && !chain) {
    fail(console, "--name names one file, or the first of a chain of program images");
    return false;
  }
  for (size_t i = 0; i < files->size(); ++i) {
    if (i == 0 && in.name) (*files)[0].name = *in.name;
    // In a chain the first name decides all the others, and those of the later host files are
    // dropped. With --name PROG1 and three images the files become PROG1, PROG2 and PROG3.
    if (i > 0 && chain) (*files)[i].name = next_chain_name((*files)[i - 1].name);
    // A name made from a host file's name ("my notes.txt"): say how to give another.
    std::string error;
    // Runs after the naming, so it also catches a chain whose last character has stepped out of
    // the allowed range, such as one that goes on from PROG~.
    if (!check_ti_name((*files)[i].name, &error)) {
      fail(console, "%s: %s: give another with --name", in.args[i + 1].c_str(), error.c_str());
      return false;
    }
  }
  return true;
}

int run_add(const CommandRow& row, const Invocation& in, const Console& console) {
  std::optional<TiFileType> type;
  int status = EXIT_OK;
  std::string error;
  if (!parse_type(row, in, console, &type, &status)) return status;
  // Checked before any file is opened: a bad --name is an error of the command line and exits with
  // 2, whereas a bad name made from a host file exits with 1.
  if (in.name && !check_ti_name(*in.name, &error)) return usage_error(row, console, error);
  DiskImage image;
  std::vector<TiFile> files;
  if (!load(console, in.args[0], &image) || !files_to_add(in, type, console, &files)) {
    return EXIT_FAILED;
  }
  std::set<std::string> names;
  for (const TiFile& file : files) {
    // Catches two host files of one name within this run. With --force, image.add alone could not
    // tell the second from a file that was on the disk before and is meant to be replaced.
    if (!names.insert(file.name).second) {
      return fail(console, "two files would be named \"%s\" (--name names one)", file.name.c_str());
    }
    if (!image.add(file, in.force, &error)) {
      return fail(console, "%s: %s; the image is unchanged", in.args[0].c_str(), error.c_str());
    }
  }
  return save(console, in.args[0], image) ? EXIT_OK : EXIT_FAILED;
}

// True when writing to path would replace a file: a regular file, or a link to one or to
// nothing. A terminal, a pipe or /dev/stdout is written into and replaces nothing, also when the
// shell has sent the standard output to a file.
bool would_replace(const std::string& path) {
  // Matches only at the start of the path, so "my/dev/x" is an ordinary file.
  if (path.rfind("/dev/", 0) == 0) return false;
  std::error_code ec;
  fs::file_status target = fs::status(path, ec);
  // fs::status follows links, so a link to a regular file counts as that file and a link to a
  // terminal does not.
  if (fs::exists(target)) return fs::is_regular_file(target);
  // Reached when the target does not exist. symlink_status looks at the link itself and so finds
  // one that points to nothing.
  return fs::is_symlink(fs::symlink_status(path, ec));
}

int run_extract(const CommandRow& row, const Invocation& in, const Console& console) {
  const bool into_directory = in.output && is_directory(*in.output);
  // Two arguments are the image and one name, the only case in which -o may be a file. No name at
  // all stands for every file and needs a folder, even if the image holds just one.
  if (in.args.size() != 2 && in.output && !into_directory) {
    std::error_code ec;
    // A path with nothing there is probably a folder not made yet and fails with 1; something
    // there that is no folder is a wrong use of -o and gives 2. The link itself is examined, so
    // one that points to nothing counts as present.
    if (!fs::exists(fs::symlink_status(*in.output, ec))) {
      return fail(console, "%s: no such folder (-o names the folder to extract into)",
                  in.output->c_str());
    }
    return usage_error(row, console, "-o must name a folder when several files are extracted");
  }
  DiskImage image;
  if (!load(console, in.args[0], &image)) return EXIT_FAILED;
  // No name: every file of the image.
  std::vector<std::string> names(in.args.begin() + 1, in.args.end());
  if (names.empty()) {
    for (const DiskEntry& e : image.catalogue()) names.push_back(e.name);
  }
  // A file that cannot be taken off stops only itself: the others are still written.
  int status = EXIT_OK;
  // Reports and remembers the failure without leaving the loop, so one refused file turns the exit
  // status to 1 but does not keep the rest from being staged.
  auto refuse = [&](const std::string& message) {
    fail(console, "%s", message.c_str());
    status = EXIT_FAILED;
  };
  // Collects the accepted files; the commit after the loop completes the set.
  AtomicFileSet outputs;
  std::set<std::string> targets;
  for (const std::string& name : names) {
    TiFile file;
    std::vector<uint8_t> bytes;
    std::string error;
    if (!image.find(name, &file, &error)) {
      refuse(in.args[0] + ": " + error);
      continue;
    }
    if (in.tifiles) {
      // Wrapping keeps the records as they are, so the conversion to host bytes, which can fail,
      // is left out.
      bytes = tifiles_wrap(file);
    } else if (!ti_file_host_bytes(file, &bytes, &error)) {
      refuse(in.args[0] + ": \"" + printable_ti_name(name) + "\": " + error);
      continue;
    }
    // The name from inside the image is made safe before it becomes a path.
    std::string target = in.output && !into_directory
                             ? *in.output
                             : in_directory(in.output.value_or(""), host_file_name(file.name));
    // Two TI names can lead to one host path, and a name can be given twice. The set holds every
    // path tried so far, so the second is refused even with --force, which speaks only for files
    // that were there before.
    if (!targets.insert(target).second) {
      refuse("two files would be written to " + target);
    } else if (same_file(target, in.args[0])) {
      refuse(target + " would be written over the image: give -o");
    } else if (!in.force && would_replace(target)) {
      refuse(target + " exists already (--force replaces it)");
    } else if (!outputs.stage(target, bytes, &error)) {
      refuse(error);
    }
  }
  std::string error;
  // A failed commit ends the command with 1, whatever the single files gave.
  if (!outputs.commit(&error)) return fail(console, "%s", error.c_str());
  return status;
}

// Loads an image, applies a change to each named file, and saves it when every change worked.
template <typename Change>
int change_each(const Invocation& in, const Console& console, Change change) {
  // All changes go to this copy in memory. If the second of three names is refused, the first
  // change is dropped with the copy, because save is reached only after the loop.
  DiskImage image;
  if (!load(console, in.args[0], &image)) return EXIT_FAILED;
  for (size_t i = 1; i < in.args.size(); ++i) {
    std::string error;
    if (!change(image, in.args[i], &error)) {
      return fail(console, "%s: %s; the image is unchanged", in.args[0].c_str(), error.c_str());
    }
  }
  return save(console, in.args[0], image) ? EXIT_OK : EXIT_FAILED;
}

int run_remove(const CommandRow&, const Invocation& in, const Console& console) {
  // The force flag goes along to remove, which is how --force reaches protected files; the two
  // protection commands take no options and capture nothing.
  return change_each(in, console, [&](DiskImage& image, const std::string& name, std::string* e) {
    return image.remove(name, in.force, e);
  });
}

int run_protect(const CommandRow&, const Invocation& in, const Console& console) {
  return change_each(in, console, [](DiskImage& image, const std::string& name, std::string* e) {
    return image.set_protected(name, true, e);
  });
}

int run_unprotect(const CommandRow&, const Invocation& in, const Console& console) {
  return change_each(in, console, [](DiskImage& image, const std::string& name, std::string* e) {
    return image.set_protected(name, false, e);
  });
}

int run_rename(const CommandRow& row, const Invocation& in, const Console& console) {
  DiskImage image;
  std::string error;
  // The old name is matched as it is on the disk; the new one must be a TI name.
  if (!check_ti_name(in.args[2], &error)) return usage_error(row, console, error);
  // The new name is checked before this, so a bad one exits with 2 whether or not the image can be
  // read.
  if (!load(console, in.args[0], &image)) return EXIT_FAILED;
  if (!image.rename(in.args[1], in.args[2], in.force, &error)) {
    return fail(console, "%s: %s; the image is unchanged", in.args[0].c_str(), error.c_str());
  }
  return save(console, in.args[0], image) ? EXIT_OK : EXIT_FAILED;
}

// Takes either kind of file and gathers the faults of both as plain lines, so that one piece of
// code prints them. Faults found are results and go to the out stream; only a file that cannot be
// examined is reported through fail.
int run_check(const CommandRow&, const Invocation& in, const Console& console) {
  const std::string& path = in.args[0];
  std::vector<uint8_t> bytes;
  std::string error;
  if (!fs::exists(path)) return fail(console, "%s: no such file", path.c_str());
  if (!read_whole_file(path, &bytes, &error)) return fail(console, "%s", error.c_str());
  std::vector<std::string> faults;
  // The header marks are looked for first; anything without one is taken for a disk image.
  if (has_tifiles_mark(bytes) || has_old_file_header(bytes)) {
    faults = tifiles_problems(bytes);
  } else {
    DiskImage image;
    // False here means that the bytes could not be taken as an image at all; faults within a
    // readable image are listed instead. The bytes are given away, as nothing below uses them.
    if (!DiskImage::read(std::move(bytes), &image, &error)) {
      return fail(console, "%s: %s", path.c_str(), error.c_str());
    }
    for (const DiskFault& f : image.faults()) faults.push_back(f.text);
  }
  for (const std::string& f : faults)
    std::fprintf(console.out, "%s: %s\n", path.c_str(), f.c_str());
  if (faults.empty()) {
    std::fprintf(console.out, "%s: no faults\n", path.c_str());
    return EXIT_OK;
  }
  std::fprintf(console.out, "%s: %zu %s\n", path.c_str(), faults.size(),
               faults.size() == 1 ? "fault" : "faults");
  // Faults give the failure status, so that a script can test an image without reading the list.
  return EXIT_FAILED;
}

// For the commands that turn one file into another. The comparison comes first, because the
// default output name is made from the TI name and may well be the input's own path.
bool write_output(const Console& console, const std::string& input, const std::string& output,
                  const std::vector<uint8_t>& bytes) {
  if (same_file(input, output)) {
    fail(console, "%s would be written over its own input: give -o", output.c_str());
    return false;
  }
  std::string error;
  if (write_file_atomically(output, bytes, &error)) return true;
  fail(console, "%s", error.c_str());
  return false;
}

// An -o that is not an existing folder is used as the file's path unchanged. With a folder, or
// without -o, the file name is made from the TI name, and the empty default puts it in the current
// folder.
std::string output_path(const Invocation& in, const std::string& ti_name) {
  if (in.output && !is_directory(*in.output)) return *in.output;
  return in_directory(in.output.value_or(""), host_file_name(ti_name));
}

int run_tifiles(const CommandRow& row, const Invocation& in, const Console& console) {
  std::optional<TiFileType> type;
  int status = EXIT_OK;
  std::string error;
  if (!parse_type(row, in, console, &type, &status)) return status;
  if (in.name && !check_ti_name(*in.name, &error)) return usage_error(row, console, error);
  std::vector<uint8_t> bytes;
  TiFile file;
  // The false keeps a file that already has a TIFILES mark from being unpacked and wrapped again:
  // without --type it is refused with a hint to untifiles.
  if (!read_whole_file(in.args[0], &bytes, &error) ||
      !file_from_host(in.args[0], bytes, type, false, &file, &error)) {
    return fail(console, "%s", error.c_str());
  }
  if (in.name) file.name = *in.name;
  // A given name has passed this check already; the test is for the one made from the host path,
  // which may hold characters no TI name allows.
  if (!check_ti_name(file.name, &error)) {
    return fail(console, "%s: %s: give --name", in.args[0].c_str(), error.c_str());
  }
  return write_output(console, in.args[0], output_path(in, file.name), tifiles_wrap(file))
             ? EXIT_OK
             : EXIT_FAILED;
}

int run_untifiles(const CommandRow&, const Invocation& in, const Console& console) {
  std::vector<uint8_t> bytes, content;
  TiFile file;
  std::string error;
  if (!read_whole_file(in.args[0], &bytes, &error)) return fail(console, "%s", error.c_str());
  // Two steps that can fail in turn: taking off the header, then turning the records into host
  // bytes. Nothing is written unless both succeed.
  if (!tifiles_unwrap(bytes, &file, &error) || !ti_file_host_bytes(file, &content, &error)) {
    return fail(console, "%s: %s", in.args[0].c_str(), error.c_str());
  }
  // The name is used only to form the output path, so unlike in run_tifiles it need not pass the
  // TI name check.
  std::string name = file.name.empty() ? default_ti_name(in.args[0]) : file.name;
  return write_output(console, in.args[0], output_path(in, name), content) ? EXIT_OK : EXIT_FAILED;
}

int run_rpk(const CommandRow&, const Invocation& in, const Console& console) {
  std::vector<RpkRom> roms;
  for (size_t i = 1; i < in.args.size(); ++i) {
    RpkRom rom;
    std::string error;
    if (!read_whole_file(in.args[i], &rom.bytes, &error)) return fail(console, "%s", error.c_str());
    // Only the last part of the path goes into the package, so the folder a ROM was read from
    // leaves no trace there.
    rom.name = host_file_name(fs::path(in.args[i]).filename().string());
    roms.push_back(std::move(rom));
  }
  RpkPlan plan;
  std::vector<uint8_t> archive;
  std::string error;
  std::string title = in.title.value_or(default_ti_name(in.args[0]));
  for (size_t i = 1; i < in.args.size(); ++i) {
    // The ROMs are in memory by now, but writing the package would still destroy the file on disk,
    // as when the package name was forgotten and the first ROM took its place.
    if (same_file(in.args[0], in.args[i])) {
      return fail(console, "%s is a ROM file of the package: give the package another name",
                  in.args[0].c_str());
    }
  }
  // The archive is built only from a plan that succeeded. The ROMs are moved into the planning and
  // are not to be used afterwards.
  if (!plan_rpk(std::move(roms), title, &plan, &error) || !rpk_archive(plan, &archive, &error)) {
    return fail(console, "%s: %s", in.args[0].c_str(), error.c_str());
  }
  // Warnings do not stop the package from being written and do not change the exit status.
  for (const std::string& w : plan.warnings) warn(console, w);
  if (!write_file_atomically(in.args[0], archive, &error))
    return fail(console, "%s", error.c_str());
  return EXIT_OK;
}

// Each row holds the name, the function, the accepted options, the least and greatest number of
// arguments, the synopsis and the help. print_overview lists the rows in this order. The minimum
// must cover every args index the function uses without a test: rename needs 3 because it reads
// args[2].
constexpr CommandRow COMMANDS[] = {
    {"create", run_create, OPT_SIZE | OPT_NAME | OPT_FORCE, 1, 1,
     "IMAGE [--size SIZE] [--name VOLUME] [--force]",
     "Creates an empty, formatted disk image.\n"
     "  --size SIZE    sssd (90 KB), dssd or ssdd (180 KB), dsdd (360 KB, the\n"
     "                 default) or cf (400 KB)\n"
     "  --name VOLUME  the volume name (default: the image's file name without\n"
     "                 extension, in capitals, cut to 10 characters)\n"
     "  -f, --force    replace an image that exists\n"},
    {"list", run_list, 0, 1, 1, "IMAGE",
     "Lists the files of an image: name, sectors (descriptor included), type, records,\n"
     "protection and date of the last update, then the free sectors.\n"},
    {"add", run_add, OPT_NAME | OPT_TYPE | OPT_FORCE, 2, -1,
     "IMAGE FILE... [--name TINAME] [--type TYPE] [--force]",
     "Adds host files to an image. Without --type a TIFILES file keeps its own\n"
     "header, a program image becomes PROGRAM, an object file DIS/FIX 80 and text\n"
     "DIS/VAR 80 (one record a line).\n"
     "  --name TINAME  the TI name (default: the file name without extension, in\n"
     "                 capitals, cut to 10 characters); for a chain of program\n"
     "                 images, the first one's name\n"
     "  --type TYPE    program, dis/fix N, dis/var N, int/fix N or int/var N (N 1-255)\n"
     "  -f, --force    replace files of the same names\n"},
    {"extract", run_extract, OPT_OUTPUT | OPT_TIFILES | OPT_FORCE, 1, -1,
     "IMAGE [NAME...] [-o FILE|DIR] [--tifiles] [--force]",
     "Copies files out of an image (every file when no NAME is given): a program's\n"
     "bytes, a DISPLAY file's records as lines, an INTERNAL file's records back to\n"
     "back. A file that cannot be read or written is reported and the others are\n"
     "still extracted; the exit status is then 1.\n"
     "  -o, --output FILE|DIR  the file to write (one NAME) or the folder to write\n"
     "                         into (default: the current folder, each file under\n"
     "                         its TI name)\n"
     "  --tifiles              write TIFILES files instead\n"
     "  -f, --force            replace host files that exist\n"},
    {"remove", run_remove, OPT_FORCE, 2, -1, "IMAGE NAME... [--force]",
     "Removes files from an image.\n"
     "  -f, --force    remove protected files too\n"},
    {"rename", run_rename, OPT_FORCE, 3, 3, "IMAGE OLD NEW [--force]",
     "Renames a file on an image.\n"
     "  -f, --force    rename a protected file, or replace a file named NEW\n"},
    {"protect", run_protect, 0, 2, -1, "IMAGE NAME...", "Write-protects files on an image.\n"},
    {"unprotect", run_unprotect, 0, 2, -1, "IMAGE NAME...",
     "Takes the write protection off files on an image.\n"},
    {"check", run_check, 0, 1, 1, "IMAGE|FILE",
     "Checks every structure of an image, or a TIFILES file's header against its\n"
     "body, and lists each fault found; exit status 1 when there is any.\n"},
    {"tifiles", run_tifiles, OPT_TYPE | OPT_NAME | OPT_OUTPUT, 1, 1,
     "FILE [--type TYPE] [--name TINAME] [-o OUT]",
     "Wraps a host file in a TIFILES header, for emulators and devices that serve a\n"
     "folder as a disk. Without --type the file's kind is recognised as by add.\n"
     "  --type TYPE    program, dis/fix N, dis/var N, int/fix N or int/var N (N 1-255)\n"
     "  --name TINAME  the TI name (default: the file name without extension, in\n"
     "                 capitals)\n"
     "  -o, --output OUT  the file or folder to write (default: the TI name, here)\n"},
    {"untifiles", run_untifiles, OPT_OUTPUT, 1, 1, "FILE [-o OUT]",
     "Takes a file out of its TIFILES header (or the older per-file header), as\n"
     "extract does.\n"
     "  -o, --output OUT  the file or folder to write (default: the TI name, here)\n"},
    {"rpk", run_rpk, OPT_TITLE, 2, -1, "NAME.rpk ROM... [--title TEXT]",
     "Packs cartridge ROM files into a cartridge package. NAMEC.BIN is the CPU ROM\n"
     "(or 8 KB banks back to back), NAMED.BIN its second bank, NAMEG.BIN the GROM.\n"
     "  --title TEXT   the cartridge's name (default: the package's file name in\n"
     "                 capitals)\n"},
};

// The caller picks the stream: the out stream when help was asked for, the err stream when the
// command is missing.
void print_overview(std::FILE* out) {
  std::fputs(
      "Usage: ydisk COMMAND [OPTIONS] ARGUMENTS...\n"
      "TI-99/4A disk images (V9T9 sector images), TIFILES files and cartridge packages.\n\n"
      "Commands:\n",
      out);
  for (const CommandRow& row : COMMANDS)
    std::fprintf(out, "  ydisk %s %s\n", row.name, row.synopsis);
  std::fputs(
      "\n'ydisk COMMAND --help' tells more of a command. Exit status: 0 done, 1 failed,\n"
      "2 bad command line.\n",
      out);
}

// True for "dis/fix", false for "dis/fix80" and for an empty text; n > 0 must be tested first, or
// type[n - 1] would lie before the text.
bool ends_without_length(const char* type) {
  size_t n = std::strlen(type);
  return n > 0 && (type[n - 1] < '0' || type[n - 1] > '9');
}

// Looks only at the form, one to three digits. 999 passes here and is left for the parsing of the
// whole type to judge.
bool is_record_length(const char* text) {
  size_t n = std::strlen(text);
  if (n == 0 || n > 3) return false;
  for (size_t i = 0; i < n; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  return true;
}

// Reads a command's options and arguments; returns -1 when the command is to run, else the
// exit status.
int parse_invocation(const CommandRow& row, int argc, char** argv, const Console& console,
                     Invocation* in) {
  std::vector<option> longs;
  // The leading colon makes getopt return ':' for a missing value and '?' for an unknown option,
  // so the two get different messages. The h is there for every command.
  std::string shorts = ":h";
  for (const OptionRow& o : OPTION_ROWS) {
    if ((row.options & o.bit) == 0) continue;
    longs.push_back({o.name, o.has_arg, nullptr, o.value});
    // For extract the string becomes ":hfo:", for list it stays ":h". An option left out here and
    // in longs is unknown to getopt, which is how a command refuses options that are not its own.
    if (o.value < 256)
      shorts += std::string(1, static_cast<char>(o.value)) + (o.has_arg ? ":" : "");
  }
  longs.push_back({"help", no_argument, nullptr, HELP_VALUE});
  // getopt_long has no count of the options; the row of zeros ends the table.
  longs.push_back({nullptr, 0, nullptr, 0});
  // In glibc, zero makes getopt start afresh and drop what it kept from an earlier scan, so
  // several command lines can be parsed in one process.
  optind = 0;
  // Silences getopt's own messages; they would bypass the console and the wording of usage_error.
  opterr = 0;
  int c;
  while ((c = getopt_long(argc, argv, shorts.c_str(), longs.data(), nullptr)) != -1) {
    // An empty value names nothing (an empty -o would end in a path error); --name has the TI
    // name rule's own message.
    if (optarg != nullptr && *optarg == '\0' && c != 257) {
      // Both -o and --output return 'o' and are reported as "-o"; for any other option the loop
      // looks up the long name by its value.
      std::string option = "-o";
      for (const struct option& o : longs) {
        if (o.name != nullptr && o.val == c && c != 'o') option = std::string("--") + o.name;
      }
      return usage_error(row, console, "option " + option + " needs a value");
    }
    switch (c) {
      case HELP_VALUE:
        // Help ends the parse at once, before the arguments are counted, so "ydisk rename --help"
        // works without any.
        std::fprintf(console.out, "Usage: ydisk %s %s\n%s", row.name, row.synopsis, row.help);
        return EXIT_OK;
      case 256:
        in->size = optarg;
        break;
      case 257:
        in->name = optarg;
        break;
      case 258:
        in->type = optarg;
        // "--type dis/fix 80" unquoted: the record length comes as the next argument.
        if (optind < argc && ends_without_length(optarg) && is_record_length(argv[optind])) {
          *in->type += std::string(" ") + argv[optind++];
        }
        break;
      case 259:
        in->tifiles = true;
        break;
      case 260:
        in->title = optarg;
        break;
      case 'f':
        in->force = true;
        break;
      case 'o':
        in->output = optarg;
        break;
      case ':':
        // After a missing value optind has already moved past the option, so the word before it is
        // the one to name.
        return usage_error(row, console,
                           std::string("option ") + argv[optind - 1] + " needs a value");
      default:
        return usage_error(row, console, "unknown option " + refused_option(argv, longs.data()));
    }
  }
  // getopt_long moves the words that are no options to the end of argv, so options may stand
  // before, between or after the arguments, which keep their order.
  for (int i = optind; i < argc; ++i) in->args.push_back(argv[i]);
  int n = static_cast<int>(in->args.size());
  if (n < row.min_args) return usage_error(row, console, "too few arguments");
  if (row.max_args >= 0 && n > row.max_args) return usage_error(row, console, "too many arguments");
  return -1;
}

/// The status of a run that wrote to standard output: a failure if what it wrote is lost.
int finished(const Console& console, int status) {
  // The flush stands first so that it is done whatever the status. Output that is lost turns 0
  // into 1; a status that already tells of a failure is kept.
  return flush_standard_output(console, "ydisk") || status != EXIT_OK ? status : EXIT_FAILED;
}

}  // namespace

int run_ydisk(int argc, char** argv, const Console& console) {
  if (argc < 2) {
    print_overview(console.err);
    return EXIT_USAGE;
  }
  const char* command = argv[1];
  if (std::strcmp(command, "--help") == 0 || std::strcmp(command, "-h") == 0) {
    print_overview(console.out);
    return finished(console, EXIT_OK);
  }
  if (std::strcmp(command, "--version") == 0) {
    std::fputs(VERSION_TEXT, console.out);
    return finished(console, EXIT_OK);
  }
  for (const CommandRow& row : COMMANDS) {
    if (std::strcmp(command, row.name) != 0) continue;
    Invocation in;
    // The command's name takes the place of argv[0], which getopt skips as the program's name.
    int status = parse_invocation(row, argc - 1, argv + 1, console, &in);
    // Zero counts as an answer too: it means that help was printed and there is nothing left to
    // run.
    if (status >= 0) return finished(console, status);
    return finished(console, row.run(row, in, console));
  }
  std::fprintf(console.err, "ydisk: unknown command '%s'\nTry 'ydisk --help'.\n", command);
  return EXIT_USAGE;
}
