#pragma once
// What the editor says about the source language's words: the mnemonics with their operand
// forms, the directives, and the Editor/Assembler loader's REF/DEF table.
#include <cstdint>
#include <span>
#include <string_view>

namespace yls {

/// The instruction set a mnemonic belongs to.
enum class InstructionSet : uint8_t { TMS9900, EXTENDED, TMS99000 };

struct WordHelp {
  std::string_view name;
  std::string_view operands;  // the operand forms, "" for none
  std::string_view description;
};

struct MnemonicHelp {
  WordHelp word;
  InstructionSet set;
};

/// Every mnemonic the assembler knows, in alphabetical order.
std::span<const MnemonicHelp> mnemonics();
/// Every directive, in alphabetical order.
std::span<const WordHelp> directives();
/// A mnemonic's or a directive's entry (the name in capitals); nullptr for other words.
const MnemonicHelp* find_mnemonic_help(std::string_view name);
const WordHelp* find_directive_help(std::string_view name);

/// An entry of the REF/DEF table the Editor/Assembler cartridge starts with.
struct LoaderName {
  std::string_view name;
  uint16_t value;
  /// The cartridge's vectors and pointer table, in low memory only while it runs a program.
  bool cartridge_only;
};
std::span<const LoaderName> loader_names();
const LoaderName* find_loader_name(std::string_view name);

}  // namespace yls
