#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

/// Writes bytes to a file under a temporary name beside it, then renames it over the target, so
/// that a failed or interrupted write leaves the previous file as it was; a replaced file keeps
/// its permissions, and one that may not be written, or has no write permission at all, is
/// refused. On failure the temporary file is removed, the target is untouched and error says
/// what went wrong (the target's name included); true on success.
bool write_file_atomically(const std::string& path, std::span<const uint8_t> bytes,
                           std::string* error);

/// A set of files written together: each is written under a temporary name first, and only when
/// every one is complete are they renamed over their targets. A failure before the renames
/// leaves every target as it was. A target behind a symbolic link is replaced where the link
/// leads; one that is no regular file (a terminal, a pipe, /dev/stdout) is kept in memory and
/// written into at the commit, before the renames, so that a failure or an interrupt there
/// also leaves every regular file as it was.
class AtomicFileSet {
 public:
  AtomicFileSet() = default;
  AtomicFileSet(const AtomicFileSet&) = delete;
  AtomicFileSet& operator=(const AtomicFileSet&) = delete;
  /// Removes the temporary files of an uncommitted set.
  ~AtomicFileSet();
  /// Writes the bytes under a temporary name beside path; false (and error set) on failure.
  bool stage(const std::string& path, std::span<const uint8_t> bytes, std::string* error);
  /// Writes the devices' bytes, then renames every staged file over its target; false (and
  /// error set) when a device cannot be written (no file is then renamed) or a rename fails.
  bool commit(std::string* error);

 private:
  struct Staged {
    std::string temporary;
    std::string target;
  };
  struct Device {
    std::string path;
    std::vector<uint8_t> bytes;
  };
  std::vector<Staged> staged_;
  std::vector<Device> devices_;
};

/// Where a write to path lands: the file a symbolic link at path leads to (every link on the way
/// resolved), else path itself, also when the link leads nowhere.
std::string followed_link(const std::string& path);

/// Reads a whole file; false (and error set, naming the file) when it cannot be read.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error);

/// True when two paths name one file: the same existing file (through "./", links or hard
/// links), or the same place for a file still to be made. For refusing to write one output
/// twice or over an input.
bool same_file(const std::string& a, const std::string& b);

/// True when path names a character device (/dev/null, a terminal), which takes what it is
/// given and holds no file to replace: several outputs may be sent there.
bool is_character_device(const std::string& path);
