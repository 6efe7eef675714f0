/*
 * Checks that load_program turns object files, program files, cartridge ROMs, packages and raw
 * images into a LoadedProgram, and that address text, ranges and start states resolve as expected.
 * Most tests write small assembly sources into a temporary directory, run the assembler, linker or
 * disk tool on them in the same process, then load what those tools left there. The steps depend
 * on one another through that directory, so a source must be assembled before it is linked, and
 * linked before it is wrapped or packed. The remaining tests write bytes by hand or call the
 * parsers directly.
 */
#include "sim/loader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "linker/run.h"
#include "support/run_support.h"
#include "ydisk/ydisk.h"

namespace {

/// Assembles a source in dir as NAME.x99 with yol in-process.
void assemble(const TempDir& dir, const std::string& name, const std::string& source,
              const std::string& option = "--dialect=native") {
  // The source must be on disk before yol runs. The file gets the .yol ending here, while yol is
  // given the bare name.
  dir.write(name + ".yol", source);
  RunResult r = run_in_process(dir, {"-o" + name, option, name});
  // ASSERT_EQ needs a function returning void. On failure it leaves this helper only; the calling
  // test goes on with its next statement.
  ASSERT_EQ(r.status, 0) << r.out;
}

void yld(const TempDir& dir, std::vector<std::string> args) {
  // The entry point expects argv[0] to be the program's name, so it is put in front of the
  // caller's arguments. The vector is taken by value, which leaves the caller's copy as it was.
  args.insert(args.begin(), "yld");
  RunResult r = run_entry_in_process(dir, args, [](int argc, char** v, const Console& c) {
    return run_linker(argc, v, c);
  });
  ASSERT_EQ(r.status, 0) << r.err;
}

void ydisk(const TempDir& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "ydisk");
  RunResult r = run_entry_in_process(dir, args, run_ydisk);
  ASSERT_EQ(r.status, 0) << r.err;
}

/// Load options written in one expression.
struct Opts : LoadOptions {
  // Opts adds no fields of its own, so copying it into a plain LoadOptions, as load() and the case
  // table do, loses nothing.
  explicit Opts(std::vector<std::string> f) { files = std::move(f); }
  // Each setter returns the object itself so that calls can be chained. The reference may point to
  // a temporary, so it has to be copied before the full expression ends, as passing it to load()
  // does.
  Opts& base_at(uint16_t b) { base = b; return *this; }
  Opts& entry_at(std::string e) { entry = std::move(e); return *this; }
  Opts& load_at(std::string a) { load = std::move(a); return *this; }
  Opts& symbols_from(std::string f) { symbol_file = std::move(f); return *this; }
};

// Keeps the result, the program and the messages together, so that a test can still read the
// errors after a refused load.
struct Loaded {
  bool ok = false;
  LoadedProgram program;
  std::vector<std::string> errors;
};

Loaded load(const TempDir& dir, LoadOptions options) {
  // Tests name files relative to the temporary directory; the full path is added here, on a
  // by-value copy of the options.
  for (std::string& f : options.files) f = dir.path() + "/" + f;
  // An empty name means no symbol file. Prefixing it as well would turn it into the path of the
  // directory.
  if (!options.symbol_file.empty()) options.symbol_file = dir.path() + "/" + options.symbol_file;
  Loaded l;
  l.ok = load_program(options, &l.program, &l.errors);
  return l;
}

/// The loaded byte at an address, -1 when nothing loaded it.
int byte_at(const LoadedProgram& p, uint32_t address) {
  // The end of a block is exclusive: 14 bytes at >A000 cover >A000 to >A00D, and >A00E gives -1.
  // The int result keeps -1 apart from a loaded >FF.
  for (const MemoryBlock& b : p.memory) {
    if (address >= b.address && address < b.address + b.bytes.size())
      return b.bytes[address - b.address];
  }
  return -1;
}

std::string errors_of(const Loaded& l) {
  std::string text;
  for (const std::string& e : l.errors) text += e + "\n";
  return text;
}

// A module of two routines, the first the entry point (END START writes it in the
// Editor/Assembler dialect).
constexpr char MAIN_SOURCE[] =
    "       DEF  START,LOOP\n"
    "       REF  HELPER\n"
    "START  LWPI >8300\n"
    "LOOP   BL   @HELPER\n"
    "       JMP  LOOP\n"
    "       END  START\n";
// Four bytes long, INC and B *R11 at one word each, which fixes the addresses the tests expect
// after it.
constexpr char HELPER_SOURCE[] =
    "       DEF  HELPER\n"
    "HELPER INC  R0\n"
    "       B    *R11\n"
    "       END\n";

TEST(LoadObjects, LinkedInProcessWithSymbolsEntryAndBase) {
  TempDir dir;
  // The dialect matters: only with ea does END START put the entry point into the object, which
  // the check for >A000 without a warning path relies on.
  assemble(dir, "main", MAIN_SOURCE, "--dialect=ea");
  assemble(dir, "helper", HELPER_SOURCE);
  Loaded l = load(dir, Opts({"main.x99", "helper.x99"}));
  ASSERT_TRUE(l.ok) << errors_of(l);
  EXPECT_EQ(l.program.kind, ProgramKind::OBJECT);
  EXPECT_TRUE(l.program.ea_utilities);
  // High memory from >A000: main's 10 bytes, then the helper; BL's operand linked to HELPER.
  EXPECT_EQ(l.program.entry, 0xA000);
  // LWPI and BL take 4 bytes each and JMP takes 2, so HELPER follows at >A000 + 10 = >A00A. The
  // lower-case name shows that lookup ignores case.
  EXPECT_EQ(l.program.symbols.find("helper"), 0xA00A);
  EXPECT_EQ(byte_at(l.program, 0xA006), 0xA0);
  EXPECT_EQ(byte_at(l.program, 0xA007), 0x0A);
  EXPECT_EQ(byte_at(l.program, 0xA00E), -1);

  // LOOP comes after the 4-byte LWPI, so a base of >B000 puts it at >B004. The named entry
  // replaces the one in the object.
  Loaded based = load(dir, Opts({"main.x99", "helper.x99"}).base_at(0xB000).entry_at("LOOP"));
  ASSERT_TRUE(based.ok) << errors_of(based);
  EXPECT_EQ(based.program.entry, 0xB004);
  Loaded offset = load(dir, Opts({"main.x99", "helper.x99"}).entry_at("HELPER+2"));
  EXPECT_EQ(offset.program.entry, 0xA00C);
}

TEST(LoadObjects, FaultsAreReported) {
  TempDir dir;
  assemble(dir, "main", MAIN_SOURCE);
  assemble(dir, "helper", HELPER_SOURCE);
  dir.write("text.txt", "hello\n");
  struct {
    LoadOptions options;
    const char* message;
  } const cases[] = {
      {Opts({"main.x99"}), "HELPER"},  // an open REF
      {Opts({"missing.x99"}), "missing.x99"},
      {Opts({"text.txt"}), "not an object file, program file, cartridge ROM or package"},
      {Opts({"main.x99", "helper.x99"}).entry_at("NOWHERE"), "no symbol NOWHERE"},
  };
  // Each case must both fail and name its cause; checking the failure alone would let a load
  // refused for another reason pass.
  for (const auto& c : cases) {
    Loaded l = load(dir, c.options);
    EXPECT_FALSE(l.ok);
    EXPECT_NE(errors_of(l).find(c.message), std::string::npos) << errors_of(l);
  }
}

/// A program of more than one program file's bytes at >A000: 5,000 words, the first LWPI.
std::string big_source() {
  std::string source = "       DEF  START\n       AORG >A000\nSTART  LWPI >8300\n";
  for (int i = 0; i < 5000; i++) source += "       DATA " + std::to_string(i) + "\n";
  return source + "       END  START\n";
}

TEST(LoadObjects, WithoutAnEntryPointAUsualNameOrAHint) {
  TempDir dir;
  assemble(dir, "helper", HELPER_SOURCE);
  Loaded l = load(dir, Opts({"helper.x99"}));
  ASSERT_TRUE(l.ok) << errors_of(l);  // it can still be disassembled
  StartState start;
  std::string error;
  // Loading succeeds and the refusal comes only when a start is asked for. HELPER is at >A000 in
  // the hint because it is loaded here without main in front of it.
  EXPECT_FALSE(start_state(l.program, {}, 1, &start, &error));
  EXPECT_NE(error.find("no entry point (the objects hold none): give --entry NAME with the "
                       "DEF'd name HELPER (>A000)"),
            std::string::npos)
      << error;
  // The Editor/Assembler would ask for a name; START is taken, and the run says so.
  assemble(dir, "main", MAIN_SOURCE);  // END START writes no entry in yol's dialect
  l = load(dir, Opts({"main.x99", "helper.x99"}));
  ASSERT_TRUE(l.ok) << errors_of(l);
  EXPECT_EQ(l.program.entry, 0xA000);
  ASSERT_EQ(l.program.warnings.size(), 1u);
  EXPECT_EQ(l.program.warnings[0],
            "no entry point in the objects: the run starts at START (>A000); --entry starts "
            "elsewhere");
}

TEST(LoadProgramFiles, TheChainIsFollowedAndStartsAtTheFirstLoadAddress) {
  TempDir dir;
  assemble(dir, "big", big_source());
  // The 10,004 bytes are split by the linker into BIG1 and BIG2. The load below names only BIG1,
  // so the second file has to be found by following the chain.
  yld(dir, {"--ea5", "BIG1", "big.x99"});
  ASSERT_TRUE(dir.exists("BIG2"));
  Loaded l = load(dir, Opts({"BIG1"}));
  ASSERT_TRUE(l.ok) << errors_of(l);
  EXPECT_EQ(l.program.kind, ProgramKind::PROGRAM_FILE);
  EXPECT_EQ(l.program.entry, 0xA000);
  ASSERT_EQ(l.program.memory.size(), 1u);  // the two files' bytes join up
  // LWPI with its operand is 4 bytes, then 5,000 DATA words of 2 bytes: 10,004 in all.
  EXPECT_EQ(l.program.memory[0].bytes.size(), 4u + 2 * 5000);
  EXPECT_EQ(l.program.files_read.size(), 2u);
  // Word 4999 at >A004 + 2*4999.
  EXPECT_EQ(byte_at(l.program, 0xA004 + 2 * 4999), 4999 >> 8);
  EXPECT_EQ(byte_at(l.program, 0xA005 + 2 * 4999), 4999 & 0xFF);

  // In TIFILES headers, as the files come off a disk.
  ydisk(dir, {"tifiles", "BIG1", "-o", "T1"});
  ydisk(dir, {"tifiles", "BIG2", "-o", "T2"});
  Loaded wrapped = load(dir, Opts({"T1"}));
  ASSERT_TRUE(wrapped.ok) << errors_of(wrapped);
  EXPECT_EQ(wrapped.program.memory[0].bytes, l.program.memory[0].bytes);

  // BIG2 is removed last, since the loads and the wrapping above need it.
  std::remove((dir.path() + "/BIG2").c_str());
  Loaded broken = load(dir, Opts({"BIG1"}));
  EXPECT_FALSE(broken.ok);
  EXPECT_NE(errors_of(broken).find("BIG2"), std::string::npos) << errors_of(broken);
  EXPECT_NE(errors_of(broken).find("says that another file follows"), std::string::npos);
}

TEST(LoadProgramFiles, AHeaderThatDoesNotFitIsRefused) {
  TempDir dir;
  // The explicit length keeps the zero bytes; without it the string would end at the first one and
  // be empty.
  dir.write("P", std::string("\x00\x00\x00\x40\xA0\x00\x12\x34", 8));
  Loaded l = load(dir, Opts({"P"}).load_at(""));
  EXPECT_FALSE(l.ok);
}

// The IDT name is what the cartridge's program list later shows as HELLO.
constexpr char CART_SOURCE[] =
    "       IDT  'HELLO'\n"
    "       DEF  START\n"
    "START  LWPI >8300\n"
    "       JMP  START\n"
    "       END\n";
// Its first word is easy to recognise, so finding >BE and >EF at the start of bank 1 proves that
// the banks are in the right order.
constexpr char BANK1_SOURCE[] =
    "       DEF  OTHER\n"
    "OTHER  DATA >BEEF\n"
    "       END\n";

TEST(LoadCartridges, StartThroughTheHeadersProgramList) {
  TempDir dir;
  assemble(dir, "cart", CART_SOURCE);
  yld(dir, {"--cart", "GAME", "--entry", "START", "cart.x99"});
  Loaded l = load(dir, Opts({"GAMEC.BIN"}));
  ASSERT_TRUE(l.ok) << errors_of(l);
  EXPECT_EQ(l.program.kind, ProgramKind::CARTRIDGE);
  EXPECT_FALSE(l.program.ea_utilities);
  ASSERT_EQ(l.program.banks.size(), 1u);
  std::vector<CartridgeProgram> programs;
  std::string error;
  // The ASSERTs here guard the indexing that follows: an empty list would make programs[0]
  // invalid.
  ASSERT_TRUE(cartridge_programs(l.program.banks[0], &programs, &error)) << error;
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].name, "HELLO");
  StartState start;
  // Programs are numbered from 1, so 1 picks programs[0], and 2 is refused below because the list
  // has one entry.
  ASSERT_TRUE(start_state(l.program, l.program.banks[0], 1, &start, &error)) << error;
  EXPECT_EQ(start.pc, programs[0].start);
  EXPECT_EQ(start.wp, 0x83E0);
  EXPECT_EQ(start.st, 0);
  EXPECT_FALSE(start_state(l.program, l.program.banks[0], 2, &start, &error));
  EXPECT_EQ(error, "--program 2: the cartridge lists 1 program: 1 HELLO");

  // The package holds the same ROM.
  ydisk(dir, {"rpk", "GAME.rpk", "GAMEC.BIN"});
  Loaded package = load(dir, Opts({"GAME.rpk"}));
  ASSERT_TRUE(package.ok) << errors_of(package);
  EXPECT_EQ(package.program.banks, l.program.banks);
}

TEST(LoadCartridges, TwoBanksAsTwoFilesOneFileAndAPackage) {
  TempDir dir;
  assemble(dir, "cart", CART_SOURCE);
  assemble(dir, "bank1", BANK1_SOURCE);
  yld(dir, {"--cart", "TWO", "--entry", "START", "--bank", "bank1.x99", "cart.x99"});
  Loaded c = load(dir, Opts({"TWOC.BIN"}));  // TWOD.BIN beside it is taken too
  Loaded eight = load(dir, Opts({"TWO8.BIN"}));
  Loaded both = load(dir, Opts({"TWOC.BIN", "TWOD.BIN"}));
  ydisk(dir, {"rpk", "TWO.rpk", "TWOC.BIN", "TWOD.BIN"});
  Loaded package = load(dir, Opts({"TWO.rpk"}));
  // Four ways of giving the same two banks must load alike, so they share one set of checks.
  for (const Loaded* l : {&c, &eight, &both, &package}) {
    ASSERT_TRUE(l->ok) << errors_of(*l);
    ASSERT_EQ(l->program.banks.size(), 2u);
    EXPECT_EQ(l->program.banks[0].size(), 8192u);
    EXPECT_EQ(l->program.banks[1][0], 0xBE);
    EXPECT_EQ(l->program.banks[1][1], 0xEF);
  }
}

TEST(LoadCartridges, BadRomsAndHeaders) {
  TempDir dir;
  dir.write("SHORTC.BIN", std::string(100, '\xAA'));
  dir.write("SHORTD.BIN", std::string(100, '\0'));
  Loaded l = load(dir, Opts({"SHORTC.BIN"}));
  EXPECT_FALSE(l.ok);
  EXPECT_NE(errors_of(l).find("must hold 8192 bytes"), std::string::npos) << errors_of(l);

  std::vector<CartridgeProgram> programs;
  std::string error;
  // A ROM of 64 bytes covers >6000 to >603F. The same array is altered step by step below, so each
  // check depends on the bytes set before it.
  std::vector<uint8_t> rom(64);
  EXPECT_FALSE(cartridge_programs(rom, &programs, &error));
  EXPECT_EQ(error, "the cartridge ROM has no header (no >AA at >6000)");
  // With >AA in place the header is accepted, and bytes 6 and 7 are followed as the address of the
  // first list entry, high byte first.
  rom[0] = 0xAA;
  rom[6] = 0x60;
  rom[7] = 0x10;  // an entry at >6010 that links to itself
  rom[16] = 0x60;
  rom[17] = 0x10;
  EXPECT_FALSE(cartridge_programs(rom, &programs, &error));
  EXPECT_EQ(error, "the header's program list loops");
  // >603E is offset 62, which leaves room for one word only, too little for a whole entry.
  rom[7] = 0x3E;  // an entry too close to the end of the ROM
  EXPECT_FALSE(cartridge_programs(rom, &programs, &error));
  EXPECT_EQ(error, "the header's program list reaches >603E, outside the ROM");
}

TEST(LoadRawImages, AtTheLoadAddressWithSymbolsFromAFile) {
  TempDir dir;
  dir.write("image.bin", std::string("\x02\xE0\x83\x00\x10\xFF", 6));
  dir.write("image.sym", ">A000 START\n>A004 SPIN\n");
  // Both the load address and the entry are symbols, so the symbol file has to be read before
  // either can be resolved.
  Loaded l = load(dir, Opts({"image.bin"}).entry_at("SPIN").load_at("START").symbols_from("image.sym"));
  ASSERT_TRUE(l.ok) << errors_of(l);
  EXPECT_EQ(l.program.kind, ProgramKind::RAW);
  EXPECT_EQ(l.program.entry, 0xA004);
  EXPECT_EQ(byte_at(l.program, 0xA005), 0xFF);
  // Six bytes from >FFFC would end at >10002, beyond the 64K address space.
  Loaded plain = load(dir, Opts({"image.bin"}).load_at(">FFFC"));
  EXPECT_FALSE(plain.ok);
  EXPECT_NE(errors_of(plain).find("past the end of memory"), std::string::npos);
  Loaded at = load(dir, Opts({"image.bin"}).load_at("0x100"));
  ASSERT_TRUE(at.ok);
  EXPECT_EQ(at.program.entry, 0x100);  // the load address without --entry
  dir.write("bad.sym", ">A000 START\nnonsense\n");
  Loaded bad = load(dir, Opts({"image.bin"}).load_at("0").symbols_from("bad.sym"));
  EXPECT_FALSE(bad.ok);
  EXPECT_NE(errors_of(bad).find("bad.sym:2: expected '>ADDR NAME'"), std::string::npos)
      << errors_of(bad);
}

TEST(Addresses, NumbersSymbolsAndOffsets) {
  SymbolMap symbols;
  symbols.add("START", 0xA000);
  // END is placed so that END+2 is exactly >10000, which separates the two limits in the table:
  // the limit itself is accepted, one above it is refused.
  symbols.add("END", 0xFFFE);
  struct {
    const char* text;
    uint32_t limit;
    int64_t value;  // -1: refused
    const char* error;
  } const cases[] = {
      {">A000", 0xFFFF, 0xA000, ""},
      {"0xa000", 0xFFFF, 0xA000, ""},
      {"40960", 0xFFFF, 40960, ""},
      {"start", 0xFFFF, 0xA000, ""},
      {"START+2", 0xFFFF, 0xA002, ""},
      {"START+>10", 0xFFFF, 0xA010, ""},
      {"START-0x2", 0xFFFF, 0x9FFE, ""},
      {"END+2", 0x10000, 0x10000, ""},
      {"END+2", 0xFFFF, -1, "END+2: the address is out of range"},
      {"65536", 0xFFFF, -1, "65536: the address is out of range"},
      {"NOPE", 0xFFFF, -1, "NOPE: no symbol NOPE is known"},
      {"START+X", 0xFFFF, -1,
       "START+X: expected an address (>HHHH, 0xHHHH, decimal, a symbol or SYMBOL+N)"},
      {">", 0xFFFF, -1, ">: expected an address (>HHHH, 0xHHHH, decimal, a symbol or SYMBOL+N)"},
  };
  for (const auto& c : cases) {
    uint32_t value = 0;
    std::string error;
    bool ok = parse_address(c.text, symbols, c.limit, &value, &error);
    EXPECT_EQ(ok, c.value >= 0) << c.text;
    if (ok) {
      EXPECT_EQ(value, c.value) << c.text;
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  SimRange range;
  std::string error;
  // Both sides accept symbol expressions. Equal ends and a lone address are refused, so a range
  // needs two different addresses.
  ASSERT_TRUE(parse_range("START:START+4", symbols, &range, &error)) << error;
  EXPECT_EQ(range.first, 0xA000u);
  EXPECT_EQ(range.end, 0xA004u);
  EXPECT_FALSE(parse_range("START:START", symbols, &range, &error));
  EXPECT_FALSE(parse_range("START", symbols, &range, &error));
  // The text uses a symbol below the address plus a hexadecimal offset: >A012 - >A000 = >12. >9000
  // lies below both symbols and stays a number; an exact match has no offset.
  EXPECT_EQ(symbols.describe(0xA012), "START+>12");
  EXPECT_EQ(symbols.describe(0x9000), ">9000");
  EXPECT_EQ(symbols.describe(0xFFFE), "END");
}

}  // namespace
