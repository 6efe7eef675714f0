#pragma once
// What a run tells a library caller besides its outputs: its messages as records and the index of
// the program, as plain values.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace yol {

/// A place in the source: file is the name the file provider was asked for ("" for none); line
/// counts from 1 and column is a byte column from 1 (a tab is one column); 0 for none.
struct Position {
  std::string file;
  int line = 0;
  int column = 0;
  bool operator==(const Position&) const = default;
};

enum class Severity : uint8_t { ERROR, WARNING, NOTE, FATAL };

/// One message of the run.
struct Message {
  Severity severity = Severity::ERROR;
  /// The message and its subject, as the classic error block shows them.
  std::string text;
  /// Where it is about; a line of a macro expansion stands for the call (without column).
  Position position;
  /// The line as assembled; none for a fatal stop.
  std::optional<std::string> line_text;
  /// From a macro expansion: the macro and its MACRO statement.
  std::optional<std::string> macro;
  Position macro_definition;
  /// Counted in the closing "Errors:" figure.
  bool counted = true;
};

enum class SymbolKind : uint8_t { ABSOLUTE, RELOCATABLE, EXTERNAL };

/// The section of the location counter at a label, or where a symbol came from otherwise.
enum class Section : uint8_t {
  ABSOLUTE,
  RELOCATABLE,
  /// DORG: placed but not loaded.
  DUMMY,
  /// An EQU, a REF, a register or a --define: no place in the program.
  NONE,
};

/// A use of a symbol in an operand: length is the bytes of its name in the source.
struct SymbolUse {
  Position at;
  int length = 0;
};

struct Symbol {
  /// In capitals, as the assembler stores it.
  std::string name;
  SymbolKind kind = SymbolKind::ABSOLUTE;
  /// The final value; for a REF symbol the head of its chain.
  uint16_t value = 0;
  Section section = Section::NONE;
  /// The label, EQU or REF statement that defines it (column of the name); file "" for R0 to
  /// R15 and --define symbols.
  Position definition;
  std::vector<SymbolUse> uses;
  /// Named by a DEF statement.
  bool exported = false;
  /// Given with --define.
  bool command_line = false;
};

struct Macro {
  /// In capitals.
  std::string name;
  /// The MACRO statement (line; the column of the label).
  Position definition;
  /// The line of its ENDM in the definition's file (0 when the source ended first).
  int end_line = 0;
  /// The highest positional parameter #1..#9 its body uses.
  int parameters = 0;
};

struct CopyFile {
  /// The COPY statement (column of its operation).
  Position statement;
  /// The name as the statement wrote it.
  std::string name;
  /// The file read: the name the provider was asked for.
  std::string file;
};

/// A name of a DEF or REF statement.
struct ListedName {
  std::string name;
  Position at;
};

/// A word (or a byte) a statement placed.
struct Word {
  uint16_t address = 0;
  uint16_t value = 0;
  /// Written as relocatable data.
  bool relocatable = false;
  /// A byte of BYTE or TEXT, in value's low half.
  bool byte = false;
};

struct Operand {
  std::string text;
  int column = 0;
};

struct Statement {
  /// The statement's line and its operation's column.
  Position at;
  /// The location counter at its start.
  uint16_t address = 0;
  /// The location counter's section: RELOCATABLE addresses are relative to the module's base.
  Section section = Section::ABSOLUTE;
  std::string operation;
  std::vector<Operand> operands;
  std::vector<Word> words;
};

/// What the run learnt about the program. Symbols and macros come from pass 1, the rest from
/// pass 2: a run that stopped in pass 1 gives only those.
struct ProgramIndex {
  std::vector<Symbol> symbols;
  std::vector<Macro> macros;
  std::vector<CopyFile> copies;
  std::vector<ListedName> defs;
  std::vector<ListedName> refs;
  /// Lines passed over by conditional assembly (column 0).
  std::vector<Position> skipped_lines;
  /// IF, ELSE and ENDIF statements, in order.
  std::vector<Position> conditionals;
  std::vector<Statement> statements;
};

}  // namespace yol
