/*
 * Reads an assembler listing line by line and works out which lines show a placed word, at which
 * final address, and which of them begin an instruction. A line with the fixed object columns
 * either starts a statement or continues the one before, and a continuation takes over what was
 * decided for the first line. Whether a statement was moved by the module's base is found by
 * comparing its listed word with the loaded memory. The words of a macro call have no source text
 * of their own, so their instructions are found by decoding memory.
 */
#include "ysim/listing_lines.h"

#include <algorithm>
#include <iterator>

#include "common/ascii_case.h"
#include "isa/isa.h"
#include "sim/disassembler.h"

namespace {

// Capital digits only, so lower-case text in the columns does not pass for an address or a word.
bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Looks at the first four characters and ignores what follows; value is left alone on failure.
bool read_hex4(std::string_view text, uint16_t* value) {
  if (text.size() < 4) return false;
  uint16_t v = 0;
  for (int i = 0; i < 4; i++) {
    char c = text[i];
    if (!is_hex_digit(c)) return false;
    v = static_cast<uint16_t>(v << 4 | (c <= '9' ? c - '0' : c - 'A' + 10));
  }
  *value = v;
  return true;
}

/// The operation of a source line: after the label, if any.
std::string operation_of(std::string_view source) {
  // A first column that is not blank holds a label, which is skipped: "LOOP mov R1,R2" gives
  // "MOV". A comment line or a lone label gives the empty text.
  if (source.empty() || source[0] == '*') return "";
  size_t i = 0;
  if (source[0] != ' ') {
    while (i < source.size() && source[i] != ' ') i++;
  }
  while (i < source.size() && source[i] == ' ') i++;
  std::string op;
  while (i < source.size() && source[i] != ' ')
    op += static_cast<char>(to_upper_ascii(static_cast<unsigned char>(source[i++])));
  return op;
}

// Words are stored high byte first, and an odd address is rounded down to its word. The image must
// hold all 65536 bytes.
uint16_t word_at(std::span<const uint8_t> image, uint16_t address) {
  return static_cast<uint16_t>(image[address & 0xFFFE] << 8 | image[(address & 0xFFFE) + 1]);
}

/// Directives that show a value in the word column without placing it.
constexpr const char* NOT_PLACING[] = {"EQU",  "SET",  "DEF",  "REF",  "SREF", "IDT",  "AORG",
                                       "RORG", "DORG", "BSS",  "BES",  "END",  "COPY", "EVEN",
                                       "PAGE", "TITL", "LIST", "UNL",  "LOAD", "DXOP", "CSEG",
                                       "CEND", "DSEG", "DEND", "PSEG", "PEND", "IF",   "ELSE",
                                       "ENDIF", "MACRO", "ENDM", "OPTION", "DFOP", "SYMBOL"};

/// The bytes of the instruction at an address as loaded, or 0 when its word is none.
int instruction_bytes(std::span<const uint8_t> image, uint16_t address) {
  // A TMS9900 instruction has at most three words: the opcode and one extra word for each of two
  // operands. The cast wraps past >FFFF to 0.
  uint16_t words[3];
  for (int k = 0; k < 3; k++) words[k] = word_at(image, static_cast<uint16_t>(address + 2 * k));
  if (isa::decode(words[0]) == isa::Op::ILLEGAL) return 0;
  return 2 * disassemble(address, words, nullptr).words;
}

}  // namespace

std::vector<ListingLine> listing_lines(std::string_view listing, uint16_t base,
                                       std::span<const uint8_t> image) {
  // The entries' texts are views into listing, so the caller must keep that buffer alive while
  // using them.
  std::vector<ListingLine> lines;
  int previous_number = -1;
  bool previous_relocatable = false;
  bool previous_places = false;
  // A macro's expansion is listed as further words of its call: the instructions among them.
  bool in_macro = false;
  // Wider than an address: after a two-byte instruction at >FFFE it is 0x10000, which no listed
  // address equals.
  uint32_t next_instruction = 0;
  size_t start = 0;
  int number = 0;
  while (start < listing.size()) {
    size_t end = listing.find('\n', start);
    if (end == std::string_view::npos) end = listing.size();
    ListingLine line;
    line.text = listing.substr(start, end - start);
    // Drops the carriage return of a listing with CR LF line ends.
    if (!line.text.empty() && line.text.back() == '\r') line.text.remove_suffix(1);
    line.number = ++number;
    start = end + 1;
    // "NNNN AAAA   WWWWm    SOURCE": the source line's number, then the object columns.
    std::string_view t = line.text;
    size_t i = 0;
    while (i < t.size() && t[i] == ' ') i++;
    size_t digits = i;
    int source_number = 0;
    // Nine digits at most, so the number cannot overflow an int.
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - digits < 9)
      source_number = source_number * 10 + (t[i++] - '0');
    uint16_t address = 0, word = 0;
    // With a four-digit line number, i is 4: the address is at 5, the word at 12, its mark at 16
    // and the source at 21. The length test comes first because the later reads rely on it.
    bool columns = i > digits && t.size() >= i + 13 && t[i] == ' ' &&
                   read_hex4(t.substr(i + 1), &address) && t.substr(i + 5, 3) == "   " &&
                   read_hex4(t.substr(i + 8), &word);
    if (!columns) {
      // Lines without object columns are still returned, so the result has one entry for each line
      // of the listing. -1 matches no line number.
      previous_number = i > digits ? source_number : -1;
      lines.push_back(line);
      continue;
    }
    std::string_view source = t.size() > i + 17 ? t.substr(i + 17) : std::string_view();
    bool blank = source.find_first_not_of(' ') == std::string_view::npos;
    // Further words repeat the statement's line number and leave the source column blank.
    line.continuation = blank && source_number == previous_number;
    if (line.continuation) {
      line.has_word = previous_places;
      line.address = static_cast<uint16_t>(address + (previous_relocatable ? base : 0));
      // Only a word that starts where the previous instruction ended can begin another. After a
      // six-byte one at >A000, the words at >A002 and >A004 are operands and >A006 is the next to
      // decode.
      if (in_macro && line.address == next_instruction) {
        int bytes = instruction_bytes(image, line.address);
        line.instruction = bytes != 0;
        next_instruction = line.address + static_cast<uint32_t>(bytes);
      }
    } else {
      std::string op = operation_of(source);
      line.instruction = !op.empty() && isa::find_mnemonic(op).has_value();
      bool data = op == "DATA" || op == "BYTE" || op == "TEXT";
      // An operation that is no mnemonic, no data and not in this list is taken for a macro call.
      // A new directive that places nothing must be added there, or its lines will count as placed
      // words.
      bool directive = std::any_of(std::begin(NOT_PLACING), std::end(NOT_PLACING),
                                   [&](const char* d) { return op == d; });
      in_macro = !line.instruction && !data && !directive && !op.empty();
      previous_places = line.instruction || data || in_macro;
      line.has_word = previous_places;
      // The word listed is found where the link put it: relative, or else absolute.
      bool relocatable_word = t[i + 12] == '\'';
      // A word marked with ' had the base added by the link: >0010' with base >A000 is looked for
      // as >A010.
      uint16_t expected = static_cast<uint16_t>(word + (relocatable_word ? base : 0));
      uint16_t moved = static_cast<uint16_t>(address + base);
      // The moved address is tried first and wins if the word is at both places. With base 0 the
      // two are the same.
      previous_relocatable = base != 0 && word_at(image, moved) == expected;
      // An instruction found at neither address is assumed to have moved with the module; data in
      // that case keeps its listed address.
      if (!previous_relocatable && word_at(image, address) != expected && base != 0 &&
          line.instruction)
        previous_relocatable = true;
      line.address = previous_relocatable ? moved : address;
      // The call's own line shows the first word of the expansion, so it can be an instruction
      // itself and starts the chain for the lines below.
      if (in_macro) {
        int bytes = instruction_bytes(image, line.address);
        line.instruction = bytes != 0;
        next_instruction = line.address + static_cast<uint32_t>(bytes);
      } else if (line.instruction) {
        next_instruction = line.address + static_cast<uint32_t>(instruction_bytes(image, line.address));
      }
    }
    previous_number = source_number;
    lines.push_back(line);
  }
  return lines;
}
