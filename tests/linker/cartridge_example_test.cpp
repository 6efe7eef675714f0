// The cartridge examples linked into ROM files as their comments and the manual say.
#include <gtest/gtest.h>

#include <filesystem>

#include "linker/link_support.h"

namespace {

// Reads from the source tree through YOL_SOURCE_DIR, so the tests find the examples whatever
// directory they run in.
std::string example(const std::string& name) {
  return read_file((std::filesystem::path(YOL_SOURCE_DIR) / "examples" / name).string());
}

TEST(CartridgeExamples, GeneratedHeaderBeforeTheRelocatableProgram) {
  TempDir dir;
  dir.write("hellocart.x99", linktest::assembled(example("hellocart.yol")));
  RunResult run =
      linktest::run_yld(dir, {"--cart", "HELLO", "--title", "HELLO CARTRIDGE", "--entry", "START",
                              "--map", "hello.map", "--map-svg", "hello.svg", "hellocart.x99"});
  ASSERT_EQ(run.status, 0) << run.err;
  // --cart HELLO gives the base name, and a single bank is written with C added to it.
  std::string rom = dir.read("HELLOC.BIN");
  ASSERT_GT(rom.size(), 0x28u);
  EXPECT_EQ(linktest::word_at(rom, 0), 0xAA01u);
  // The 16 fixed bytes are followed by a link word, a start address and a length byte (5 bytes),
  // then the title: 36 = >24, so START lands at >6024.
  EXPECT_EQ(linktest::word_at(rom, 0x12), 0x6024u);  // 16 + 5 + 15 characters, even already
  EXPECT_EQ(rom.substr(0x14, 16), "\x0FHELLO CARTRIDGE");
  EXPECT_EQ(linktest::word_at(rom, 0x24), 0x02E0u);  // LWPI >8300
  EXPECT_EQ(linktest::word_at(rom, 0x26), 0x8300u);
  EXPECT_NE(dir.read("hello.map").find("program \"HELLO CARTRIDGE\" at >6024"), std::string::npos);
  EXPECT_NE(dir.read("hello.svg").find("HELLOCRT"), std::string::npos);
}

TEST(CartridgeExamples, OwnHeaderKeptByteForByte) {
  TempDir dir;
  Assembly a = assemble_text(example("cart.yol"), {"--dialect=ea"},
                             {{"equates.a99", example("equates.a99")}});
  ASSERT_EQ(a.run.status, 0) << a.run.out;
  dir.write("cart.x99", a.object);
  RunResult run = linktest::run_yld(dir, {"--cart", "CART", "cart.x99"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The same object linked without --cart is the reference: if a header were generated or a byte
  // moved, the two images would differ.
  ASSERT_EQ(linktest::run_yld(dir, {"--bin", "raw.bin", "cart.x99"}).status, 0);
  EXPECT_EQ(dir.read("CARTC.BIN"), dir.read("raw.bin"));
  EXPECT_EQ(linktest::word_at(dir.read("CARTC.BIN"), 6), 0x6010u);
}

}  // namespace
