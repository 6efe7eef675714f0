#include "source/include_search.h"

#include <sys/stat.h>

#include <cstring>

#include "common/ascii_case.h"
#include "source/source_context.h"
#include "source/source_stack.h"

bool copy_search_on(SourceContext& s) {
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

constexpr const char* SUFFIXES[] = {"", ".yol", ".a99", ".asm", ".txt", ".inc"};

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

namespace {
/// The entry of a folder that a folder part of a COPY name stands for.
struct PartMatch {
  const char* part;
  bool exact = false;
  char found[COPY_PATH_SIZE] = {};
  int matches = 0;
};
}  // namespace

static bool visit_part(const char* entry, void* state) {
  PartMatch& m = *static_cast<PartMatch*>(state);
  if (std::strcmp(entry, m.part) == 0) {
    m.exact = true;
    return false;
  }
  if (matches_ignoring_case(entry, m.part, "") && m.matches++ == 0) {
    std::snprintf(m.found, sizeof m.found, "%s", entry);
  }
  return true;
}

/// The folder that the folder parts of name lead to from folder, each part matched without
/// regard to case (the part as written first, then the one entry that matches), in out; last
/// receives the name's last part. False when a part leads nowhere or to two entries.
static bool resolve_folder_parts(SourceContext& s, const char* folder, const char* name,
                                 const char*& last, char (&out)[COPY_PATH_SIZE]) {
  const char* p = name;
  if (*p == '/') {
    std::snprintf(out, sizeof out, "/");
    p++;
  } else if (std::snprintf(out, sizeof out, "%s", folder) >= COPY_PATH_SIZE) {
    return false;
  }
  for (const char* slash; (slash = std::strchr(p, '/')) != nullptr; p = slash + 1) {
    char part[COPY_PATH_SIZE];
    size_t length = static_cast<size_t>(slash - p);
    if (length == 0) continue;
    std::memcpy(part, p, length);
    part[length] = '\0';
    PartMatch match;
    match.part = part;
    bool plain = std::strcmp(part, ".") == 0 || std::strcmp(part, "..") == 0;
    if (!plain && !list_folder(s, out, visit_part, &match)) return false;
    if (!plain && !match.exact && match.matches != 1) return false;
    char joined[COPY_PATH_SIZE];
    if (!join_path(joined, out, plain || match.exact ? part : match.found, "")) return false;
    std::memcpy(out, joined, sizeof out);
  }
  last = p;
  return true;
}

/// The name in one folder: each spelling exactly, then with its folder parts and its own name
/// matched without regard to case, the one entry that matches.
static std::FILE* find_in_folder(SourceContext& s, const char* folder, const char* name,
                                 char (&path)[COPY_PATH_SIZE]) {
  for (const char* suffix : SUFFIXES) {
    if (!join_path(path, folder, name, suffix)) continue;
    if (std::FILE* file = open_file(s, path, "r")) return file;
  }
  char resolved[COPY_PATH_SIZE];
  const char* last = name;
  if (std::strchr(name, '/') != nullptr) {
    if (!resolve_folder_parts(s, folder, name, last, resolved)) return nullptr;
    for (const char* suffix : SUFFIXES) {
      if (!join_path(path, resolved, last, suffix)) continue;
      if (std::FILE* file = open_file(s, path, "r")) return file;
    }
  } else if (std::snprintf(resolved, sizeof resolved, "%s", folder) >= COPY_PATH_SIZE) {
    return nullptr;
  }
  CaseMatch match;
  match.name = last;
  if (!list_folder(s, resolved, visit_entry, &match) || match.matches != 1) return nullptr;
  if (!join_path(path, resolved, match.found, "")) return nullptr;
  return open_file(s, path, "r");
}

/// The folder of the including file, where a COPY name is looked for first ("" for the working
/// folder), with its slash; an absolute name is looked for only where it points.
static void own_folder(const char* file_name, const char* including_file,
                       char (&folder)[COPY_PATH_SIZE]) {
  const char* slash = std::strrchr(including_file, '/');
  size_t length = slash != nullptr ? static_cast<size_t>(slash - including_file + 1) : 0;
  if (length >= sizeof folder || file_name[0] == '/') length = 0;
  std::memcpy(folder, including_file, length);
  folder[length] = '\0';
}

std::FILE* find_copy_file(SourceContext& s, const char* name, const char* including_file,
                          char (&path)[COPY_PATH_SIZE]) {
  const char* file_name = without_ti_device(name);
  char folder[COPY_PATH_SIZE];
  own_folder(file_name, including_file, folder);
  if (std::FILE* file = find_in_folder(s, folder, file_name, path)) return file;
  if (file_name[0] == '/') return nullptr;
  const AssemblerOptions& o = s.options;
  for (int i = 0; i < o.include_dir_count; i++) {
    if (std::FILE* file = find_in_folder(s, o.include_dirs[i], file_name, path)) return file;
  }
  return nullptr;
}

void copy_search_folders(SourceContext& s, const char* name, const char* including_file,
                         CopyFolders& folders) {
  const char* file_name = without_ti_device(name);
  folders.count = 0;
  if (file_name[0] == '/') {
    // The folder an absolute name points into.
    size_t length = static_cast<size_t>(std::strrchr(file_name, '/') - file_name);
    if (length == 0) length = 1;
    std::snprintf(folders.own, sizeof folders.own, "%.*s", static_cast<int>(length), file_name);
    folders.list[folders.count++] = folders.own;
    return;
  }
  own_folder(file_name, including_file, folders.own);
  size_t length = std::strlen(folders.own);
  if (length > 1 && folders.own[length - 1] == '/') folders.own[length - 1] = '\0';
  if (folders.own[0] == '\0') std::snprintf(folders.own, sizeof folders.own, ".");
  folders.list[folders.count++] = folders.own;
  const AssemblerOptions& o = s.options;
  for (int i = 0; i < o.include_dir_count; i++) folders.list[folders.count++] = o.include_dirs[i];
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

int open_source_index(SourceContext& s, std::FILE* file, const char* path) {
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
