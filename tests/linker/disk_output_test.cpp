/*
 * Runs yld in-process inside a temporary directory and checks what its --disk option leaves in a
 * disk image. A small assembled program is the input throughout; after a run the image is loaded
 * back and its catalogue, file types and contents are compared with expectations. Runs that must
 * fail are judged by exit status, 1 when the image cannot take the file and 2 when the arguments
 * are refused, and by the image's bytes staying unchanged or no image appearing. Images persist
 * between runs in one directory, so several tests depend on the order of their runs.
 */
#include "linker/disk_output.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "disk/disk_image.h"
#include "linker/link_support.h"

namespace {

using linktest::run_yld;

const char PROGRAM[] =
    "       IDT  'PROG'\n       DEF  START\nSTART  LWPI WS\n       B    @START\n"
    "WS     BSS  32\n       END\n";

// Uses EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a value.
// After a failed load the caller still gets an image and goes on, with the failure recorded.
DiskImage image_of(const TempDir& dir, const std::string& name) {
  DiskImage image;
  std::string error;
  EXPECT_TRUE(load_disk_image(dir.path() + "/" + name, &image, &error)) << error;
  EXPECT_TRUE(image.faults().empty());
  return image;
}

TEST(LinkerDisk, ProgramFilesAndObjectFileOnANewImageAsOnTheHost) {
  TempDir dir;
  dir.write("prog.x99", linktest::assembled(PROGRAM));
  // This run has no --disk, so PROG and PROGO land in the directory as host files. They are the
  // reference for the bytes taken from the image below.
  ASSERT_EQ(run_yld(dir, {"--ea5", "PROG", "--object", "PROGO", "prog.x99"}).status, 0);
  RunResult run = run_yld(
      dir, {"--disk", "work.dsk", "--ea5", "PROG", "--object", "PROGO", "--map", "m", "prog.x99"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The map goes to the host even with --disk; the catalogue count of two below confirms that it
  // is not in the image as well.
  EXPECT_TRUE(dir.exists("m"));
  DiskImage image = image_of(dir, "work.dsk");
  // The volume name comes from the image's file name, in upper case and without the extension.
  EXPECT_EQ(image.volume_name(), "WORK");
  EXPECT_EQ(image.total_sectors(), 1440);
  std::vector<DiskEntry> files = image.catalogue();
  ASSERT_EQ(files.size(), 2u);
  TiFile program, object;
  std::string error;
  ASSERT_TRUE(image.find("PROG", &program, &error));
  EXPECT_EQ(ti_file_type_text(ti_file_type(program)), "PROGRAM");
  std::vector<uint8_t> bytes = ti_program_bytes(program);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), dir.read("PROG"));
  ASSERT_TRUE(image.find("PROGO", &object, &error));
  EXPECT_EQ(ti_file_type_text(ti_file_type(object)), "DIS/FIX 80");
  ASSERT_TRUE(ti_file_host_bytes(object, &bytes, &error));
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), dir.read("PROGO"));
}

TEST(LinkerDisk, AnotherRunReplacesItsFilesAndKeepsTheRest) {
  TempDir dir;
  dir.write("prog.x99", linktest::assembled(PROGRAM));
  ASSERT_EQ(run_yld(dir, {"--disk", "d.dsk", "--object", "KEEP", "prog.x99"}).status, 0);
  ASSERT_EQ(run_yld(dir, {"--disk", "d.dsk", "--ea5", "PROG", "prog.x99"}).status, 0);
  // The third run writes PROG again at another base. The catalogue must still hold two files, KEEP
  // and a single PROG.
  ASSERT_EQ(
      run_yld(dir, {"--disk", "d.dsk", "--ea5", "PROG", "--base", ">3000", "prog.x99"}).status, 0);
  DiskImage image = image_of(dir, "d.dsk");
  ASSERT_EQ(image.catalogue().size(), 2u);
  TiFile program;
  std::string error;
  ASSERT_TRUE(image.find("PROG", &program, &error));
  // A program file starts with three words: flag, length and load address. Byte 4 is the high byte
  // of the third, so >3000 gives 0x30.
  EXPECT_EQ(ti_program_bytes(program)[4], 0x30);  // loads at >3000 now
  EXPECT_TRUE(image.contains("KEEP"));
}

TEST(LinkerDisk, AnImageBehindALinkIsWrittenWhereItLeads) {
  TempDir dir;
  dir.write("prog.x99", linktest::assembled(PROGRAM));
  ASSERT_EQ(run_yld(dir, {"--disk", "real.dsk", "--object", "OLD", "prog.x99"}).status, 0);
  // The target is relative and resolves against the link's own directory, so the current directory
  // does not matter.
  std::filesystem::create_symlink("real.dsk", dir.path() + "/link.dsk");
  ASSERT_EQ(run_yld(dir, {"--disk", "link.dsk", "--ea5", "PROG", "prog.x99"}).status, 0);
  // Replacing the link with a regular file would leave real.dsk without PROG, so both the link and
  // its target are checked.
  EXPECT_TRUE(std::filesystem::is_symlink(dir.path() + "/link.dsk"));
  DiskImage image = image_of(dir, "real.dsk");
  EXPECT_TRUE(image.contains("OLD"));
  EXPECT_TRUE(image.contains("PROG"));
}

TEST(LinkerDisk, AFaultLeavesTheImageAsItWas) {
  TempDir dir;
  dir.write("prog.x99", linktest::assembled(PROGRAM));
  dir.write("notadisk.dsk", "text, not sectors\n");
  RunResult run = run_yld(dir, {"--disk", "notadisk.dsk", "--ea5", "PROG", "prog.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("notadisk.dsk"), "text, not sectors\n");
  // A disk too small for the file: nothing changes either.
  DiskImage tiny = DiskImage::format(*find_disk_geometry("sssd"), "TINY");
  std::string error;
  // Of 360 sectors, two hold the volume information and the file index, one the descriptor of
  // FILLER and 356 its data: 360 - 2 - 1 - 356 = 1. PROG needs at least two, a descriptor and a
  // data sector, so it cannot fit.
  std::vector<uint8_t> filler(356 * TI_SECTOR_SIZE, 0x55);  // one sector left
  ASSERT_TRUE(tiny.add(make_program_file("FILLER", filler), false, &error)) << error;
  std::string before(tiny.bytes().begin(), tiny.bytes().end());
  dir.write("tiny.dsk", before);
  run = run_yld(dir, {"--disk", "tiny.dsk", "--ea5", "PROG", "prog.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("free"), std::string::npos) << run.err;
  EXPECT_EQ(dir.read("tiny.dsk"), before);
  // A write-protected file of the same name stays.
  DiskImage kept = DiskImage::format(*find_disk_geometry("sssd"), "KEPT");
  ASSERT_TRUE(kept.add(make_program_file("PROG", filler), false, &error)) << error;
  ASSERT_TRUE(kept.set_protected("PROG", true, &error)) << error;
  // Taken after the protection is set, so the comparison at the end covers the protection flag
  // too.
  before.assign(kept.bytes().begin(), kept.bytes().end());
  dir.write("kept.dsk", before);
  run = run_yld(dir, {"--disk", "kept.dsk", "--ea5", "PROG", "--entry", "START", "prog.x99"});
  EXPECT_EQ(run.status, 1);
  // All of stderr is compared, so any additional message from the run would fail this.
  EXPECT_EQ(run.err,
            "yld: kept.dsk: \"PROG\" is protected on the disk (ydisk unprotect kept.dsk PROG lets "
            "it be replaced)\n");
  EXPECT_EQ(dir.read("kept.dsk"), before);
}

TEST(LinkerDisk, ANewImageHasTheSizeAskedForAndTheDefaultOfYdisk) {
  TempDir dir;
  dir.write("prog.x99", linktest::assembled(PROGRAM));
  struct Case {
    const char* size;  // nullptr: none given
    uint16_t sectors;
    char per_track;  // dssd and ssdd have as many sectors, in other tracks
  } const cases[] = {{nullptr, 1440, 18}, {"sssd", 360, 9},   {"DSSD", 720, 9},
                     {"ssdd", 720, 18},   {"dsdd", 1440, 18}, {"cf", 1600, 20}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--disk", "new.dsk", "--ea5", "PROG", "prog.x99"};
    if (c.size != nullptr) args.insert(args.end(), {"--disk-size", c.size});
    RunResult run = run_yld(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(image_of(dir, "new.dsk").total_sectors(), c.sectors) << (c.size ? c.size : "-");
    // Byte 0x0C of the first sector is the number of sectors per track. It tells dssd from ssdd,
    // where the total is 720 for both but the tracks hold 9 and 18.
    EXPECT_EQ(dir.read("new.dsk")[0x0C], c.per_track) << (c.size ? c.size : "-");
    // The next size needs a new image; one left here would keep its old size.
    std::filesystem::remove(std::filesystem::path(dir.path()) / "new.dsk");
  }
  // An image that exists keeps its size, with a warning when another is asked for.
  ASSERT_EQ(
      run_yld(dir, {"--disk", "d.dsk", "--disk-size", "sssd", "--ea5", "P", "prog.x99"}).status, 0);
  RunResult other = run_yld(
      dir, {"--disk", "d.dsk", "--disk-size", "cf", "--ea5", "Q", "--entry", "START", "prog.x99"});
  EXPECT_EQ(other.status, 0);
  EXPECT_EQ(
      other.err,
      "yld: warning: d.dsk exists with 360 sectors: --disk-size cf sizes a new image only, and "
      "this one keeps its size\n");
  EXPECT_EQ(image_of(dir, "d.dsk").total_sectors(), 360);
  EXPECT_TRUE(image_of(dir, "d.dsk").contains("Q"));
  // The first element spells out its type because the loop's element type cannot be deduced from
  // bare braces. The three cases are an unknown size, an empty size and a size without --disk.
  for (std::vector<std::string> args :
       {std::vector<std::string>{"--disk", "x.dsk", "--disk-size", "dsdd80", "--ea5", "P"},
        {"--disk", "x.dsk", "--disk-size=", "--ea5", "P"},
        {"--disk-size", "sssd", "--ea5", "P"}}) {
    args.push_back("prog.x99");
    RunResult bad = run_yld(dir, args);
    EXPECT_EQ(bad.status, 2) << args[2];
    EXPECT_FALSE(dir.exists("x.dsk"));
  }
  EXPECT_EQ(run_yld(dir, {"--disk", "x.dsk", "--disk-size", "huge", "--ea5", "P", "prog.x99"}).err,
            "yld: --disk-size huge: expected sssd, dssd, ssdd, dsdd or cf\n"
            "Try 'yld --help' for more information.\n");
}

TEST(LinkerDisk, NamesOnTheDiskAreTiNames) {
  TempDir dir;
  dir.write("prog.x99", linktest::assembled(PROGRAM));
  // The names cover a host path, a trailing slash, a dot, a space, a control character and 11
  // characters, one more than the 10 a TI file name may have.
  for (const char* name : {"dir/PROG", "A/", "PROG.OBJ", "A B", "A\x01", "ELEVENCHARS"}) {
    for (const char* option : {"--object", "--ea5"}) {
      RunResult run = run_yld(dir, {"--disk", "d.dsk", option, name, "prog.x99"});
      EXPECT_EQ(run.status, 2) << name;
      EXPECT_FALSE(dir.exists("d.dsk"));
    }
  }
  // Lower case is kept, as ydisk keeps it.
  ASSERT_EQ(run_yld(dir, {"--disk", "d.dsk", "--ea5", "prog:1", "prog.x99"}).status, 0);
  EXPECT_TRUE(image_of(dir, "d.dsk").contains("prog:1"));
}

}  // namespace
