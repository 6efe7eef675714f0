#include "source/include_search.h"

#include <sys/stat.h>

#include <cstring>

#include "common/ascii_case.h"
#include "driver/dialect.h"
#include "driver/state.h"
#include "source/source_stack.h"

bool copy_search_on(AssemblyState& s) {
  return s.options.include_dir_count > 0 || editor_assembler_rules(s);
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

const char* without_ti_device(const char* name) {
  if (std::strchr(name, '/') != nullptr) return name;
  if (to_upper_ascii(static_cast<unsigned char>(name[0])) != 'D' ||
      to_upper_ascii(static_cast<unsigned char>(name[1])) != 'S' ||
      to_upper_ascii(static_cast<unsigned char>(name[2])) != 'K') {
    return name;
  }
  const char* p = name + 3;
  if (*p == '.') {
    // DSK.VOLUME.NAME: the disk is named by its volume.
    const char* dot = std::strchr(p + 1, '.');
    return dot != nullptr && dot > p + 1 && dot[1] != '\0' ? dot + 1 : name;
  }
  while (is_digit(*p)) p++;
  return p > name + 3 && *p == '.' && p[1] != '\0' ? p + 1 : name;
}

constexpr const char* SUFFIXES[] = {"", ".yol", ".a99", ".asm"};

/// folder, a slash when it needs one, name and suffix; false when they do not fit.
static bool join_path(char (&out)[COPY_PATH_SIZE], const char* folder, const char* name,
                      const char* suffix) {
  size_t length = std::strlen(folder);
  const char* slash = length > 0 && folder[length - 1] != '/' ? "/" : "";
  int n = std::snprintf(out, COPY_PATH_SIZE, "%s%s%s%s", folder, slash, name, suffix);
  return n >= 0 && n < COPY_PATH_SIZE;
}

namespace {
/// The folder entries whose names match a COPY name without regard to case.
struct CaseMatch {
  const char* name;
  char found[COPY_PATH_SIZE] = {};
  int matches = 0;
};
}  // namespace

/// True when entry is name followed by suffix, compared without regard to case.
static bool matches_ignoring_case(const char* entry, const char* name, const char* suffix) {
  size_t length = std::strlen(name);
  if (std::strlen(entry) != length + std::strlen(suffix)) return false;
  for (size_t i = 0; i < length; i++) {
    if (to_upper_ascii(static_cast<unsigned char>(entry[i])) !=
        to_upper_ascii(static_cast<unsigned char>(name[i]))) {
      return false;
    }
  }
  return equal_ignoring_case(entry + length, suffix);
}

static bool visit_entry(const char* entry, void* state) {
  CaseMatch& m = *static_cast<CaseMatch*>(state);
  for (const char* suffix : SUFFIXES) {
    if (!matches_ignoring_case(entry, m.name, suffix)) continue;
    if (m.matches++ == 0) std::snprintf(m.found, sizeof m.found, "%s", entry);
    break;
  }
  return true;
}

/// The name in one folder: each spelling exactly, then the one entry that matches in any case.
static std::FILE* find_in_folder(AssemblyState& s, const char* folder, const char* name,
                                 char (&path)[COPY_PATH_SIZE]) {
  for (const char* suffix : SUFFIXES) {
    if (!join_path(path, folder, name, suffix)) continue;
    if (std::FILE* file = open_file(s, path, "r")) return file;
  }
  if (std::strchr(name, '/') != nullptr) return nullptr;
  CaseMatch match;
  match.name = name;
  if (!list_folder(s, folder, visit_entry, &match) || match.matches != 1) return nullptr;
  if (!join_path(path, folder, match.found, "")) return nullptr;
  return open_file(s, path, "r");
}

std::FILE* find_copy_file(AssemblyState& s, const char* name, const char* including_file,
                          char (&path)[COPY_PATH_SIZE]) {
  const char* file_name = without_ti_device(name);
  char folder[COPY_PATH_SIZE];
  const char* slash = std::strrchr(including_file, '/');
  size_t length = slash != nullptr ? static_cast<size_t>(slash - including_file + 1) : 0;
  if (length >= sizeof folder || file_name[0] == '/') length = 0;
  std::memcpy(folder, including_file, length);
  folder[length] = '\0';
  if (std::FILE* file = find_in_folder(s, folder, file_name, path)) return file;
  if (file_name[0] == '/') return nullptr;
  const AssemblerOptions& o = s.options;
  for (int i = 0; i < o.include_dir_count; i++) {
    if (std::FILE* file = find_in_folder(s, o.include_dirs[i], file_name, path)) return file;
  }
  return nullptr;
}

/// True when both streams are files of the file system and the same one.
static bool same_file(std::FILE* a, std::FILE* b, bool& known) {
  struct stat sa;
  struct stat sb;
  int fa = fileno(a);
  int fb = fileno(b);
  known = fa >= 0 && fb >= 0 && fstat(fa, &sa) == 0 && fstat(fb, &sb) == 0;
  return known && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

int open_source_index(AssemblyState& s, std::FILE* file, const char* path) {
  const SourceStack& st = s.source.stack;
  for (int i = 0; i < st.depth; i++) {
    std::FILE* open = st.files[i].text.file;
    bool known = false;
    if (open != nullptr && same_file(open, file, known)) return i;
    // Streams of no file (a test's or a fuzz target's) are known by their names.
    if (!known && std::strcmp(source_name(s, st.files[i].name), path) == 0) return i;
  }
  return -1;
}
