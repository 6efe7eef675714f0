/*
 * Answers an editor's requests about assembled programs: navigation, rename, hover, completion,
 * signature help, symbols and folding. answer_feature looks the method up in its table and calls
 * the function found there, which builds a Program for the requested path and works from that
 * program's index. Requests at a cursor turn the position into a Hit or a field of the line and
 * choose their answer by it. The index counts lines and byte columns from 1 while the protocol
 * counts from 0 in the client's encoding, so places are converted on the way out. The server is
 * taken as const: a rename returns edits and changes no file.
 */
#include "yls/features.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "isa/isa.h"
#include "yls/program.h"
#include "yls/reference.h"
#include "yls/server.h"

namespace yls {

namespace {

// Masks to 16 bits, so a larger value loses its upper digits: 0x1A000 gives "A000".
std::string hex4(unsigned value) {
  char text[8];
  std::snprintf(text, sizeof text, "%04X", value & 0xFFFF);
  return text;
}

std::string path_param(const Server& server, const json& params) {
  return server.path_of(params.at("textDocument").at("uri").get<std::string>());
}

// Negative numbers become 0 before the cast, which would otherwise turn -1 into a huge line or
// column.
Position position_param(const json& params) {
  const json& p = params.at("position");
  return Position{static_cast<size_t>(std::max(0LL, integer_of(p.at("line")))),
                  static_cast<size_t>(std::max(0LL, integer_of(p.at("character"))))};
}

// True for both sides of a link: a name the program DEFs and a name it REFs.
bool external(const yol::Symbol& s) { return s.exported || s.kind == yol::SymbolKind::EXTERNAL; }

/// A DEF of a name its program defines (not one it only REFs).
bool defining_def(const yol::Symbol& s) {
  return s.exported && s.kind != yol::SymbolKind::EXTERNAL && !s.definition.file.empty();
}

/// Every program of the workspace with the symbol of that name as a DEF or a REF.
std::vector<std::pair<std::string, const yol::Symbol*>> external_symbols(const Server& server,
                                                                         const std::string& name) {
  // The pointers lead into the indexes of the server's analyses, so they hold only as long as
  // those analyses do. One name can give several entries, one for each program that has it.
  std::vector<std::pair<std::string, const yol::Symbol*>> found;
  for (const std::string& m : server.main_files()) {
    const Analysis* a = server.analysis_of(m);
    if (a == nullptr || !a->index) continue;
    for (const yol::Symbol& s : a->index->symbols)
      if (s.name == name && external(s)) found.emplace_back(m, &s);
  }
  return found;
}

// Programs that copy the same file each have their own Symbol for a name in it, so identity is
// judged by where the name is defined, not by address.
bool same_place(const yol::Position& a, const yol::Position& b) {
  return a.file == b.file && a.line == b.line && a.column == b.column;
}

/// The places of a name defined in a COPY file, in every program that copies it: the
/// program's symbol or macro of that name defined at the same place.
template <typename Find>
std::vector<Place> shared_places(const Program& program, const yol::Position& defined,
                                 bool definition, Find find) {
  // The set drops places that several programs report alike, such as the lines of the COPY file
  // itself, and puts the result in order.
  std::set<Place> all;
  for (const std::string& main : program.server().main_files()) {
    Program other(program.server(), main);
    if (!other.known()) continue;
    for (const Place& p : find(other, defined, definition)) all.insert(p);
  }
  return std::vector<Place>(all.begin(), all.end());
}

/// The places of the hit's name that a reference search or a rename reaches.
std::vector<Place> reach(const Program& program, const Hit& hit, bool definition) {
  // There are three cases. A macro or a local symbol defined in the main file is searched in this
  // program only. One defined in a COPY file is searched in each program with the same definition.
  // An external symbol is matched by name alone in every assembled program, because the link joins
  // them by name. Other hits give an empty list.
  std::vector<Place> out;
  const yol::Position* defined = hit.kind == Hit::MACRO    ? &hit.macro->definition
                                 : hit.kind == Hit::SYMBOL ? &hit.symbol->definition
                                                           : nullptr;
  bool in_copy_file = defined != nullptr && !defined->file.empty() &&
                      defined->file != program.analysis().main_file;
  if (hit.kind == Hit::MACRO) {
    if (!in_copy_file) return program.places(*hit.macro, definition);
    const std::string& name = hit.macro->name;
    return shared_places(program, *defined, definition,
                         [&](const Program& other, const yol::Position& at, bool with) {
                           const yol::Macro* m = other.macro(name);
                           return m != nullptr && same_place(m->definition, at)
                                      ? other.places(*m, with) : std::vector<Place>{};
                         });
  }
  if (hit.kind != Hit::SYMBOL) return out;
  if (!external(*hit.symbol)) {
    if (!in_copy_file) return program.places(*hit.symbol, definition);
    const std::string& name = hit.symbol->name;
    return shared_places(program, *defined, definition,
                         [&](const Program& other, const yol::Position& at, bool with) {
                           const yol::Symbol* s = other.symbol(name);
                           return s != nullptr && same_place(s->definition, at)
                                      ? other.places(*s, with) : std::vector<Place>{};
                         });
  }
  std::set<Place> all;
  for (const auto& [main, symbol] : external_symbols(program.server(), hit.symbol->name)) {
    Program other(program.server(), main);
    if (!other.known()) continue;
    for (const Place& p : other.places(*symbol, definition))
      // A COPY file read by several programs is answered for by one.
      if (program.server().owner_of(p.file) == main) all.insert(p);
  }
  return std::vector<Place>(all.begin(), all.end());
}

json locations(const Server& server, const std::vector<Place>& places) {
  json list = json::array();
  for (const Place& p : places) list.push_back(location_json(server, p));
  return list;
}

// Navigation ---------------------------------------------------------------------------------

json definition(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  if (!program.known()) return nullptr;
  Hit hit = program.hit_at(position_param(params));
  switch (hit.kind) {
    case Hit::COPY:
      return location_json(server, {hit.copy->file, 1, 1, 0});
    case Hit::MACRO:
      return location_json(server, defined_place(*hit.macro));
    case Hit::SYMBOL: {
      const yol::Symbol& s = *hit.symbol;
      // When no program of the workspace defines the name, control falls through to the place
      // recorded in this program.
      if (s.kind == yol::SymbolKind::EXTERNAL) {
        // The DEF of another program of the workspace.
        json list = json::array();
        for (const auto& [main, other] : external_symbols(server, s.name))
          if (defining_def(*other))
            list.push_back(location_json(server, defined_place(*other)));
        if (!list.empty()) return list;
      }
      // A predefined symbol, such as a register, has no place to go to.
      if (s.definition.file.empty()) return nullptr;
      return location_json(server, defined_place(s));
    }
    default:
      return nullptr;
  }
}

json references(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  if (!program.known()) return json::array();
  // A request without a context, or without the flag in it, counts the declaration in.
  bool declaration = params.value("context", json::object()).value("includeDeclaration", true);
  Hit hit = program.hit_at(position_param(params));
  return locations(server, reach(program, hit, declaration));
}

json highlights(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  json list = json::array();
  if (!program.known()) return list;
  Hit hit = program.hit_at(position_param(params));
  // Only this program is searched, even for an external name: the answer concerns the open
  // document alone.
  std::vector<Place> places = hit.kind == Hit::SYMBOL ? program.places(*hit.symbol, true)
                              : hit.kind == Hit::MACRO ? program.places(*hit.macro, true)
                                                       : std::vector<Place>{};
  Place defining;
  if (hit.kind == Hit::SYMBOL)
    defining = defined_place(*hit.symbol);
  else if (hit.kind == Hit::MACRO)
    defining = defined_place(*hit.macro);
  for (const Place& p : places) {
    // Highlights carry no URI, so a place in another file would be drawn at the wrong spot in this
    // one.
    if (p.file != program.path()) continue;
    size_t from = p.column > 0 ? static_cast<size_t>(p.column - 1) : 0;
    list.push_back({{"range", range_in(program.text(), p.line, from, from + static_cast<size_t>(p.length),
                                        server.encoding())},
                    {"kind", p == defining ? 3 : 2}});
  }
  return list;
}

// Rename ---------------------------------------------------------------------------------------

/// A name the assembler takes as a label: asked of the assembler itself, on a line of its own.
bool valid_symbol(const std::string& name) {
  // Length and bytes are tested first, so that a blank or a line break in the name cannot add
  // fields or lines to the small program below.
  if (name.empty() || name.size() > 80 || !std::all_of(name.begin(), name.end(), name_byte))
    return false;
  yol::Request request;
  request.source = "rename.yol";
  request.text = name + " EQU  1\n       END\n";
  // Refuses every file, so the check depends on nothing but the text above.
  request.files.open = [](const std::string&, const char*) -> std::FILE* { return nullptr; };
  request.want_index = true;
  yol::Result result = yol::assemble(request);
  // One message of whatever severity is enough to reject the name.
  if (result.status != yol::Status::SUCCESS || !result.messages.empty() || !result.index)
    return false;
  // The index holds names in capitals, so "loop" is looked for as "LOOP". The file test keeps a
  // predefined symbol of that name from passing for the new label.
  std::string wanted = capitals(name);
  return std::any_of(result.index->symbols.begin(), result.index->symbols.end(),
                     [&](const yol::Symbol& s) { return s.name == wanted && !s.definition.file.empty(); });
}

// Symbols and macros of this program clash in either direction. Other programs matter only when
// across is set, for names that take part in the link.
bool defined_anywhere(const Server& server, const Program& program, const std::string& name,
                      bool across) {
  if (program.symbol(name) != nullptr || program.macro(name) != nullptr) return true;
  return across && !external_symbols(server, name).empty();
}

json prepare_rename(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  if (!program.known()) return nullptr;
  Hit hit = program.hit_at(position_param(params));
  // A predefined name gets an error that says why; a position without a symbol or macro gets null,
  // the protocol's answer for nothing to rename here.
  if (hit.kind == Hit::SYMBOL && hit.symbol->definition.file.empty())
    throw RequestError{REQUEST_FAILED, hit.symbol->name + " is predefined: it has no definition to rename"};
  if (hit.kind != Hit::SYMBOL && hit.kind != Hit::MACRO) return nullptr;
  // The placeholder is cut from the source line, so it shows the name as typed and not in the
  // index's capitals.
  return json{{"range", range_in(program.text(), static_cast<int>(position_param(params).line) + 1,
                                 hit.from, hit.to, server.encoding())},
              {"placeholder", std::string(program.text().line(position_param(params).line).substr(
                                  hit.from, hit.to - hit.from))}};
}

// The checks run before the first edit is made, so a refused rename returns an error and no
// partial change. wanted keeps the user's spelling for the edits, while name is its form in
// capitals for comparing with the index.
json rename(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  if (!program.known()) throw RequestError{REQUEST_FAILED, "the file has not been assembled"};
  Hit hit = program.hit_at(position_param(params));
  if (hit.kind != Hit::SYMBOL && hit.kind != Hit::MACRO)
    throw RequestError{REQUEST_FAILED, "no symbol or macro here"};
  if (hit.kind == Hit::SYMBOL && hit.symbol->definition.file.empty())
    throw RequestError{REQUEST_FAILED, hit.symbol->name + " is predefined: it has no definition to rename"};
  std::string wanted = params.at("newName").get<std::string>();
  std::string name = capitals(wanted);
  const std::string& old = hit.kind == Hit::SYMBOL ? hit.symbol->name : hit.macro->name;
  if (!valid_symbol(wanted))
    throw RequestError{REQUEST_FAILED, "\"" + wanted + "\" is not a valid symbol name"};
  // An operation is looked up as a mnemonic or a directive before it is a macro call.
  if (hit.kind == Hit::MACRO && find_mnemonic_help(name) != nullptr)
    throw RequestError{REQUEST_FAILED, name + " is already defined as an instruction"};
  if (hit.kind == Hit::MACRO && find_directive_help(name) != nullptr)
    throw RequestError{REQUEST_FAILED, name + " is already defined as a directive"};
  bool crosses = hit.kind == Hit::SYMBOL && external(*hit.symbol);
  // A change of case alone leaves name equal to old. It must skip this test, or the symbol would
  // clash with itself.
  if (name != old && defined_anywhere(server, program, name, crosses))
    throw RequestError{REQUEST_FAILED, name + " is already defined"};
  // A name of a COPY file is renamed in every program that copies it.
  const yol::Position& defined =
      hit.kind == Hit::SYMBOL ? hit.symbol->definition : hit.macro->definition;
  // Looks at each program that read the defining file, since the new name may be free here and
  // taken in another program that copies the same file.
  if (name != old)
    for (const std::string& m : server.main_files()) {
      const Analysis* a = server.analysis_of(m);
      if (a == nullptr || std::find(a->files_read.begin(), a->files_read.end(), defined.file) ==
                              a->files_read.end())
        continue;
      Program other(server, m);
      if (other.known() && (other.symbol(name) != nullptr || other.macro(name) != nullptr))
        throw RequestError{REQUEST_FAILED, name + " is already defined"};
    }
  if (crosses) {
    // The object file keeps six characters of an external name.
    std::string six = name.substr(0, 6);
    // With "PRINTER1" in one program, renaming another external to "PRINTER2" is refused, as both
    // become "PRINTE". The old name is left out because it disappears. The set is ordered, so the
    // message names the same clash each time.
    std::set<std::string> others;
    for (const std::string& m : server.main_files()) {
      const Analysis* a = server.analysis_of(m);
      if (a == nullptr || !a->index) continue;
      for (const yol::Symbol& s : a->index->symbols)
        if (external(s) && s.name != old && s.name.substr(0, 6) == six) others.insert(s.name);
    }
    if (!others.empty())
      throw RequestError{REQUEST_FAILED, name + " has the same first six characters (" + six +
                                             ") as the external name " + *others.begin() +
                                             ", and the object file keeps only six"};
  }
  json changes = json::object();
  // The definition is included, otherwise the uses would be renamed away from it. Each range is
  // measured in the unedited text, as the protocol expects of edits sent together.
  for (const Place& p : reach(program, hit, true)) {
    Text text(server.file_text(p.file));
    size_t from = p.column > 0 ? static_cast<size_t>(p.column - 1) : 0;
    // A file's first edit finds null under its URI, and push_back turns that into an array.
    changes[server.uri_of(p.file)].push_back(
        {{"range", range_in(text, p.line, from, from + static_cast<size_t>(p.length), server.encoding())},
         {"newText", wanted}});
  }
  return json{{"changes", changes}};
}

// Hover ------------------------------------------------------------------------------------------

const char* kind_name(yol::SymbolKind kind) {
  switch (kind) {
    case yol::SymbolKind::ABSOLUTE: return "absolute";
    case yol::SymbolKind::RELOCATABLE: return "relocatable";
    case yol::SymbolKind::EXTERNAL: return "external (REF)";
  }
  return "";
}

const char* section_name(yol::Section section) {
  switch (section) {
    case yol::Section::ABSOLUTE: return "absolute (AORG)";
    case yol::Section::RELOCATABLE: return "relocatable";
    case yol::Section::DUMMY: return "dummy (DORG)";
    case yol::Section::NONE: return "none";
  }
  return "";
}

/// A file's name as shown: relative to the workspace folder it is in.
std::string shown_name(const Server& server, const std::string& path) {
  // With the folder "/w", "/w/src/a.yol" becomes "src/a.yol". The slash in the comparison keeps
  // "/w2/a.yol" from matching. A path outside the folders is shown whole.
  std::string file = path;
  for (const std::string& folder : server.workspace_folders())
    if (file.compare(0, folder.size() + 1, folder + "/") == 0) file = file.substr(folder.size() + 1);
  return file;
}

std::string where(const Server& server, const yol::Position& at) {
  return shown_name(server, at.file) + ":" + std::to_string(at.line);
}

std::string symbol_hover(const Server& server, const yol::Symbol& s) {
  std::string text = "**" + s.name + "**";
  // An external symbol has no value of its own here, so the text gives what is known of its origin
  // instead: the loader's table, the DEFs in the workspace and the REF.
  if (s.kind == yol::SymbolKind::EXTERNAL) {
    text += " — external (REF)";
    if (const LoaderName* n = find_loader_name(s.name)) {
      text += "\n\nIn the Editor/Assembler's REF/DEF table: yld gives it >" + hex4(n->value) +
              " (" + std::to_string(n->value) + ")";
      if (n->cartridge_only)
        text += " with --ea-utilities; it exists only after an Editor/Assembler option 3 load";
    }
    for (const auto& [main, other] : external_symbols(server, s.name))
      if (defining_def(*other))
        text += "\n\nDEF'd at " + where(server, other->definition);
    if (!s.definition.file.empty()) text += "\n\nREF at " + where(server, s.definition);
    return text;
  }
  int value = s.value;
  // Values from >8000 up are also shown as signed words: >FFFE reads 65534, -2. Smaller ones are
  // the same both ways and appear once.
  int signed_value = value >= 0x8000 ? value - 0x10000 : value;
  text += " — " + std::string(kind_name(s.kind));
  if (s.exported) text += ", DEF'd";
  text += "\n\nValue: >" + hex4(s.value) + " (" + std::to_string(value);
  if (signed_value != value) text += ", " + std::to_string(signed_value);
  text += ")";
  text += "\n\nSection: " + std::string(section_name(s.section));
  // Tested before the file name, so that a name from the settings that has no file is not called a
  // register.
  if (s.command_line) text += "\n\nDefined on the command line (define)";
  else if (s.definition.file.empty()) text += "\n\nPredefined register symbol";
  else text += "\n\nDefined at " + where(server, s.definition);
  return text;
}

// A single value prints as "14", a true range as "14-20".
std::string range_text(isa::Range r) {
  return r.exact() ? std::to_string(r.min) : std::to_string(r.min) + "-" + std::to_string(r.max);
}

std::string accesses_text(isa::Range r) {
  return range_text(r) + (r.exact() && r.min == 1 ? " memory access" : " memory accesses");
}

/// The data sheet's cost of the instruction whose first word is given, then the TI-99/4A's.
std::string cost_text(uint16_t word) {
  isa::Op op = isa::decode(word);
  // A word that is no instruction gives an empty text, so the caller adds no cost.
  if (op == isa::Op::ILLEGAL) return "";
  const isa::Instruction& row = isa::instruction(op);
  isa::Cost cost = isa::instruction_cost(word);
  auto console = [](isa::Cost c) {
    // Adds 4 cycles for each memory access, least with least and most with most: 10 cycles with 1
    // access become 14.
    return isa::Range{c.cycles.min + 4 * c.accesses.min, c.cycles.max + 4 * c.accesses.max};
  };
  std::string text = "**Cost** (TMS9900";
  if (row.rule == isa::CostRule::JUMP) {
    // For a jump the range is not a spread but two outcomes: the greater count is the jump taken,
    // the smaller the jump not taken. Each is made an exact range so that it prints as one number.
    isa::Cost taken{{cost.cycles.max, cost.cycles.max}, cost.accesses};
    isa::Cost not_taken{{cost.cycles.min, cost.cycles.min}, cost.accesses};
    text += "): taken " + range_text(taken.cycles) + " cycles, not taken " +
            range_text(not_taken.cycles) + " cycles, " + accesses_text(cost.accesses);
    text += "\n\nTI-99/4A, code, workspace and operands in 8-bit memory: taken " +
            range_text(console(taken)) + " cycles, not taken " + range_text(console(not_taken)) +
            " cycles";
    return text;
  }
  text += "): " + range_text(cost.cycles) + " cycles, " + accesses_text(cost.accesses);
  // A count of zero in the instruction word means that the count is in R0, so the cost can only be
  // a range.
  if (row.rule == isa::CostRule::SHIFT && isa::shift_count(word) == 0)
    text += " (the count from R0)";
  if (row.rule == isa::CostRule::DIV) text += " (the least on overflow)";
  // The executed instruction is not known from this word, so its cost is described in words
  // instead of being added.
  if (row.rule == isa::CostRule::EXECUTE)
    text += ", plus the executed instruction's cost less 4 cycles and 1 access";
  text += "\n\nTI-99/4A, code, workspace and operands in 8-bit memory: " +
          range_text(console(cost)) + " cycles";
  return text;
}

/// The listing's number of a line of a file: the assembler numbers the lines as it reads them,
/// a COPY file's inside the file that copies it, and each 178-character piece of a longer line.
int listing_number(const Program& program, const std::string& file, int line) {
  std::map<std::pair<std::string, int>, const yol::CopyFile*> copies;
  // A file copied twice brings the same COPY statements twice; try_emplace keeps the first entry
  // for a place.
  for (const yol::CopyFile& c : program.index().copies)
    copies.try_emplace({c.statement.file, c.statement.line}, &c);
  // counter is the number of listing lines passed so far. found stays 0 until the line is met, and
  // 0 is also the answer for a line that the walk does not reach.
  int counter = 0, found = 0;
  std::function<void(const std::string&, int)> walk = [&](const std::string& name, int depth) {
    std::string text = program.server().file_text(name);
    // Carriage returns are taken out before lengths are measured, and text from the byte 0x1A on
    // is not counted.
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    size_t stop = text.find('\x1a');
    if (stop != std::string::npos) text.resize(stop);
    size_t start = 0;
    // A found line ends the loops at every depth, so in a file copied more than once the first
    // copy gives the number.
    for (int number = 1; start < text.size() && found == 0; ++number) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      size_t length = end - start;
      if (name == file && number == line) found = counter + 1;
      // Rounds up to whole pieces: 178 characters count as 1, 179 as 2 and 400 as (400 + 177) /
      // 178 = 3. An empty line would give 0 and is raised to 1.
      counter += std::max<int>(1, static_cast<int>((length + 177) / 178));
      auto c = copies.find({name, number});
      if (c != copies.end() && depth < 16) walk(c->second->file, depth + 1);
      start = end + 1;
    }
  };
  walk(program.analysis().main_file, 0);
  return found;
}

/// The address and word columns of the listing's lines of a number, as the listing shows them.
std::vector<std::string> listing_words(const std::string& listing, int number) {
  std::vector<std::string> out;
  for (size_t start = 0; start < listing.size();) {
    size_t end = listing.find('\n', start);
    if (end == std::string::npos) end = listing.size();
    std::string_view l(listing.data() + start, end - start);
    start = end + 1;
    size_t digits_from = l.find_first_not_of(' ');
    // The line number is right-aligned in four columns, so a line whose first character stands
    // further right has none.
    if (digits_from == std::string_view::npos || digits_from > 3) continue;
    size_t width = digits_from;
    int n = 0;
    // The bound on n stops a long run of digits before it can overflow an int.
    while (width < l.size() && l[width] >= '0' && l[width] <= '9' && n < 10000000)
      n = n * 10 + (l[width++] - '0');
    if (width == digits_from || n != number || width < 4 || l.size() < width + 12) continue;
    // With a four-digit number the address is in bytes 5 to 8 and the word in bytes 12 to 15,
    // counted from 0. A longer number moves both to the right.
    std::string_view address = l.substr(width + 1, 4), word = l.substr(width + 8, 4);
    bool hex = std::all_of(address.begin(), address.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    // Lines without an address or without an assembled word, such as comments, are left out.
    if (!hex || word == "----" || word == "    ") continue;
    // Twelve bytes take in the address, three blanks, the word and the mark after it, as in "A000
    // 0200'". The mark may be a blank or lie past the end of the line; trailing blanks are cut
    // next.
    std::string columns(l.substr(width + 1, std::min<size_t>(12, l.size() - width - 1)));
    columns.erase(columns.find_last_not_of(' ') + 1);
    out.push_back(columns);
  }
  return out;
}

std::string statement_hover(const Program& program, int line) {
  const yol::Statement* first = program.statement_at(line);
  if (first == nullptr) return "";
  std::string listing;
  // A number of 0 means the line has no place in the listing's count, so the listing is not
  // searched.
  if (int number = listing_number(program, program.path(), line))
    for (const std::string& w : listing_words(program.analysis().listing, number)) listing += w + "\n";
  // A line the listing leaves out (UNL): its words from the index, in the listing's form.
  bool words_only = !first->words.empty() &&
                    std::none_of(first->words.begin(), first->words.end(),
                                 [](const yol::Word& w) { return w.byte; });
  if (listing.empty() && words_only)
    for (const yol::Word& w : first->words)
      listing += hex4(w.address) + "   " + hex4(w.value) + (w.relocatable ? "'" : "") + "\n";
  std::string text;
  if (!listing.empty()) text = "```\n" + listing + "```";
  else text = "Address >" + hex4(first->address);
  std::string op = capitals(first->operation);
  const MnemonicHelp* help = find_mnemonic_help(op);
  // Without words there is nothing to decode; ILLEGAL then keeps the tests below from taking it
  // for an instruction.
  isa::Op decoded = first->words.empty() ? isa::Op::ILLEGAL : isa::decode(first->words[0].value);
  // A name of DXOP assembles an XOP.
  bool dxop = help == nullptr && decoded == isa::Op::XOP && find_directive_help(op) == nullptr;
  // A macro of the same name rules the cost out: the first word would be that of the macro's
  // expansion, not of the operation written here.
  if (!first->words.empty() && (help != nullptr || dxop) && program.macro(op) == nullptr) {
    bool tms9900 = (dxop || help->set == InstructionSet::TMS9900) &&
                   decoded != isa::Op::ILLEGAL && isa::executes_on_tms9900(decoded);
    if (tms9900) text += "\n\n" + cost_text(first->words[0].value);
    else text += "\n\nNot executed by the TMS9900: no cost shown";
  }
  return text;
}

std::string word_hover(const std::string& word) {
  // Instructions are tried before directives, the order in which rename also checks a macro's new
  // name. An unknown word gives an empty text.
  if (const MnemonicHelp* m = find_mnemonic_help(word)) {
    const char* set = m->set == InstructionSet::TMS9900    ? "TMS9900"
                      : m->set == InstructionSet::EXTENDED ? "TMS9900 extended (TMS9995)"
                                                           : "TMS99000 (-ph)";
    return "**" + std::string(m->word.name) + "** " + std::string(m->word.operands) + "\n\n" +
           std::string(m->word.description) + " — " + set;
  }
  if (const WordHelp* d = find_directive_help(word))
    return "**" + std::string(d->name) + "** " + std::string(d->operands) + "\n\n" +
           std::string(d->description) + " — directive";
  return "";
}

json hover(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  if (!program.known()) return nullptr;
  Position at = position_param(params);
  Hit hit = program.hit_at(at);
  int line = static_cast<int>(at.line) + 1;
  std::string text;
  if (hit.kind == Hit::SYMBOL) {
    text = symbol_hover(server, *hit.symbol);
  } else if (hit.kind == Hit::MACRO) {
    const yol::Macro& m = *hit.macro;
    text = "**" + m.name + "** — macro";
    if (m.parameters > 0) text += " of " + std::to_string(m.parameters) + " parameters (%1 to %" + std::to_string(m.parameters) + ")";
    text += "\n\nDefined at " + where(server, m.definition);
    // The words are shown at a call only; at the definition there is no call whose code could be
    // listed.
    if (!hit.definition) {
      std::string words = statement_hover(program, line);
      if (!words.empty()) text += "\n\n" + words;
    }
  } else if (hit.kind == Hit::COPY) {
    text = "COPY of " + shown_name(server, hit.copy->file);
  } else {
    // Help for the operation comes first, then the code of its line. On a label-free spot or an
    // operand without a symbol the code stands alone.
    if (hit.kind == Hit::OPERATION) text = word_hover(hit.word);
    std::string words = statement_hover(program, line);
    if (!words.empty()) text += (text.empty() ? "" : "\n\n") + words;
  }
  // Null tells the client to show no box; an empty text could still open one.
  if (text.empty()) return nullptr;
  json result = {{"contents", {{"kind", "markdown"}, {"value", text}}}};
  if (hit.to > hit.from) result["range"] = range_in(program.text(), line, hit.from, hit.to, server.encoding());
  return result;
}

// Completion ---------------------------------------------------------------------------------

enum Field { LABEL, OPERATION, OPERANDS, COMMENT };

/// Where a column of a line stands: its field, the operation written before it and where the
/// operand field starts.
struct Fields {
  Field field = LABEL;
  std::string operation;
  size_t operands = 0;
};

// In "LOOP  MOV  R1,R2" columns 0 to 4 are the label, 5 to 9 the operation, 10 to 16 the operands
// and from 17 on the comment. The column just after a word still belongs to it, because the cursor
// stands there while the word is typed.
Fields fields_at(std::string_view line, size_t column) {
  Fields f;
  if (!line.empty() && line[0] == '*') {
    f.field = COMMENT;
    return f;
  }
  size_t i = 0;
  auto skip_word = [&] {
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') ++i;
  };
  auto skip_blanks = [&] {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
  };
  // Returned before the line is split, so operation stays empty for a cursor in the first column.
  if (column == 0) return f;
  skip_word();  // the label (possibly empty)
  if (column <= i) return f;
  skip_blanks();
  size_t op = i;
  skip_word();
  f.operation = capitals(line.substr(op, i - op));
  f.field = OPERATION;
  if (column <= i) return f;
  skip_blanks();
  f.operands = i;
  skip_word();
  // The blanks before the operands count as operands, so completion works before the first one is
  // typed. The next blank after them starts the comment.
  f.field = column < f.operands || column <= i ? OPERANDS : COMMENT;
  return f;
}

// Unlike the other requests at a cursor, this one also answers before the file has been assembled:
// the fields come from the text, and the index only adds names to the fixed tables.
json completion(const Server& server, const json& params) {
  std::string path = path_param(server, params);
  Program program(server, path);
  Position at = position_param(params);
  std::string_view line = program.text().line(at.line);
  // The client's column may count UTF-16 units; the fields are found in bytes.
  size_t column = bytes_before(line, at.character, server.encoding());
  Fields f = fields_at(line, column);
  const std::string& operation = f.operation;
  Field field = f.field;
  json items = json::array();
  auto add = [&](std::string_view label, int kind, std::string detail) {
    items.push_back({{"label", std::string(label)}, {"kind", kind}, {"detail", std::move(detail)}});
  };
  const Analysis* analysis = program.known() ? &program.analysis() : nullptr;
  if (field == OPERATION) {
    bool tms99000 = analysis != nullptr && analysis->tms99000;
    // TMS99000 instructions are offered only when the program was assembled with that option. Kind
    // 14 is the protocol's keyword, 3 a function, 6 a variable and 21 a constant.
    for (const MnemonicHelp& m : mnemonics())
      if (m.set != InstructionSet::TMS99000 || tms99000)
        add(m.word.name, 14, std::string(m.word.operands));
    for (const WordHelp& d : directives()) add(d.name, 14, "directive " + std::string(d.operands));
    if (program.known())
      for (const yol::Macro& m : program.index().macros) add(m.name, 3, "macro");
  } else if (field == OPERANDS) {
    std::set<std::string> offered;
    if (operation == "REF" || operation == "DEF") {
      for (const LoaderName& n : loader_names()) {
        add(n.name, 21, "Editor/Assembler table >" + hex4(n.value));
        offered.insert(std::string(n.name));
      }
      // A REF brings in a name from elsewhere, so the program's own symbols are no help there. A
      // DEF goes on to them, and offered keeps a name of the table from appearing twice.
      if (operation == "REF") return items;
    }
    // Without an assembly there is no index, so R0 to R15 are offered in its place.
    if (program.known())
      for (const yol::Symbol& s : program.index().symbols) {
        if (offered.count(s.name)) continue;
        bool reg = s.definition.file.empty() && !s.command_line;
        add(s.name, reg ? 6 : s.kind == yol::SymbolKind::ABSOLUTE ? 21 : 6,
            reg ? "register" : std::string(kind_name(s.kind)) + " >" + hex4(s.value));
      }
    else if (analysis == nullptr)
      for (int r = 0; r < 16; ++r) add("R" + std::to_string(r), 6, "register");
  }
  return items;
}

json signature_help(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  if (!program.known()) return nullptr;
  Position at = position_param(params);
  std::string_view line = program.text().line(at.line);
  size_t column = bytes_before(line, at.character, server.encoding());
  Fields f = fields_at(line, column);
  // Only the operand field of a macro call has a signature; instructions and directives give null
  // below, as they are not in the program's macros.
  if (f.field != OPERANDS) return nullptr;
  const std::string& operation = f.operation;
  const yol::Macro* m = program.macro(operation);
  if (m == nullptr) return nullptr;
  // For a macro MOVE with two parameters the label becomes "MOVE %1,%2". Each parameter's label
  // must be a part of this text, since the client finds it there to mark it.
  std::string label = m->name;
  json parameters = json::array();
  for (int p = 1; p <= m->parameters; ++p) {
    label += p == 1 ? " " : ",";
    std::string name = "%" + std::to_string(p);
    parameters.push_back({{"label", name}});
    label += name;
  }
  // The parameter is the number of commas before the column in the operand field.
  int commas = 0;
  // Commas inside single quotes do not separate parameters: "R1,'A,B'," has two that count. A
  // doubled quote flips the flag twice and so leaves it as it was.
  bool quoted = false;
  for (size_t i = f.operands; i < column && i < line.size(); ++i) {
    if (line[i] == '\'') quoted = !quoted;
    else if (line[i] == ',' && !quoted) ++commas;
  }
  json signature = {{"label", label},
                    {"documentation", "macro defined at " + where(server, m->definition)},
                    {"parameters", parameters}};
  // The index is held to the last parameter: with two parameters, three commas give min(3, 1) = 1.
  // A macro without parameters gives 0.
  return json{{"signatures", json::array({signature})},
              {"activeSignature", 0},
              {"activeParameter", std::min(commas, std::max(m->parameters - 1, 0))}};
}

// Symbols, folding ---------------------------------------------------------------------------

bool section_directive(const std::string& op) { return op == "AORG" || op == "RORG" || op == "DORG"; }

json symbol_information(const Server& server, const std::string& name, int kind, const Place& p,
                        const std::string& container) {
  json info = {{"name", name}, {"kind", kind}, {"location", location_json(server, p)}};
  // The member is optional in the protocol, so an empty container is left out.
  if (!container.empty()) info["containerName"] = container;
  return info;
}

int symbol_kind(const yol::Symbol& s) {
  if (s.section == yol::Section::NONE) return 14;  // constant: EQU
  return 12;                                       // function: a label
}

json document_symbols(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  json list = json::array();
  if (!program.known()) return list;
  struct Entry {
    int line, column;
    json symbol;
  };
  std::vector<Entry> entries;
  auto add = [&](const std::string& name, int kind, int line, int column, int length,
                 const std::string& detail) {
    size_t from = column > 0 ? static_cast<size_t>(column - 1) : 0;
    json range = range_in(program.text(), line, from, from + static_cast<size_t>(length), server.encoding());
    // The protocol wants the selection range inside the full range, so the full one covers the
    // whole line of the name.
    json whole = range_in(program.text(), line, 0, program.text().line(static_cast<size_t>(line - 1)).size(), server.encoding());
    entries.push_back({line, column, {{"name", name}, {"kind", kind}, {"detail", detail},
                                      {"range", whole}, {"selectionRange", range}}});
  };
  // The index covers the main file and its COPY files; only names defined in the requested
  // document belong in its outline. A REF defines nothing and is left out.
  for (const yol::Symbol& s : program.index().symbols)
    if (s.definition.file == program.path() && s.kind != yol::SymbolKind::EXTERNAL)
      add(s.name, symbol_kind(s), s.definition.line, s.definition.column,
          static_cast<int>(s.name.size()), ">" + hex4(s.value));
  for (const yol::Macro& m : program.index().macros)
    if (m.definition.file == program.path())
      add(m.name, 6, m.definition.line, m.definition.column, static_cast<int>(m.name.size()), "macro");
  const std::vector<yol::Statement>& statements = program.index().statements;
  for (size_t i = 0; i < statements.size(); ++i) {
    const yol::Statement& s = statements[i];
    if (s.at.file != program.path() || !section_directive(capitals(s.operation))) continue;
    // The section starts where the next statement stands (the directive's own address is the
    // location before it).
    std::string name = capitals(s.operation);
    // The last statement has no successor to take an address from, so the operands as written
    // stand in for it.
    if (i + 1 < statements.size()) name += " >" + hex4(statements[i + 1].address);
    else for (const yol::Operand& o : s.operands) name += " " + o.text;
    add(name, 3, s.at.line, s.at.column, static_cast<int>(s.operation.size()), "section");
  }
  // Symbols, macros and sections were added group by group; sorting puts them in source order.
  // Entries at the same place keep the order in which they were added.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return std::tie(a.line, a.column) < std::tie(b.line, b.column);
  });
  for (Entry& e : entries) list.push_back(std::move(e.symbol));
  return list;
}

json workspace_symbols(const Server& server, const json& params) {
  // Names in the index are in capitals, so the search ignores case. An empty query is found in
  // each name and so lists them all, up to the limit.
  std::string query = capitals(params.value("query", std::string()));
  json list = json::array();
  std::set<Place> seen;
  for (const std::string& main : server.main_files()) {
    const Analysis* a = server.analysis_of(main);
    if (a == nullptr || !a->index) continue;
    std::string container = shown_name(server, main);
    auto take = [&](const std::string& name, int kind, const yol::Position& at) {
      // The limit of 2000 is on the whole answer, over all programs, and is tested before each new
      // entry.
      if (at.file.empty() || name.find(query) == std::string::npos || list.size() >= 2000) return;
      // A COPY file is reported by the one program that answers for it, not by each one that reads
      // it.
      if (server.owner_of(at.file) != main) return;
      Place p{at.file, at.line, at.column, static_cast<int>(name.size())};
      // The place includes the length but not the name, and only its first entry is kept.
      if (!seen.insert(p).second) return;
      list.push_back(symbol_information(server, name, kind, p, container));
    };
    for (const yol::Symbol& s : a->index->symbols)
      if (s.kind != yol::SymbolKind::EXTERNAL) take(s.name, symbol_kind(s), s.definition);
    for (const yol::Macro& m : a->index->macros) take(m.name, 6, m.definition);
  }
  return list;
}

// An asterisk makes a comment only in the first column, a semicolon also after leading blanks. An
// empty or blank line is no comment and so ends a run.
bool comment_line(std::string_view line) {
  if (!line.empty() && line[0] == '*') return true;
  size_t first = line.find_first_not_of(" \t");
  return first != std::string_view::npos && line[first] == ';';
}

std::string operation_at(std::string_view line, int column) {
  // A column outside the line gives an empty name, which matches none of the conditionals.
  if (column <= 0 || static_cast<size_t>(column) > line.size()) return {};
  size_t from = static_cast<size_t>(column - 1), to = from;
  while (to < line.size() && line[to] != ' ' && line[to] != '\t') ++to;
  return capitals(line.substr(from, to - from));
}

json folding_ranges(const Server& server, const json& params) {
  Program program(server, path_param(server, params));
  json list = json::array();
  // Takes lines counted from 1 and writes them counted from 0. A range of a single line is
  // dropped, as there would be nothing to hide.
  auto fold = [&](int first, int last, const char* kind) {
    if (last <= first) return;
    json r = {{"startLine", first - 1}, {"endLine", last - 1}};
    if (kind != nullptr) r["kind"] = kind;
    list.push_back(r);
  };
  const Text& text = program.text();
  // Runs of comment lines.
  for (size_t i = 0; i < text.line_count();) {
    size_t j = i;
    while (j < text.line_count() && comment_line(text.line(j))) ++j;
    if (j - i >= 2) fold(static_cast<int>(i) + 1, static_cast<int>(j), "comment");
    // With no comment at i, j has not moved; the step of one keeps the loop going.
    i = j == i ? i + 1 : j;
  }
  // Comment runs need only the text, so they fold even before the file has been assembled.
  if (!program.known()) return list;
  for (const yol::Macro& m : program.index().macros)
    if (m.definition.file == program.path() && m.end_line > 0) fold(m.definition.line, m.end_line, "region");
  // A stack, because conditionals nest: an ELSE or ENDIF belongs to the IF opened last. One
  // without an IF is ignored, and an IF without an ENDIF leaves no open fold behind.
  std::vector<int> open;  // the line of the IF or ELSE that starts the fold in hand
  for (const yol::Position& c : program.index().conditionals) {
    if (c.file != program.path()) continue;
    std::string op = operation_at(text.line(static_cast<size_t>(c.line - 1)), c.column);
    // The prefix takes in each conditional that begins with IF, not just one spelling.
    if (op.rfind("IF", 0) == 0) {
      open.push_back(c.line);
    } else if (op == "ELSE" && !open.empty()) {
      fold(open.back(), c.line - 1, "region");
      open.back() = c.line;
    } else if (op == "ENDIF" && !open.empty()) {
      // With IF on 10 and ENDIF on 11 no line lies between; the fold then takes in the ENDIF,
      // since 10 to 10 would be dropped.
      fold(open.back(), c.line - 1 > open.back() ? c.line - 1 : c.line, "region");
      open.pop_back();
    }
  }
  return list;
}

}  // namespace

// Must agree with the table in answer_feature: a client sends only the requests announced here,
// and one announced without a row would find no answer.
json feature_capabilities() {
  return json{
      {"definitionProvider", true},
      {"referencesProvider", true},
      {"documentHighlightProvider", true},
      {"renameProvider", {{"prepareProvider", true}}},
      {"hoverProvider", true},
      {"completionProvider", {{"triggerCharacters", json::array({" ", "\t", ",", "@", "*"})}}},
      {"signatureHelpProvider", {{"triggerCharacters", json::array({" ", ","})}}},
      {"documentSymbolProvider", true},
      {"workspaceSymbolProvider", true},
      {"foldingRangeProvider", true},
      {"semanticTokensProvider", {{"legend", semantic_legend()}, {"full", true}}},
  };
}

// Returns false and leaves result untouched for a method it does not have, so the caller can tell
// that from a null answer. A RequestError thrown by the function called passes through to the
// caller.
bool answer_feature(const Server& server, const std::string& method, const json& params,
                    json& result) {
  using Answer = json (*)(const Server&, const json&);
  struct Row {
    std::string_view method;
    Answer answer;
  };
  static constexpr Row answers[] = {
      {"textDocument/definition", definition},
      {"textDocument/references", references},
      {"textDocument/documentHighlight", highlights},
      {"textDocument/prepareRename", prepare_rename},
      {"textDocument/rename", rename},
      {"textDocument/hover", hover},
      {"textDocument/completion", completion},
      {"textDocument/signatureHelp", signature_help},
      {"textDocument/documentSymbol", document_symbols},
      {"workspace/symbol", workspace_symbols},
      {"textDocument/foldingRange", folding_ranges},
      {"textDocument/semanticTokens/full", semantic_tokens},
  };
  for (const Row& row : answers)
    if (row.method == method) {
      result = row.answer(server, params);
      return true;
    }
  return false;
}

}  // namespace yls
