// Files written under a temporary name and renamed into place: what a replaced file keeps, what
// an interrupted run leaves, and when two names are one file.
#include "common/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

#include "support/run_support.h"

namespace fs = std::filesystem;

namespace {

// Braces around the iterator pair pick the vector's range constructor, since string iterators
// can't be list elements of type uint8_t. Each character becomes one byte, and an empty text gives
// an empty vector.
std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

TEST(AtomicFile, AReplacedFileKeepsItsMode) {
  TempDir dir;
  // Each mode lets the owner write, so the replacement isn't refused and the next round can write
  // "old" again.
  for (mode_t mode : {0600, 0640, 0755}) {
    std::string path = dir.path() + "/image.dsk";
    dir.write("image.dsk", "old");
    // chmod sets the exact bits; a mode given at creation would first be cut by the umask.
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    std::string error;
    ASSERT_TRUE(write_file_atomically(path, bytes_of("new"), &error)) << error;
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100640 &
    // 07777 is 0640.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(dir.read("image.dsk"), "new");
  }
}

// A rename needs write permission on the folder, not on the file it replaces, so the refusal has
// to come from a check of the file's own mode.
TEST(AtomicFile, AReadOnlyFileIsNotReplaced) {
  TempDir dir;
  dir.write("master.dsk", "old");
  std::string path = dir.path() + "/master.dsk";
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  std::string error;
  EXPECT_FALSE(write_file_atomically(path, bytes_of("new"), &error));
  EXPECT_EQ(error, "can't write " + path + ": Permission denied");
  EXPECT_EQ(dir.read("master.dsk"), "old");
  // The refused write must leave no temporary beside the file either.
  EXPECT_EQ(files_in(dir), std::vector<std::string>{"master.dsk"});
}

TEST(AtomicFileDeathTest, AnInterruptedRunLeavesThePreviousFileAndNoTemporary) {
  TempDir dir;
  dir.write("prog.map", "previous");
  std::string path = dir.path() + "/prog.map";
  for (int signal_number : {SIGINT, SIGTERM}) {
    // The block runs in a child process. Death by a signal runs no destructors, so the temporary
    // can't be left to the destructor of AtomicFileSet. If stage fails, the child exits with 0
    // instead and KilledBySignal reports it; _Exit skips destructors too, so the child doesn't
    // clean up the folder that the parent examines next.
    EXPECT_EXIT(
        {
          AtomicFileSet files;
          std::string error;
          if (files.stage(path, bytes_of("half"), &error)) std::raise(signal_number);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(signal_number), "");
    EXPECT_EQ(files_in(dir), std::vector<std::string>{"prog.map"});
    EXPECT_EQ(dir.read("prog.map"), "previous");
  }
}

TEST(AtomicFile, APipeIsWrittenIntoAndALinkReplacedWhereItLeads) {
  TempDir dir;
  std::string pipe = dir.path() + "/pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  // As /dev/stdout is: a link to what the output goes to.
  fs::create_symlink("pipe", dir.path() + "/stdout");
  // Without a reader, a blocking open for writing would wait forever. O_NONBLOCK lets this end
  // open at once, before there is a writer.
  int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  std::string error;
  EXPECT_TRUE(write_file_atomically(dir.path() + "/stdout", bytes_of("map\n"), &error)) << error;
  char buffer[16];
  ssize_t n = ::read(reader, buffer, sizeof buffer);
  ::close(reader);
  // read gives -1 on failure; taking that as length 0 makes a plain mismatch, not a huge string.
  EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), "map\n");
  // A rename over the pipe would have left a regular file here.
  EXPECT_TRUE(fs::is_fifo(pipe));
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/stdout"));

  dir.write("real.map", "old");
  fs::create_symlink("real.map", dir.path() + "/link.map");
  EXPECT_TRUE(write_file_atomically(dir.path() + "/link.map", bytes_of("new"), &error)) << error;
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/link.map"));
  EXPECT_EQ(dir.read("real.map"), "new");
  EXPECT_EQ(files_in(dir), (std::vector<std::string>{"link.map", "pipe", "real.map", "stdout"}));
}

TEST(AtomicFile, FollowedLinkLeadsToTheEndOfEveryLink) {
  TempDir dir;
  const std::string d = dir.path() + "/";
  dir.write("real.dsk", "image");
  fs::create_symlink("real.dsk", d + "one.dsk");
  fs::create_symlink("one.dsk", d + "two.dsk");
  fs::create_symlink("nowhere.dsk", d + "dangling.dsk");
  // The temporary folder may itself be reached through a link, so the expected target is spelled
  // canonically.
  std::string real = fs::canonical(d + "real.dsk").string();
  EXPECT_EQ(followed_link(d + "one.dsk"), real);
  EXPECT_EQ(followed_link(d + "two.dsk"), real);
  EXPECT_EQ(followed_link(d + "real.dsk"), d + "real.dsk");
  // A link with no target comes back as given, like a plain file or a missing name.
  EXPECT_EQ(followed_link(d + "dangling.dsk"), d + "dangling.dsk");
  EXPECT_EQ(followed_link(d + "missing.dsk"), d + "missing.dsk");
}

TEST(AtomicFile, ReadingAFolderSaysSo) {
  TempDir dir;
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_FALSE(read_whole_file(dir.path(), &bytes, &error));
  EXPECT_EQ(error, "can't read " + dir.path() + ": Is a directory");
}

TEST(AtomicFile, SameFileThroughOtherSpellingsAndLinks) {
  TempDir dir;
  dir.write("a.x99", "0");
  fs::create_directory(dir.path() + "/sub");
  fs::create_symlink("a.x99", dir.path() + "/link.x99");
  // A hard link has no target to follow: two unrelated paths name one file, so comparing resolved
  // paths can't find it.
  fs::create_hard_link(dir.path() + "/a.x99", dir.path() + "/hard.x99");
  const std::string d = dir.path() + "/";
  struct {
    std::string a, b;
    bool same;
  } const cases[] = {
      {d + "a.x99", d + "a.x99", true},
      {d + "a.x99", d + "./a.x99", true},
      {d + "a.x99", d + "sub/../a.x99", true},
      {d + "a.x99", d + "link.x99", true},
      {d + "a.x99", d + "hard.x99", true},
      {d + "new.map", d + "./new.map", true},  // neither exists yet
      {d + "new.map", d + "sub/../new.map", true},
      {d + "a.x99", d + "b.x99", false},
      {d + "new.map", d + "sub/new.map", false},
      {d + "A.X99", d + "a.x99", false},
  };
  for (const auto& c : cases) EXPECT_EQ(same_file(c.a, c.b), c.same) << c.a << " " << c.b;
  // The checks below use EXPECT, which doesn't return on failure, so the working folder is
  // restored before the TempDir goes.
  fs::path previous = fs::current_path();
  fs::current_path(dir.path());
  EXPECT_TRUE(same_file("new.map", "./new.map"));  // relative names, neither there yet
  EXPECT_TRUE(same_file("a.x99", "sub/../a.x99"));
  fs::current_path(previous);
}

}  // namespace
