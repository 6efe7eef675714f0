#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

std::string describe(const std::string& path, const char* what) {
  return "can't " + std::string(what) + " " + path + ": " + std::strerror(errno);
}

/// Creates a new file beside path with a name no other run uses, writes the bytes and syncs
/// them; on failure nothing of the temporary stays behind.
bool write_temporary(const std::string& path, std::span<const uint8_t> bytes,
                     std::string* temporary, std::string* error) {
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    *error = describe(path, "write");
    return false;
  }
  *temporary = name.data();
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      *error = describe(path, "write");
      ::close(fd);
      ::unlink(temporary->c_str());
      return false;
    }
    done += static_cast<size_t>(n);
  }
  // A new file is created with mode 0600; outputs get the usual mode under the user's umask.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  if (::fsync(fd) != 0 && errno != EINVAL) {
    *error = describe(path, "write");
    ::close(fd);
    ::unlink(temporary->c_str());
    return false;
  }
  if (::close(fd) != 0) {
    *error = describe(path, "write");
    ::unlink(temporary->c_str());
    return false;
  }
  return true;
}

}  // namespace

bool write_file_atomically(const std::string& path, std::span<const uint8_t> bytes,
                           std::string* error) {
  AtomicFileSet set;
  return set.stage(path, bytes, error) && set.commit(error);
}

AtomicFileSet::~AtomicFileSet() {
  for (const Staged& s : staged_) ::unlink(s.temporary.c_str());
}

bool AtomicFileSet::stage(const std::string& path, std::span<const uint8_t> bytes,
                          std::string* error) {
  std::string temporary;
  if (!write_temporary(path, bytes, &temporary, error)) return false;
  staged_.push_back({temporary, path});
  return true;
}

bool AtomicFileSet::commit(std::string* error) {
  bool ok = true;
  for (const Staged& s : staged_) {
    if (!ok) {
      ::unlink(s.temporary.c_str());
      continue;
    }
    if (std::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
      *error = describe(s.target, "write");
      ::unlink(s.temporary.c_str());
      ok = false;
    }
  }
  staged_.clear();
  return ok;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) {
    *error = describe(path, "read");
    return false;
  }
  bytes->clear();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0) bytes->insert(bytes->end(), block, block + n);
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    errno = EIO;
    *error = describe(path, "read");
    return false;
  }
  return true;
}
