/*
 * Holds the built-in help for mnemonics, directives and predefined loader names, and looks rows up
 * by name. The three tables are compile-time constants sorted by name, which a check during
 * compilation enforces because the lookup is a binary search. The accessors hand out views of
 * whole tables, while the `find_` functions share one search template and return a pointer to a
 * row, or nullptr. Nothing here changes at run time, so views and pointers stay valid for the
 * whole run.
 */
#include "yls/reference.h"

#include <algorithm>
#include <array>

namespace yls {

namespace {

using S = InstructionSet;

// The operand descriptions shared by many rows are named once, so a change of wording here reaches
// each mnemonic that uses the constant.
constexpr std::string_view TWO = "source, destination (general operands)";
constexpr std::string_view ONE = "operand (a general operand: Rn, *Rn, *Rn+, @address, @address(Rn))";
constexpr std::string_view TO_REG = "source (general), Rn";
constexpr std::string_view IMMEDIATE = "Rn, value";
// Distances count in words from the instruction after the jump. A jump at >1000 has its next
// instruction at >1002, so it reaches from >1002 - 256 = >0F02 up to >1002 + 254 = >1100.
constexpr std::string_view JUMP = "target (within -128..+127 words of the next instruction)";
constexpr std::string_view CRU = "bit displacement from R12 (-128..127)";
// A literal count of 0 does not mean "no shift", which is why the text names R0 as the place the
// count then comes from.
constexpr std::string_view SHIFT = "Rn, count (0..15; 0 takes the count from R0)";

// Each row pairs the help text with the instruction set that the mnemonic belongs to. Rows must
// stay in byte order of their names, where a shorter name comes before a longer one that starts
// with it: SRA, SRAM, SRC, SRL. The stated size must grow with each added row: too many rows do
// not compile, and too few leave empty names at the end, which `sorted_names` rejects. An empty
// operand text means that the mnemonic takes none.
constexpr std::array<MnemonicHelp, 103> MNEMONICS = {{
    {{"A", TWO, "Add words: destination += source; compares the result with 0"}, S::TMS9900},
    {{"AB", TWO, "Add bytes: destination byte += source byte"}, S::TMS9900},
    {{"ABS", ONE, "Absolute value of the operand, in place"}, S::TMS9900},
    {{"AI", IMMEDIATE, "Add immediate: Rn += value"}, S::TMS9900},
    {{"AM", TWO, "Add 32-bit words in memory"}, S::TMS99000},
    {{"ANDI", IMMEDIATE, "AND immediate: Rn &= value"}, S::TMS9900},
    {{"AR", ONE, "Add real (floating point) to the accumulator"}, S::TMS99000},
    {{"B", ONE, "Branch to the operand's address"}, S::TMS9900},
    {{"BIND", ONE, "Branch indirect: to the address the operand holds"}, S::TMS99000},
    {{"BL", ONE, "Branch and link: R11 = return address, then branch"}, S::TMS9900},
    {{"BLSK", IMMEDIATE, "Branch and link through the stack in Rn"}, S::TMS99000},
    {{"BLWP", ONE, "Branch and load workspace pointer: context switch through a WP,PC vector"}, S::TMS9900},
    {{"C", TWO, "Compare words: sets the status from source against destination"}, S::TMS9900},
    {{"CB", TWO, "Compare bytes"}, S::TMS9900},
    {{"CER", "", "Convert extended integer to real"}, S::TMS99000},
    {{"CI", IMMEDIATE, "Compare Rn with an immediate value"}, S::TMS9900},
    {{"CIR", ONE, "Convert integer to real"}, S::TMS99000},
    {{"CKOF", "", "Clock off (external instruction)"}, S::TMS9900},
    {{"CKON", "", "Clock on (external instruction)"}, S::TMS9900},
    {{"CLR", ONE, "Clear the operand to 0"}, S::TMS9900},
    {{"COC", TO_REG, "Compare ones corresponding: EQ when every 1 bit of source is 1 in Rn"}, S::TMS9900},
    {{"CR", TWO, "Compare reals"}, S::TMS99000},
    {{"CRE", "", "Convert real to extended integer"}, S::TMS99000},
    {{"CRI", "", "Convert real to integer"}, S::TMS99000},
    {{"CZC", TO_REG, "Compare zeros corresponding: EQ when every 1 bit of source is 0 in Rn"}, S::TMS9900},
    {{"DEC", ONE, "Decrement the operand by 1"}, S::TMS9900},
    {{"DECT", ONE, "Decrement the operand by 2"}, S::TMS9900},
    {{"DIV", TO_REG, "Divide the 32-bit Rn,Rn+1 by source: quotient in Rn, remainder in Rn+1"}, S::TMS9900},
    {{"DIVS", ONE, "Divide signed: R0,R1 by the operand"}, S::EXTENDED},
    {{"DR", ONE, "Divide the real accumulator"}, S::TMS99000},
    {{"IDLE", "", "Idle until an interrupt"}, S::TMS9900},
    {{"INC", ONE, "Increment the operand by 1"}, S::TMS9900},
    {{"INCT", ONE, "Increment the operand by 2"}, S::TMS9900},
    {{"INV", ONE, "Invert the operand's bits (ones' complement)"}, S::TMS9900},
    {{"JEQ", JUMP, "Jump if equal (EQ set)"}, S::TMS9900},
    {{"JGT", JUMP, "Jump if greater, signed (A> set)"}, S::TMS9900},
    {{"JH", JUMP, "Jump if high, unsigned (L> set and EQ clear)"}, S::TMS9900},
    {{"JHE", JUMP, "Jump if high or equal, unsigned"}, S::TMS9900},
    {{"JL", JUMP, "Jump if low, unsigned"}, S::TMS9900},
    {{"JLE", JUMP, "Jump if low or equal, unsigned"}, S::TMS9900},
    {{"JLT", JUMP, "Jump if less, signed"}, S::TMS9900},
    {{"JMP", JUMP, "Jump unconditionally"}, S::TMS9900},
    {{"JNC", JUMP, "Jump if no carry"}, S::TMS9900},
    {{"JNE", JUMP, "Jump if not equal"}, S::TMS9900},
    {{"JNO", JUMP, "Jump if no overflow"}, S::TMS9900},
    {{"JOC", JUMP, "Jump on carry"}, S::TMS9900},
    {{"JOP", JUMP, "Jump on odd parity"}, S::TMS9900},
    {{"LDCR", "source (general), count (1..16, 0 for 16)", "Load CRU: count bits of source to the CRU lines from R12"}, S::TMS9900},
    {{"LDD", ONE, "Long distance destination: the next instruction's destination in another map"}, S::TMS99000},
    {{"LDS", ONE, "Long distance source: the next instruction's source in another map"}, S::TMS99000},
    {{"LI", IMMEDIATE, "Load immediate: Rn = value"}, S::TMS9900},
    {{"LIMI", "value (interrupt mask 0..15)", "Load interrupt mask immediate"}, S::TMS9900},
    {{"LR", ONE, "Load the real accumulator"}, S::TMS99000},
    {{"LREX", "", "Load or restart execution (external instruction)"}, S::TMS9900},
    {{"LST", "Rn", "Load status register from Rn"}, S::EXTENDED},
    {{"LWP", "Rn", "Load workspace pointer from Rn"}, S::EXTENDED},
    {{"LWPI", "address", "Load workspace pointer immediate"}, S::TMS9900},
    {{"MM", TWO, "Multiply 32-bit words in memory"}, S::TMS99000},
    {{"MOV", TWO, "Move word: destination = source"}, S::TMS9900},
    {{"MOVB", TWO, "Move byte: destination byte = source byte"}, S::TMS9900},
    {{"MPY", TO_REG, "Multiply unsigned: Rn,Rn+1 = Rn * source (32-bit product)"}, S::TMS9900},
    {{"MPYS", ONE, "Multiply signed: R0,R1 = R0 * operand"}, S::EXTENDED},
    {{"MR", ONE, "Multiply the real accumulator"}, S::TMS99000},
    {{"NEG", ONE, "Negate the operand (two's complement)"}, S::TMS9900},
    {{"NEGR", "", "Negate the real accumulator"}, S::TMS99000},
    {{"NOP", "", "No operation (JMP $+2)"}, S::TMS9900},
    {{"ORI", IMMEDIATE, "OR immediate: Rn |= value"}, S::TMS9900},
    {{"RET", "", "Return from a BL: B *R11"}, S::TMS9900},
    {{"RSET", "", "Reset (external instruction): clears the interrupt mask"}, S::TMS9900},
    {{"RT", "", "Return from a BL: B *R11"}, S::TMS9900},
    {{"RTWP", "", "Return with workspace pointer: restores WP, PC and ST from R13-R15"}, S::TMS9900},
    {{"S", TWO, "Subtract words: destination -= source"}, S::TMS9900},
    {{"SB", TWO, "Subtract bytes"}, S::TMS9900},
    {{"SBO", CRU, "Set CRU bit to one"}, S::TMS9900},
    {{"SBZ", CRU, "Set CRU bit to zero"}, S::TMS9900},
    {{"SETO", ONE, "Set the operand to >FFFF"}, S::TMS9900},
    {{"SLA", SHIFT, "Shift left arithmetic"}, S::TMS9900},
    {{"SLAM", "operand, count", "Shift left arithmetic multiple precision"}, S::TMS99000},
    {{"SM", TWO, "Subtract 32-bit words in memory"}, S::TMS99000},
    {{"SOC", TWO, "Set ones corresponding: destination |= source"}, S::TMS9900},
    {{"SOCB", TWO, "Set ones corresponding, bytes"}, S::TMS9900},
    {{"SR", ONE, "Subtract from the real accumulator"}, S::TMS99000},
    {{"SRA", SHIFT, "Shift right arithmetic (the sign bit is kept)"}, S::TMS9900},
    {{"SRAM", "operand, count", "Shift right arithmetic multiple precision"}, S::TMS99000},
    {{"SRC", SHIFT, "Shift right circular"}, S::TMS9900},
    {{"SRL", SHIFT, "Shift right logical (zeros shifted in)"}, S::TMS9900},
    {{"STCR", "destination (general), count (1..16, 0 for 16)", "Store CRU: count bits from the CRU lines at R12 into destination"}, S::TMS9900},
    {{"STR", ONE, "Store the real accumulator"}, S::TMS99000},
    {{"STST", "Rn", "Store status register in Rn"}, S::TMS9900},
    {{"STWP", "Rn", "Store workspace pointer in Rn"}, S::TMS9900},
    {{"SWPB", ONE, "Swap the operand's bytes"}, S::TMS9900},
    {{"SZC", TWO, "Set zeros corresponding: destination &= ~source"}, S::TMS9900},
    {{"SZCB", TWO, "Set zeros corresponding, bytes"}, S::TMS9900},
    {{"TB", CRU, "Test CRU bit: EQ = the bit's value"}, S::TMS9900},
    {{"TCMB", "operand, bit", "Test and clear memory bit"}, S::TMS99000},
    {{"TMB", "operand, bit", "Test memory bit"}, S::TMS99000},
    {{"TSMB", "operand, bit", "Test and set memory bit"}, S::TMS99000},
    {{"U5", "", "The word of CKON (>03A0), for programs that use it otherwise"}, S::TMS9900},
    {{"U6", "", "The word of CKOF (>03C0)"}, S::TMS9900},
    {{"U7", "", "The word of LREX (>03E0)"}, S::TMS9900},
    {{"X", ONE, "Execute the word the operand holds as an instruction"}, S::TMS9900},
    {{"XOP", "source (general), number (0..15)", "Extended operation: context switch through the XOP vector, R11 = source address"}, S::TMS9900},
    {{"XOR", TO_REG, "Exclusive OR: Rn ^= source"}, S::TMS9900},
}};

// These rows carry no instruction set, so they are plain `WordHelp` values. In the operand text
// square brackets mark what may be left out, as in "[entry]" for END, and "..." marks a list that
// may go on. The same rules of order and size hold as for the mnemonics: ENDIF and ENDM follow
// END, and IF comes before IFEQ.
constexpr std::array<WordHelp, 31> DIRECTIVES = {{
    {"AORG", "address", "Absolute origin: what follows is placed at the address"},
    {"BES", "size", "Block ending with symbol: reserves size bytes, the label at the end"},
    {"BSS", "size", "Block starting with symbol: reserves size bytes"},
    {"BYTE", "value, ...", "Bytes of the values"},
    {"COPY", "\"file\"", "Assembles the lines of another file here"},
    {"DATA", "value, ...", "Words of the values (aligned to an even address)"},
    {"DEF", "name, ...", "Makes the names known to other modules (6 characters kept)"},
    {"DORG", "address", "Dummy origin: labels get addresses, nothing is placed"},
    {"DXOP", "name, number", "Defines name as an XOP of that number"},
    {"ELSE", "", "Assembles what follows when the IF was false"},
    {"END", "[entry]", "Ends the source (the Editor/Assembler dialect: with an entry point)"},
    {"ENDIF", "", "Ends an IF block"},
    {"ENDM", "", "Ends a macro definition"},
    {"EQU", "value", "Gives the label the value"},
    {"EVEN", "", "Aligns the location counter to an even address"},
    {"IDT", "'name'", "The module's name in the object file (8 characters)"},
    {"IF", "value", "Assembles what follows when the value is not 0"},
    {"IFEQ", "value", "Assembles what follows when the value is 0"},
    {"IFGE", "value", "Assembles what follows when the value is 0 or more (signed)"},
    {"IFGT", "value", "Assembles what follows when the value is more than 0 (signed)"},
    {"IFLE", "value", "Assembles what follows when the value is 0 or less (signed)"},
    {"IFLT", "value", "Assembles what follows when the value is less than 0 (signed)"},
    {"IFNE", "value", "Assembles what follows when the value is not 0"},
    {"LIST", "[\"file\"]", "Turns the listing on again (or moves it to a file)"},
    {"MACRO", "", "Starts a macro definition named by the label; %1 to %9 are its parameters"},
    {"PAGE", "", "Starts a new listing page"},
    {"REF", "name, ...", "Names defined in other modules (6 characters kept)"},
    {"RORG", "[offset]", "Relocatable origin: what follows is placed relative to the module's base"},
    {"TEXT", "'string'", "Bytes of the string; its first character is the delimiter"},
    {"TITL", "'title'", "The title of the listing's page headers"},
    {"UNL", "", "Turns the listing off"},
}};

// Ordered by name and not by value: DSRLNK with 0x2120 stands before GPLLNK with 0x2100. The rows
// flagged true have values from 0x2022 to 0x2124, and the rows flagged false have values outside
// that range. Rows are laid out several to a line, so a new one goes between its neighbours by
// name, reading across and then down.
constexpr std::array<LoaderName, 25> LOADER_NAMES = {{
    {"DSRLNK", 0x2120, true}, {"GPLLNK", 0x2100, true}, {"GPLWS", 0x83E0, false},
    {"GRMRA", 0x9802, false}, {"GRMRD", 0x9800, false}, {"GRMWA", 0x9C02, false},
    {"GRMWD", 0x9C00, false}, {"KSCAN", 0x2108, true},  {"LOADER", 0x2124, true},
    {"PAD", 0x8300, false},   {"SCAN", 0x000E, false},  {"SOUND", 0x8400, false},
    {"SPCHRD", 0x9000, false}, {"SPCHWT", 0x9400, false}, {"UTLTAB", 0x2022, true},
    {"VDPRD", 0x8800, false}, {"VDPSTA", 0x8802, false}, {"VDPWA", 0x8C02, false},
    {"VDPWD", 0x8C00, false}, {"VMBR", 0x2118, true},   {"VMBW", 0x2110, true},
    {"VSBR", 0x2114, true},   {"VSBW", 0x210C, true},   {"VWTR", 0x211C, true},
    {"XMLLNK", 0x2104, true},
}};

// Binary search over any of the tables; `key` tells it how to get the name out of a row, since a
// mnemonic keeps it one level deeper, in `word`. The rows must be sorted by that same key. The
// comparison is exact, so the caller passes the name in capitals: "mov" does not find "MOV".
template <typename Row>
const Row* find_by_name(std::span<const Row> rows, std::string_view name,
                        std::string_view (*key)(const Row&)) {
  // Finds the first row whose name is not less than the one wanted, in about seven comparisons for
  // the 103 mnemonics.
  auto it = std::lower_bound(rows.begin(), rows.end(), name,
                             [&](const Row& r, std::string_view n) { return key(r) < n; });
  // The row found may be just the next larger name, so it is compared again: "BLX" lands on "C"
  // and gives nullptr. The test against `end()` must come first, because a name behind the last
  // row, such as "ZZZ", leaves no row to read.
  return it != rows.end() && key(*it) == name ? &*it : nullptr;
}

// Evaluated by the compiler through the assertion below, so the check costs nothing at run time. A
// further table that is searched with `find_by_name` needs its own loop here.
constexpr bool sorted_names() {
  // Compares each row with the one before it, starting at 1 so that `i - 1` is valid. The strict
  // comparison refuses a repeated name as well as a wrong order; with a repeat, the search would
  // only ever return the first of the two rows.
  for (size_t i = 1; i < MNEMONICS.size(); ++i)
    if (!(MNEMONICS[i - 1].word.name < MNEMONICS[i].word.name)) return false;
  for (size_t i = 1; i < DIRECTIVES.size(); ++i)
    if (!(DIRECTIVES[i - 1].name < DIRECTIVES[i].name)) return false;
  for (size_t i = 1; i < LOADER_NAMES.size(); ++i)
    if (!(LOADER_NAMES[i - 1].name < LOADER_NAMES[i].name)) return false;
  return true;
}
// A row put in the wrong place stops the build here. Without this the search could pass over names
// that are in the table, and their help would just be absent.
static_assert(sorted_names(), "the tables are searched by halves");

}  // namespace

// The view refers to the table itself and copies no rows; callers walking it get the names in
// alphabetical order.
std::span<const MnemonicHelp> mnemonics() { return MNEMONICS; }
std::span<const WordHelp> directives() { return DIRECTIVES; }
std::span<const LoaderName> loader_names() { return LOADER_NAMES; }

// Gives the row with its instruction set, so the caller can tell where the mnemonic is available.
// An unknown name, the empty one included, gives nullptr, and the result has to be tested before
// use.
const MnemonicHelp* find_mnemonic_help(std::string_view name) {
  // The row type is spelled out because the compiler could not deduce it: turning the array into a
  // span and the lambda into a function pointer are conversions, and those are not considered
  // during deduction. The lambda must capture nothing, or it would not convert to a pointer.
  return find_by_name<MnemonicHelp>(MNEMONICS, name, [](const MnemonicHelp& r) { return r.word.name; });
}
// Searches the directives alone, so a mnemonic such as "MOV" gives nullptr here; a caller that
// does not know the kind of a word has to ask both functions.
const WordHelp* find_directive_help(std::string_view name) {
  return find_by_name<WordHelp>(DIRECTIVES, name, [](const WordHelp& r) { return r.name; });
}
// Matches the full name only: "VDP" finds nothing, although several rows begin with it.
const LoaderName* find_loader_name(std::string_view name) {
  return find_by_name<LoaderName>(LOADER_NAMES, name, [](const LoaderName& r) { return r.name; });
}

}  // namespace yls
