/*
 * Answers what a source line holds at a client position and where a symbol or macro occurs. A
 * `Program` finds the main file that owns the path, takes that file's index and builds name
 * lookups from it; `hit_at` then classifies a position, and the `places` overloads gather
 * occurrences as sorted lists without repeats. Index lines and columns count from 1 while byte
 * offsets in a line count from 0, so the code shifts by one wherever the two meet. The lookups
 * borrow names and pointers from the index, which must outlive the `Program`.
 */
#include "yls/program.h"

#include <algorithm>
#include <cstring>

namespace yls {

// The cast makes bytes from 0x80 up count as name bytes; with a signed `char` they would be
// negative and be taken for blanks.
bool name_byte(char c) {
  if (static_cast<unsigned char>(c) <= ' ') return false;
  return std::strchr(",()@'\";:+-*/|&>=!<#%", c) == nullptr;
}

// Walks outwards from the column, so a cursor just behind the last byte still finds the name: in
// "MOV R1,R2" column 3 gives [0, 3) and column 5 gives [4, 6).
void name_around(std::string_view line, size_t column, size_t& from, size_t& to) {
  from = to = std::min(column, line.size());
  while (from > 0 && name_byte(line[from - 1])) --from;
  while (to < line.size() && name_byte(line[to])) ++to;
}

// Changes only ASCII a to z, byte by byte, so the length stays the same and offsets into the
// original remain valid.
std::string capitals(std::string_view name) {
  std::string s(name);
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return s;
}

json range_in(const Text& text, int line, size_t from, size_t to, PositionEncoding encoding) {
  size_t l = line > 0 ? static_cast<size_t>(line - 1) : 0;
  Position a = text.position(l, from, encoding), b = text.position(l, to, encoding);
  return json{{"start", {{"line", a.line}, {"character", a.character}}},
              {"end", {{"line", b.line}, {"character", b.character}}}};
}

json location_json(const Server& server, const Place& place) {
  Text text(server.file_text(place.file));
  size_t from = place.column > 0 ? static_cast<size_t>(place.column - 1) : 0;
  return json{{"uri", server.uri_of(place.file)},
              {"range", range_in(text, place.line, from, from + static_cast<size_t>(place.length),
                                 server.encoding())}};
}

Program::Program(const Server& server, const std::string& path)
    : server_(server), path_(path), text_(server.file_text(path)) {
  std::string owner = server.owner_of(path);
  // Without an owner or an index the program stays unknown: `hit_at` then reports NOTHING, while
  // the `places` functions need `known()` to be true.
  analysis_ = owner.empty() ? nullptr : server.analysis_of(owner);
  if (analysis_ != nullptr && analysis_->index) index_ = &*analysis_->index;
  if (index_ == nullptr) return;
  // The first of a name is the one the assembler uses.
  for (const yol::Symbol& s : index_->symbols) symbols_.try_emplace(s.name, &s);
  for (const yol::Macro& m : index_->macros) macros_.try_emplace(m.name, &m);
}

const yol::Statement* Program::statement_at(int line) const {
  if (index_ == nullptr) return nullptr;
  for (const yol::Statement& s : index_->statements)
    if (s.at.line == line && s.at.file == path_) return &s;
  return nullptr;
}

const yol::Symbol* Program::symbol(std::string_view name) const {
  auto it = symbols_.find(name);
  return it == symbols_.end() ? nullptr : it->second;
}

const yol::Macro* Program::macro(std::string_view name) const {
  auto it = macros_.find(name);
  return it == macros_.end() ? nullptr : it->second;
}

// Tests a 0-based byte against a 1-based column. Column 8 with length 3 covers bytes 7, 8 and 9; a
// length of 0 still covers one byte, and a column of 0 or less covers none.
static bool covers(const yol::Position& at, int length, const std::string& file, int line,
                   size_t byte) {
  return at.file == file && at.line == line && at.column > 0 &&
         byte + 1 >= static_cast<size_t>(at.column) &&
         byte + 1 < static_cast<size_t>(at.column + std::max(length, 1));
}

// Tries the most exact source first: a COPY file name, the places recorded in the index, the
// operation of the statement, and last the bare name. An earlier match returns at once, so the
// order decides what an ambiguous word means.
Hit Program::hit_at(Position position) const {
  Hit hit;
  if (index_ == nullptr) return hit;
  int line = static_cast<int>(position.line) + 1;
  std::string_view bytes = text_.line(position.line);
  size_t column = bytes_before(bytes, position.character, server_.encoding());
  name_around(bytes, column, hit.from, hit.to);
  hit.word = capitals(bytes.substr(hit.from, hit.to - hit.from));
  hit.statement = statement_at(line);
  for (const yol::CopyFile& c : index_->copies)
    if (c.statement.file == path_ && c.statement.line == line) {
      // Only a cursor at or behind the opening quote selects the file; on the word COPY itself the
      // search goes on to the cases below.
      size_t quote = bytes.find_first_of("\"'");
      if (quote != std::string_view::npos && column >= quote) {
        hit.kind = Hit::COPY;
        hit.copy = &c;
        hit.from = quote;
        hit.to = bytes.size();
        return hit;
      }
    }
  // The index's own places first: a definition or a use that covers the column.
  for (const yol::Symbol& s : index_->symbols) {
    if (covers(s.definition, static_cast<int>(s.name.size()), path_, line, column)) {
      hit.kind = Hit::SYMBOL;
      hit.symbol = &s;
      hit.definition = true;
      return hit;
    }
    for (const yol::SymbolUse& u : s.uses)
      if (covers(u.at, u.length, path_, line, column)) {
        hit.kind = Hit::SYMBOL;
        hit.symbol = &s;
        // The recorded use replaces the range guessed by `name_around`, while `word` keeps the
        // text found around the cursor.
        hit.from = static_cast<size_t>(u.at.column - 1);
        hit.to = hit.from + static_cast<size_t>(u.length);
        return hit;
      }
  }
  for (const yol::Macro& m : index_->macros)
    if (covers(m.definition, static_cast<int>(m.name.size()), path_, line, column)) {
      hit.kind = Hit::MACRO;
      hit.macro = &m;
      hit.definition = true;
      return hit;
    }
  if (hit.word.empty()) return hit;
  // The operation of the statement: a mnemonic, a directive or a macro call.
  if (hit.statement != nullptr && hit.statement->at.column > 0 &&
      hit.from == static_cast<size_t>(hit.statement->at.column - 1)) {
    if (const yol::Macro* m = macro(hit.word)) {
      hit.kind = Hit::MACRO;
      hit.macro = m;
    } else {
      hit.kind = Hit::OPERATION;
    }
    return hit;
  }
  // Names the index has no place for (a DEF or REF operand, a skipped line): by name.
  if (const yol::Symbol* s = symbol(hit.word)) {
    hit.kind = Hit::SYMBOL;
    hit.symbol = s;
  } else if (const yol::Macro* m = macro(hit.word)) {
    hit.kind = Hit::MACRO;
    hit.macro = m;
  } else if (hit.from == 0 || bytes.find_first_not_of(" \t") == hit.from) {
    // The first word of a line without a statement: an operation spelled out.
    if (hit.from > 0) hit.kind = Hit::OPERATION;
  }
  // A word starting in byte 0 that is no known name stays NOTHING, since that is where a label
  // stands; the same word after blanks becomes an OPERATION.
  return hit;
}

// Needs a known program. One occurrence may be found by more than one of the searches below, which
// is why the list is sorted and stripped of repeats at the end.
std::vector<Place> Program::places(const yol::Symbol& symbol, bool definition) const {
  std::vector<Place> out;
  if (definition && !symbol.definition.file.empty()) out.push_back(defined_place(symbol));
  for (const yol::SymbolUse& u : symbol.uses)
    if (u.at.column > 0 && !u.at.file.empty())
      out.push_back({u.at.file, u.at.line, u.at.column, u.length});
  for (const Place& p : listed_places(symbol.name)) out.push_back(p);
  // The operands of a macro call are text until the expansion: their names count as uses.
  for (const yol::Statement& s : index_->statements) {
    if (s.at.file.empty() || macro(capitals(s.operation)) == nullptr) continue;
    for (const yol::Operand& o : s.operands) {
      if (o.column <= 0) continue;
      for (size_t i = 0; i < o.text.size();) {
        if (!name_byte(o.text[i])) {
          ++i;
          continue;
        }
        size_t end = i;
        while (end < o.text.size() && name_byte(o.text[end])) ++end;
        // The column is that of the operand plus the offset in its text: for "R1,BUF+2" at column
        // 13, BUF starts at offset 3 and is listed at column 16 with length 3.
        if (capitals(std::string_view(o.text).substr(i, end - i)) == symbol.name)
          out.push_back({s.at.file, s.at.line, o.column + static_cast<int>(i),
                         static_cast<int>(end - i)});
        i = end;
      }
    }
  }
  std::sort(out.begin(), out.end());
  // `unique` drops only equal neighbours, so the sort has to come first.
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<Place> Program::places(const yol::Macro& macro, bool definition) const {
  std::vector<Place> out;
  if (definition) out.push_back(defined_place(macro));
  for (const yol::Statement& s : index_->statements)
    if (s.at.column > 0 && capitals(s.operation) == macro.name)
      out.push_back({s.at.file, s.at.line, s.at.column, static_cast<int>(s.operation.size())});
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Expects the name in capitals, because only the listed names are converted before the comparison.
std::vector<Place> Program::listed_places(const std::string& name) const {
  std::vector<Place> out;
  for (const auto* list : {&index_->defs, &index_->refs})
    for (const yol::ListedName& n : *list)
      if (capitals(n.name) == name && n.at.column > 0)
        out.push_back({n.at.file, n.at.line, n.at.column, static_cast<int>(n.name.size())});
  return out;
}

}  // namespace yls
