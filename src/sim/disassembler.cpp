/*
 * Turns TMS9900 words back into assembler source. disassemble() handles one instruction and falls
 * back to a DATA line unless the word decodes, its operand words are present and its unused bits
 * are zero. disassembly_source() covers an address range: source_lines() splits it into lines,
 * then each name that is used becomes a label or an EQU. One filtered symbol map serves both
 * steps, deciding where lines break and which operands print as names.
 */
#include "sim/disassembler.h"

#include <algorithm>
#include <set>

#include "common/ascii_case.h"
#include "isa/isa.h"

namespace {

using isa::Layout;

// Fills the mnemonic to four characters and adds a space, so that operands line up; a longer
// mnemonic is kept whole.
std::string padded(std::string_view mnemonic) {
  std::string text(mnemonic);
  text.resize(std::max<size_t>(text.size(), 4), ' ');
  return text + " ";
}

std::string reg(unsigned r) { return "R" + std::to_string(r); }

/// Writes operands and records what they name; fails when an operand word is missing.
class Operands {
 public:
  Operands(std::span<const uint16_t> words, const SymbolMap* symbols, Disassembled* out)
      : words_(words), symbols_(symbols), out_(out) {}

  bool next_word(uint16_t* word) {
    if (used_ >= words_.size()) return false;
    *word = words_[used_++];
    return true;
  }
  size_t used() const { return used_; }

  // Prints a name only for an exact match, and records the address so that disassembly_source()
  // can see that the name gets defined.
  std::string address(uint16_t value) {
    const SimSymbol* s = symbols_ == nullptr ? nullptr : symbols_->exactly_at(value);
    if (s == nullptr) return hex_word(value);
    out_->named.push_back(value);
    return s->name;
  }

  /// A general operand of its T and register fields; false when its word is missing.
  bool general(unsigned t, unsigned r, std::string* text) {
    switch (isa::mode_of(t, r)) {
      case isa::Mode::REGISTER:
        *text = reg(r);
        return true;
      case isa::Mode::INDIRECT:
        *text = "*" + reg(r);
        return true;
      case isa::Mode::AUTO_INCREMENT:
        *text = "*" + reg(r) + "+";
        return true;
      case isa::Mode::SYMBOLIC:
      // Both modes take an extra word; register 0 here means no index, so only the address is
      // printed.
      case isa::Mode::INDEXED: {
        uint16_t word;
        if (!next_word(&word)) return false;
        *text = "@" + address(word) + (r == 0 ? "" : "(" + reg(r) + ")");
        return true;
      }
    }
    return false;
  }

 private:
  std::span<const uint16_t> words_;
  const SymbolMap* symbols_;
  Disassembled* out_;
  // Starts at 1 because word 0 is the instruction itself; after a successful decode it is the
  // length in words.
  size_t used_ = 1;
};

/// True when the bits the instruction's format leaves unused are zero, so that the assembler
/// makes this very word from the text.
bool canonical(const isa::Instruction& in, uint16_t w) {
  switch (in.layout) {
    case Layout::NONE:
    // These formats print no register, so a word ending in 0x05 would give the same text as one
    // ending in 0x00.
    case Layout::IMMEDIATE:
      return (w & 0x001F) == 0;
    case Layout::REGISTER_IMMEDIATE:
    case Layout::REGISTER:
      return (w & 0x0010) == 0;
    case Layout::FAMILY:
      return false;
    default:
      return true;
  }
}

std::string small_number(uint16_t value) {
  return value < 16 ? std::to_string(value) : hex_word(value);
}

/// The instruction's text, or false when an operand word is missing or a jump leaves memory.
bool instruction_text(uint16_t address, const isa::Instruction& in, uint16_t w, Operands* ops,
                      std::string* text) {
  std::string s, d;
  uint16_t imm;
  *text = padded(in.mnemonic);
  switch (in.layout) {
    case Layout::TWO_GENERAL:
      // The source goes first because its extra word precedes the destination's in memory.
      if (!ops->general(isa::source_t(w), isa::source_reg(w), &s) ||
          !ops->general(isa::dest_t(w), isa::dest_reg(w), &d))
        return false;
      *text += s + "," + d;
      return true;
    case Layout::JUMP: {
      // The displacement counts words from the following instruction: at 0x6000, -1 gives 0x6000
      // again. Signed 32-bit arithmetic lets a target outside memory show: at 0x0000, -2 gives -2
      // and is refused instead of wrapping to 0xFFFE.
      int32_t target = address + 2 + 2 * isa::displacement(w);
      if (target < 0 || target > 0xFFFF) return false;
      *text += ops->address(static_cast<uint16_t>(target));
      return true;
    }
    case Layout::CRU_BIT:
      *text += std::to_string(isa::displacement(w));
      return true;
    case Layout::GENERAL_TO_REGISTER:
    case Layout::XOP:
    case Layout::CRU_MULTIPLE:
      if (!ops->general(isa::source_t(w), isa::source_reg(w), &s)) return false;
      *text += s + "," + (in.layout == Layout::GENERAL_TO_REGISTER ? reg(isa::dest_reg(w))
                                                                   : std::to_string(isa::dest_reg(w)));
      return true;
    case Layout::SHIFT:
      *text += reg(w & 0xF) + "," + std::to_string(isa::shift_count(w));
      return true;
    case Layout::GENERAL:
      if (!ops->general(isa::source_t(w), isa::source_reg(w), &s)) return false;
      *text += s;
      return true;
    case Layout::NONE:
      text->pop_back();
      while (!text->empty() && text->back() == ' ') text->pop_back();
      return true;
    case Layout::REGISTER_IMMEDIATE:
      if (!ops->next_word(&imm)) return false;
      *text += reg(w & 0xF) + "," + hex_word(imm);
      return true;
    case Layout::IMMEDIATE:
      // LWPI's operand is an address and may print as a symbol; other immediates print as numbers,
      // in decimal below 16.
      if (!ops->next_word(&imm)) return false;
      *text += in.op == isa::Op::LWPI ? ops->address(imm) : small_number(imm);
      return true;
    case Layout::REGISTER:
      *text += reg(w & 0xF);
      return true;
    case Layout::FAMILY:
      return false;
  }
  return false;
}

}  // namespace

Disassembled disassemble(uint16_t address, std::span<const uint16_t> words,
                         const SymbolMap* symbols) {
  Disassembled out;
  if (words.empty()) return out;
  uint16_t w = words[0];
  out.text = "DATA " + hex_word(w);
  isa::Op op = isa::decode(w);
  if (op == isa::Op::ILLEGAL) return out;
  const isa::Instruction& in = isa::instruction(op);
  // Names are collected in attempt, not out, so a decode given up halfway leaves no addresses
  // recorded in the DATA result.
  Disassembled attempt;
  Operands ops(words.first(std::min<size_t>(words.size(), 3)), symbols, &attempt);
  std::string text;
  if (!instruction_text(address, in, w, &ops, &text)) return out;
  // A word with stray bits stays DATA so that it assembles back to itself; runs_as keeps the
  // instruction's text for the line's comment.
  if (!canonical(in, w)) {
    out.runs_as = text;
    return out;
  }
  attempt.text = text;
  attempt.words = static_cast<int>(ops.used());
  return attempt;
}

bool is_label_name(const std::string& name) {
  if (name.empty()) return false;
  auto first = [](unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '$' || c == '.' || c == '_';
  };
  if (!first(static_cast<unsigned char>(name[0]))) return false;
  for (char c : name) {
    unsigned char u = static_cast<unsigned char>(c);
    if (!first(u) && !(u >= '0' && u <= '9')) return false;
  }
  // R0 to R15, in either case and also as R07, would read as registers; R16 and R1A pass. The
  // length check keeps std::stoi to one or two digits.
  if (name.size() >= 2 && name.size() <= 3 && to_upper_ascii(static_cast<unsigned char>(name[0])) == 'R') {
    std::string digits = name.substr(1);
    bool number = std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (number && std::stoi(digits) <= 15) return false;
  }
  return true;
}

namespace {

/// One line of the generated source before labels and equates are settled.
struct SourceLine {
  uint16_t address = 0;
  std::string text;
  std::string comment;
  // Addresses that the text prints by name; each needs a label or an EQU in the finished source.
  std::vector<uint16_t> named;
};

constexpr size_t LABEL_FIELD = 7;
constexpr size_t COMMENT_COLUMN = 33;

std::string words_comment(uint16_t address, std::span<const uint16_t> words) {
  std::string c = hex_word(address);
  for (uint16_t w : words) c += " " + hex_word(w).substr(1);
  return c;
}

std::vector<SourceLine> source_lines(std::span<const uint8_t> memory,
                                     std::span<const uint8_t> loaded, SimRange range,
                                     const SymbolMap& labels) {
  std::vector<SourceLine> lines;
  // Held in 32 bits so that stepping past 0xFFFE does not wrap to 0. An odd start is rounded down,
  // 0x6001 to 0x6000, and the AORG line must round the same way.
  uint32_t a = range.first & ~1u;
  auto word_at = [&](uint32_t at) {
    return static_cast<uint16_t>(memory[at] << 8 | (at + 1 < memory.size() ? memory[at + 1] : 0));
  };
  while (a < range.end) {
    // An odd end leaves a single byte: with end 0x6005, the word at 0x6004 would reach outside the
    // range.
    if (a + 1 >= range.end) {
      lines.push_back({static_cast<uint16_t>(a), "BYTE " + hex_word(memory[a]).substr(0, 1) +
                                                     hex_word(memory[a]).substr(3),
                       hex_word(a), {}});
      break;
    }
    // Both bytes must be unloaded. Six such bytes at 0x6000 give BSS 6, or BSS 2 and BSS 4 with a
    // symbol at 0x6002.
    if (!loaded[a] && !loaded[a + 1]) {
      uint32_t end = a;
      // A run of unloaded words, cut at every symbol so that each keeps its line.
      do {
        end += 2;
      } while (end + 1 < range.end && !loaded[end] && !loaded[end + 1] &&
               labels.exactly_at(static_cast<uint16_t>(end)) == nullptr);
      lines.push_back({static_cast<uint16_t>(a), "BSS  " + std::to_string(end - a),
                       hex_word(a) + " not loaded", {}});
      a = end;
      continue;
    }
    uint16_t words[3];
    size_t count = 0;
    // An instruction stops short of a label, so that the label keeps its line and the code
    // after a table of data is read from its own first word.
    for (uint32_t at = a; count < 3 && at + 1 < range.end; at += 2) {
      // With a label on an operand word, the short count makes disassemble() fall back to DATA. A
      // label on the first word must not stop the loop, or count would stay 0.
      if (count > 0 && labels.exactly_at(static_cast<uint16_t>(at)) != nullptr) break;
      words[count++] = word_at(at);
    }
    Disassembled d = disassemble(static_cast<uint16_t>(a), std::span(words, count), &labels);
    std::string comment = words_comment(static_cast<uint16_t>(a), std::span(words, d.words));
    if (!d.runs_as.empty()) comment += " runs as " + d.runs_as;
    lines.push_back({static_cast<uint16_t>(a), d.text, comment, d.named});
    // Steps over the operand words too; d.words must be at least 1, or the loop would not advance.
    a += 2u * d.words;
  }
  return lines;
}

std::string source_line(const std::string& label, const std::string& text,
                        const std::string& comment) {
  std::string line = label;
  // A space follows even a long label: six characters put the text at offset 7, eight put it at
  // offset 9.
  line.resize(std::max(LABEL_FIELD, label.size() + 1), ' ');
  line += text;
  if (!comment.empty()) {
    line.resize(std::max(COMMENT_COLUMN, line.size() + 1), ' ');
    line += comment;
  }
  return line + "\n";
}

}  // namespace

std::string disassembly_source(std::span<const uint8_t> memory, std::span<const uint8_t> loaded,
                               SimRange range, const SymbolMap& symbols,
                               const std::string& title) {
  SymbolMap labels;
  for (const SimSymbol& s : symbols.by_address()) {
    // Names unfit as labels never enter this map, so they neither print in operands nor break
    // lines.
    if (is_label_name(s.name)) labels.add(s.name, s.address);
  }
  std::vector<SourceLine> lines = source_lines(memory, loaded, range, labels);
  std::set<uint16_t> line_starts;
  for (const SourceLine& l : lines) line_starts.insert(l.address);
  // A name becomes a label where a line starts, else an EQU when a line names it.
  std::set<uint16_t> equates;
  for (const SourceLine& l : lines) {
    for (uint16_t a : l.named) {
      if (!line_starts.count(a)) equates.insert(a);
    }
  }
  std::string out = "* " + title + "\n";
  // The lookup cannot give null: an address enters named only when this same map has a symbol
  // there. The set yields each equate once, in address order.
  for (uint16_t a : equates) out += source_line(labels.exactly_at(a)->name, "EQU  " + hex_word(a), "");
  out += source_line("", "AORG " + hex_word(range.first & ~1u), "");
  for (const SourceLine& l : lines) {
    const SimSymbol* s = labels.exactly_at(l.address);
    out += source_line(s == nullptr ? "" : s->name, l.text, l.comment);
  }
  out += source_line("", "END", "");
  return out;
}
