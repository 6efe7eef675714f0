/*
 * Takes a package apart by searching layout.xml as text, without building an XML tree. read_rpk
 * opens the archive through Package, then joins each socket element to a rom element by comparing
 * the socket's uses with the rom's id, and loads the file that the rom names. The element texts
 * are views into the layout bytes, which therefore stay alive for the whole of read_rpk. Package
 * must be opened successfully before its members are requested.
 */
#include <zip.h>

#include <span>
#include <string_view>

#include "rpk/rpk.h"

// Reading a package: the ZIP archive opened in memory, layout.xml's board and sockets found by
// their elements' attributes, and each socket's ROM member read.

namespace {

/// A member larger than 4,096 banks is no cartridge ROM (and a ZIP bomb is refused before it is
/// inflated).
constexpr zip_uint64_t MEMBER_LIMIT = zip_uint64_t{8192} * 4096;

/// The value of an attribute inside one element's text, entities of the five kinds decoded.
std::string attribute(std::string_view element, std::string_view name) {
  // A hit counts only after white space and before an equals sign. Looking for "id" thus passes
  // over the tail of "grid" and goes on to the next occurrence.
  for (size_t at = element.find(name); at != std::string_view::npos;
       at = element.find(name, at + 1)) {
    bool starts = at > 0 && (element[at - 1] == ' ' || element[at - 1] == '\t' ||
                             element[at - 1] == '\n' || element[at - 1] == '\r');
    size_t p = at + name.size();
    while (p < element.size() && element[p] == ' ') p++;
    if (!starts || p >= element.size() || element[p] != '=') continue;
    p++;
    while (p < element.size() && element[p] == ' ') p++;
    if (p >= element.size() || (element[p] != '"' && element[p] != '\'')) continue;
    size_t close = element.find(element[p], p + 1);
    // An unclosed quote gives the same empty result as an absent attribute.
    if (close == std::string_view::npos) return "";
    std::string value;
    std::string_view raw = element.substr(p + 1, close - p - 1);
    static constexpr std::pair<std::string_view, char> ENTITIES[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    // One pass from left to right, so decoded text is not decoded again: "&amp;lt;" yields '&',
    // then copies "lt;", giving "&lt;".
    for (size_t i = 0; i < raw.size(); i++) {
      bool replaced = false;
      for (const auto& [entity, c] : ENTITIES) {
        if (raw.substr(i, entity.size()) == entity) {
          value += c;
          // One less than the entity's length, because the loop adds the last step.
          i += entity.size() - 1;
          replaced = true;
          break;
        }
      }
      if (!replaced) value += raw[i];
    }
    return value;
  }
  return "";
}

/// The texts of every element of a name (from '<' to '>').
std::vector<std::string_view> elements(std::string_view xml, std::string_view name) {
  std::vector<std::string_view> found;
  std::string open = "<";
  open += name;
  for (size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
    size_t after = at + open.size();
    // The character after the name must end it; otherwise a search for "rom" would also return
    // "<romset", where an 's' follows.
    if (after < xml.size() && xml[after] != ' ' && xml[after] != '\t' && xml[after] != '\n' &&
        xml[after] != '\r' && xml[after] != '/' && xml[after] != '>')
      continue;
    size_t close = xml.find('>', after);
    // An element without a closing bracket ends the search, and those found before it are kept.
    if (close == std::string_view::npos) break;
    found.push_back(xml.substr(at, close - at + 1));
  }
  return found;
}

// Owns the archive handle and reads from the caller's bytes without copying them, so those bytes
// must outlive it.
class Package {
 public:
  ~Package() {
    // Discarding closes the archive without writing; the handle is null if open failed or was not
    // called.
    if (zip_ != nullptr) zip_discard(zip_);
  }

  bool open(std::span<const uint8_t> bytes, std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    if (source != nullptr) zip_ = zip_open_from_source(source, ZIP_RDONLY, &ze);
    if (zip_ == nullptr) {
      *error = std::string("not a readable ZIP archive: ") + zip_error_strerror(&ze);
      // After a successful open the archive owns the source, so it is freed here only on failure.
      if (source != nullptr) zip_source_free(source);
      zip_error_fini(&ze);
      return false;
    }
    zip_error_fini(&ze);
    return true;
  }

  bool member(const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    zip_stat_t stat;
    // With flags 0 the name must match exactly, including case and any folder.
    zip_int64_t index = zip_name_locate(zip_, name.c_str(), 0);
    if (index < 0 || zip_stat_index(zip_, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        !(stat.valid & ZIP_STAT_SIZE)) {
      *error = "it holds no member " + name;
      return false;
    }
    // The declared size is tested before the resize, so an oversized member costs no memory. The
    // limit works out at 33,554,432 bytes.
    if (stat.size > MEMBER_LIMIT) {
      *error = name + " is larger than any cartridge";
      return false;
    }
    zip_file_t* file = zip_fopen_index(zip_, static_cast<zip_uint64_t>(index), 0);
    if (file == nullptr) {
      *error = name + ": " + zip_strerror(zip_);
      return false;
    }
    bytes->resize(stat.size);
    zip_int64_t got = zip_fread(file, bytes->data(), bytes->size());
    zip_fclose(file);
    // Reading fewer bytes than declared is a failure, so callers do not receive a partly filled
    // ROM.
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
      *error = name + ": the member cannot be read in full";
      return false;
    }
    return true;
  }

 private:
  zip_t* zip_ = nullptr;
};

}  // namespace

bool is_rpk_archive(std::span<const uint8_t> bytes) {
  // These four bytes mark a ZIP local file header, so an archive with no members, which starts
  // with its end record, gives false.
  return bytes.size() >= 4 && bytes[0] == 'P' && bytes[1] == 'K' && bytes[2] == 3 && bytes[3] == 4;
}

bool read_rpk(std::span<const uint8_t> archive, RpkContents* contents, std::string* error) {
  *contents = RpkContents{};
  Package package;
  std::vector<uint8_t> layout_bytes;
  if (!package.open(archive, error) || !package.member("layout.xml", &layout_bytes, error))
    return false;
  std::string_view layout(reinterpret_cast<const char*>(layout_bytes.data()), layout_bytes.size());
  std::vector<std::string_view> boards = elements(layout, "pcb");
  // The first pcb element supplies the board; with none, the board is empty and reading goes on.
  contents->board = boards.empty() ? "" : attribute(boards[0], "type");
  for (std::string_view socket : elements(layout, "socket")) {
    RpkSocket s;
    s.id = attribute(socket, "id");
    std::string uses = attribute(socket, "uses");
    for (std::string_view rom : elements(layout, "rom")) {
      // The search does not stop at a match, so the last rom element with this id wins.
      if (attribute(rom, "id") == uses) s.file = attribute(rom, "file");
    }
    if (s.file.empty()) {
      *error = "layout.xml's socket " + s.id + " uses no ROM file it names";
      return false;
    }
    // On failure, contents keeps the board and the sockets read before this one.
    if (!package.member(s.file, &s.bytes, error)) return false;
    contents->sockets.push_back(std::move(s));
  }
  return true;
}
