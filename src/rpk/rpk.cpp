/*
 * Builds a cartridge package in two stages: plan_rpk checks the ROM files and writes the XML text,
 * and rpk_archive packs a finished plan into ZIP bytes in memory. In the first stage sort_roms
 * fills a Places with pointers into the plan's own ROM list, and layout_of turns those into the
 * board and socket description. In the second, add_member hands libzip pointers to the plan's
 * data, so the plan must stay unchanged until the archive is closed. Failures return false with a
 * reason in *error.
 */
#include "rpk/rpk.h"

#include <zip.h>

#include <cstdio>
#include <ctime>

#include "common/ascii_case.h"
#include "common/clock.h"
#include "common/xml_text.h"
#include "tiformat/ti_format.h"

namespace {

constexpr size_t BANK_SIZE = CARTRIDGE_BANK_SIZE;

// The letter that tells a ROM file's kind: the last one before its extension, in capitals.
char kind_letter(const std::string& name) {
  // For "gameC.bin" the base is "gameC" and the result 'C'. A name whose only dot comes first,
  // such as ".bin", is taken whole and gives 'N'.
  size_t dot = name.find_last_of('.');
  std::string base = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  return base.empty() ? '\0' : static_cast<char>(to_upper_ascii(base.back()));
}

// These pointers borrow elements of the vector given to sort_roms, so that vector must not grow or
// be destroyed while they are in use.
struct Places {
  const RpkRom* cpu = nullptr;
  const RpkRom* second = nullptr;
  const RpkRom* grom = nullptr;
};

bool sort_roms(const std::vector<RpkRom>& roms, Places* places, std::string* error) {
  for (const RpkRom& rom : roms) {
    char kind = kind_letter(rom.name);
    // Letters other than D and G fall through to the CPU place, so an ordinary name without a kind
    // letter is a CPU ROM.
    const RpkRom** slot = kind == 'D'   ? &places->second
                          : kind == 'G' ? &places->grom
                                        : &places->cpu;
    if (*slot != nullptr) {
      *error = rom.name + " and " + (*slot)->name +
               " both claim the same place (the letter "
               "before the extension: C for the CPU ROM, D for its second bank, G for GROM)";
      return false;
    }
    // plan_rpk relies on this check when it reads the first byte of the CPU ROM.
    if (rom.bytes.empty()) {
      *error = rom.name + " is empty";
      return false;
    }
    *slot = &rom;
  }
  if (places->second != nullptr && places->cpu == nullptr) {
    *error = places->second->name + " is a second bank without a first (a NAMEC file)";
    return false;
  }
  // The first of two banks must fill its 8192 bytes exactly, while the second may be shorter.
  if (places->second != nullptr && places->cpu->bytes.size() != BANK_SIZE) {
    *error = places->cpu->name + " is the first of two banks and must hold 8192 bytes";
    return false;
  }
  if (places->second != nullptr && places->second->bytes.size() > BANK_SIZE) {
    *error = places->second->name + " holds more than one 8192-byte bank";
    return false;
  }
  return true;
}

// The name is escaped because it may hold characters that XML reserves; the id is one of the
// literals layout_of passes.
std::string rom_line(const char* id, const RpkRom& rom) {
  return std::string("    <rom id=\"") + id + "\" file=\"" + xml_text(rom.name) + "\"/>\n";
}
// The uses value must equal the id written by rom_line, since that pair is what links a socket to
// its file.
std::string socket_line(const char* id, const char* uses) {
  return std::string("      <socket id=\"") + id + "\" uses=\"" + uses + "\"/>\n";
}

std::string layout_of(const Places& p) {
  const char* board = "standard";
  // A separate second bank decides the board before size does. Without one, a CPU ROM of 16384
  // bytes gives "paged378" and one of 8192 bytes stays "standard".
  if (p.second != nullptr) {
    board = "paged";
  } else if (p.cpu != nullptr && p.cpu->bytes.size() > BANK_SIZE) {
    board = "paged378";
  }
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<romset version=\"1.0\">\n"
      "  <resources>\n";
  if (p.cpu != nullptr) xml += rom_line("romimage", *p.cpu);
  if (p.second != nullptr) xml += rom_line("rom2image", *p.second);
  if (p.grom != nullptr) xml += rom_line("gromimage", *p.grom);
  xml += "  </resources>\n  <configuration>\n    <pcb type=\"" + std::string(board) + "\">\n";
  if (p.cpu != nullptr) xml += socket_line("rom_socket", "romimage");
  if (p.second != nullptr) xml += socket_line("rom2_socket", "rom2image");
  if (p.grom != nullptr) xml += socket_line("grom_socket", "gromimage");
  xml += "    </pcb>\n  </configuration>\n</romset>\n";
  return xml;
}

// Returns false in every case so that callers can report and leave in one statement.
bool zip_failed(zip_error_t* ze, std::string* error) {
  *error = std::string("cannot build the archive: ") + zip_error_strerror(ze);
  return false;
}

bool add_member(zip_t* archive, const std::string& name, const void* data, size_t size, time_t when,
                std::string* error) {
  // The last argument, 0, leaves ownership of the data with the caller. libzip reads it when the
  // archive is closed, so it must live until then.
  zip_source_t* source = zip_source_buffer(archive, data, size, 0);
  if (source == nullptr) return zip_failed(zip_get_error(archive), error);
  zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // The archive owns the source only after a successful add; here it must be freed by hand.
    zip_source_free(source);
    return zip_failed(zip_get_error(archive), error);
  }
  zip_uint64_t at = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(archive, at, ZIP_CM_DEFLATE, 9) != 0 ||
      zip_file_set_mtime(archive, at, when, 0) != 0) {
    return zip_failed(zip_get_error(archive), error);
  }
  return true;
}

bool read_source(zip_source_t* source, std::vector<uint8_t>* out, std::string* error) {
  zip_stat_t stat;
  if (zip_source_stat(source, &stat) != 0 || zip_source_open(source) != 0) {
    return zip_failed(zip_source_error(source), error);
  }
  // The size from the stat sets both the buffer and the amount the read must deliver; a shorter
  // read counts as a failure.
  out->resize(stat.size);
  zip_int64_t n = zip_source_read(source, out->data(), out->size());
  zip_source_close(source);
  if (n < 0 || static_cast<zip_uint64_t>(n) != stat.size) {
    return zip_failed(zip_source_error(source), error);
  }
  return true;
}

}  // namespace

bool plan_rpk(std::vector<RpkRom> roms, const std::string& title, RpkPlan* plan,
              std::string* error) {
  if (roms.empty()) {
    *error = "no ROM file";
    return false;
  }
  // Names are compared exactly, case included, and before the sorting, so that a repeated name is
  // reported as such and not as a clash of places.
  for (size_t i = 0; i < roms.size(); ++i) {
    for (size_t k = 0; k < i; ++k) {
      if (roms[i].name == roms[k].name) {
        *error = "two ROM files are named " + roms[i].name;
        return false;
      }
    }
  }
  RpkPlan result;
  // The list moves to its final owner before sort_roms takes pointers into it. Everything is built
  // in result, so *plan stays untouched on failure.
  result.roms = std::move(roms);
  Places places;
  if (!sort_roms(result.roms, &places, error)) return false;
  // A missing mark is only a warning, and a GROM in the set suppresses it.
  if (places.cpu != nullptr && places.cpu->bytes[0] != CARTRIDGE_HEADER_MARK &&
      places.grom == nullptr) {
    result.warnings.push_back(places.cpu->name +
                              " does not start with the cartridge header "
                              "mark >AA: the console will not offer it in its menu");
  }
  // Banks are selected by number: a file of several banks whose last one is short may be mapped
  // otherwise than meant. A single short bank is the usual form of a small cartridge.
  if (places.cpu != nullptr && places.cpu->bytes.size() > BANK_SIZE &&
      places.cpu->bytes.size() % BANK_SIZE != 0) {
    // For example, 12288 bytes exceed one bank and leave 4096 over, so they warn; 16384 bytes
    // leave nothing over.
    result.warnings.push_back(places.cpu->name + " holds " +
                              std::to_string(places.cpu->bytes.size()) +
                              " bytes, more than one 8192-byte bank but not a whole number of "
                              "them: its last bank is short");
  }
  result.layout_xml = layout_of(places);
  result.meta_inf_xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<meta-inf>\n  <name>" +
                        xml_text(title) + "</name>\n</meta-inf>\n";
  *plan = std::move(result);
  return true;
}

bool rpk_archive(const RpkPlan& plan, std::vector<uint8_t>* archive, std::string* error) {
  zip_error_t ze;
  zip_error_init(&ze);
  zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &ze);
  if (buffer == nullptr) return zip_failed(&ze, error);
  zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &ze);
  if (zip == nullptr) {
    // A failed open does not take the buffer over, so it is released here.
    zip_source_free(buffer);
    return zip_failed(&ze, error);
  }
  // The buffer outlives the archive: the finished bytes are read from it after zip_close.
  zip_source_keep(buffer);
  // Read once, so all members carry the same time.
  time_t when = static_cast<time_t>(clock_now());
  bool ok = true;
  for (const RpkRom& rom : plan.roms) {
    // After the first failure the remaining additions are skipped, which keeps the first error
    // text.
    ok = ok && add_member(zip, rom.name, rom.bytes.data(), rom.bytes.size(), when, error);
  }
  ok = ok &&
       add_member(zip, "layout.xml", plan.layout_xml.data(), plan.layout_xml.size(), when, error);
  ok = ok && add_member(zip, "meta-inf.xml", plan.meta_inf_xml.data(), plan.meta_inf_xml.size(),
                        when, error);
  if (!ok) {
    // Discarding drops the archive's reference to the buffer; the next line drops the one taken by
    // zip_source_keep.
    zip_discard(zip);
    zip_source_free(buffer);
    return false;
  }
  if (zip_close(zip) != 0) {
    // A failed close leaves the archive open, so the error text is copied out before the discard
    // destroys it.
    zip_failed(zip_get_error(zip), error);
    zip_discard(zip);
    zip_source_free(buffer);
    return false;
  }
  ok = read_source(buffer, archive, error);
  zip_source_free(buffer);
  return ok;
}
