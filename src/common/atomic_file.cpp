#include "common/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

// Temporary files not yet renamed over their targets. When the user interrupts a run (Ctrl-C,
// a hang-up, kill) or a pipe's reader goes away, the handler removes them before the signal
// ends the program, so that no half-written file stays beside its target. The table is changed
// only with those signals blocked, so the handler always sees whole entries.
constexpr int INTERRUPTS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
constexpr size_t PENDING_SLOTS = 256;  // an image holds at most 127 files to extract
char* volatile g_pending[PENDING_SLOTS];

void remove_pending_and_stop(int signal_number) {
  for (char* name : g_pending) {
    if (name != nullptr) ::unlink(name);
  }
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

/// Blocks the interrupting signals for as long as it lives.
class InterruptsBlocked {
 public:
  InterruptsBlocked() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : INTERRUPTS) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~InterruptsBlocked() { release(); }
  /// Lets the signals through again before the end of the scope.
  void release() {
    if (released_) return;
    released_ = true;
    sigprocmask(SIG_SETMASK, &previous_, nullptr);
  }
  InterruptsBlocked(const InterruptsBlocked&) = delete;
  InterruptsBlocked& operator=(const InterruptsBlocked&) = delete;

 private:
  sigset_t previous_;
  bool released_ = false;
};

/// Installs the handler once, for the signals the program does not ignore.
void install_interrupt_handler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int s : INTERRUPTS) {
    struct sigaction old = {};
    if (sigaction(s, nullptr, &old) != 0 || old.sa_handler != SIG_DFL) continue;
    struct sigaction now = {};
    now.sa_handler = remove_pending_and_stop;
    sigemptyset(&now.sa_mask);
    for (int other : INTERRUPTS) sigaddset(&now.sa_mask, other);
    sigaction(s, &now, nullptr);
  }
}

void add_pending(const std::string& temporary) {
  InterruptsBlocked blocked;
  install_interrupt_handler();
  for (char* volatile& slot : g_pending) {
    if (slot == nullptr) {
      slot = strdup(temporary.c_str());
      return;
    }
  }
}

void drop_pending(const std::string& temporary) {
  InterruptsBlocked blocked;
  for (char* volatile& slot : g_pending) {
    if (slot != nullptr && temporary == slot) {
      char* name = slot;
      slot = nullptr;
      std::free(name);
      return;
    }
  }
}

std::string describe(const std::string& path, const char* what) {
  return "can't " + std::string(what) + " " + path + ": " + std::strerror(errno);
}

void remove_temporary(const std::string& temporary) {
  ::unlink(temporary.c_str());
  drop_pending(temporary);
}

bool write_all(int fd, std::span<const uint8_t> bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

/// Writes into a file that is no regular file (a terminal, a pipe, /dev/stdout), or one behind
/// a link that does not resolve, where a rename would replace the device's name or the link.
bool write_into(const std::string& path, std::span<const uint8_t> bytes, std::string* error) {
  struct stat st;
  bool regular = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (regular ? O_TRUNC : 0));
  bool ok = fd >= 0 && write_all(fd, bytes);
  if (!ok) *error = describe(path, "write");
  if (fd >= 0 && ::close(fd) != 0 && ok) {
    *error = describe(path, "write");
    ok = false;
  }
  return ok;
}

/// Creates a new file beside path with a name no other run uses, writes the bytes and syncs
/// them; on failure, or when the run is interrupted, nothing of the temporary stays behind.
bool write_temporary(const std::string& path, std::span<const uint8_t> bytes,
                     std::string* temporary, std::string* error) {
  // The file is replaced, not written into, so the directory's permission would be enough;
  // but a file the user may not write, or has made read-only for everyone, stays protected, as
  // it does from a shell's redirection and from rm.
  struct stat existing;
  bool replaces = ::stat(path.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
  if (replaces && ((existing.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0)) {
    errno = EACCES;
    *error = describe(path, "write");
    return false;
  }
  std::string pattern = path + ".tmp-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  int fd;
  {
    InterruptsBlocked blocked;  // the file is known to the handler from its creation on
    fd = mkstemp(name.data());
    if (fd >= 0) add_pending(name.data());
  }
  if (fd < 0) {
    *error = describe(path, "write");
    return false;
  }
  *temporary = name.data();
  if (!write_all(fd, bytes)) {
    *error = describe(path, "write");
    ::close(fd);
    remove_temporary(*temporary);
    return false;
  }
  // mkstemp creates mode 0600: a file that replaces another keeps that one's mode (an image the
  // user keeps private stays private), a new one gets the usual mode under the user's umask.
  if (replaces) {
    ::fchmod(fd, existing.st_mode & 07777);
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    *error = describe(path, "write");
    ::close(fd);
    remove_temporary(*temporary);
    return false;
  }
  if (::close(fd) != 0) {
    *error = describe(path, "write");
    remove_temporary(*temporary);
    return false;
  }
  return true;
}

bool is_link(const std::string& path) {
  struct stat link;
  return ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
}

}  // namespace

std::string followed_link(const std::string& path) {
  if (!is_link(path)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

bool write_file_atomically(const std::string& path, std::span<const uint8_t> bytes,
                           std::string* error) {
  AtomicFileSet set;
  return set.stage(path, bytes, error) && set.commit(error);
}

AtomicFileSet::~AtomicFileSet() {
  for (const Staged& s : staged_) remove_temporary(s.temporary);
}

bool AtomicFileSet::stage(const std::string& path, std::span<const uint8_t> bytes,
                          std::string* error) {
  std::string target = path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) {
      errno = EISDIR;
      *error = describe(path, "write");
      return false;
    }
    if (!S_ISREG(st.st_mode)) {
      devices_.push_back({path, std::vector<uint8_t>(bytes.begin(), bytes.end())});
      return true;
    }
    // Through a symbolic link the file is replaced where the link leads, and the link stays.
    target = followed_link(path);
    if (target == path && is_link(path)) {  // never a rename over the link itself (/dev/stdout)
      devices_.push_back({path, std::vector<uint8_t>(bytes.begin(), bytes.end())});
      return true;
    }
  }
  std::string temporary;
  if (!write_temporary(target, bytes, &temporary, error)) return false;
  staged_.push_back({temporary, target});
  return true;
}

bool AtomicFileSet::commit(std::string* error) {
  // Devices and pipes first: what they have taken cannot be taken back, so a failure there (a
  // full device, a reader gone, an interrupt while a pipe waits for its reader) must still find
  // every file as it was. The interrupts stay free meanwhile, so that Ctrl-C works.
  bool ok = true;
  for (const Device& d : devices_) {
    if (!write_into(d.path, d.bytes, error)) {
      ok = false;
      break;
    }
  }
  devices_.clear();
  // An interrupt waits until every file is in place, so that Ctrl-C leaves all or none.
  InterruptsBlocked blocked;
  for (const Staged& s : staged_) {
    if (!ok) {
      remove_temporary(s.temporary);
      continue;
    }
    if (std::rename(s.temporary.c_str(), s.target.c_str()) != 0) {
      *error = describe(s.target, "write");
      remove_temporary(s.temporary);
      ok = false;
      continue;
    }
    drop_pending(s.temporary);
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
  struct stat st;
  if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    errno = EISDIR;
    *error = describe(path, "read");
    return false;
  }
  bytes->clear();
  uint8_t block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, f)) > 0)
    bytes->insert(bytes->end(), block, block + n);
  bool failed = std::ferror(f) != 0;
  int cause = errno;
  std::fclose(f);
  if (failed) {
    errno = cause != 0 ? cause : EIO;
    *error = describe(path, "read");
    return false;
  }
  return true;
}

bool same_file(const std::string& a, const std::string& b) {
  if (a == b) return true;
  struct stat sa, sb;
  if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0) {
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }
  // A file still to be made: the same name however written (./x, dir/../x, a linked folder).
  std::error_code ea, eb;
  std::filesystem::path pa = std::filesystem::weakly_canonical(std::filesystem::absolute(a), ea);
  std::filesystem::path pb = std::filesystem::weakly_canonical(std::filesystem::absolute(b), eb);
  return !ea && !eb && pa == pb;
}

bool is_character_device(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISCHR(st.st_mode);
}
