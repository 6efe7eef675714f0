#pragma once
// Questions about a program answered from the assembler's index: what stands at a place of a
// source, where a name is defined and used.
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "driver/assembler.h"
#include "yls/server.h"

namespace yls {

/// A name's place: its file, line (from 1), byte column (from 1) and length in bytes.
struct Place {
  std::string file;
  int line = 0;
  int column = 0;
  int length = 0;
  bool operator<(const Place& o) const {
    return std::tie(file, line, column, length) < std::tie(o.file, o.line, o.column, o.length);
  }
  bool operator==(const Place&) const = default;
};

/// Where a symbol or a macro is defined: its name's place there.
template <typename Named>
Place defined_place(const Named& named) {
  return {named.definition.file, named.definition.line, named.definition.column,
          static_cast<int>(named.name.size())};
}

/// True for a byte that may stand in a name: anything but blanks, operators and delimiters.
bool name_byte(char c);
/// The bytes [from, to) of the name around a byte column of a line; from == to when none.
void name_around(std::string_view line, size_t column, size_t& from, size_t& to);
/// A name in capitals, as the assembler stores it.
std::string capitals(std::string_view name);

/// What stands at a place of a source.
struct Hit {
  enum Kind { NOTHING, SYMBOL, MACRO, OPERATION, COPY } kind = NOTHING;
  const yol::Symbol* symbol = nullptr;
  const yol::Macro* macro = nullptr;
  const yol::Statement* statement = nullptr;  // the statement of the line, when there is one
  const yol::CopyFile* copy = nullptr;
  std::string word;  // the name in capitals
  size_t from = 0, to = 0;  // its bytes in the line
  bool definition = false;  // the defining occurrence
};

/// One source asked about: its text, the main file that answers for it and that one's index.
class Program {
 public:
  Program(const Server& server, const std::string& path);
  bool known() const { return index_ != nullptr; }
  const std::string& path() const { return path_; }
  const Text& text() const { return text_; }
  const yol::ProgramIndex& index() const { return *index_; }
  const Analysis& analysis() const { return *analysis_; }
  const Server& server() const { return server_; }

  /// What stands at a client position.
  Hit hit_at(Position position) const;
  /// The statement of a line (from 1) of this file, or nullptr.
  const yol::Statement* statement_at(int line) const;
  const yol::Symbol* symbol(std::string_view capital_name) const;
  const yol::Macro* macro(std::string_view capital_name) const;
  /// The places of a symbol: its definition (when asked) and its uses, in this program.
  std::vector<Place> places(const yol::Symbol& symbol, bool definition) const;
  /// The places of a macro: its MACRO label and every call.
  std::vector<Place> places(const yol::Macro& macro, bool definition) const;
  /// The places where the name stands in DEF and REF statements.
  std::vector<Place> listed_places(const std::string& name) const;

 private:
  const Server& server_;
  std::string path_;
  Text text_;
  const Analysis* analysis_ = nullptr;
  const yol::ProgramIndex* index_ = nullptr;
  std::unordered_map<std::string_view, const yol::Symbol*> symbols_;
  std::unordered_map<std::string_view, const yol::Macro*> macros_;
};

/// A place as a protocol location (the file's text read for the columns).
json location_json(const Server& server, const Place& place);
/// A place's range in a text.
json range_in(const Text& text, int line, size_t from, size_t to, PositionEncoding encoding);

}  // namespace yls
