/*
 * Checks yld's cartridge output by running the linker on small programs and comparing the files it
 * writes. Each source is assembled to object text, put in a temporary directory and linked with
 * --cart; the ROM images, map, symbol files and package are then read back from there. Bank 0
 * starts at >6000 with a 16-byte header and a program list entry, generated unless the program
 * brings its own, so the length of the title decides where the code begins, and many expected
 * addresses follow from that. A refused link ends with status 1 and a wrong combination of options
 * with status 2, both with exact messages.
 */
#include "linker/cartridge.h"

#include <gtest/gtest.h>

#include "linker/link_support.h"
#include "support/zip_members.h"

namespace {

using linktest::run_yld;
using linktest::word_at;

/// A program of one module named name that starts at START with the words given.
std::string cart_program(const std::string& name, const std::string& body) {
  // LWPI >8300 takes four bytes (>02E0 >8300) at offset 0 of the segment, so START is also the
  // first address after the generated header, and body follows at START + 4. The name goes into
  // the source between quotes and must not contain one.
  return linktest::assembled("       IDT  '" + name + "'\n       DEF  START\nSTART  LWPI >8300\n" +
                             body + "       END\n");
}

// The conversion to uint8_t makes >AA compare as 170 even where char is signed.
std::vector<uint8_t> bytes_of(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Pins the whole ROM file, so a changed, missing or extra byte anywhere fails, padding included.
TEST(CartridgeHeader, GeneratedHeaderAndEntryByteForByte) {
  // 5 + name length bytes, padded to even: both a 2- and a 3-character name take 8 bytes.
  struct {
    const char* title;
    // The entry holds the link to the next one (0 ends the list), the start address, the length of
    // the name and the name in capitals. The start address moves with the length: "GAME 1" needs 5
    // + 6 = 11 bytes, padded to 12, so the code begins at >6010 + >C = >601C.
    std::vector<uint8_t> entry;
  } const cases[] = {
      {"AB", {0x00, 0x00, 0x60, 0x18, 0x02, 'A', 'B', 0x00}},
      {"abc", {0x00, 0x00, 0x60, 0x18, 0x03, 'A', 'B', 'C'}},
      {"GAME 1", {0x00, 0x00, 0x60, 0x1C, 0x06, 'G', 'A', 'M', 'E', ' ', '1', 0x00}},
  };
  // The word at offset 6 points to the program list, which follows directly at >6010.
  const std::vector<uint8_t> fixed = {0xAA, 0x01, 0x01, 0x00, 0x00, 0x00, 0x60, 0x10,
                                      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.x99", cart_program("P", ""));
    RunResult run =
        run_yld(dir, {"--cart", "OUT", "--title", c.title, "--entry", "START", "p.x99"});
    ASSERT_EQ(run.status, 0) << run.err;
    // NAME of --cart gets C.BIN appended. A single bank is not padded to 8 KB: the first case is
    // 16 + 8 + 4 = 28 bytes long.
    std::string rom = dir.read("OUTC.BIN");
    std::vector<uint8_t> expected = fixed;
    expected.insert(expected.end(), c.entry.begin(), c.entry.end());
    // The code follows the header: LWPI >8300 at the start address.
    for (uint8_t b : {0x02, 0xE0, 0x83, 0x00}) expected.push_back(b);
    EXPECT_EQ(bytes_of(rom), expected) << c.title;
  }
}

// Without --title the IDT name is used, in capitals like a given title. Offset >14 is the length
// byte of the entry: 16 bytes of header, 2 of link and 2 of start address come before it.
TEST(CartridgeHeader, TitleDefaultsToTheFirstModulesName) {
  TempDir dir;
  dir.write("p.x99", cart_program("Tetra", ""));
  ASSERT_EQ(run_yld(dir, {"--cart", "T", "--entry", "START", "p.x99"}).status, 0);
  std::string rom = dir.read("TC.BIN");
  EXPECT_EQ(rom.substr(0x14, 6), std::string("\x05TETRA", 6));
}

// Neither --entry nor a generated header is needed when the program loads its own at >6000. Both
// ways of placing it must give the same image, and the unused --title is only a warning, so the
// status stays 0.
TEST(CartridgeHeader, ProgramWithItsOwnHeaderIsKeptAsItIs) {
  const char* headers[] = {
      // absolute, at >6000
      "       IDT  'OWN'\n       AORG >6000\n       BYTE >AA,1,1,0\n       DATA 0,PROG,0,0,0,0\n"
      "PROG   DATA 0,GO\n       BYTE 2\n       TEXT 'HI'\n       EVEN\nGO     LIMI 0\n"
      "       END\n",
      // relocatable: its segment is placed at >6000
      "       IDT  'OWN'\n       BYTE >AA,1,1,0\n       DATA 0,PROG,0,0,0,0\n"
      "PROG   DATA 0,GO\n       BYTE 2\n       TEXT 'HI'\n       EVEN\nGO     LIMI 0\n"
      "       END\n",
  };
  for (const char* source : headers) {
    TempDir dir;
    dir.write("own.x99", linktest::assembled(source));
    RunResult run = run_yld(dir, {"--cart", "OWN", "--title", "IGNORED", "own.x99"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err,
              "yld: warning: --title is not used: the program has its own header at "
              ">6000\n");
    std::string rom = dir.read("OWNC.BIN");
    // 16 bytes of header, 8 of entry (2 + 2 + 1 + 2, made even) and 4 of LIMI 0 make >1C; a second
    // header put in front would make the file longer and shift the offsets below.
    ASSERT_EQ(rom.size(), 0x1Cu);
    EXPECT_EQ(word_at(rom, 0), 0xAA01u);
    EXPECT_EQ(word_at(rom, 6), 0x6010u);
    EXPECT_EQ(word_at(rom, 0x12), 0x6018u);
    EXPECT_EQ(rom.substr(0x14, 3), "\x02HI");
    EXPECT_EQ(word_at(rom, 0x18), 0x0300u);
  }
}

// Banks are padded to 8192 bytes because the next one must start at a multiple of that in the
// joined G8.BIN; the last bank keeps its own length. Two banks give the C and D files and the
// joined one, three give the joined one alone.
TEST(CartridgeBanks, TwoAndThreeBanksPaddedWithTheirFiles) {
  TempDir dir;
  dir.write("b0.x99", cart_program("ZERO", ""));
  dir.write("b1.x99",
            linktest::assembled("       IDT  'ONE'\n       DATA >1111,>1112\n       END\n"));
  dir.write("b2a.x99", linktest::assembled("       IDT  'TWOA'\n       DATA >2221\n       END\n"));
  dir.write("b2b.x99", linktest::assembled("       IDT  'TWOB'\n       DATA >2222\n       END\n"));
  RunResult two = run_yld(dir, {"--cart", "G", "--entry", "START", "b0.x99", "--bank", "b1.x99"});
  ASSERT_EQ(two.status, 0) << two.err;
  std::string c = dir.read("GC.BIN");
  std::string d = dir.read("GD.BIN");
  std::string all = dir.read("G8.BIN");
  ASSERT_EQ(c.size(), 8192u);
  EXPECT_EQ(word_at(c, 0), 0xAA01u);
  // The header and entry for ZERO take 16 + 10 bytes and LWPI another 4, so the contents end
  // before offset >1E.
  EXPECT_EQ(c.find_first_not_of('\0', 0x1E), std::string::npos);  // padded with zeros
  EXPECT_EQ(d, std::string("\x11\x11\x11\x12"));
  EXPECT_EQ(all, c + d);

  // A fresh directory, since the GC.BIN and GD.BIN of the first run would make the checks for
  // their absence fail.
  TempDir three;
  for (const char* f : {"b0.x99", "b1.x99", "b2a.x99", "b2b.x99"}) three.write(f, dir.read(f));
  RunResult run = run_yld(three, {"--cart", "G", "--entry", "START", "b0.x99", "--bank", "b1.x99",
                                  "--bank", "b2a.x99,b2b.x99", "--map", "m"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string image = three.read("G8.BIN");
  // Two padded banks and the four bytes of the last one.
  ASSERT_EQ(image.size(), 2 * 8192u + 4);
  EXPECT_EQ(image.substr(0, 8192), c);
  EXPECT_EQ(image.substr(8192, 4), d);
  EXPECT_EQ(image.substr(2 * 8192), "\x22\x21\x22\x22");  // both modules of the bank, in order
  EXPECT_FALSE(three.exists("GC.BIN"));
  EXPECT_FALSE(three.exists("GD.BIN"));
  EXPECT_NE(three.read("m").find("  bank 2: 4 bytes used, 8188 free: >6004->7FFF\n"),
            std::string::npos)
      << three.read("m");
}

// Each bank is linked into the same address space >6000->7FFF, so a name or an address says little
// without its bank. B1 is defined in two banks at different addresses, which must not count as a
// duplicate definition.
TEST(CartridgeBanks, MapAndSymbolFilesNameEveryBanksModulesAndDefs) {
  TempDir dir;
  dir.write("main.x99", cart_program("MAIN", "       JMP  START\n"));
  dir.write("one.x99", linktest::assembled("       IDT  'ONE'\n       DEF  B1\nB1     DATA 1,2,3\n"
                                           "       END\n"));
  // The same name as bank 1's at another address, and a REF the console's table resolves.
  dir.write("two.x99",
            linktest::assembled("       IDT  'TWO'\n       DEF  B1,B2\n       REF  VDPWA\n"
                                "B2     DATA 1\nB1     DATA VDPWA\n       END\n"));
  // A module with absolute code only and no IDT: the map shows it as "-" with no segment, and its
  // two bytes at >7000 under it.
  dir.write("tune.x99", linktest::assembled("       AORG >7000\n       DATA 9\n       END\n"));
  RunResult run = run_yld(dir, {"--cart", "G", "--entry", "START", "main.x99", "--bank", "one.x99",
                                "--bank", "two.x99,tune.x99", "--map", "g.map", "--equ", "g.equ",
                                "--sym", "g.sym", "--map-svg", "g.svg"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string map = dir.read("g.map");
  // The text is compared up to the heading of the entry point section; what comes after that is
  // not pinned here. MAIN sits at >601A because its four-letter title makes the entry 9 bytes,
  // padded to 10.
  EXPECT_EQ(map.substr(0, map.find("\nEntry point\n")),
            "Link map\n\n"
            "Modules\n"
            "  bank  name      base   length  segment      file\n"
            "  0     MAIN      >601A  >0006   cartridge    main.x99\n"
            "                  >601A->601F       6 bytes  relocatable\n"
            "  1     ONE       >6000  >0006   cartridge    one.x99\n"
            "                  >6000->6005       6 bytes  relocatable\n"
            "  2     TWO       >6000  >0004   cartridge    two.x99\n"
            "                  >6000->6003       4 bytes  relocatable\n"
            "  2     -         >6004  >0000   no segment   tune.x99\n"
            "                  >7000->7001       2 bytes  absolute\n"
            "\n"
            "Definitions by name\n"
            "  bank  name    value   module\n"
            "  0     START   >601A'  MAIN (main.x99)\n"
            "  1     B1      >6000'  ONE (one.x99)\n"
            "  2     B1      >6002'  TWO (two.x99)\n"
            "  2     B2      >6000'  TWO (two.x99)\n"
            "\n"
            "Definitions by address\n"
            "  bank  name    value   module\n"
            "  0     START   >601A'  MAIN (main.x99)\n"
            "  1     B1      >6000'  ONE (one.x99)\n"
            "  2     B2      >6000'  TWO (two.x99)\n"
            "  2     B1      >6002'  TWO (two.x99)\n"
            "\n"
            "Resolved from the Editor/Assembler cartridge's table\n"
            "  bank  name    value\n"
            "  2     VDPWA   >8C02  used by TWO (two.x99)\n");
  // A source takes one value of a name: the first bank's; a debugger's addresses are bank 0's.
  EXPECT_EQ(dir.read("g.equ"),
            "* bank 0\nSTART  EQU  >601A\n* bank 1\nB1     EQU  >6000\n* bank 2\n"
            "* B1     EQU  >6002  (also in bank 1)\nB2     EQU  >6000\n");
  // Lines for banks other than 0 start with an asterisk, which keeps them readable but makes them
  // comments.
  EXPECT_EQ(dir.read("g.sym"),
            "* bank 0\n>601A START\n* bank 1\n* >6000 B1\n* bank 2\n* >6000 B2\n* >6002 B1\n");
  // The EQU file goes back through the assembler: a second active B1 would be a duplicate symbol,
  // so the repeated name has to be a comment. DATA then shows the value that a source really gets.
  Assembly a = assemble_text("       COPY \"g.equ\"\n       DATA START,B1,B2\n       END\n", {},
                             {{"g.equ", dir.read("g.equ")}});
  EXPECT_EQ(a.run.status, 0) << a.run.out;
  EXPECT_EQ(object_words(a.object),
            (std::vector<std::string>{"0000:601A", "0002:6000", "0004:6000"}));
  // Both definitions of B1 must be drawn, each with its own address. The > of an address is
  // written as &gt; in the SVG text.
  std::string svg = dir.read("g.svg");
  for (const char* def : {">B1  &gt;6000<", ">B1  &gt;6002<", ">B2  &gt;6000<"})
    EXPECT_NE(svg.find(def), std::string::npos) << def;
}

// The title XY is given in each case, so a generated header takes 16 + 8 bytes, >6000->6017, and
// relocatable code starts at >6018. In the overflow case LIMI's 4 bytes and the BSS of >2000 then
// end at >801B, which is >1C = 28 bytes past >7FFF.
TEST(CartridgeErrors, CodeOutsideTheBankOrOverTheHeaderIsRefused) {
  struct {
    const char* name;
    // Source of the single module, assembled to p.x99.
    std::string source;
    // Further options, placed after the file name; empty where the missing --entry is itself the
    // error.
    std::vector<std::string> extra;
    const char* error;
  } const cases[] = {
      {"overflow",
       "       IDT  'BIG'\n       DEF  START\nSTART  LIMI 0\n       BSS  >2000\n"
       "       END\n",
       {"--entry", "START"},
       "yld: bank 0 overflows its 8 KB: the relocatable segments end at >801B, 28 bytes past "
       ">7FFF (BIG (p.x99) is the first that does not fit)\n"},
      {"absolute",
       "       IDT  'ABS'\n       DEF  START\nSTART  LIMI 0\n       AORG >A000\n"
       "       DATA 1\n       END\n",
       {"--entry", "START"},
       "yld: bank 0: ABS (p.x99) loads >A000->A001, outside the cartridge space >6000->7FFF\n"},
      {"header",
       "       IDT  'HDR'\n       DEF  START\nSTART  LIMI 0\n       AORG >6004\n"
       "       DATA 1\n       END\n",
       {"--entry", "START"},
       "yld: HDR (p.x99) loads >6004->6005 where the generated header goes (>6000->6017): start "
       "the program with a header of its own (>AA at >6000) or leave room for it\n"},
      {"not a header",
       "       IDT  'AAA'\n       DEF  START\nSTART  DATA >AA01,0,0,0,>2000\n       END\n",
       {"--entry", "START"},
       "yld: the program loads >AA at >6000 but no cartridge header follows: the lists at "
       ">6004->600B are not all in >6000->7FFF; give the program a whole header, or none and let "
       "yld write it\n"},
      {"no entry",
       "       IDT  'NOE'\n       DEF  LOOP,MAIN\nLOOP   LIMI 0\nMAIN   JMP  LOOP\n       END\n",
       {},
       "yld: the cartridge's program list needs an entry point: give --entry NAME with one of the "
       "DEF'd names MAIN (>601C), LOOP (>6018), or give the program's END statement a start "
       "address\n"},
      {"loader entry",
       "       IDT  'VEC'\n       DEF  START\n       REF  VSBW\nSTART  BLWP @VSBW\n"
       "       END\n",
       {"--entry", "START", "--ea-utilities"},
       "yld: bank 0 REFs the loader's own entries, which a cartridge does not have\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    dir.write("p.x99", linktest::assembled(c.source));
    std::vector<std::string> args = {"--cart", "X", "--title", "XY", "p.x99"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    RunResult run = run_yld(dir, args);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_EQ(run.err, c.error) << c.name;
    // A refused link must leave no ROM file behind that could be taken for a good one.
    EXPECT_FALSE(dir.exists("XC.BIN")) << c.name;
  }
}

// Banks after the first get no generated header and start at >6000 itself: >1FFE + 4 bytes end at
// >8001. The message must name the bank and the module, not just bank 0.
TEST(CartridgeErrors, ABankAfterTheFirstOverflowsByName) {
  TempDir dir;
  dir.write("b0.x99", cart_program("ZERO", ""));
  dir.write("b1.x99", linktest::assembled("       IDT  'FULL'\n       BSS  >1FFE\n       DATA 1,2\n"
                                          "       END\n"));
  RunResult run = run_yld(dir, {"--cart", "X", "--entry", "START", "b0.x99", "--bank", "b1.x99"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "yld: bank 1 overflows its 8 KB: the relocatable segments end at >8001, 2 bytes past "
            ">7FFF (FULL (b1.x99) is the first that does not fit)\n");
}

// Links with one, two and three banks, and checks in the package which ROM files are included,
// which socket each one goes to and which board type the layout names. The & in the title shows
// that the XML is escaped.
TEST(CartridgePackage, HoldsTheRomFilesAsEmulatorsTakeThem) {
  TempDir dir;
  dir.write("b0.x99", cart_program("ZERO", ""));
  dir.write("b1.x99",
            linktest::assembled("       IDT  'ONE'\n       DATA >1111,>1112\n       END\n"));
  // The outputs go to a subdirectory, while the names inside the package must be the bare file
  // names.
  std::filesystem::create_directory(std::filesystem::path(dir.path()) / "out");
  struct Case {
    // The same file may serve as two banks, since each --bank is linked on its own.
    std::vector<std::string> banks;  // after bank 0
    std::string members;             // "name=socket ...", layout.xml and meta-inf.xml aside
    const char* pcb;
  } const cases[] = {
      {{}, "GC.BIN=rom_socket", "standard"},
      {{"b1.x99"}, "GC.BIN=rom_socket GD.BIN=rom2_socket", "paged"},
      {{"b1.x99", "b1.x99"}, "G8.BIN=rom_socket", "paged378"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--cart", "out/G", "--entry",   "START", "--title",
                                     "A&B",    "--rpk", "out/g.rpk", "b0.x99"};
    for (const std::string& b : c.banks) args.insert(args.end(), {"--bank", b});
    RunResult run = run_yld(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "") << c.pcb;
    // The map is sorted by name, so the member list built below has a fixed order whatever the
    // order in the archive.
    std::map<std::string, std::string> members = zip_members(dir.read("out/g.rpk"));
    // The reference stays valid when later lookups insert into the map. A missing layout.xml would
    // give an empty string, and the find below would then fail.
    const std::string& layout = members["layout.xml"];
    EXPECT_NE(layout.find(std::string("<pcb type=\"") + c.pcb + "\">"), std::string::npos)
        << layout;
    EXPECT_EQ(members["meta-inf.xml"],
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<meta-inf>\n  <name>A&amp;B</name>\n"
              "</meta-inf>\n");
    std::string names;
    for (const auto& [name, bytes] : members) {
      if (name == "layout.xml" || name == "meta-inf.xml") continue;
      // <rom id="ID" file="NAME"/> and <socket id="SOCKET" uses="ID"/>
      size_t file = layout.find("file=\"" + name + "\"");
      ASSERT_NE(file, std::string::npos) << layout;
      // Searching backwards from the file attribute finds the id of the same rom element; 4 is the
      // length of id=" and skips to its value.
      size_t id_at = layout.rfind("id=\"", file) + 4;
      std::string id = layout.substr(id_at, layout.find('"', id_at) - id_at);
      size_t uses = layout.find("uses=\"" + id + "\"");
      ASSERT_NE(uses, std::string::npos) << layout;
      // The same backward search from uses finds the id of the socket that refers to this ROM,
      // which ties file and socket together through the id.
      size_t socket_at = layout.rfind("id=\"", uses) + 4;
      std::string socket = layout.substr(socket_at, layout.find('"', socket_at) - socket_at);
      names += (names.empty() ? "" : " ") + name + "=" + socket;
      // The file beside the package, except that three banks go in as whole banks.
      std::string beside = dir.read("out/" + name);
      // G8.BIN on disk ends after the last bank's contents, 2 * 8192 + 4 bytes here, but the
      // package holds 3 * 8192, so the missing zeros are added before comparing.
      if (c.banks.size() > 1) beside.resize(3 * 8192, '\0');
      // Comparing inside EXPECT_TRUE keeps a failure from printing kilobytes of binary data.
      EXPECT_TRUE(bytes == beside) << name;
    }
    EXPECT_EQ(names, c.members);
  }
  // A package of a header of the program's own is named after its file.
  dir.write("own.x99",
            linktest::assembled("       IDT  'OWN'\n       AORG >6000\n       BYTE >AA,1,1,0\n"
                                "       DATA 0,PROG,0,0,0,0\nPROG   DATA 0,GO\n       BYTE 2\n"
                                "       TEXT 'HI'\n       EVEN\nGO     LIMI 0\n       END\n"));
  // With the program's own header and no --title, the name comes from mine.rpk, without the
  // extension and in capitals.
  RunResult own = run_yld(dir, {"--cart", "OWN", "--rpk", "mine.rpk", "own.x99"});
  ASSERT_EQ(own.status, 0) << own.err;
  EXPECT_NE(zip_members(dir.read("mine.rpk"))["meta-inf.xml"].find("<name>MINE</name>"),
            std::string::npos);
}

// These are errors of usage, not of linking: status 2 and the hint about --help, where a refused
// link gives 1. In the --bank a,,b case neither a nor b exists, so the empty name has to be
// reported before the files are looked for.
TEST(CartridgeCommandLine, OptionsThatDoNotGoTogether) {
  struct {
    std::vector<std::string> args;
    const char* message;
  } const cases[] = {
      {{"--bank", "p.x99", "p.x99"}, "yld: --bank needs --cart\n"},
      {{"--title", "T", "p.x99"}, "yld: --title needs --cart\n"},
      {{"--cart", "X", "--ea5", "E", "p.x99"},
       "yld: --cart links for the cartridge space: give it no --ea5, --bin, --object or --disk\n"},
      {{"--cart", "X", "--bank", "a,,b", "p.x99"}, "yld: --bank a,,b: an empty file name\n"},
      {{"--disk", "d.dsk", "p.x99"}, "yld: --disk needs --ea5 or --object\n"},
      {{"--rpk", "p.rpk", "p.x99"}, "yld: --rpk needs --cart\n"},
      {{"--cart", "X", "--rpk", "XC.BIN", "p.x99"}, "yld: two outputs are written to XC.BIN\n"},
  };
  TempDir dir;
  // A valid object file, so that the options alone can cause the failure.
  dir.write("p.x99", cart_program("P", ""));
  for (const auto& c : cases) {
    RunResult run = run_yld(dir, c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_EQ(run.err, std::string(c.message) + "Try 'yld --help' for more information.\n");
  }
}

// Each option is looked for together with its argument as the help shows it, so renaming a
// placeholder also needs a change here.
TEST(CartridgeCommandLine, HelpNamesTheOptions) {
  TempDir dir;
  RunResult help = run_yld(dir, {"--help"});
  for (const char* option :
       {"--cart NAME", "--title TEXT", "--bank FILE[,FILE...]", "--object FILE", "--map-svg FILE",
        "--disk IMAGE", "--rpk FILE", "--disk-size SIZE"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
}

// Small letters are accepted and turned into capitals; brackets and the underscore pass. Refused
// are an empty title, braces, a control character, and 256 characters, a length that the single
// length byte of the entry cannot hold.
TEST(CartridgeTitle, OnlyWhatTheMenuCanShow) {
  std::string title, error;
  EXPECT_TRUE(cartridge_title("Space [war]_2", &title, &error));
  EXPECT_EQ(title, "SPACE [WAR]_2");
  for (std::string bad :
       {std::string(""), std::string("A{B}"), std::string("TAB\tX"), std::string(256, 'A')}) {
    EXPECT_FALSE(cartridge_title(bad, &title, &error)) << bad;
  }
}

}  // namespace
