/*
 * Checks the memory map picture in two ways: a small scanner proves that the text is well-formed
 * XML, and searches for exact label strings prove that the modules, addresses and sizes are in it.
 * One test draws straight from a link in memory, the other has yld write the picture of a banked
 * cartridge to a file. The searches show only that a label is present, not where it is drawn.
 */
#include "linker/map_svg.h"

#include <gtest/gtest.h>

#include <cstring>

#include "linker/link_support.h"

namespace {

using linktest::module_item;
using linktest::object;

/// Checks that a text is well-formed XML of elements, attributes, character data and the five
/// predefined entities (no DTD, comments or CDATA, which the picture does not use); the names of
/// the elements met are added to elements. Empty when it is, else the first fault.
std::string xml_fault(const std::string& xml, std::vector<std::string>* elements) {
  // Names of the elements entered but not yet closed, innermost last; a closing tag has to match
  // the last one.
  std::vector<std::string> open;
  size_t i = 0;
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
    if (c == '&' && !entity_ok(i)) return "a bare & at " + std::to_string(i);
    // XML itself allows a bare > in text. Refusing it here makes sure that addresses such as >A000
    // are written with &gt;.
    if (c == '>') return "a bare > at " + std::to_string(i);
    // The cast keeps bytes from >80 up, as in UTF-8 text, from being negative and so taken for
    // control bytes.
    if (static_cast<unsigned char>(c) < 0x20 && c != '\n' && c != '\t') return "a control byte";
    if (c != '<') {
      if (open.empty() && c != '\n') return "text outside the root element";
      i++;
      continue;
    }
    // If '<' is the last character, xml[i + 1] is the string's terminating null, and the search
    // for the name's end then reports the fault.
    bool closing = xml[i + 1] == '/';
    size_t name_start = i + (closing ? 2 : 1);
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
      for (size_t k = eq + 2; k < end; k++) {
        if (xml[k] == '<' || (xml[k] == '&' && !entity_ok(k))) return "markup in an attribute";
      }
      j = end + 1;
    }
    bool empty = xml[j] == '/';
    if (closing) {
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
    } else {
      if (open.empty() && root_seen) return "a second root element";
      root_seen = true;
      elements->push_back(name);
      // An empty element such as <r/> is never closed by a tag of its own, so it is counted but
      // not pushed. In <g><r/></g> the closing tag therefore still finds g innermost.
      if (!empty) open.push_back(name);
    }
    i = j + (empty ? 2 : 1);
  }
  if (!open.empty()) return "<" + open.back() + "> never closed";
  return root_seen ? "" : "no root element";
}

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
        "ABS  &gt;2000-&gt;2001  2 bytes", "ABS  &gt;8320-&gt;8321", "free  &gt;A050-&gt;FFFF",
        "high memory", "scratchpad", "cartridge space"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

TEST(MemoryMapPicture, OneStripPerBankWithItsHeaderAndFreeSpace) {
  TempDir dir;
  dir.write("p.x99", linktest::assembled("       IDT  'GAME'\n       DEF  GO\nGO     LIMI 0\n"
                                         "       END\n"));
  dir.write("q.x99", linktest::assembled("       IDT  'LEVELS'\n       DATA 1,2,3\n       END\n"));
  // The --bank argument starts a new bank, so LEVELS begins at >6000 again. Bank 0 holds the
  // 26-byte header and the 4 bytes of LIMI 0, leaving 8192 - 30 = 8162; bank 1 holds three words,
  // leaving 8192 - 6 = 8186.
  RunResult run = linktest::run_yld(
      dir, {"--cart", "G", "--entry", "GO", "--map-svg", "g.svg", "p.x99", "--bank", "q.x99"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string svg = dir.read("g.svg");
  std::vector<std::string> elements;
  EXPECT_EQ(xml_fault(svg, &elements), "");
  // The outer > and < in the first two labels belong to the tags around the text, so each must be
  // the whole content of its element.
  for (const char* label :
       {">bank 0: 8162 bytes free<", ">bank 1: 8186 bytes free<",
        "header &quot;GAME&quot;  &gt;6000-&gt;6019  26 bytes", "GAME  &gt;601A-&gt;601D  4 bytes",
        "LEVELS  &gt;6000-&gt;6005  6 bytes", "free  &gt;6006-&gt;7FFF  8186 bytes"}) {
    EXPECT_NE(svg.find(label), std::string::npos) << label;
  }
}

}  // namespace
