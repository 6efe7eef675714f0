#pragma once
// The lines of an assembler listing as the simulator reads them: which line starts a statement
// that placed a word, where that word went once linked, and whether it is an instruction.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct ListingLine {
  /// The line's text, without its line end.
  std::string_view text;
  /// The line's number in the listing file, from 1.
  int number = 0;
  /// The line shows an address and a word: the statement's first one or a further one.
  bool has_word = false;
  /// A further word of the statement on the line before (no source text of its own).
  bool continuation = false;
  /// The statement is an instruction (its operation is a TMS9900 mnemonic).
  bool instruction = false;
  /// The word's address in the loaded program.
  uint16_t address = 0;
};

/// The lines of a listing. A listed address is relative to the module's relocatable segment
/// when the word the listing shows is found there in memory (image: the 64 KiB as loaded),
/// else absolute.
std::vector<ListingLine> listing_lines(std::string_view listing, uint16_t base,
                                       std::span<const uint8_t> image);
