// The ydisk program run in-process on real files: each command's main path, its refusals with
// the image left as it was, hostile names inside an image, and cartridge packages read back.
#include "ydisk/ydisk.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/run_support.h"
#include "support/zip_members.h"

namespace fs = std::filesystem;

namespace {

// Runs ydisk commands in a temporary folder and checks the exit status, the exact messages and the
// bytes left on disk. The helper puts the program name in front of the arguments, and the builders
// below it make host files of known layout. A test usually creates an image, adds files to it and
// lists, extracts or checks them; several read the image, overwrite single bytes and write it back
// to plant damage. Status 0 means done, 1 a failure met while working on files and 2 a command
// line that was refused.
RunResult ydisk(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ydisk");
  return run_entry_in_process(dir, args, run_ydisk);
}

// The header is three words, high byte first: >FFFF when another file of the chain follows or else
// 0, the size with these six bytes counted in, and the load address. The size has to fit 16 bits:
// 8186 data bytes give 8192, or >2000.
std::string program_image(size_t data_bytes, bool more, uint16_t address = 0xA000) {
  size_t size = data_bytes + 6;
  std::string image = {static_cast<char>(more ? 0xFF : 0), static_cast<char>(more ? 0xFF : 0),
                       static_cast<char>(size >> 8),       static_cast<char>(size),
                       static_cast<char>(address >> 8),    static_cast<char>(address)};
  for (size_t i = 0; i < data_bytes; ++i) image.push_back(static_cast<char>(i * 7 + 1));
  return image;
}

// Each line is 13 + 63 + 4 = 80 characters before its line end, the record length of an object
// file. The numbering keeps the lines distinct, so lost or swapped records show; four digits hold
// up to 9999 records without making a line longer.
std::string object_file(int records) {
  std::string text;
  for (int i = 0; i < records; ++i) {
    char sequence[12];
    std::snprintf(sequence, sizeof sequence, "%04d", i + 1);
    text += "00000HELLO   " + std::string(63, 'B') + sequence + "\n";
  }
  return text;
}

/// The lines of a text that an 80-column terminal would wrap.
std::string lines_wider_than_a_terminal(const std::string& text) {
  std::string wide;
  size_t start = 0;
  // Looks at lines that end in a line feed; text after the last one is not measured. A line of
  // exactly 80 characters passes.
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    if (end - start > 80) wide += text.substr(start, end - start) + "\n";
  }
  return wide;
}

// A macro, so that a failure is reported at the line of the calling test. It checks without ending
// the test and adds both output streams to the message.
#define EXPECT_RUN(result, status_) \
  EXPECT_EQ((result).status, status_) << "out: " << (result).out << "\nerr: " << (result).err

/// Runs ydisk in-process with its standard output on /dev/full.
RunResult ydisk_to_full_device(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ydisk");
  return run_entry_in_process(dir, args, [](int argc, char** argv, const Console& console) {
    // Works on a copy of the console with only its output replaced, so the error text is still
    // captured for the caller.
    Console full = console;
    // /dev/full is a Linux device that opens normally and refuses written data with "No space left
    // on device".
    full.out = std::fopen("/dev/full", "w");
    // The status is taken before the stream is closed here. Buffered output may not meet the
    // device until it is flushed, so run_ydisk has to flush and look for the error itself to
    // return 1.
    int status = run_ydisk(argc, argv, full);
    std::fclose(full.out);
    return status;
  });
}

TEST(Ydisk, ALostStandardOutputFailsTheRun) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk"}).status, 0);
  // Two commands that print results and both forms of help, so that no path to standard output may
  // end with status 0 when its text was lost.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", "d.dsk"}, std::vector<std::string>{"check", "d.dsk"},
        std::vector<std::string>{"--help"}, std::vector<std::string>{"list", "--help"}}) {
    RunResult run = ydisk_to_full_device(dir, args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.err, "ydisk: can't write standard output: No space left on device\n") << args[0];
  }
}

TEST(Ydisk, CreateListAddExtractKeepEveryType) {
  TempDir dir;
  std::string binary;
  // A period of 251 does not divide 256, so the sectors differ from one another and a swapped or
  // repeated one shows up in the comparison.
  for (int i = 0; i < 1000; ++i) binary.push_back(static_cast<char>(i % 251));
  // The listed size counts the descriptor: 2006 bytes of program take 8 sectors and are listed as
  // 9, and 30 records of 32 bytes, 8 to a sector, take 4 and are listed as 5. Programs show a dash
  // in place of a record count.
  struct Case {
    const char* file;
    std::string bytes;
    const char* type;  // nullptr: recognised
    const char* name;
    const char* listed;
  } const cases[] = {
      {"hello.ea5", program_image(2000, false), nullptr, "HELLO",
       "HELLO            9  PROGRAM           -"},
      {"hello.x99", object_file(7), nullptr, "HELLOOBJ", "HELLOOBJ         4  DIS/FIX 80        7"},
      {"notes.txt", "first line\n\n\tthird\n", nullptr, "NOTES",
       "NOTES            2  DIS/VAR 80        3"},
      {"table.dat", binary.substr(0, 960), "int/fix 32", "TABLE",
       "TABLE            5  INT/FIX 32       30"},
      {"blob.bin", binary, "INT/VAR254", "BLOB", "BLOB             5  INT/VAR 254       4"},
      {"raw.bin", binary, "program", "RAW", "RAW              5  PROGRAM           -"},
      {"fixed.txt", "abc\ndef\n", "dis/fix 3", "FIXED", "FIXED            2  DIS/FIX 3         2"},
  };
  ASSERT_EQ(ydisk(dir, {"create", "work.dsk"}).status, 0);
  for (const auto& c : cases) {
    dir.write(c.file, c.bytes);
    // The names are given because hello.ea5 and hello.x99 would both become HELLO.
    std::vector<std::string> args = {"add", "work.dsk", c.file, "--name", c.name};
    if (c.type) args.insert(args.end(), {"--type", c.type});
    // Unquoted, the record length is an argument of its own.
    if (c.type && std::string(c.type).find(' ') != std::string::npos) {
      args = {"add", "--type", c.type, "work.dsk", c.file, "--name", c.name};
      // "int/fix 32" is cut to "int/fix" at index 2 and its "32" goes in at index 3. This form
      // also puts the option before the operands. "INT/VAR254" holds no blank and stays a single
      // argument.
      args[2].resize(args[2].find(' '));
      args.insert(args.begin() + 3, std::string(c.type).substr(args[2].size() + 1));
    }
    EXPECT_RUN(ydisk(dir, args), 0);
  }
  RunResult list = ydisk(dir, {"list", "work.dsk"});
  EXPECT_RUN(list, 0);
  EXPECT_EQ(list.out.substr(0, list.out.find('\n')), "Volume WORK (DSDD, 1440 sectors)");
  for (const auto& c : cases) {
    // The date is time zero, so the whole row can be compared on any day.
    EXPECT_NE(list.out.find(std::string(c.listed) + "     1970-01-01 00:00:00\n"),
              std::string::npos)
        << c.listed << "\n"
        << list.out;
    // The same output name serves all the cases, so --force is needed from the second one on.
    EXPECT_RUN(ydisk(dir, {"extract", "work.dsk", c.name, "-o", "back", "--force"}), 0);
    EXPECT_TRUE(dir.read("back") == c.bytes) << c.name;
    // The TIFILES form goes on another disk as the same file.
    EXPECT_RUN(ydisk(dir, {"extract", "work.dsk", c.name, "--tifiles", "-o", "wrapped", "-f"}), 0);
    EXPECT_EQ(dir.read("wrapped").substr(0, 8), "\x07TIFILES");
    EXPECT_RUN(ydisk(dir, {"create", "other.dsk", "--size", "sssd", "--force"}), 0);
    // Neither a name nor a type is given: both have to come from the TIFILES header for the
    // extraction below to find the file and return the same bytes.
    EXPECT_RUN(ydisk(dir, {"add", "other.dsk", "wrapped"}), 0);
    EXPECT_RUN(ydisk(dir, {"extract", "other.dsk", c.name, "-o", "again", "--force"}), 0);
    EXPECT_TRUE(dir.read("again") == c.bytes) << c.name;
    // No --force here, although "plain" exists from the second case on: untifiles replaces an
    // earlier output, unlike extract.
    EXPECT_RUN(ydisk(dir, {"untifiles", "wrapped", "-o", "plain"}), 0);
    EXPECT_TRUE(dir.read("plain") == c.bytes) << c.name;
  }
  // The seven files take 9 + 4 + 2 + 5 + 5 + 5 + 2 = 32 sectors, and the two at the start of the
  // disk belong to the system: 1440 - 34 = 1406.
  EXPECT_NE(list.out.find("7 files, 1406 of 1440 sectors free\n"), std::string::npos) << list.out;
  EXPECT_RUN(ydisk(dir, {"check", "work.dsk"}), 0);
}

TEST(Ydisk, CreateNamesTheVolumeAndKeepsAnExistingImage) {
  TempDir dir;
  // The size name is taken in any case. The volume name comes from the file name in upper case,
  // cut at ten characters.
  EXPECT_RUN(ydisk(dir, {"create", "my-long-disk-name.dsk", "--size", "SSSD"}), 0);
  EXPECT_EQ(dir.read("my-long-disk-name.dsk").size(), 360u * 256);
  EXPECT_EQ(dir.read("my-long-disk-name.dsk").substr(0, 10), "MY-LONG-DI");
  EXPECT_RUN(ydisk(dir, {"create", "my disk.v1.dsk"}), 0);
  // Only the last extension is dropped. The blank and the dot that remain would not be allowed in
  // a TI name and become underscores.
  EXPECT_EQ(dir.read("my disk.v1.dsk").substr(0, 10), "MY_DISK_V1");
  dir.write("keep.dsk", "precious");
  RunResult again = ydisk(dir, {"create", "keep.dsk"});
  EXPECT_RUN(again, 1);
  EXPECT_EQ(again.err, "ydisk: keep.dsk exists already (--force replaces it)\n");
  // The old contents are compared as well as the message, since a refusal that had already emptied
  // the file would print the same text.
  EXPECT_EQ(dir.read("keep.dsk"), "precious");
  EXPECT_RUN(ydisk(dir, {"create", "keep.dsk", "--force", "--name", "VOL", "--size", "cf"}), 0);
  EXPECT_EQ(dir.read("keep.dsk").size(), 1600u * 256);
  EXPECT_EQ(dir.read("keep.dsk").substr(0, 10), "VOL       ");
}

TEST(Ydisk, BadCommandLinesExitWithTwo) {
  TempDir dir;
  // Something that exists but is no folder, for the row that extracts two files with -o.
  dir.write("notadir", "a file");
  // No row has an a.dsk to work on. The faults must therefore be found in the arguments alone,
  // before an image is opened, or the message would be about a missing file and the status 1.
  struct Case {
    std::vector<std::string> args;
    const char* err;  // its first line
  } const cases[] = {
      {{}, "Usage: ydisk COMMAND [OPTIONS] ARGUMENTS..."},
      {{"format", "x.dsk"}, "ydisk: unknown command 'format'"},
      {{"create"}, "ydisk create: too few arguments"},
      {{"create", "a.dsk", "b.dsk"}, "ydisk create: too many arguments"},
      {{"create", "a.dsk", "--size", "huge"},
       "ydisk create: unknown size 'huge' (sssd, dssd, ssdd, dsdd or cf)"},
      {{"create", "a.dsk", "--name", "TOO.LONG"},
       "ydisk create: --name: TI name \"TOO.LONG\" holds a '.'"},
      {{"create", "a.dsk", "--size"}, "ydisk create: option --size needs a value"},
      {{"create", "a.dsk", "--size="}, "ydisk create: option --size needs a value"},
      {{"untifiles", "f", "-o", ""}, "ydisk untifiles: option -o needs a value"},
      {{"extract", "a.dsk", "A", "--output="}, "ydisk extract: option -o needs a value"},
      {{"tifiles", "f", "--type", ""}, "ydisk tifiles: option --type needs a value"},
      {{"rpk", "a.rpk", "f", "--title="}, "ydisk rpk: option --title needs a value"},
      {{"list", "a.dsk", "--force"}, "ydisk list: unknown option --force"},
      {{"add", "a.dsk", "f", "--type", "dis/fix"},
       "ydisk add: unknown type 'dis/fix' (program, dis/fix N, dis/var N, int/fix N or int/var N)"},
      {{"add", "a.dsk", "f", "--name", "ELEVENCHARS"},
       "ydisk add: TI name \"ELEVENCHARS\" is longer than 10 characters"},
      {{"extract", "a.dsk", "A", "B", "-o", "notadir"},
       "ydisk extract: -o must name a folder when several files are extracted"},
      {{"rename", "a.dsk", "A"}, "ydisk rename: too few arguments"},
      {{"add", "a.dsk", "-dash.txt"}, "ydisk add: unknown option -d"},
  };
  for (const auto& c : cases) {
    RunResult r = ydisk(dir, c.args);
    EXPECT_EQ(r.status, 2) << c.err;
    // Only the first line is compared, so help may follow it.
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err);
  }
  // A create command that is refused must not leave an image behind.
  EXPECT_FALSE(dir.exists("a.dsk"));
}

TEST(Ydisk, EveryCommandHasHelp) {
  TempDir dir;
  for (const char* command : {"create", "list", "add", "extract", "remove", "rename", "protect",
                              "unprotect", "check", "tifiles", "untifiles", "rpk"}) {
    RunResult r = ydisk(dir, {command, "--help"});
    EXPECT_RUN(r, 0);
    // 13 is the length of "Usage: ydisk " with its last blank, so the prefix ends right after the
    // command's name.
    EXPECT_EQ(r.out.substr(0, 13 + std::strlen(command)), "Usage: ydisk " + std::string(command));
    EXPECT_EQ(lines_wider_than_a_terminal(r.out), "") << command;
  }
  RunResult overview = ydisk(dir, {"--help"});
  EXPECT_RUN(overview, 0);
  EXPECT_NE(overview.out.find("ydisk rpk NAME.rpk ROM..."), std::string::npos);
  RunResult version = ydisk(dir, {"--version"});
  EXPECT_RUN(version, 0);
  EXPECT_EQ(version.out, "ydisk (yol toolchain) 1.0\n");
}

TEST(Ydisk, RefusedAddsLeaveTheImageAsItWas) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "small.dsk", "--size", "sssd"}).status, 0);
  dir.write("first.txt", "one\n");
  ASSERT_EQ(ydisk(dir, {"add", "small.dsk", "first.txt"}).status, 0);
  // Taken after FIRST went on. The disk then has 360 - 2 - 2 = 356 sectors free.
  const std::string before = dir.read("small.dsk");
  // At two 128-byte records to a sector the data alone takes 356 sectors. With its descriptor the
  // file needs 357, one more than there is.
  dir.write("big.bin", std::string(356 * 256, 'x'));
  dir.write("long.txt", "fine\n" + std::string(81, 'y') + "\n");
  dir.write("binary.bin", std::string("\x01\x02\x03", 3));
  dir.write("empty.txt", "");
  // Changed on the host after it was added as "one", so the last lines of the test can tell a
  // replaced file from the old one.
  dir.write("first.txt", "two\n");
  dir.write("bad name.txt", "x\n");
  dir.write("second.txt", "2\n");
  // In the row with two files, second.txt takes 2 sectors and leaves 354 before BIG fails. The
  // image on disk must still be the old one, so a command is written back as a whole or not at
  // all. A null err leaves the wording open.
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } const cases[] = {
      {{"add", "small.dsk", "big.bin", "--type", "int/fix 128"},
       "ydisk: small.dsk: \"BIG\" needs 357 sectors (its descriptor included), the disk has 356 "
       "free; the image is unchanged\n"},
      {{"add", "small.dsk", "long.txt"},
       "ydisk: long.txt: line 2 has 81 characters, more than 80\n"},
      {{"add", "small.dsk", "binary.bin"},
       "ydisk: binary.bin: neither a program image, an object file nor text: give its --type\n"},
      {{"add", "small.dsk", "empty.txt"},
       "ydisk: empty.txt: an empty file, of no type of its own: give its --type (dis/var 80 for "
       "text)\n"},
      {{"add", "small.dsk", "first.txt"},
       "ydisk: small.dsk: \"FIRST\" is on the disk already (--force replaces it); the image is "
       "unchanged\n"},
      {{"add", "small.dsk", "bad name.txt"},
       "ydisk: bad name.txt: TI name \"BAD NAME\" holds a blank: give another with --name\n"},
      // The first file would fit, the second does not: neither goes on.
      {{"add", "small.dsk", "second.txt", "big.bin", "--type", "int/fix 128"},
       "ydisk: small.dsk: \"BIG\" needs 357 sectors (its descriptor included), the disk has 354 "
       "free; the image is unchanged\n"},
      {{"add", "missing.dsk", "first.txt"},
       "ydisk: missing.dsk: no such image (ydisk create makes one)\n"},
      {{"add", "small.dsk", "nothere.txt"}, nullptr},
      {{"remove", "small.dsk", "FIRST", "NOTHERE"},
       "ydisk: small.dsk: no file \"NOTHERE\" on the disk; the image is unchanged\n"},
      {{"remove", "small.dsk", "first"},
       "ydisk: small.dsk: no file \"first\" on the disk (there is \"FIRST\": names are matched "
       "exactly); the image is unchanged\n"},
  };
  for (const auto& c : cases) {
    RunResult r = ydisk(dir, c.args);
    // These are failures over files and not over the command line, hence 1. That holds for "bad
    // name.txt" too, whose unusable name was derived from the host file; the same kind of name
    // given with --name ends with 2.
    EXPECT_EQ(r.status, 1) << r.err;
    if (c.err) {
      EXPECT_EQ(r.err, c.err);
    }
    // Compares the whole image, so even a changed bitmap or descriptor of a refused command would
    // be seen.
    EXPECT_TRUE(dir.read("small.dsk") == before) << c.args[2];
  }
  EXPECT_RUN(ydisk(dir, {"add", "small.dsk", "first.txt", "--force"}), 0);
  EXPECT_RUN(ydisk(dir, {"extract", "small.dsk", "FIRST"}), 0);
  // Extraction without -o writes into the current folder under the TI name.
  EXPECT_EQ(dir.read("FIRST"), "two\n");
}

TEST(Ydisk, ProgramChainKeepsItsNames) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk"}).status, 0);
  // As a linker names a chain from a path with an extension: the last character goes up.
  dir.write("game.bin", program_image(8186, true));
  // The load addresses follow on: >A000 + 8186 is >BFFA, and the same again is >DFF4. The first
  // two images say that more follows, the last one does not.
  dir.write("game.bio", program_image(8186, true, 0xBFFA));
  dir.write("game.bip", program_image(100, false, 0xDFF4));
  EXPECT_RUN(ydisk(dir, {"add", "d.dsk", "game.bin", "game.bio", "game.bip"}), 0);
  RunResult list = ydisk(dir, {"list", "d.dsk"});
  EXPECT_NE(list.out.find("GAME            33  PROGRAM"), std::string::npos) << list.out;
  // All three host names would give GAME once the extension is dropped. The members of a chain are
  // named by raising the last character instead: GAME, GAMF, GAMG. A full image takes 32 sectors
  // and its descriptor, so 33.
  EXPECT_NE(list.out.find("GAMF            33  PROGRAM"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("GAMG             2  PROGRAM"), std::string::npos) << list.out;
  // One --name serves the whole chain and goes to its first file. Raising the last character
  // follows the ASCII order, so 9 is followed by a colon and a semicolon.
  EXPECT_RUN(ydisk(dir, {"add", "d.dsk", "game.bin", "game.bio", "game.bip", "--name", "PROG9",
                         "--force"}),
             0);
  list = ydisk(dir, {"list", "d.dsk"});
  EXPECT_NE(list.out.find("PROG9"), std::string::npos);
  EXPECT_NE(list.out.find("PROG:"), std::string::npos);
  EXPECT_NE(list.out.find("PROG;"), std::string::npos);
  dir.write("notes.txt", "x\n");
  // game.bin announces a next file, but notes.txt is no program image, so the two are no chain and
  // a single name cannot serve both.
  RunResult mixed = ydisk(dir, {"add", "d.dsk", "game.bin", "notes.txt", "--name", "X"});
  EXPECT_RUN(mixed, 1);
  EXPECT_EQ(mixed.err, "ydisk: --name names one file, or the first of a chain of program images\n");
}

TEST(Ydisk, OneTiNameRuleForEveryNewName) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk", "--size", "sssd"}).status, 0);
  dir.write("a.txt", "a\n");
  ASSERT_EQ(ydisk(dir, {"add", "d.dsk", "a.txt"}).status, 0);
  // The refused names stand first in the table, so the disk still equals this copy when they are
  // compared with it. The accepted ones after them do change the image.
  const std::string image = dir.read("d.dsk");
  struct Case {
    const char* name;
    const char* reason;  // nullptr: a TI name
  } const cases[] = {
      {"A/B", "holds a '/'"},
      {"A.B", "holds a '.'"},
      {"A B", "holds a blank"},
      {"A\tB", "holds a character that is not printable ASCII"},
      {"caf\xC3\xA9", "holds a character that is not printable ASCII"},
      {"ELEVENCHARS", "is longer than 10 characters"},
      {"", "needs at least one character"},
      {"lower:case", nullptr},
      {"~!#$%&*+-?", nullptr},
  };
  for (const Case& c : cases) {
    std::string name = c.name;
    // Each command in turn, undone when it worked.
    const std::vector<std::vector<std::string>> commands = {
        {"add", "d.dsk", "a.txt", "--name", name},
        {"remove", "d.dsk", name},
        {"rename", "d.dsk", "A", name},
        {"rename", "d.dsk", name, "A"},
        {"tifiles", "a.txt", "--name", name, "-o", "a.tfi"},
        {"create", "new.dsk", "--name", name},
    };
    for (size_t i = 0; i < commands.size(); ++i) {
      const std::vector<std::string>& args = commands[i];
      // These two commands take the name of a file that must already be there. With a refused name
      // nothing was added or renamed, so there is nothing to undo and they are skipped.
      bool undoes = args[0] == "remove" || (args[0] == "rename" && args[3] == "A");
      if (undoes && c.reason != nullptr) continue;
      RunResult r = ydisk(dir, args);
      if (c.reason == nullptr) {
        EXPECT_RUN(r, 0);
        // Lower case is kept, on the disk and in the TIFILES header.
        if (args[0] == "add" || args[0] == "rename") {
          std::string list = ydisk(dir, {"list", "d.dsk"}).out;
          // The line feed and the blank around the name make it match as a whole entry at the
          // start of a row. After the rename back it is A that has to be listed.
          EXPECT_NE(list.find("\n" + std::string(undoes ? "A" : name) + " "), std::string::npos)
              << list;
        }
        continue;
      }
      // Status 2, as the name came from the command line, and the same reason is expected from all
      // the commands tried.
      EXPECT_EQ(r.status, 2) << args[0] << " " << name << ": " << r.err;
      EXPECT_NE(r.err.find(c.reason), std::string::npos) << args[0] << ": " << r.err;
      EXPECT_TRUE(dir.read("d.dsk") == image) << args[0] << " " << name;
    }
    if (c.reason == nullptr) {
      // The name begins at byte >10 of a TIFILES header and at byte 0 of a disk image.
      EXPECT_EQ(dir.read("a.tfi").substr(0x10, name.size()), name);
      EXPECT_EQ(dir.read("new.dsk").substr(0, name.size()), name);
      fs::remove(fs::path(dir.path()) / "a.tfi");
      // create refuses a file that exists, so the next accepted name needs this one gone.
      fs::remove(fs::path(dir.path()) / "new.dsk");
    } else {
      EXPECT_FALSE(dir.exists("a.tfi"));
      EXPECT_FALSE(dir.exists("new.dsk"));
    }
  }
}

TEST(Ydisk, RemoveRenameAndProtect) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk", "--size", "sssd"}).status, 0);
  dir.write("a.txt", "a\n");
  dir.write("b.txt", "b\n");
  ASSERT_EQ(ydisk(dir, {"add", "d.dsk", "a.txt", "b.txt"}).status, 0);
  EXPECT_RUN(ydisk(dir, {"protect", "d.dsk", "A"}), 0);
  // The P after the record count is the mark of a protected file.
  EXPECT_NE(ydisk(dir, {"list", "d.dsk"}).out.find("DIS/VAR 80        1  P"), std::string::npos);
  RunResult refused = ydisk(dir, {"remove", "d.dsk", "A"});
  EXPECT_RUN(refused, 1);
  EXPECT_EQ(refused.err,
            "ydisk: d.dsk: \"A\" is protected (--force removes it); the image is unchanged\n");
  EXPECT_RUN(ydisk(dir, {"unprotect", "d.dsk", "A"}), 0);
  // B is still on the disk, so the rename is refused and A keeps its name for the next command.
  RunResult taken = ydisk(dir, {"rename", "d.dsk", "A", "B"});
  EXPECT_RUN(taken, 1);
  EXPECT_RUN(ydisk(dir, {"rename", "d.dsk", "A", "C"}), 0);
  EXPECT_RUN(ydisk(dir, {"remove", "d.dsk", "B"}), 0);
  RunResult list = ydisk(dir, {"list", "d.dsk"});
  EXPECT_EQ(list.out.find("B    "), std::string::npos);
  EXPECT_NE(list.out.find("\nC  "), std::string::npos);
  // One small text file is left, its descriptor and one data sector: 360 - 2 - 2 = 356. The
  // sectors of the removed file are therefore free again.
  EXPECT_NE(list.out.find("1 file, 356 of 360 sectors free"), std::string::npos) << list.out;
  EXPECT_RUN(ydisk(dir, {"check", "d.dsk"}), 0);
}

// An image whose descriptor records hold names no TI would write.
void write_hostile_image(const TempDir& dir) {
  // An ASSERT returns from the function it stands in, which must be void for that. Here it leaves
  // this helper and not the test that called it.
  ASSERT_EQ(ydisk(dir, {"create", "evil.dsk", "--size", "sssd"}).status, 0);
  dir.write("p1", "one\n");
  dir.write("p2", "two\n");
  dir.write("p3", "three\n");
  ASSERT_EQ(ydisk(dir, {"add", "evil.dsk", "p1", "p2", "p3"}).status, 0);
  std::string image = dir.read("evil.dsk");
  // Descriptors are in sectors 2, 3 and 4, in the order the files went on.
  image.replace(2 * 256, 10, "../X      ");
  // Each replacement is exactly ten bytes, the width of the name field, so nothing behind it in
  // the image moves.
  image.replace(3 * 256, 10, "/         ");
  image.replace(4 * 256, 10, "..\x1B[2J    ");
  dir.write("evil.dsk", image);
}

TEST(Ydisk, ExtractionStaysInTheFolderWhateverTheNames) {
  TempDir dir;
  write_hostile_image(dir);
  fs::create_directory(fs::path(dir.path()) / "out");
  EXPECT_RUN(ydisk(dir, {"extract", "evil.dsk", "../X", "/", "-o", "out"}), 0);
  // The slash becomes an underscore, and a name that begins with a dot gets one in front, so
  // "../X" turns into "_.._X" and cannot lead out of the folder or make a hidden file.
  EXPECT_EQ(dir.read("out/_.._X"), "one\n");
  EXPECT_EQ(dir.read("out/_"), "two\n");
  // Without names, every file.
  fs::create_directory(fs::path(dir.path()) / "all");
  EXPECT_RUN(ydisk(dir, {"extract", "evil.dsk", "-o", "all"}), 0);
  EXPECT_EQ(dir.read("all/_.._X"), "one\n");
  EXPECT_EQ(dir.read("all/_"), "two\n");
  // The escape character is replaced as well, while the printable rest of the sequence stays.
  EXPECT_EQ(dir.read("all/_.._[2J"), "three\n");
  // Counts the entries, so a file under some unexpected name would be noticed too.
  EXPECT_EQ(
      std::distance(fs::directory_iterator(fs::path(dir.path()) / "all"), fs::directory_iterator{}),
      3);
  EXPECT_FALSE(dir.exists("X"));
  // The parent of the temporary folder is where "../X" would have led from the current folder.
  EXPECT_FALSE(fs::exists(fs::path(dir.path()).parent_path() / "X"));
  // Into the current folder, and as TIFILES files, the same.
  EXPECT_RUN(ydisk(dir, {"extract", "evil.dsk", "../X", "--tifiles"}), 0);
  EXPECT_EQ(dir.read("_.._X").substr(0, 8), "\x07TIFILES");
  RunResult check = ydisk(dir, {"check", "evil.dsk"});
  EXPECT_RUN(check, 1);
  EXPECT_NE(check.out.find("TI name \"../X\" holds a '.'"), std::string::npos) << check.out;
  // A name's control characters reach the terminal written out.
  EXPECT_NE(check.out.find("\"..\\x1B[2J\" (descriptor in sector 4)"), std::string::npos)
      << check.out;
  RunResult list = ydisk(dir, {"list", "evil.dsk"});
  // Listing still works on such a disk and returns 0, with a hint on the error stream; check is
  // the command that returns 1 for it.
  EXPECT_RUN(list, 0);
  EXPECT_NE(list.out.find("\n..\\x1B[2J "), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find('\x1B'), std::string::npos);
  EXPECT_NE(list.err.find("(ydisk check lists them)"), std::string::npos);
}

TEST(Ydisk, ExtractionRescuesWhatItCanAndReplacesNothingWithoutForce) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk", "--size", "sssd"}).status, 0);
  dir.write("a.txt", "first\n");
  dir.write("b.txt", "second\n");
  dir.write("c.txt", "third\n");
  ASSERT_EQ(ydisk(dir, {"add", "d.dsk", "a.txt", "b.txt", "c.txt"}).status, 0);
  std::string image = dir.read("d.dsk");
  // Sector 3 is the descriptor of B, the second file added. The low half of this byte is the top
  // of a 12-bit start sector, which becomes at least >F00 = 3840 on a disk of 360 sectors.
  image[3 * 256 + 0x1D] = 0x0F;  // B's first cluster now starts past the disk's end
  dir.write("d.dsk", image);
  fs::create_directory(fs::path(dir.path()) / "out");
  dir.write("out/C", "mine\n");

  RunResult all = ydisk(dir, {"extract", "d.dsk", "-o", "out"});
  EXPECT_RUN(all, 1);
  // The two failures are reported in turn and do not stop the others: A is written all the same,
  // and the status is 1 because something is missing.
  EXPECT_EQ(all.err,
            "ydisk: d.dsk: the sectors of \"B\" cannot be followed (see ydisk check)\n"
            "ydisk: out/C exists already (--force replaces it)\n");
  EXPECT_EQ(dir.read("out/A"), "first\n");
  EXPECT_FALSE(dir.exists("out/B"));
  EXPECT_EQ(dir.read("out/C"), "mine\n");
  RunResult forced = ydisk(dir, {"extract", "d.dsk", "-o", "out", "--force"});
  // --force allows C to be replaced but cannot help B, so the run still ends with 1.
  EXPECT_RUN(forced, 1);
  EXPECT_EQ(forced.err,
            "ydisk: d.dsk: the sectors of \"B\" cannot be followed (see ydisk check)\n");
  EXPECT_EQ(dir.read("out/C"), "third\n");
  // Named files, one of them missing: the same.
  RunResult named = ydisk(dir, {"extract", "d.dsk", "A", "NOPE", "C"});
  EXPECT_RUN(named, 1);
  EXPECT_EQ(named.err, "ydisk: d.dsk: no file \"NOPE\" on the disk\n");
  EXPECT_EQ(dir.read("A"), "first\n");
  EXPECT_EQ(dir.read("C"), "third\n");
  // One file to a named host file, which is not replaced either.
  RunResult one = ydisk(dir, {"extract", "d.dsk", "A", "-o", "c.txt"});
  EXPECT_RUN(one, 1);
  EXPECT_EQ(one.err, "ydisk: c.txt exists already (--force replaces it)\n");
  EXPECT_EQ(dir.read("c.txt"), "third\n");
  EXPECT_RUN(ydisk(dir, {"extract", "d.dsk", "A", "-o", "c.txt", "-f"}), 0);
  EXPECT_EQ(dir.read("c.txt"), "first\n");
  // A link that leads nowhere would be replaced too.
  fs::remove(fs::path(dir.path()) / "out" / "A");
  // The link's target does not exist, so a test that follows links would find nothing here. The
  // link itself has to be looked at, or it would be lost.
  fs::create_symlink("nowhere", fs::path(dir.path()) / "out" / "A");
  EXPECT_RUN(ydisk(dir, {"extract", "d.dsk", "A", "-o", "out"}), 1);
  EXPECT_TRUE(fs::is_symlink(fs::path(dir.path()) / "out" / "A"));

  RunResult nodir = ydisk(dir, {"extract", "d.dsk", "-o", "nodir"});
  EXPECT_RUN(nodir, 1);
  EXPECT_EQ(nodir.err, "ydisk: nodir: no such folder (-o names the folder to extract into)\n");
}

TEST(Ydisk, ExtractionNeverWritesOverItsImage) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "DISK", "--size", "sssd"}).status, 0);
  // The default name is DISK, the same as the image's own file name, so a plain extraction into
  // the current folder would aim at the image.
  dir.write("disk.txt", "a\n");
  ASSERT_EQ(ydisk(dir, {"add", "DISK", "disk.txt"}).status, 0);  // the TI name DISK
  const std::string before = dir.read("DISK");
  // Three ways to the same file: the default output name, another spelling of the path, and a
  // folder given with -o. A comparison of path texts would miss "./DISK".
  for (std::vector<std::string> args : {std::vector<std::string>{"extract", "DISK"},
                                        {"extract", "DISK", "DISK", "-o", "./DISK"},
                                        {"extract", "DISK", "-o", "."}}) {
    RunResult r = ydisk(dir, args);
    EXPECT_RUN(r, 1);
    // The message differs from the usual one about an existing file, which would suggest --force
    // and so the loss of the image.
    EXPECT_NE(r.err.find("would be written over the image"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.read("DISK") == before) << args.back();
  }
}

TEST(Ydisk, ImageBehindALinkIsWrittenWhereTheLinkLeads) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "real.dsk", "--size", "sssd"}).status, 0);
  fs::create_symlink("real.dsk", fs::path(dir.path()) / "link.dsk");
  dir.write("a.txt", "a\n");
  EXPECT_RUN(ydisk(dir, {"add", "link.dsk", "a.txt"}), 0);
  // Replacing the file at the given path would have turned the link into a plain file and left
  // real.dsk without the addition. Both are checked.
  EXPECT_TRUE(fs::is_symlink(fs::path(dir.path()) / "link.dsk"));
  EXPECT_NE(ydisk(dir, {"list", "real.dsk"}).out.find("\nA "), std::string::npos);
}

TEST(Ydisk, CheckReportsDamageAndChangesAreRefused) {
  TempDir dir;
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk", "--size", "sssd"}).status, 0);
  dir.write("a.txt", "a\n");
  ASSERT_EQ(ydisk(dir, {"add", "d.dsk", "a.txt"}).status, 0);
  std::string image = dir.read("d.dsk");
  // The bitmap starts at >38 with one bit for a sector, so its byte 4 covers sectors 32 to 39. Of
  // these only 34 is in use, hence the single fault.
  image[0x38 + 4] = 0;  // the bitmap frees A's data sector 34
  dir.write("d.dsk", image);
  RunResult check = ydisk(dir, {"check", "d.dsk"});
  EXPECT_RUN(check, 1);
  EXPECT_EQ(check.out,
            "d.dsk: the bitmap marks sector 34 free, but \"A\" (descriptor in sector 2) uses it\n"
            "d.dsk: 1 fault\n");
  // With sector 34 marked free, new data could be put over A. An image with faults is therefore
  // not changed at all.
  RunResult add = ydisk(dir, {"add", "d.dsk", "a.txt", "--name", "B"});
  EXPECT_RUN(add, 1);
  EXPECT_EQ(dir.read("d.dsk"), image);
  RunResult not_a_disk = ydisk(dir, {"check", "a.txt"});
  EXPECT_RUN(not_a_disk, 1);
  EXPECT_EQ(not_a_disk.err, "ydisk: a.txt: too short for a disk image (2 bytes)\n");
}

TEST(Ydisk, TifilesWrapsAndUnwraps) {
  TempDir dir;
  dir.write("hello.x99", object_file(8));
  EXPECT_RUN(ydisk(dir, {"tifiles", "hello.x99", "--name", "ASHELLO"}), 0);
  std::string wrapped = dir.read("ASHELLO");
  ASSERT_EQ(wrapped.size(), 128u + 3 * 256);
  // The length >1A is given because the text holds zero bytes. The literal is split before the
  // name because A is a hex digit and would otherwise be read as part of the escape in front of
  // it.
  EXPECT_EQ(wrapped.substr(0, 0x1A), std::string("\x07TIFILES\x00\x03\x00\x03\xA0\x50\x08\x00"
                                                 "ASHELLO   ",
                                                 0x1A));
  EXPECT_RUN(ydisk(dir, {"untifiles", "ASHELLO", "-o", "back.x99"}), 0);
  EXPECT_EQ(dir.read("back.x99"), object_file(8));
  // Input and output are the same file here, which is refused although untifiles otherwise
  // replaces its output.
  RunResult over = ydisk(dir, {"untifiles", "ASHELLO", "-o", "ASHELLO"});
  EXPECT_RUN(over, 1);
  EXPECT_EQ(dir.read("ASHELLO"), wrapped);
  dir.write("data.bin", std::string(300, '\x01'));
  EXPECT_RUN(ydisk(dir, {"tifiles", "data.bin", "--type", "int/fix 100", "-o", "DATA.TFI"}), 0);
  // Three records of 100 bytes, two to a sector: 2 sectors, flag >02 for INTERNAL, 2 records per
  // sector, one record or >64 bytes in the last sector, length >64 and the count 3 with its low
  // byte first.
  EXPECT_EQ(dir.read("DATA.TFI").substr(8, 8), std::string("\x00\x02\x02\x02\x64\x64\x03\x00", 8));
  RunResult garbage = ydisk(dir, {"untifiles", "data.bin"});
  EXPECT_RUN(garbage, 1);
  EXPECT_EQ(garbage.err,
            "ydisk: data.bin: neither a TIFILES file nor a file with the older "
            "per-file header\n");
}

TEST(Ydisk, ACutShortTifilesFileIsRefusedAndCheckSaysSo) {
  TempDir dir;
  dir.write("notes.txt", std::string(300, 'n') + "\n");  // too long for one record: 2 sectors
  dir.write("prog.ea5", program_image(600, false));
  ASSERT_EQ(ydisk(dir, {"tifiles", "prog.ea5", "-o", "whole"}).status, 0);
  const std::string whole = dir.read("whole");
  // 600 bytes and the six of the program header make 606, which takes three sectors.
  ASSERT_EQ(whole.size(), 128u + 3 * 256);
  // 768 - 100 leaves 668 bytes, so all 606 bytes of the program are still there. The file is
  // refused even so, because its size disagrees with the header.
  dir.write("short", whole.substr(0, whole.size() - 100));  // the last sector's padding gone
  ASSERT_EQ(ydisk(dir, {"create", "d.dsk", "--size", "sssd"}).status, 0);
  const std::string image = dir.read("d.dsk");
  const char* cut =
      "cut short: the header counts 3 sectors (768 bytes), the file holds 668 bytes after the "
      "header";
  RunResult un = ydisk(dir, {"untifiles", "short", "-o", "out"});
  EXPECT_RUN(un, 1);
  EXPECT_EQ(un.err, "ydisk: short: " + std::string(cut) + "\n");
  EXPECT_FALSE(dir.exists("out"));
  RunResult add = ydisk(dir, {"add", "d.dsk", "short"});
  EXPECT_RUN(add, 1);
  EXPECT_EQ(add.err, "ydisk: short: " + std::string(cut) + "\n");
  EXPECT_TRUE(dir.read("d.dsk") == image);

  RunResult check = ydisk(dir, {"check", "short"});
  // check takes a TIFILES file as well as a disk image, and gives the same text as untifiles and
  // add, this time on standard output as a fault.
  EXPECT_RUN(check, 1);
  EXPECT_EQ(check.out, "short: " + std::string(cut) + "\nshort: 1 fault\n");
  RunResult sound = ydisk(dir, {"check", "whole"});
  EXPECT_RUN(sound, 0);
  EXPECT_EQ(sound.out, "whole: no faults\n");
  // A header whose records disagree with its body: the same checks as a file on a disk.
  std::string bad = whole;
  // These offsets hold the flags, the record length, the records per sector and the low byte of
  // the record count. The sector count stays 3, and at three records to a sector that is room for
  // 9 records, one less than claimed.
  bad[0x0A] = 0x00;  // DISPLAY/FIXED
  bad[0x0D] = 80;
  bad[0x0B] = 3;
  bad[0x0E] = 10;  // 10 records need 4 sectors
  dir.write("bad", bad);
  RunResult records = ydisk(dir, {"check", "bad"});
  EXPECT_RUN(records, 1);
  EXPECT_EQ(records.out, "bad: its 10 records need 4 sectors, it holds 3\nbad: 1 fault\n");
  RunResult missing = ydisk(dir, {"check", "nothere"});
  EXPECT_RUN(missing, 1);
  EXPECT_EQ(missing.err, "ydisk: nothere: no such file\n");
}

// The size must be at least 1, as the first byte is set in any case. The others repeat their index
// modulo 256.
std::string rom(size_t size) {
  std::string bytes(size, '\0');
  bytes[0] = '\xAA';
  for (size_t i = 1; i < size; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

TEST(Ydisk, CartridgePackagesHoldTheirRomsAndLayout) {
  TempDir dir;
  dir.write("GAMEC.BIN", rom(8192));
  dir.write("GAMED.BIN", rom(4000));
  dir.write("BIGC.BIN", rom(4 * 8192));
  dir.write("GAMEG.BIN", std::string(6144, 'g'));
  // The last letter before the extension decides the socket: C is the first ROM bank, D the second
  // and G the GROM. The board type follows from the mix: "paged" for a C and D pair, "paged378"
  // for several banks in one file and "standard" otherwise.
  struct Case {
    std::vector<std::string> roms;
    const char* pcb;
    std::vector<std::string> sockets;  // "socket=file"
  } const cases[] = {
      {{"GAMEC.BIN"}, "standard", {"rom_socket=GAMEC.BIN"}},
      {{"GAMEC.BIN", "GAMED.BIN"}, "paged", {"rom_socket=GAMEC.BIN", "rom2_socket=GAMED.BIN"}},
      {{"BIGC.BIN"}, "paged378", {"rom_socket=BIGC.BIN"}},
      {{"GAMEC.BIN", "GAMEG.BIN"}, "standard", {"rom_socket=GAMEC.BIN", "grom_socket=GAMEG.BIN"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"rpk", "game.rpk"};
    args.insert(args.end(), c.roms.begin(), c.roms.end());
    args.insert(args.end(), {"--title", "A & B"});
    EXPECT_RUN(ydisk(dir, args), 0);
    std::map<std::string, std::string> members = zip_members(dir.read("game.rpk"));
    // Two members come on top of the ROM files: layout.xml and meta-inf.xml. With the count
    // checked first, a missing member cannot pass unseen, although the lookups below would insert
    // an empty one.
    ASSERT_EQ(members.size(), c.roms.size() + 2) << c.pcb;
    for (const std::string& r : c.roms) EXPECT_TRUE(members[r] == dir.read(r)) << r;
    const std::string& layout = members["layout.xml"];
    EXPECT_NE(layout.find(std::string("<pcb type=\"") + c.pcb + "\">"), std::string::npos)
        << layout;
    for (const std::string& s : c.sockets) {
      std::string socket = s.substr(0, s.find('=')), file = s.substr(s.find('=') + 1);
      // Drops the 7 characters of "_socket", so rom2_socket gives rom2image.
      std::string id = socket.substr(0, socket.size() - 7) + "image";  // rom_socket -> romimage
      EXPECT_NE(layout.find("<rom id=\"" + id + "\" file=\"" + file + "\"/>"), std::string::npos)
          << layout;
      EXPECT_NE(layout.find("<socket id=\"" + socket + "\" uses=\"" + id + "\"/>"),
                std::string::npos)
          << layout;
    }
    // The ampersand of the title has to be escaped, or the member would not be well-formed XML.
    EXPECT_EQ(members["meta-inf.xml"],
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<meta-inf>\n  <name>A &amp; B</name>\n"
              "</meta-inf>\n");
  }
  // One bank: the layout is exactly the usual one.
  EXPECT_RUN(ydisk(dir, {"rpk", "one.rpk", "GAMEC.BIN"}), 0);
  EXPECT_EQ(zip_members(dir.read("one.rpk"))["layout.xml"],
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<romset version=\"1.0\">\n"
            "  <resources>\n"
            "    <rom id=\"romimage\" file=\"GAMEC.BIN\"/>\n"
            "  </resources>\n"
            "  <configuration>\n"
            "    <pcb type=\"standard\">\n"
            "      <socket id=\"rom_socket\" uses=\"romimage\"/>\n"
            "    </pcb>\n"
            "  </configuration>\n"
            "</romset>\n");
  // The same inputs and time give the same archive.
  std::string first = dir.read("one.rpk");
  EXPECT_RUN(ydisk(dir, {"rpk", "one.rpk", "GAMEC.BIN"}), 0);
  // Byte for byte the same, so the archive holds nothing that varies between two runs, such as the
  // order of its members.
  EXPECT_TRUE(dir.read("one.rpk") == first);

  // Several banks in one file must be whole banks; one short bank is how yld writes a small ROM.
  dir.write("ODDC.BIN", rom(2 * 8192 + 100));
  RunResult odd = ydisk(dir, {"rpk", "odd.rpk", "ODDC.BIN"});
  // 2 * 8192 + 100 = 16484 bytes. This is a warning only: the package is still written and the
  // status is 0.
  EXPECT_RUN(odd, 0);
  EXPECT_EQ(odd.err,
            "ydisk: warning: ODDC.BIN holds 16484 bytes, more than one 8192-byte bank but not a "
            "whole number of them: its last bank is short\n");
  dir.write("SHORTC.BIN", rom(100));
  RunResult one = ydisk(dir, {"rpk", "short.rpk", "SHORTC.BIN"});
  EXPECT_RUN(one, 0);
  EXPECT_EQ(one.err, "");
  RunResult banks = ydisk(dir, {"rpk", "big.rpk", "BIGC.BIN"});
  EXPECT_RUN(banks, 0);
  EXPECT_EQ(banks.err, "");
  // A short bank is accepted when it stands alone, but not as the first of two.
  RunResult refused = ydisk(dir, {"rpk", "bad.rpk", "SHORTC.BIN", "GAMED.BIN"});
  EXPECT_RUN(refused, 1);
  EXPECT_EQ(refused.err,
            "ydisk: bad.rpk: SHORTC.BIN is the first of two banks and must hold 8192 "
            "bytes\n");
  EXPECT_FALSE(dir.exists("bad.rpk"));
  // A second bank without a first one makes no package.
  RunResult alone = ydisk(dir, {"rpk", "bad.rpk", "GAMED.BIN"});
  EXPECT_RUN(alone, 1);
  // A package named like one of its ROM files: the way out is another name.
  for (const char* name : {"GAMEC.BIN", "./GAMEG.BIN"}) {
    RunResult over = ydisk(dir, {"rpk", name, "GAMEC.BIN", "GAMEG.BIN"});
    EXPECT_RUN(over, 1);
    EXPECT_EQ(over.err, "ydisk: " + std::string(name) +
                            " is a ROM file of the package: give the package another name\n");
  }
  // The refusal has to come before the output is opened, or the ROM would be lost.
  EXPECT_EQ(dir.read("GAMEC.BIN"), rom(8192));
}

}  // namespace
