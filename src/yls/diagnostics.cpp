// The assembler's messages as the protocol's diagnostics, each published on its own file.
#include <algorithm>
#include <filesystem>
#include <map>

#include "yls/server.h"

namespace yls {

/// The end of the token that starts at a byte column: a quoted string to its closing quote,
/// anything else to the next blank, comma or semicolon.
size_t token_end(std::string_view line, size_t start) {
  if (start >= line.size()) return line.size();
  char quote = line[start];
  if (quote == '\'' || quote == '"') {
    size_t close = line.find(quote, start + 1);
    return close == std::string_view::npos ? line.size() : close + 1;
  }
  size_t end = line.find_first_of(" \t,;", start);
  // A start on a blank or a comma still takes one byte, so the range is not empty.
  if (end == start) end = start + 1;
  return end == std::string_view::npos ? line.size() : end;
}

/// "... defined at FILE:LINE" in a note names the macro's definition.
static bool note_location(const std::string& note, const std::string& relative_to,
                          std::string& file, int& line) {
  static constexpr std::string_view marker = " defined at ";
  size_t at = note.rfind(marker);
  if (at == std::string::npos) return false;
  std::string where = note.substr(at + marker.size());
  size_t colon = where.rfind(':');
  if (colon == std::string::npos || colon + 1 >= where.size()) return false;
  line = 0;
  for (size_t i = colon + 1; i < where.size(); ++i) {
    // The bound is tested before the multiplication, so line reaches at most 100000009 and cannot
    // overflow an int.
    if (where[i] < '0' || where[i] > '9' || line > 10000000) return false;
    line = line * 10 + (where[i] - '0');
  }
  std::filesystem::path p(where.substr(0, colon));
  // The name is relative to the main file's folder, where the run stands, not to the server's
  // working folder.
  if (p.is_relative()) p = std::filesystem::path(relative_to).parent_path() / p;
  file = normal_path(p.string());
  return true;
}

static json range_json(Position a, Position b) {
  return json{{"start", {{"line", a.line}, {"character", a.character}}},
              {"end", {{"line", b.line}, {"character", b.character}}}};
}

/// The range of a message in its file's text: the token at its column, else the whole line.
static json message_range(const Text& text, const Message& m, PositionEncoding encoding) {
  size_t line = m.line > 0 ? static_cast<size_t>(m.line - 1) : 0;
  std::string_view bytes = text.line(line);
  size_t from = 0, to = bytes.size();
  if (m.column > 0) {
    from = std::min(static_cast<size_t>(m.column - 1), bytes.size());
    to = token_end(bytes, from);
  }
  return range_json(text.position(line, from, encoding), text.position(line, to, encoding));
}

json Server::diagnostics_of(const std::string& path, const Analysis& analysis) const {
  json list = json::array();
  Text text(file_text(path));
  // Texts of the files that notes point into, kept so that several notes on one file fetch it
  // once.
  std::map<std::string, Text> others;
  for (size_t i = 0; i < analysis.messages.size(); ++i) {
    const Message& m = analysis.messages[i];
    if (m.severity == MessageSeverity::NOTE) continue;
    // A stop before the source was open, or in a file the run did not report, is the main
    // file's.
    bool here = m.file == path ||
                (path == analysis.main_file &&
                 std::find(analysis.files_read.begin(), analysis.files_read.end(), m.file) ==
                     analysis.files_read.end());
    if (!here) continue;
    json d = {{"range", message_range(text, m, encoding_)},
              {"severity", m.severity == MessageSeverity::WARNING ? 2 : 1},
              {"source", "yol"},
              {"message", m.text}};
    json related = json::array();
    // The notes that directly follow a message belong to it; the next message of another severity
    // ends them.
    for (size_t k = i + 1; k < analysis.messages.size() &&
                           analysis.messages[k].severity == MessageSeverity::NOTE;
         ++k) {
      const Message& note = analysis.messages[k];
      std::string file = note.file;
      int line = note.line;
      // The place named in the text replaces the note's own; without the marker both values stay
      // as they were.
      note_location(note.text, analysis.main_file, file, line);
      auto [it, fresh] = others.try_emplace(file);
      if (fresh) it->second = Text(file_text(file));
      Message at = note;
      at.line = line;
      // Column 0 makes message_range mark the whole line: the note's column belongs to its own
      // line, not to the macro's definition.
      at.column = 0;
      related.push_back({{"location", {{"uri", uri_of(file)}, {"range", message_range(it->second, at, encoding_)}}},
                         {"message", note.text}});
    }
    if (!related.empty()) d["relatedInformation"] = related;
    list.push_back(std::move(d));
  }
  return list;
}

// Builds the complete new state in now, then sends just the differences from published_. rerun
// holds the main files assembled again, old_owners the owner of each file before that. owners_
// must already be up to date, and analyses_ must hold the owner of each list built here, since
// at() throws otherwise.
void Server::publish_diagnostics(const std::set<std::string>& rerun,
                                 const std::map<std::string, std::string>& old_owners) {
  std::map<std::string, json> now;  // URI -> diagnostics
  for (const auto& [file, owner] : owners_) {
    std::string uri = uri_of(file);
    auto old = old_owners.find(file);
    // The old list is reused only when the same main file still answers for this file and was not
    // run again.
    if (!rerun.count(owner) && old != old_owners.end() && old->second == owner) {
      auto it = published_.find(uri);
      if (it != published_.end()) now[uri] = it->second;
      continue;
    }
    json list = diagnostics_of(file, analyses_.at(owner));
    if (!list.empty()) now[uri] = std::move(list);
  }
  for (const auto& [file, reason] : settings_errors_) {
    json d = {{"range", range_json({0, 0}, {0, 0})},
              {"severity", 1},
              {"source", "yls"},
              {"message", "not a settings object, the defaults apply: " + reason}};
    now[uri_of(file)].push_back(d);
  }
  for (auto& [uri, list] : now) {
    auto it = published_.find(uri);
    if (it != published_.end() && it->second == list) continue;
    send(notification("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", list}}));
    published_[uri] = list;
  }
  // A client keeps a file's diagnostics until it is told otherwise, so a URI that dropped out gets
  // an empty list.
  for (auto it = published_.begin(); it != published_.end();) {
    if (now.count(it->first)) {
      ++it;
      continue;
    }
    send(notification("textDocument/publishDiagnostics",
                      {{"uri", it->first}, {"diagnostics", json::array()}}));
    it = published_.erase(it);
  }
}

}  // namespace yls
