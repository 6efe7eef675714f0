#include "linker/map_svg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/xml_text.h"

namespace {

/// A part of the address space the console gives a meaning.
struct MemoryArea {
  uint32_t first;
  uint32_t end;
  const char* fill;
};

constexpr MemoryArea MEMORY_AREAS[] = {
    {0x0000, 0x2000, "#d9d9d9"}, {0x2000, 0x4000, "#e3f1e0"},  {0x4000, 0x6000, "#d9d9d9"},
    {0x6000, 0x8000, "#e8e2f3"}, {0x8000, 0x8300, "#d9d9d9"},  {0x8300, 0x8400, "#f5c27a"},
    {0x8400, 0xA000, "#d9d9d9"}, {0xA000, 0x10000, "#e3f1e0"},
};

/// The areas where free memory is worth showing.
constexpr AddressRange RAM_AREAS[] = {{0x2000, 0x4000}, {0xA000, 0x10000}};

constexpr const char* MODULE_FILLS[] = {"#4e79a7", "#f28e2b", "#59a14f", "#e15759", "#76b7b2",
                                        "#edc948", "#b07aa1", "#ff9da7", "#9c755f", "#86bcb6"};

/// The names of the areas, left of the address ticks.
constexpr struct {
  uint32_t middle;
  const char* name;
} AREA_NAMES[] = {
    {0x1000, "console ROM"},     {0x3000, "low memory"}, {0x5000, "device ROMs"},
    {0x7000, "cartridge space"}, {0x8300, "scratchpad"}, {0x9000, "devices"},
    {0xD000, "high memory"},
};

constexpr double TOP = 84;
constexpr double MAIN_X = 180;
constexpr double STRIP_WIDTH = 110;
constexpr double MAIN_HEIGHT = 1024;  // 64 bytes a pixel
constexpr double BANK_HEIGHT = 512;   // 16 bytes a pixel
constexpr double LABEL_GAP = 14;      // between the baselines of two labels
constexpr double LABEL_WIDTH = 330;   // room for a label right of a strip
constexpr double SMALLEST_BLOCK = 1.5;
constexpr double CHARACTER_WIDTH = 7;  // of the 11-pixel monospaced font, rounded up
constexpr double STRIP_GAP = 60;       // between the labels of a strip and the next strip

std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

/// A vertical strip of addresses drawn to scale.
struct Strip {
  double x;
  double y;
  double height;
  AddressRange range;
  double at(uint32_t address) const {
    return y + height * (static_cast<double>(address) - range.first) / range.size();
  }
};

/// A block in a strip, and the label it gets right of the strip.
struct Block {
  AddressRange range;
  std::string fill;       // empty: free memory
  std::string label;      // empty: drawn without a label, inside a labelled block
  bool reserved = false;  // a segment's room, drawn pale behind the words loaded in it
};

class Picture {
 public:
  void rect(double x, double y, double w, double h, const std::string& attributes) {
    out_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
            "\" height=\"" + number(h) + "\" " + attributes + "/>\n";
  }
  void text(double x, double y, const std::string& content, const std::string& attributes) {
    // Left-aligned text ends about a character width per character further right.
    if (attributes.find("text-anchor") == std::string::npos) {
      right_ = std::max(right_, x + CHARACTER_WIDTH * static_cast<double>(content.size()));
    }
    out_ += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" +
            xml_text(content, XmlBytes::REPLACED) + "</text>\n";
  }
  void line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    out_ += "<polyline points=\"" + number(x1) + "," + number(y1) + " " + number(x1 + 8) + "," +
            number(y1) + " " + number(x2 - 4) + "," + number(y2) + " " + number(x2) + "," +
            number(y2) + "\" fill=\"none\" " + attributes + "/>\n";
  }
  void raw(const std::string& text) { out_ += text; }
  const std::string& text() const { return out_; }
  /// The right edge of the rightmost text so far.
  double right() const { return right_; }

 private:
  std::string out_;
  double right_ = 0;
};

std::string module_fill(size_t module) { return MODULE_FILLS[module % std::size(MODULE_FILLS)]; }

std::string size_text(uint32_t bytes) {
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

/// The blocks of every section a link loads within a range, and of its free memory there.
std::vector<Block> link_blocks(const LinkResult& link, AddressRange within,
                               const std::vector<AddressRange>& free) {
  std::vector<Block> blocks;
  auto overlaps = [&](AddressRange r) { return r.end > within.first && r.first < within.end; };
  for (size_t i = 0; i < link.modules.size(); i++) {
    const LinkedModule& m = link.modules[i];
    std::string name = m.name.empty() ? m.file : m.name;
    AddressRange segment{m.base, std::min<uint32_t>(m.base + m.length, MEMORY_SIZE)};
    bool has_segment = m.area != PlacementArea::NONE && segment.size() != 0;
    if (has_segment && overlaps(segment)) {
      uint32_t loaded = 0;
      for (const LinkedSection& s : m.sections) {
        if (s.relocatable) loaded += s.range.size();
      }
      std::string label = name + "  " + range_text(segment) + "  " + size_text(segment.size());
      if (loaded != segment.size()) label += " (" + std::to_string(loaded) + " loaded)";
      blocks.push_back({segment, module_fill(i), label, true});
    }
    for (const LinkedSection& s : m.sections) {
      if (!overlaps(s.range)) continue;
      bool inside = has_segment && s.relocatable && s.range.first >= segment.first &&
                    s.range.end <= segment.end;
      std::string label =
          inside ? "" : name + "  " + range_text(s.range) + "  " + size_text(s.range.size());
      blocks.push_back({s.range, module_fill(i), label});
    }
  }
  for (const AddressRange& r : free) {
    blocks.push_back({r, "", "free  " + range_text(r) + "  " + size_text(r.size())});
  }
  std::stable_sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) {
    return a.range.first != b.range.first ? a.range.first < b.range.first
                                          : a.reserved > b.reserved;  // the room behind its words
  });
  return blocks;
}

/// Draws the blocks in the strip and their labels to its right, each label as near its block
/// as the labels above it allow; returns the lowest label's baseline.
double draw_blocks(Picture& p, const Strip& s, const std::vector<Block>& blocks) {
  double label_x = s.x + STRIP_WIDTH + 36;
  double last = s.y - LABEL_GAP;
  for (const Block& b : blocks) {
    // A block may run on past a close-up strip's end: it is drawn to the end, labelled whole.
    double top = s.at(std::max(b.range.first, s.range.first));
    double height = std::max(SMALLEST_BLOCK, s.at(std::min(b.range.end, s.range.end)) - top);
    if (b.fill.empty()) {
      p.rect(s.x, top, STRIP_WIDTH, height,
             "fill=\"url(#free)\" stroke=\"#9a9a9a\" "
             "stroke-width=\"0.5\"");
    } else if (b.reserved) {
      p.rect(s.x, top, STRIP_WIDTH, height,
             "fill=\"" + b.fill +
                 "\" fill-opacity=\"0.35\" "
                 "stroke=\"" +
                 b.fill + "\" stroke-width=\"0.5\"");
    } else {
      p.rect(s.x, top, STRIP_WIDTH, height, "fill=\"" + b.fill + "\"");
    }
    if (b.label.empty()) continue;
    double middle = top + height / 2;
    double baseline = std::max(middle + 4, last + LABEL_GAP);
    last = baseline;
    p.line(s.x + STRIP_WIDTH, middle, label_x - 2, baseline - 4,
           "stroke=\"#8a8a8a\" stroke-width=\"0.7\"");
    p.text(label_x, baseline, b.label, b.fill.empty() ? "class=\"free\"" : "class=\"label\"");
  }
  return last;
}

void draw_address_ticks(Picture& p, const Strip& s, uint32_t step) {
  for (uint32_t a = s.range.first; a <= s.range.end; a += step) {
    double y = s.at(a);
    p.line(s.x - 6, y, s.x, y, "stroke=\"#555555\" stroke-width=\"0.7\"");
    p.text(s.x - 9, y + 4, hex_address(a == MEMORY_SIZE ? 0xFFFF : a),
           "class=\"tick\" text-anchor=\"end\"");
  }
}

void draw_entry(Picture& p, const Strip& s, uint16_t entry) {
  double y = s.at(entry);
  p.raw("<polygon points=\"" + number(s.x - 1) + "," + number(y) + " " + number(s.x - 9) + "," +
        number(y - 5) + " " + number(s.x - 9) + "," + number(y + 5) + "\" fill=\"#c0392b\"/>\n");
}

/// The whole address space with its areas; returns the lowest label's baseline.
double draw_memory(Picture& p, const LinkResult& link) {
  Strip s{MAIN_X, TOP, MAIN_HEIGHT, {0, MEMORY_SIZE}};
  for (const MemoryArea& a : MEMORY_AREAS) {
    double top = s.at(a.first);
    double height = s.at(a.end) - top;
    p.rect(s.x, top, STRIP_WIDTH, height, std::string("fill=\"") + a.fill + "\"");
  }
  for (const auto& a : AREA_NAMES) {
    p.text(s.x - 50, s.at(a.middle) + 4, a.name, "class=\"area\" text-anchor=\"end\"");
  }
  std::vector<AddressRange> free;
  for (const AddressRange& area : RAM_AREAS) {
    for (const AddressRange& r : free_ranges(link, area)) free.push_back(r);
  }
  double bottom = draw_blocks(p, s, link_blocks(link, s.range, free));
  p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"none\" stroke=\"#333333\"");
  draw_address_ticks(p, s, 0x2000);
  if (link.entry) draw_entry(p, s, *link.entry);
  return std::max(bottom, s.y + s.height);
}

/// One bank of a cartridge at its own scale; returns the lowest label's baseline.
double draw_bank(Picture& p, const Cartridge& c, size_t index, double x) {
  const CartridgeBank& bank = c.banks[index];
  Strip s{x, TOP, BANK_HEIGHT, {CARTRIDGE_FIRST, CARTRIDGE_END}};
  uint32_t free = 0;
  for (const AddressRange& r : cartridge_free_ranges(bank)) free += r.size();
  p.text(x, TOP - 12, "bank " + std::to_string(index) + ": " + size_text(free) + " free",
         "class=\"heading\"");
  p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"#f4f1fa\"");
  std::vector<Block> blocks = link_blocks(bank.link, s.range, cartridge_free_ranges(bank));
  if (bank.header_size != 0) {
    AddressRange header{CARTRIDGE_FIRST, CARTRIDGE_FIRST + bank.header_size};
    blocks.insert(blocks.begin(), {header, "#7f7f7f",
                                   "header \"" + c.title + "\"  " + range_text(header) + "  " +
                                       size_text(header.size())});
  }
  double bottom = draw_blocks(p, s, blocks);
  p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"none\" stroke=\"#333333\"");
  draw_address_ticks(p, s, 0x800);
  if (index == 0 && bank.link.entry) draw_entry(p, s, *bank.link.entry);
  return std::max(bottom, s.y + s.height);
}

/// The part of a memory expansion area from its start to past the last byte a module loads or
/// reserves there, in whole KiB; empty when nothing is there.
AddressRange used_part(const LinkResult& link, AddressRange area) {
  uint32_t end = area.first;
  for (const LinkedModule& m : link.modules) {
    uint32_t segment_end = m.area == PlacementArea::NONE ? 0 : m.base + uint32_t{m.length};
    if (segment_end > area.first && m.base < area.end) end = std::max(end, segment_end);
    for (const LinkedSection& s : m.sections) {
      if (s.range.end > area.first && s.range.first < area.end) end = std::max(end, s.range.end);
    }
  }
  if (end == area.first) return {area.first, area.first};
  end = std::min(area.end, (end + 0x3FF) / 0x400 * 0x400);
  return {area.first, end};
}

/// A close-up of the used part of a memory expansion area; returns the lowest label's baseline.
double draw_close_up(Picture& p, const LinkResult& link, const char* name, AddressRange part,
                     AddressRange area, double x) {
  Strip s{x, TOP, BANK_HEIGHT, part};
  p.text(x, TOP - 12, std::string(name) + " " + range_text(part), "class=\"heading\"");
  p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"#e3f1e0\"");
  std::vector<AddressRange> free;
  for (const AddressRange& r : free_ranges(link, area)) {
    if (r.first < part.end) free.push_back(r);
  }
  double bottom = draw_blocks(p, s, link_blocks(link, part, free));
  p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"none\" stroke=\"#333333\"");
  draw_address_ticks(p, s, part.size() / 8);
  if (link.entry && part.contains(*link.entry)) draw_entry(p, s, *link.entry);
  return std::max(bottom, s.y + s.height);
}

std::string heading(const LinkResult& link, const Cartridge* c) {
  uint32_t loaded = 0;
  for (const AddressRange& r : loaded_ranges(link)) loaded += r.size();
  std::string text = std::to_string(link.modules.size()) +
                     (link.modules.size() == 1 ? " module, " : " modules, ") + size_text(loaded) +
                     " loaded";
  if (link.entry) text += ", entry " + hex_address(*link.entry);
  if (c != nullptr) {
    text += ", cartridge of " + std::to_string(c->banks.size()) +
            (c->banks.size() == 1 ? " bank" : " banks");
  }
  return text;
}

constexpr char STYLE[] =
    "<style>\n"
    "text { font-family: 'DejaVu Sans Mono', 'Liberation Mono', monospace; font-size: 11px; "
    "fill: #222222; }\n"
    ".title { font-size: 16px; font-weight: bold; }\n"
    ".heading { font-size: 13px; font-weight: bold; }\n"
    ".area { font-size: 11px; fill: #444444; font-weight: bold; }\n"
    ".tick { font-size: 10px; fill: #555555; }\n"
    ".free { fill: #777777; font-style: italic; }\n"
    "</style>\n"
    "<defs><pattern id=\"free\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ffffff\"/>"
    "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#cfcfcf\" stroke-width=\"2\"/>"
    "</pattern></defs>\n";

}  // namespace

std::string memory_map_svg(const LinkResult& result, const Cartridge* cartridge) {
  Picture body;
  std::string title = "Memory map";
  if (!result.modules.empty()) title += " of " + module_label(result.modules.front());
  body.text(16, 24, title, "class=\"title\"");
  body.text(16, 42, heading(result, cartridge), "");
  body.text(MAIN_X, TOP - 12, "64 KiB address space", "class=\"heading\"");
  double bottom = draw_memory(body, result);
  auto next_x = [&](double strip_x) {
    return std::max(strip_x + STRIP_WIDTH + LABEL_WIDTH, body.right()) + STRIP_GAP;
  };
  double x = next_x(MAIN_X);
  constexpr struct {
    const char* name;
    AddressRange area;
  } CLOSE_UPS[] = {{"low memory", RAM_AREAS[0]}, {"high memory", RAM_AREAS[1]}};
  for (const auto& c : CLOSE_UPS) {
    AddressRange part = used_part(result, c.area);
    if (part.size() == 0) continue;
    bottom = std::max(bottom, draw_close_up(body, result, c.name, part, c.area, x));
    x = next_x(x);
  }
  if (cartridge != nullptr) {
    for (size_t i = 0; i < cartridge->banks.size(); i++) {
      bottom = std::max(bottom, draw_bank(body, *cartridge, i, x));
      x = next_x(x);
    }
  }
  double width = x - STRIP_GAP + 20;
  double height = bottom + 24;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
  out += STYLE;
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += body.text();
  out += "</svg>\n";
  return out;
}
