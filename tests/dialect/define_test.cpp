// Symbols given on the command line with --define: build variants selected by IF, an EQU that
// keeps a default, and the arguments that make a bad command line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_support.h"

namespace {

// The IF block places 1 when DEBUG is not zero and 2 when it is; the last DATA then shows the
// value itself, so two words tell both the branch and the number.
const char VARIANTS[] = "\tIF DEBUG\n\tDATA 1\n\tELSE\n\tDATA 2\n\tENDIF\n\tDATA DEBUG\n\tEND\n";

struct VariantCase {
  const char* argument;
  std::vector<std::string> words;
};

TEST(Define, SelectsTheVariant) {
  // A name without a value gets 1. Values may be decimal, or hexadecimal after > or 0x, up to
  // 65535 (FFFF). The row with debug in lower case sets the same symbol as DEBUG, and its 0 takes
  // the ELSE branch: 0002, then 0000.
  const VariantCase cases[] = {
      {"--define=DEBUG", {"0000:0001", "0002:0001"}},
      {"--define=debug=0", {"0000:0002", "0002:0000"}},
      {"--define=DEBUG=65535", {"0000:0001", "0002:FFFF"}},
      {"--define=DEBUG=>1f", {"0000:0001", "0002:001F"}},
      {"--define=DEBUG=0x8000", {"0000:0001", "0002:8000"}},
  };
  for (const VariantCase& c : cases) {
    Assembly a = assemble_text(VARIANTS, {c.argument});
    EXPECT_EQ(object_words(a.object), c.words) << c.argument;
    EXPECT_EQ(a.run.status, 0) << c.argument << a.run.out;
  }
}

TEST(Define, OverridesAnEquWithAWarningThatIsNoError) {
  Assembly a = assemble_text("DEBUG\tEQU 0\n\tDATA DEBUG\n\tEND\n", {"--define=DEBUG=5"});
  // The EQU line still runs but loses: DATA places the 5 of the command line, not 0.
  EXPECT_EQ(object_words(a.object), std::vector<std::string>{"0000:0005"});
  EXPECT_EQ(console_messages(a.run.out),
            std::vector<std::string>{
                "WARNING: Command-line value >0005 replaces EQU value >0000 of DEBUG"});
  // The warning is printed but not counted, so the exit status stays 0.
  EXPECT_NE(a.run.out.find("Errors: 0\n"), std::string::npos) << a.run.out;
  EXPECT_EQ(a.run.status, 0);
}

TEST(Define, ALabelOfThatNameIsAnError) {
  // The label stands where the symbol's value is, so only the check for the name reports it.
  Assembly a = assemble_text("\tDATA 0\nLEVEL\tDATA LEVEL\n\tEND\n", {"--define=LEVEL=2"});
  // DATA 0 fills one word, which puts LEVEL at 0002, the same number as the 2 given on the command
  // line.
  EXPECT_EQ(object_words(a.object), (std::vector<std::string>{"0000:0000", "0002:0002"}));
  EXPECT_EQ(console_messages(a.run.out),
            std::vector<std::string>{"Label of a name given with --define: LEVEL"});
  EXPECT_EQ(a.run.status, 1);
}

TEST(Define, BadArgumentsMakeABadCommandLine) {
  // Rows cover an empty name, a name that starts with a digit, values one above FFFF in both
  // notations, 0x without digits, a hexadecimal digit in a decimal number, an empty value, a
  // hyphen in a name and a negative value.
  const std::vector<std::string> bad[] = {
      {"--define="},         {"--define=1X"},   {"--define=X=65536"},
      {"--define=X=>10000"}, {"--define=X=0x"}, {"--define=X=12A"},
      {"--define=X="},       {"--define=X-Y"},  {"--define=X=-1"},
  };
  for (const std::vector<std::string>& arguments : bad) {
    Assembly a = assemble_text("\tEND\n", arguments);
    // Status 2 stands for a bad command line; errors in the source give 1.
    EXPECT_EQ(a.run.status, 2) << arguments[0];
    EXPECT_NE(a.run.out.find("Bad value in option --define\n"), std::string::npos) << a.run.out;
  }
  // While the registers are predefined their values stay.
  Assembly reg = assemble_text("\tEND\n", {"--define=r5=3"});
  EXPECT_EQ(reg.run.status, 2);
  EXPECT_NE(reg.run.out.find("Register symbol given with --define: r5\n"), std::string::npos) << reg.run.out;
  // -pn leaves the register names undefined, so R5 is an ordinary symbol and DATA R5 places the 3.
  Assembly without_registers = assemble_text("\tDATA R5\n\tEND\n", {"--define=R5=3", "-pn"});
  EXPECT_EQ(object_words(without_registers.object), std::vector<std::string>{"0000:0003"});
  // Names are compared without regard to case, so a repeats A; the message quotes the second
  // spelling.
  Assembly twice = assemble_text("\tEND\n", {"--define=A=1", "--define=a"});
  EXPECT_EQ(twice.run.status, 2);
  EXPECT_NE(twice.run.out.find("Symbol defined twice on the command line: a\n"), std::string::npos)
      << twice.run.out;
}

}  // namespace
