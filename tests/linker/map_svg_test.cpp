/*
 * Checks the SVG picture of a linked program's memory, made directly from a link result or by
 * running yld with --map-svg. No XML library is used: xml_fault parses the markup itself, while
 * texts_of_class and ranges_in pull labels and address ranges out by string search. Runs through
 * PictureInputs write a text map and a picture together, so the free areas of the two can be
 * compared. The expected addresses follow from the sources assembled there, and a change to those
 * sources shifts the numbers in several tests.
 */
#include "linker/map_svg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>

#include "linker/link_support.h"

namespace {

using linktest::module_item;
using linktest::object;

/// Checks that a text is well-formed XML of elements, attributes, character data and the five
/// predefined entities (no DTD, comments or CDATA, which the picture does not use); the names of
/// the elements met are added to elements. Empty when it is, else the first fault.
std::string xml_fault(const std::string& xml, std::vector<std::string>* elements) {
  // Names of the elements still open, innermost last. A closing tag must match the last one, and
  // an empty stack means that the position is outside the root.
  std::vector<std::string> open;
  size_t i = 0;
  // Near the end of the text compare sees a shorter piece and reports it unequal, so a cut-off
  // entity is refused.
  auto entity_ok = [&](size_t at) {
    for (const char* e : {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
      if (xml.compare(at, std::strlen(e), e) == 0) return true;
    }
    return false;
  };
  if (xml.rfind("<?xml ", 0) == 0) i = xml.find("?>") + 2;
  bool root_seen = false;
  while (i < xml.size()) {
    char c = xml[i];
    // Tags are consumed whole further down, so this point is reached only in character data or at
    // the '<' of a tag. Refusing a bare '>' is stricter than XML, which allows it in text; labels
    // must write it as &gt;.
    if (c == '&' && !entity_ok(i)) return "a bare & at " + std::to_string(i);
    if (c == '>') return "a bare > at " + std::to_string(i);
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') return "a control byte";
    if (c != '<') {
      if (open.empty() && c != '\n') return "text outside the root element";
      i++;
      continue;
    }
    bool closing = xml[i + 1] == '/';
    size_t name_start = i + (closing ? 2 : 1);
    // In a closing tag the search starts behind the slash, so a slash found here belongs to an
    // empty element such as <rect/> and ends its name.
    size_t name_end = xml.find_first_of(" />\n", name_start);
    if (name_end == std::string::npos || name_end == name_start) return "a tag without a name";
    std::string name = xml.substr(name_start, name_end - name_start);
    size_t j = name_end;
    // Attributes: name="value" with no '<' and only entities after '&'.
    while (true) {
      while (j < xml.size() && (xml[j] == ' ' || xml[j] == '\n')) j++;
      if (j >= xml.size()) return "a tag not closed";
      if (xml[j] == '>' || xml.compare(j, 2, "/>") == 0) break;
      size_t eq = xml.find('=', j);
      if (eq == std::string::npos || xml[eq + 1] != '"') return "an attribute without quotes";
      size_t end = xml.find('"', eq + 2);
      if (end == std::string::npos) return "an attribute not closed";
      // The value ends at the first double quote, so a quote within it must be written as an
      // entity. A bare '>' is accepted here, unlike in character data.
      for (size_t k = eq + 2; k < end; k++) {
        if (xml[k] == '<' || (xml[k] == '&' && !entity_ok(k))) return "markup in an attribute";
      }
      j = end + 1;
    }
    // The attribute loop stops at '>' or at the slash of "/>", so this one character tells the two
    // apart and decides how far to skip.
    bool empty = xml[j] == '/';
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
    } else {
      // An empty stack is normal for the first element only; root_seen stays set after the root
      // closes, and an empty root element counts as well.
      if (open.empty() && root_seen) return "a second root element";
      root_seen = true;
      elements->push_back(name);
      if (!empty) open.push_back(name);
    }
    i = j + (empty ? 2 : 1);
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  return root_seen ? "" : "no root element";
}

// ALPHA reserves >40 bytes but loads one word, so its label gives both sizes. ABS has length 0 and
// loads at two absolute addresses, so it needs a label in low memory and another in the
// scratchpad. Free space starts at >A050, after >40 + >10 bytes.
TEST(MemoryMapPicture, WellFormedWithEveryModuleNamed) {
  // Names as an object file may hold them, markup characters too.
  linktest::Linked l = linktest::link_objects({
      {"a.x99", object({module_item(0x40, "ALPHA") + "A0000B1234"})},
      {"b.x99", object({module_item(0x10, "B&<\"Q>") + "A0000B0001"})},
      {"c.x99", object({module_item(0, "ABS") + "92000B0002" + "98320B0003"})},
  });
  ASSERT_TRUE(l.ok) << l.errors.front();
  std::string svg = memory_map_svg(l.result, nullptr);
  std::vector<std::string> elements;
  EXPECT_EQ(xml_fault(svg, &elements), "");
  EXPECT_EQ(elements.front(), "svg");
  for (const char* label :
       {"ALPHA  &gt;A000-&gt;A03F  64 bytes (2 loaded)", "B&amp;&lt;&quot;Q&gt;  &gt;A040-&gt;A04F",
        "ABS  &gt;2000-&gt;2001  2 bytes", "ABS  &gt;8320-&gt;8321", "free  &gt;A050-&gt;FFD7",
        "high memory", "scratchpad", "cartridge space"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

// A bank holds 8192 bytes. Bank 0 loses 26 to the header and 4 to LIMI, leaving 8162; bank 1 loses
// three words, leaving 8186. LEVELS starts at >6000 because no header stands before it.
TEST(MemoryMapPicture, OneStripPerBankWithItsHeaderAndFreeSpace) {
  TempDir dir;
  dir.write("p.x99", linktest::assembled("       IDT  'GAME'\n       DEF  GO\nGO     LIMI 0\n"
                                         "       END\n"));
  dir.write("q.x99", linktest::assembled("       IDT  'LEVELS'\n       DATA 1,2,3\n       END\n"));
  RunResult run = linktest::run_yld(
      dir, {"--cart", "G", "--entry", "GO", "--map-svg", "g.svg", "p.x99", "--bank", "q.x99"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string svg = dir.read("g.svg");
  std::vector<std::string> elements;
  EXPECT_EQ(xml_fault(svg, &elements), "");
  // A leading '>' and a trailing '<' pin the whole text of an element, not just a part of it.
  for (const char* label :
       {">bank 0: 1 module, 8162 bytes free<", ">bank 1: 1 module, 8186 bytes free<",
        "header &quot;GAME&quot;  &gt;6000-&gt;6019  26 bytes", "GAME  &gt;601A-&gt;601D  4 bytes",
        "LEVELS  &gt;6000-&gt;6005  6 bytes", "free  &gt;6006-&gt;7FFF  8186 bytes"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

/// The texts of the elements of a class, unescaped as far as the labels need.
std::vector<std::string> texts_of_class(const std::string& svg, const std::string& cls) {
  std::vector<std::string> texts;
  // The quotes are part of the mark, so a longer class name or a list of several classes does not
  // match.
  std::string mark = "class=\"" + cls + "\"";
  for (size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    // Takes the text up to the next tag. The first '>' after the class must be the end of the tag,
    // so later attributes may not hold a bare one.
    size_t start = svg.find('>', at) + 1;
    std::string text = svg.substr(start, svg.find('<', start) - start);
    // Ends because the replacement does not contain what is searched for. Other entities, &amp;
    // among them, stay escaped in the result.
    for (size_t g; (g = text.find("&gt;")) != std::string::npos;) text.replace(g, 4, ">");
    for (size_t q; (q = text.find("&quot;")) != std::string::npos;) text.replace(q, 6, "\"");
    texts.push_back(text);
  }
  return texts;
}

/// Every ">XXXX->YYYY" in a text.
std::set<std::string> ranges_in(const std::string& text) {
  std::set<std::string> ranges;
  for (size_t at = text.find('>'); at != std::string::npos; at = text.find('>', at + 1)) {
    // A range such as >A000->A03F is 11 characters with "->" at offset 5. The length is tested
    // first because compare throws when its start lies beyond the end of the text. The digits
    // themselves are not checked.
    if (at + 11 <= text.size() && text.compare(at + 5, 2, "->") == 0) {
      ranges.insert(text.substr(at, 11));
    }
  }
  return ranges;
}

/// The free ranges a text map reports: the "Free memory" lines, or a cartridge's bank lines.
std::set<std::string> map_free_ranges(const std::string& map) {
  std::set<std::string> ranges;
  std::istringstream lines(map);
  std::string line;
  bool free_section = false;
  while (std::getline(lines, line)) {
    // The flag stays set to the end of the map, so later lines indented by four spaces and
    // starting with '>' are counted too.
    if (line == "Free memory") free_section = true;
    if (free_section && line.starts_with("    >")) ranges.insert(line.substr(4, 11));
    // The line is cut at " free: " so that ranges named before it are not taken for free ones.
    if (line.starts_with("  bank ") && line.find(" free: ") != std::string::npos) {
      for (const std::string& r : ranges_in(line.substr(line.find(" free: ")))) ranges.insert(r);
    }
  }
  return ranges;
}

/// A folder with the objects of the picture tests.
struct PictureInputs {
  // Also receives what svg_of writes: p.map and p.svg are those of the latest run.
  TempDir dir;
  PictureInputs() {
    // MAIN has 10 bytes of code, then >1000 reserved bytes from offset >A, then a word at >100A.
    // The unloaded gap splits it into two loaded ranges.
    dir.write("main.x99",
              linktest::assembled("       IDT  'MAIN'\n       DEF  START,LOOP\n       REF  PUTS\n"
                                  "START  LWPI >8300\nLOOP   BL   @PUTS\n       JMP  LOOP\n"
                                  "BUF    BSS  >1000\n       DATA 1\n       END\n"));
    // PUTS has a relocatable word and an absolute one at >2100, so a link puts it into both high
    // and low memory.
    dir.write("puts.x99", linktest::assembled("       IDT  'PUTS'\n       DEF  PUTS\n"
                                              "PUTS   RT\n       AORG >2100\n       DATA 7\n"
                                              "       END\n"));
    dir.write("game.x99", linktest::assembled("       IDT  'GAME'\n       DEF  GO\nGO     LIMI 0\n"
                                              "       JMP  GO\n       END\n"));
    dir.write("level.x99", linktest::assembled("       IDT  'LEVEL'\n       DEF  MAP\n"
                                               "MAP    DATA 1,2\n       BSS  >100\n"
                                               "       DATA 3\n       END\n"));
    dir.write("tune.x99", linktest::assembled("       IDT  'TUNE'\n       DATA 1\n       END\n"));
  }
  std::string svg_of(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"--map", "p.map", "--map-svg", "p.svg"};
    all.insert(all.end(), args.begin(), args.end());
    RunResult run = linktest::run_yld(dir, all);
    // EXPECT rather than ASSERT, which gtest allows only in functions returning void.
    EXPECT_EQ(run.status, 0) << run.err;
    std::string svg = dir.read("p.svg");
    std::vector<std::string> elements;
    EXPECT_EQ(xml_fault(svg, &elements), "");
    return svg;
  }
};

// Covers program files, a fixed base and a cartridge, whose text maps report free space in
// different forms. Collecting ranges in sets makes order and repeated labels irrelevant.
TEST(MemoryMapPicture, ShowsTheFreeAreasOfTheTextMapOfTheSameRun) {
  PictureInputs in;
  const std::vector<std::string> runs[] = {
      {"--ea5", "P1", "main.x99", "puts.x99"},
      {"--base", ">2800", "--bin", "b", "main.x99", "puts.x99"},
      {"--cart", "G", "--entry", "GO", "game.x99", "--bank", "level.x99"},
  };
  for (const std::vector<std::string>& args : runs) {
    std::string svg = in.svg_of(args);
    std::set<std::string> pictured;
    for (const std::string& label : texts_of_class(svg, "free")) {
      for (const std::string& r : ranges_in(label)) pictured.insert(r);
    }
    std::set<std::string> mapped = map_free_ranges(in.dir.read("p.map"));
    // Two empty sets would compare equal, so this catches a text map whose format is no longer
    // recognized.
    EXPECT_FALSE(mapped.empty()) << args[0];
    EXPECT_EQ(pictured, mapped) << args[0] << " " << args[1];
  }
}

TEST(MemoryMapPicture, NamesTheDefsTheEntryAndTheProgramFilesWithALegend) {
  PictureInputs in;
  std::string svg = in.svg_of({"--ea5", "PROG1", "--entry", "START", "main.x99", "puts.x99"});
  auto has = [&](const std::string& cls, const std::string& text) {
    std::vector<std::string> texts = texts_of_class(svg, cls);
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  };
  // MAIN starts at >A000 and LWPI takes 4 bytes, which puts LOOP at >A004. MAIN is >100C bytes
  // long, so PUTS follows at >B00C.
  EXPECT_TRUE(has("def", "START  >A000"));
  EXPECT_TRUE(has("def", "LOOP  >A004"));
  EXPECT_TRUE(has("def", "PUTS  >B00C"));
  EXPECT_TRUE(has("entry", "entry  >A000  (--entry START)"));
  // The chain's files: the one with the entry point first, then by address.
  EXPECT_TRUE(has("file", "file PROG1  >A000->A009  10 bytes"));
  EXPECT_TRUE(has("file", "file PROG2  >2100->2101  2 bytes"));
  // MAIN's last word at >B00A and the RT of PUTS at >B00C touch, so they share one file although
  // they come from two modules.
  EXPECT_TRUE(has("file", "file PROG3  >B00A->B00D  4 bytes"));
  for (const char* entry : {"loaded", "reserved by a segment", "kept by the loader", "free",
                            "cartridge header", "entry", "DEF", "program file"}) {
    EXPECT_TRUE(has("legend", entry)) << entry;
  }
  EXPECT_NE(svg.find(">2 modules, "), std::string::npos);
  EXPECT_NE(svg.find(", 3 program files<"), std::string::npos);
  // Every block tells its details on hover: each rect but the page, the outlines and the
  // legend's swatches holds a <title>.
  size_t blocks = 0;
  for (size_t at = svg.find("<rect "); at != std::string::npos; at = svg.find("<rect ", at + 1)) {
    // Holds the tag up to and including its '>', so that at + rect.size() is the first character
    // after it.
    std::string rect = svg.substr(at, svg.find('>', at) - at + 1);
    if (rect.find("width=\"100%\"") != std::string::npos ||
        rect.find("fill=\"none\"") != std::string::npos ||
        rect.find("stroke=\"#666666\"") != std::string::npos || rect.find("<rect width") == 0) {
      continue;
    }
    blocks++;
    EXPECT_EQ(svg.compare(at + rect.size(), 7, "<title>"), 0) << rect;
  }
  // Keeps the loop from passing because it skipped every rectangle.
  EXPECT_GT(blocks, 15u);
}

TEST(MemoryMapPicture, TicksAtRoundAddresses) {
  PictureInputs in;
  // High memory is used to >B00F: its close-up runs to >B3FF, 5 KiB, ticked every >400.
  std::string svg = in.svg_of({"main.x99", "puts.x99"});
  std::vector<std::string> ticks = texts_of_class(svg, "tick");
  std::set<std::string> close_up;
  for (const std::string& t : ticks) {
    // Drops the leading '>' of the label before reading the hexadecimal digits.
    unsigned value = std::stoul(t.substr(1), nullptr, 16);
    EXPECT_TRUE(value % 0x80 == 0 || value == 0xFFFF) << t;
    // Leaves out >FFFF and multiples of >2000, so that the finer ticks of the close-up remain. Its
    // 5 KiB from >A000 end at >B400, the last tick expected.
    if (value >= 0xA000 && value % 0x2000 != 0 && value != 0xFFFF) close_up.insert(t);
  }
  EXPECT_EQ(close_up, (std::set<std::string>{">A400", ">A800", ">AC00", ">B000", ">B400"}));
}

TEST(MemoryMapPicture, ACartridgeHeaderIsDrawnApartAndEachBankCountsItsModules) {
  PictureInputs in;
  // A comma puts several objects into one bank: bank 1 gets two modules, and the cartridge three
  // in total.
  std::string svg =
      in.svg_of({"--cart", "G", "--entry", "GO", "game.x99", "--bank", "level.x99,tune.x99"});
  EXPECT_NE(svg.find(">bank 1: 2 modules, "), std::string::npos);
  EXPECT_NE(svg.find(">a cartridge of 2 banks: 3 modules (bank 0: 1, bank 1: 2), "),
            std::string::npos);
  std::vector<std::string> headers = texts_of_class(svg, "header");
  EXPECT_EQ(headers, (std::vector<std::string>(2, "header \"GAME\"  >6000->6019  26 bytes")));
  // Its own pattern, inset from the strip's edges, on top of the code it borders.
  size_t header = svg.find("fill=\"url(#header)\" stroke=\"#ffffff\"");
  ASSERT_NE(header, std::string::npos);
  EXPECT_NE(svg.find("<title>GAME (game.x99): loads &gt;601A"), std::string::npos);
  // SVG paints in document order, so the module's block must come earlier in the text for the
  // header to lie on top.
  EXPECT_LT(svg.find("<title>GAME (game.x99): loads &gt;601A"), header);
}

}  // namespace
