#pragma once
// TMS9900 instructions as yol source text. Every text written as an instruction assembles back
// to the words it came from; a word that no instruction assembles to (an illegal opcode, or an
// instruction with bits the processor ignores set) is written as DATA, with the instruction it
// runs as beside it.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "sim/symbols.h"

/// One instruction (or data word) as text.
struct Disassembled {
  /// "MOV  R1,@>A000", or "DATA >0210" for a word no instruction assembles to.
  std::string text;
  /// For a DATA word the processor runs as an instruction: that instruction ("LI   R0,>1234").
  std::string runs_as;
  /// Words taken: the instruction's (1 to 3), or 1 for a DATA word.
  int words = 1;
  /// The addresses the text names by a symbol.
  std::vector<uint16_t> named;
};

/// The instruction at address, its words words[0] on (as many as are given, at most 3; a
/// missing operand word makes it DATA). Jump targets, @addresses and workspaces are named with
/// symbols found exactly at them, when symbols is given; immediates stay numbers.
Disassembled disassemble(uint16_t address, std::span<const uint16_t> words,
                         const SymbolMap* symbols);

/// The text a trace shows for an instruction: what it runs as.
inline const std::string& shown_text(const Disassembled& d) {
  return d.runs_as.empty() ? d.text : d.runs_as;
}

/// True for a name that yol takes as a label: a letter, '$', '.' or '_' first, then letters,
/// digits and those, and no register name (R0-R15).
bool is_label_name(const std::string& name);

/// yol source for the memory from range.first up to range.end: an AORG, EQUs for the symbols
/// named outside the range, a line per instruction or data word with its label (symbols that
/// can be labels), the address and words as comments, BSS for bytes nothing loaded, and END.
/// memory and loaded cover the whole 64 KiB; an odd first address is taken down to even.
std::string disassembly_source(std::span<const uint8_t> memory, std::span<const uint8_t> loaded,
                               SimRange range, const SymbolMap& symbols, const std::string& title);
