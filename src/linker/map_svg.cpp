#include "linker/map_svg.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/xml_text.h"
#include "linker/outputs.h"

namespace {

/// A part of the address space the console gives a meaning.
struct MemoryArea {
  uint32_t first;
  uint32_t end;
  const char* fill;
  const char* name;
};

constexpr MemoryArea MEMORY_AREAS[] = {
    {0x0000, 0x2000, "#d9d9d9", "console ROM"},
    {0x2000, 0x4000, "#e3f1e0", "low memory (memory expansion)"},
    {0x4000, 0x6000, "#d9d9d9", "device ROMs"},
    {0x6000, 0x8000, "#e8e2f3", "cartridge space"},
    {0x8000, 0x8300, "#d9d9d9", "console RAM mirrors"},
    {0x8300, 0x8400, "#f5c27a", "scratchpad RAM"},
    {0x8400, 0xA000, "#d9d9d9", "memory-mapped devices"},
    {0xA000, 0x10000, "#e3f1e0", "high memory (memory expansion)"},
};

/// The memory expansion's two areas, each drawn close up when a module uses it.
constexpr AddressRange RAM_AREAS[] = {{0x2000, 0x4000}, {0xA000, 0x10000}};

/// Parts of the memory expansion the loader keeps for itself.
constexpr struct {
  AddressRange range;
  const char* what;
} LOADER_RESERVED[] = {
    {{0x2000, LOW_MEMORY_FIRST}, "its utilities"},
    {{REF_DEF_TABLE, 0x4000}, "its REF/DEF table"},
    {{HIGH_MEMORY_LAST + 1u, 0x10000}, "above its high memory"},
};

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

constexpr double TOP = 112;
constexpr double MAIN_X = 180;
constexpr double STRIP_WIDTH = 110;
constexpr double MAIN_HEIGHT = 1024;  // 64 bytes a pixel
constexpr double DETAIL_HEIGHT = 512;
constexpr double LABEL_GAP = 14;     // between the baselines of two labels
constexpr double LABEL_WIDTH = 330;  // room for a label right of a strip
constexpr double SMALLEST_BLOCK = 1.5;
constexpr double HEADER_HEIGHT = 7;
constexpr double CHARACTER_WIDTH = 7;   // of the 11-pixel monospaced font, rounded up
constexpr double STRIP_GAP = 60;        // between the labels of a strip and the next strip
constexpr double BRACKET_X = 5;         // a program file's bracket, right of the strip
constexpr size_t DEF_LABEL_LIMIT = 40;  // in one strip; the link map lists them all

constexpr const char* HEADER_FILL = "url(#header)";
constexpr const char* LOADER_FILL = "url(#loader)";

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

enum class Kind {
  LOADED,    // words a module loads
  RESERVED,  // a segment's room, drawn pale behind the words loaded in it
  FREE,      // free memory, as the link map reports it
  HEADER,    // a cartridge header
  LOADER,    // kept by the loader
};

/// A block in a strip, and the label it gets right of the strip.
struct Block {
  AddressRange range;
  Kind kind;
  std::string fill;
  std::string label;  // empty: drawn without a label, inside a labelled block
  std::string title;  // shown on hover
};

/// A DEF'd name or the entry point: a mark at its address.
struct Mark {
  uint32_t address;
  std::string label;
  bool entry = false;
};

/// A label right of a strip, with its leader from the point it names.
struct Label {
  double y;
  double from_x;
  std::string text;
  const char* style;
};

/// What one strip shows.
struct StripContent {
  std::vector<Block> blocks;
  std::vector<Mark> marks;
  std::vector<MapFile> files;
};

class Picture {
 public:
  void rect(double x, double y, double w, double h, const std::string& attributes,
            const std::string& title = "") {
    out_ += "<rect x=\"" + number(x) + "\" y=\"" + number(y) + "\" width=\"" + number(w) +
            "\" height=\"" + number(h) + "\" " + attributes;
    if (title.empty()) {
      out_ += "/>\n";
    } else {
      out_ += "><title>" + xml_text(title, XmlBytes::REPLACED) + "</title></rect>\n";
    }
  }
  void text(double x, double y, const std::string& content, const std::string& attributes) {
    // Left-aligned text ends about a character width per character further right.
    if (attributes.find("text-anchor") == std::string::npos) {
      right_ = std::max(right_, x + CHARACTER_WIDTH * static_cast<double>(content.size()));
    }
    out_ += "<text x=\"" + number(x) + "\" y=\"" + number(y) + "\" " + attributes + ">" +
            xml_text(content, XmlBytes::REPLACED) + "</text>\n";
  }
  void leader(double x1, double y1, double x2, double y2, const std::string& attributes) {
    out_ += "<polyline points=\"" + number(x1) + "," + number(y1) + " " + number(x1 + 8) + "," +
            number(y1) + " " + number(x2 - 4) + "," + number(y2) + " " + number(x2) + "," +
            number(y2) + "\" fill=\"none\" " + attributes + "/>\n";
  }
  void line(double x1, double y1, double x2, double y2, const std::string& attributes) {
    out_ += "<line x1=\"" + number(x1) + "\" y1=\"" + number(y1) + "\" x2=\"" + number(x2) +
            "\" y2=\"" + number(y2) + "\" " + attributes + "/>\n";
  }
  /// The entry point's triangle left of a strip's edge at x, its tip at y.
  void entry_triangle(double x, double y, const std::string& title) {
    out_ += "<polygon points=\"" + number(x - 1) + "," + number(y) + " " + number(x - 9) + "," +
            number(y - 5) + " " + number(x - 9) + "," + number(y + 5) +
            "\" fill=\"#c0392b\"><title>" + xml_text(title, XmlBytes::REPLACED) +
            "</title></polygon>\n";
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

std::string count_text(size_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

bool overlaps(AddressRange a, AddressRange b) { return a.end > b.first && a.first < b.end; }

/// The blocks of every section a link loads within a range, and of its free memory there.
std::vector<Block> link_blocks(const LinkResult& link, AddressRange within,
                               const std::vector<AddressRange>& free) {
  std::vector<Block> blocks;
  for (size_t i = 0; i < link.modules.size(); i++) {
    const LinkedModule& m = link.modules[i];
    std::string name = m.name.empty() ? m.file : m.name;
    std::string who = module_label(m);
    AddressRange segment{m.base, std::min<uint32_t>(m.base + m.length, MEMORY_SIZE)};
    bool has_segment = m.area != PlacementArea::NONE && segment.size() != 0;
    if (has_segment && overlaps(segment, within)) {
      uint32_t loaded = 0;
      for (const LinkedSection& s : m.sections) {
        if (s.relocatable) loaded += s.range.size();
      }
      std::string label = name + "  " + range_text(segment) + "  " + size_text(segment.size());
      if (loaded != segment.size()) label += " (" + std::to_string(loaded) + " loaded)";
      blocks.push_back({segment, Kind::RESERVED, module_fill(i), label,
                        who + ": segment " + range_text(segment) + ", " +
                            size_text(segment.size()) + ", " + std::to_string(loaded) + " loaded"});
    }
    for (const LinkedSection& s : m.sections) {
      if (!overlaps(s.range, within)) continue;
      bool inside = has_segment && s.relocatable && s.range.first >= segment.first &&
                    s.range.end <= segment.end;
      std::string label =
          inside ? "" : name + "  " + range_text(s.range) + "  " + size_text(s.range.size());
      blocks.push_back({s.range, Kind::LOADED, module_fill(i), label,
                        who + ": loads " + range_text(s.range) + ", " + size_text(s.range.size()) +
                            ", " + (s.relocatable ? "relocatable" : "absolute")});
    }
  }
  for (const AddressRange& r : free) {
    if (!overlaps(r, within)) continue;
    std::string text = "free  " + range_text(r) + "  " + size_text(r.size());
    blocks.push_back({r, Kind::FREE, "", text, text});
  }
  return blocks;
}

/// The loader's own parts of the memory expansion within a range.
void add_loader_blocks(AddressRange within, std::vector<Block>* blocks) {
  for (const auto& r : LOADER_RESERVED) {
    if (!overlaps(r.range, within)) continue;
    std::string text = "kept by the loader  " + range_text(r.range) + "  (" + r.what + ")";
    blocks->push_back({r.range, Kind::LOADER, LOADER_FILL, text, text});
  }
}

void sort_blocks(std::vector<Block>* blocks) {
  // Behind first: the loader's parts, then a segment's room, then what is loaded in it; the
  // headers last, on top of whatever their least height covers.
  auto layer = [](Kind k) { return k == Kind::LOADER ? 0 : k == Kind::RESERVED ? 1 : 2; };
  std::stable_sort(blocks->begin(), blocks->end(), [&](const Block& a, const Block& b) {
    bool a_header = a.kind == Kind::HEADER, b_header = b.kind == Kind::HEADER;
    if (a_header != b_header) return b_header;
    return a.range.first != b.range.first ? a.range.first < b.range.first
                                          : layer(a.kind) < layer(b.kind);
  });
}

/// The DEFs that name places in the program: relocatable ones, and absolute ones of loaded
/// words (an absolute DEF may be a constant); within a range.
std::vector<Mark> def_marks(const LinkResult& link, AddressRange within) {
  std::vector<const LinkedSymbol*> defs;
  for (const LinkedSymbol& s : link.symbols) {
    if (!within.contains(s.value)) continue;
    if (!s.relocatable && link.loaded_by[s.value] == 0) continue;
    defs.push_back(&s);
  }
  auto by_address = [](const LinkedSymbol* a, const LinkedSymbol* b) {
    return a->value != b->value ? a->value < b->value : a->name < b->name;
  };
  std::sort(defs.begin(), defs.end(), by_address);
  size_t more = 0;
  if (defs.size() > DEF_LABEL_LIMIT) {
    // Too many to label: every module's first DEF, then the others by address, up to the limit.
    std::vector<const LinkedSymbol*> shown;
    std::vector<bool> module_seen(link.modules.size());
    for (const LinkedSymbol* s : defs) {
      size_t m = static_cast<size_t>(s->module);
      if (m < module_seen.size() && !module_seen[m] && shown.size() < DEF_LABEL_LIMIT) {
        module_seen[m] = true;
        shown.push_back(s);
      }
    }
    for (const LinkedSymbol* s : defs) {
      if (shown.size() >= DEF_LABEL_LIMIT) break;
      if (std::find(shown.begin(), shown.end(), s) == shown.end()) shown.push_back(s);
    }
    more = defs.size() - shown.size();
    std::sort(shown.begin(), shown.end(), by_address);
    defs = std::move(shown);
  }
  std::vector<Mark> marks;
  for (const LinkedSymbol* s : defs)
    marks.push_back({s->value, s->name + "  " + hex_address(s->value)});
  if (more != 0) {
    marks.push_back({marks.back().address, "and " + count_text(more, "more DEF", "more DEFs") +
                                               " (the link map lists them)"});
  }
  return marks;
}

Mark entry_mark(const LinkResult& link) {
  return {*link.entry, "entry  " + hex_address(*link.entry) + "  (" + link.entry_origin + ")",
          true};
}

/// The tick step: a power of two that gives at most eight steps.
uint32_t tick_step(AddressRange range) {
  uint32_t step = 0x10;
  while (range.size() / step > 8) step *= 2;
  return step;
}

void draw_ticks(Picture& p, const Strip& s) {
  uint32_t step = tick_step(s.range);
  for (uint32_t a = (s.range.first + step - 1) / step * step; a <= s.range.end; a += step) {
    double y = s.at(a);
    p.line(s.x - 6, y, s.x, y, "stroke=\"#555555\" stroke-width=\"0.7\"");
    p.text(s.x - 9, y + 4, hex_address(a == MEMORY_SIZE ? 0xFFFF : a),
           "class=\"tick\" text-anchor=\"end\"");
  }
}

void draw_block(Picture& p, const Strip& s, const Block& b) {
  // A block may run on past a close-up strip's end: it is drawn to the end, labelled whole.
  double top = s.at(std::max(b.range.first, s.range.first));
  double height = std::max(SMALLEST_BLOCK, s.at(std::min(b.range.end, s.range.end)) - top);
  switch (b.kind) {
    case Kind::FREE:
      p.rect(s.x, top, STRIP_WIDTH, height,
             "fill=\"url(#free)\" stroke=\"#9a9a9a\" stroke-width=\"0.5\"", b.title);
      break;
    case Kind::RESERVED:
      p.rect(s.x, top, STRIP_WIDTH, height,
             "fill=\"" + b.fill + "\" fill-opacity=\"0.35\" stroke=\"" + b.fill +
                 "\" stroke-width=\"0.5\"",
             b.title);
      break;
    case Kind::HEADER:
      // Set off from the code around it: narrower, in its own pattern, outlined in white, and
      // tall enough to be seen however small the scale makes it.
      p.rect(s.x + 8, top, STRIP_WIDTH - 16, std::max(HEADER_HEIGHT, height),
             "fill=\"" + b.fill + "\" stroke=\"#ffffff\" stroke-width=\"1.5\"", b.title);
      break;
    case Kind::LOADER:
    case Kind::LOADED:
      p.rect(s.x, top, STRIP_WIDTH, height, "fill=\"" + b.fill + "\"", b.title);
      break;
  }
}

const char* label_style(Kind kind) {
  switch (kind) {
    case Kind::FREE:
      return "class=\"free\"";
    case Kind::LOADER:
      return "class=\"reserved\"";
    case Kind::HEADER:
      return "class=\"header\"";
    default:
      return "class=\"label\"";
  }
}

/// Draws what the strip shows and the labels right of it, each label as near its point as the
/// labels above it allow; returns the lowest label's baseline.
double draw_strip(Picture& p, const Strip& s, StripContent content) {
  sort_blocks(&content.blocks);
  std::vector<Label> labels;
  double edge = s.x + STRIP_WIDTH;
  for (const Block& b : content.blocks) {
    draw_block(p, s, b);
    if (b.label.empty()) continue;
    double top = s.at(std::max(b.range.first, s.range.first));
    double bottom = s.at(std::min(b.range.end, s.range.end));
    labels.push_back(
        {(top + std::max(bottom, top + SMALLEST_BLOCK)) / 2, edge, b.label, label_style(b.kind)});
  }
  for (const MapFile& f : content.files) {
    double top = s.at(std::max(f.range.first, s.range.first));
    double bottom = std::max(top + 2, s.at(std::min(f.range.end, s.range.end)));
    double x = edge + BRACKET_X;
    p.raw("<polyline points=\"" + number(x - 3) + "," + number(top) + " " + number(x) + "," +
          number(top) + " " + number(x) + "," + number(bottom) + " " + number(x - 3) + "," +
          number(bottom) + "\" fill=\"none\" stroke=\"#1f4e79\" stroke-width=\"1.5\"><title>" +
          xml_text("program file " + f.name + ": " + range_text(f.range) + ", " +
                       size_text(f.range.size()),
                   XmlBytes::REPLACED) +
          "</title></polyline>\n");
    labels.push_back(
        {(top + bottom) / 2, x,
         "file " + f.name + "  " + range_text(f.range) + "  " + size_text(f.range.size()),
         "class=\"file\""});
  }
  for (const Mark& m : content.marks) {
    double y = s.at(m.address);
    if (m.entry) {
      p.entry_triangle(s.x, y, m.label);
    } else {
      p.line(edge - 10, y, edge, y, "stroke=\"#111111\" stroke-width=\"1\"");
    }
    labels.push_back({y, edge, m.label, m.entry ? "class=\"entry\"" : "class=\"def\""});
  }
  std::stable_sort(labels.begin(), labels.end(),
                   [](const Label& a, const Label& b) { return a.y < b.y; });
  double label_x = edge + 36;
  double last = s.y - LABEL_GAP;
  for (const Label& l : labels) {
    double baseline = std::max(l.y + 4, last + LABEL_GAP);
    last = baseline;
    p.leader(l.from_x, l.y, label_x - 2, baseline - 4, "stroke=\"#8a8a8a\" stroke-width=\"0.7\"");
    p.text(label_x, baseline, l.text, l.style);
  }
  p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"none\" stroke=\"#333333\"");
  draw_ticks(p, s);
  return std::max(last, s.y + s.height);
}

/// A cartridge bank's header as a block of its own, when it has one.
void add_header_block(const Cartridge& c, size_t index, std::vector<Block>* blocks) {
  const CartridgeBank& bank = c.banks[index];
  if (bank.header_size != 0) {
    AddressRange header{CARTRIDGE_FIRST, CARTRIDGE_FIRST + bank.header_size};
    std::string text =
        "header \"" + c.title + "\"  " + range_text(header) + "  " + size_text(header.size());
    blocks->push_back({header, Kind::HEADER, HEADER_FILL, text,
                       "cartridge header made by yld: " + range_text(header) + ", program \"" +
                           c.title + "\" at " + hex_address(c.start)});
  } else if (index == 0 && c.own_header) {
    AddressRange header{CARTRIDGE_FIRST, CARTRIDGE_FIRST + 16u};  // the header's fixed part
    blocks->push_back({header, Kind::HEADER, HEADER_FILL,
                       "header (the program's own)  " + range_text(header),
                       "the program's own cartridge header: its fixed part " + range_text(header)});
  }
}

/// A part of memory drawn in a strip of its own beside the whole address space.
struct Detail {
  std::string heading;
  AddressRange range;
  const LinkResult* link;
  int bank = -1;  // a cartridge bank's index, or -1 for a close-up of the memory expansion
};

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

/// The free memory the text map of the same run reports.
std::vector<AddressRange> reported_free(const LinkResult& link, const Cartridge* c) {
  std::vector<AddressRange> free;
  if (c != nullptr) return free;  // a cartridge's map reports the banks' free space alone
  for (const LoaderArea& area : LOADER_AREAS) {
    for (const AddressRange& r : free_ranges(link, area.range)) free.push_back(r);
  }
  return free;
}

double draw_detail(Picture& p, const Detail& d, const Cartridge* c,
                   const std::vector<MapFile>& files, double x) {
  Strip s{x, TOP, DETAIL_HEIGHT, d.range};
  p.text(x, TOP - 12, d.heading, "class=\"heading\"");
  StripContent content;
  if (d.bank >= 0) {
    p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"#f4f1fa\"",
           "cartridge bank " + std::to_string(d.bank) + " " + range_text(s.range));
    content.blocks = link_blocks(*d.link, s.range, cartridge_free_ranges(c->banks[d.bank]));
    add_header_block(*c, static_cast<size_t>(d.bank), &content.blocks);
  } else {
    p.rect(s.x, s.y, STRIP_WIDTH, s.height, "fill=\"#e3f1e0\"", d.heading);
    content.blocks = link_blocks(*d.link, s.range, reported_free(*d.link, c));
    if (c == nullptr) add_loader_blocks(s.range, &content.blocks);
  }
  content.marks = def_marks(*d.link, s.range);
  if (d.bank <= 0 && d.link->entry && s.range.contains(*d.link->entry)) {
    content.marks.push_back(entry_mark(*d.link));
  }
  for (const MapFile& f : files) {
    if (overlaps(f.range, s.range)) content.files.push_back(f);
  }
  return draw_strip(p, s, std::move(content));
}

/// The whole address space with its areas; what a detail strip shows is labelled there instead.
double draw_memory(Picture& p, const LinkResult& link, const Cartridge* c,
                   const std::vector<MapFile>& files, const std::vector<Detail>& details) {
  Strip s{MAIN_X, TOP, MAIN_HEIGHT, {0, MEMORY_SIZE}};
  for (const MemoryArea& a : MEMORY_AREAS) {
    double top = s.at(a.first);
    p.rect(s.x, top, STRIP_WIDTH, s.at(a.end) - top, std::string("fill=\"") + a.fill + "\"",
           std::string(a.name) + " " + range_text({a.first, a.end}));
  }
  for (const auto& a : AREA_NAMES) {
    p.text(s.x - 50, s.at(a.middle) + 4, a.name, "class=\"area\" text-anchor=\"end\"");
  }
  auto detailed = [&](uint32_t address) {
    return std::any_of(details.begin(), details.end(),
                       [&](const Detail& d) { return d.range.contains(address); });
  };
  StripContent content;
  content.blocks = link_blocks(link, s.range, reported_free(link, c));
  if (c == nullptr) add_loader_blocks(s.range, &content.blocks);
  if (c != nullptr) add_header_block(*c, 0, &content.blocks);
  for (Mark& m : def_marks(link, s.range)) {
    if (!detailed(m.address)) content.marks.push_back(std::move(m));
  }
  // The entry's triangle is drawn in every strip that holds it; its label only once, in the
  // detail strip when one shows it.
  bool entry_detailed = link.entry && detailed(*link.entry);
  if (link.entry && !entry_detailed) content.marks.push_back(entry_mark(link));
  for (const MapFile& f : files) {
    if (!detailed(f.range.first)) content.files.push_back(f);
  }
  double bottom = draw_strip(p, s, std::move(content));
  if (entry_detailed) p.entry_triangle(s.x, s.at(*link.entry), "entry " + hex_address(*link.entry));
  return bottom;
}

std::string subtitle(const LinkResult& link, const Cartridge* c, size_t files) {
  uint32_t loaded = 0;
  for (const AddressRange& r : loaded_ranges(link)) loaded += r.size();
  std::string text;
  bool banks = c != nullptr && c->banks.size() > 1;
  if (banks) {
    size_t modules = 0;
    std::string per_bank;
    for (size_t i = 0; i < c->banks.size(); i++) {
      size_t n = c->banks[i].link.modules.size();
      modules += n;
      per_bank += (i == 0 ? "bank " : ", bank ") + std::to_string(i) + ": " + std::to_string(n);
    }
    text = "a cartridge of " + std::to_string(c->banks.size()) +
           " banks: " + count_text(modules, "module", "modules") + " (" + per_bank + ")";
  } else {
    text = (c != nullptr ? "a cartridge: " : "") +
           count_text(link.modules.size(), "module", "modules");
  }
  text += ", " + size_text(loaded) + " loaded" + (banks ? " in bank 0" : "");
  if (link.entry) text += ", entry " + hex_address(*link.entry);
  if (files != 0) text += ", " + count_text(files, "program file", "program files");
  return text;
}

void draw_legend(Picture& p, double y) {
  double x = 16;
  auto swatch = [&](const std::string& attributes, const char* name) {
    p.rect(x, y - 9, 16, 10, attributes + " stroke=\"#666666\" stroke-width=\"0.5\"");
    p.text(x + 21, y, name, "class=\"legend\"");
    x += 21 + CHARACTER_WIDTH * static_cast<double>(std::char_traits<char>::length(name)) + 18;
  };
  swatch("fill=\"#4e79a7\"", "loaded");
  swatch("fill=\"#4e79a7\" fill-opacity=\"0.35\"", "reserved by a segment");
  swatch("fill=\"url(#loader)\"", "kept by the loader");
  swatch("fill=\"url(#free)\"", "free");
  swatch("fill=\"url(#header)\"", "cartridge header");
  p.raw("<polygon points=\"" + number(x + 9) + "," + number(y - 4) + " " + number(x + 1) + "," +
        number(y - 9) + " " + number(x + 1) + "," + number(y + 1) + "\" fill=\"#c0392b\"/>\n");
  p.text(x + 14, y, "entry", "class=\"legend\"");
  x += 14 + 5 * CHARACTER_WIDTH + 18;
  p.line(x, y - 4, x + 10, y - 4, "stroke=\"#111111\" stroke-width=\"1\"");
  p.text(x + 15, y, "DEF", "class=\"legend\"");
  x += 15 + 3 * CHARACTER_WIDTH + 18;
  p.raw("<polyline points=\"" + number(x) + "," + number(y - 10) + " " + number(x + 3) + "," +
        number(y - 10) + " " + number(x + 3) + "," + number(y + 1) + " " + number(x) + "," +
        number(y + 1) + "\" fill=\"none\" stroke=\"#1f4e79\" stroke-width=\"1.5\"/>\n");
  p.text(x + 9, y, "program file", "class=\"legend\"");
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
    ".reserved { fill: #777777; }\n"
    ".header { font-weight: bold; }\n"
    ".def { font-size: 10px; fill: #111111; }\n"
    ".entry { fill: #c0392b; font-weight: bold; }\n"
    ".file { fill: #1f4e79; font-weight: bold; }\n"
    ".legend { font-size: 10px; fill: #333333; }\n"
    "</style>\n"
    "<defs><pattern id=\"free\" width=\"6\" height=\"6\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(45)\"><rect width=\"6\" height=\"6\" fill=\"#ffffff\"/>"
    "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"6\" stroke=\"#cfcfcf\" stroke-width=\"2\"/>"
    "</pattern>\n"
    "<pattern id=\"loader\" width=\"4\" height=\"4\" patternUnits=\"userSpaceOnUse\">"
    "<rect width=\"4\" height=\"4\" fill=\"#c8c8c8\"/>"
    "<circle cx=\"2\" cy=\"2\" r=\"0.8\" fill=\"#8c8c8c\"/></pattern>\n"
    "<pattern id=\"header\" width=\"5\" height=\"5\" patternUnits=\"userSpaceOnUse\" "
    "patternTransform=\"rotate(-45)\"><rect width=\"5\" height=\"5\" fill=\"#4d4d4d\"/>"
    "<line x1=\"0\" y1=\"0\" x2=\"0\" y2=\"5\" stroke=\"#a0a0a0\" stroke-width=\"1.5\"/>"
    "</pattern></defs>\n";

}  // namespace

std::string memory_map_svg(const LinkResult& result, const Cartridge* cartridge,
                           const std::vector<MapFile>& files) {
  Picture head;  // apart, so that its width does not push the strips apart
  std::string title = "Memory map";
  if (!result.modules.empty()) title += " of " + module_label(result.modules.front());
  head.text(16, 24, title, "class=\"title\"");
  head.text(16, 42, subtitle(result, cartridge, files.size()), "");
  draw_legend(head, 66);
  Picture body;
  body.text(MAIN_X, TOP - 12, "64 KiB address space", "class=\"heading\"");

  std::vector<Detail> details;
  constexpr const char* CLOSE_UP_NAMES[] = {"low memory", "high memory"};
  for (size_t i = 0; i < std::size(RAM_AREAS); i++) {
    AddressRange part = used_part(result, RAM_AREAS[i]);
    if (part.size() != 0) {
      details.push_back(
          {std::string(CLOSE_UP_NAMES[i]) + " " + range_text(part), part, &result, -1});
    }
  }
  if (cartridge != nullptr) {
    for (size_t i = 0; i < cartridge->banks.size(); i++) {
      const CartridgeBank& bank = cartridge->banks[i];
      uint32_t free = 0;
      for (const AddressRange& r : cartridge_free_ranges(bank)) free += r.size();
      details.push_back({"bank " + std::to_string(i) + ": " +
                             count_text(bank.link.modules.size(), "module", "modules") + ", " +
                             size_text(free) + " free",
                         {CARTRIDGE_FIRST, CARTRIDGE_END},
                         &bank.link,
                         static_cast<int>(i)});
    }
  }
  double bottom = draw_memory(body, result, cartridge, files, details);
  auto next_x = [&](double strip_x) {
    return std::max(strip_x + STRIP_WIDTH + LABEL_WIDTH, body.right()) + STRIP_GAP;
  };
  double x = next_x(MAIN_X);
  for (const Detail& d : details) {
    bottom = std::max(bottom, draw_detail(body, d, cartridge, files, x));
    x = next_x(x);
  }
  double width = std::max({x - STRIP_GAP + 20, body.right() + 20, head.right() + 20});
  double height = bottom + 24;
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number(width) + "\" height=\"" +
         number(height) + "\" viewBox=\"0 0 " + number(width) + " " + number(height) + "\">\n";
  out += STYLE;
  out += "<rect width=\"100%\" height=\"100%\" fill=\"#ffffff\"/>\n";
  out += head.text();
  out += body.text();
  out += "</svg>\n";
  return out;
}
