#pragma once
// The language server's fuzz harness, shared by fuzz_yls and the replay of its saved inputs.
// The first byte picks the form of the rest:
//   even: the rest is the byte stream of a client, after an initialize and an open document;
//         it is fed in pieces of (first byte / 2 + 1) bytes.
//   odd:  the rest, split on NUL bytes, is a document text and then edits: each edit's first
//         three bytes are the line, the character and how many characters it removes (a value
//         of 128 or more also takes the line end), the rest the text it puts in; after each
//         edit one request about the program, picked by those three bytes, is asked at the
//         edit's position.
// Every message the server writes must be framed JSON, and every request answered once.
#include <algorithm>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "yls/json_rpc.h"
#include "yls/server.h"

namespace ylsfuzz {

using yls::json;

inline constexpr const char* DOCUMENT_URI = "file:///nonexistent-yls-fuzz/t.yol";
inline constexpr size_t MAX_EDITS = 8;

/// Checks what the server wrote: framed JSON messages; the ids of the responses are added.
inline std::string check_output(const std::string& bytes, std::vector<json>& ids) {
  yls::MessageReader reader;
  reader.feed(bytes);
  yls::Frame frame;
  while (reader.next(frame)) {
    if (frame.bad_header) return "the server wrote a bad header";
    json message = json::parse(frame.body, nullptr, false);
    if (!message.is_object()) return "the server wrote a message that is not a JSON object";
    if (message.contains("id") && !message.contains("method")) ids.push_back(message["id"]);
  }
  if (reader.pending()) return "the server wrote an unfinished message";
  return "";
}

inline std::string message(const json& m) { return yls::frame_message(m); }

inline json request(int id, const char* method, json params) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}};
}

inline json note(const char* method, json params) {
  return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

/// The requests about a position that every edit is followed by.
inline const std::vector<const char*>& position_requests() {
  static const std::vector<const char*> methods = {
      "textDocument/hover",          "textDocument/definition",   "textDocument/references",
      "textDocument/documentHighlight", "textDocument/completion", "textDocument/signatureHelp",
      "textDocument/prepareRename",  "textDocument/rename"};
  return methods;
}
inline const std::vector<const char*>& document_requests() {
  static const std::vector<const char*> methods = {
      "textDocument/documentSymbol", "textDocument/foldingRange",
      "textDocument/semanticTokens/full", "workspace/symbol"};
  return methods;
}

inline std::string run_edits(yls::Server& server, std::string_view rest, int& next_id,
                             std::string& out) {
  std::vector<std::string_view> pieces;
  for (size_t start = 0;;) {
    size_t nul = rest.find('\0', start);
    pieces.push_back(rest.substr(start, nul == std::string_view::npos ? nul : nul - start));
    if (nul == std::string_view::npos || pieces.size() > MAX_EDITS) break;
    start = nul + 1;
  }
  json doc = {{"uri", DOCUMENT_URI}, {"languageId", "yol"}, {"version", 1},
              {"text", std::string(pieces[0])}};
  server.feed(message(note("textDocument/didOpen", {{"textDocument", doc}})));
  for (size_t i = 1; i < pieces.size(); ++i) {
    std::string_view e = pieces[i];
    auto byte = [&](size_t k) { return k < e.size() ? static_cast<unsigned char>(e[k]) : 0u; };
    unsigned line = byte(0), character = byte(1), removed = byte(2);
    unsigned end_line = removed >= 128 ? line + 1 : line;
    unsigned end_character = removed >= 128 ? removed - 128 : character + removed;
    json range = {{"start", {{"line", line}, {"character", character}}},
                  {"end", {{"line", end_line}, {"character", end_character}}}};
    std::string text(e.size() > 3 ? e.substr(3) : std::string_view());
    json change = {{"textDocument", {{"uri", DOCUMENT_URI}, {"version", i + 1}}},
                   {"contentChanges", json::array({{{"range", range}, {"text", text}}})}};
    server.feed(message(note("textDocument/didChange", change)));
    json at = {{"textDocument", {{"uri", DOCUMENT_URI}}},
               {"position", {{"line", line}, {"character", character}}},
               {"newName", "RENAMED"},
               {"context", {{"includeDeclaration", true}}}};
    size_t pick = (line * 7 + character * 3 + removed) %
                  (position_requests().size() + document_requests().size());
    if (pick < position_requests().size()) {
      server.feed(message(request(next_id++, position_requests()[pick], at)));
    } else {
      json whole = {{"textDocument", {{"uri", DOCUMENT_URI}}}, {"query", text}};
      server.feed(message(
          request(next_id++, document_requests()[pick - position_requests().size()], whole)));
    }
    server.process();
    server.update();
    out += server.take_output();
  }
  return "";
}

/// Runs one input; gives "" or what went wrong.
inline std::string run_one(std::string_view input) {
  if (input.empty()) return "";
  unsigned mode = static_cast<unsigned char>(input[0]);
  std::string_view rest = input.substr(1);
  yls::Server server;
  server.confine_to_buffers();
  std::string out;
  int next_id = 1;
  server.feed(message(request(next_id++, "initialize", {{"capabilities", json::object()}})));
  server.feed(message(note("initialized", json::object())));
  server.process();
  out += server.take_output();
  if (mode % 2 == 0) {
    json doc = {{"uri", DOCUMENT_URI}, {"languageId", "yol"}, {"version", 1},
                {"text", "START  LI   R1,5\n       B    *R11\n       END\n"}};
    server.feed(message(note("textDocument/didOpen", {{"textDocument", doc}})));
    size_t piece = mode / 2 + 1;
    for (size_t at = 0; at < rest.size() && !server.exited(); at += piece) {
      server.feed(rest.substr(at, piece));
      server.process();
      out += server.take_output();
    }
    server.update();
    out += server.take_output();
    std::vector<json> ids;
    return check_output(out, ids);
  }
  run_edits(server, rest, next_id, out);
  std::vector<json> ids;
  std::string problem = check_output(out, ids);
  if (!problem.empty()) return problem;
  std::set<int> answered;
  for (const json& id : ids)
    if (id.is_number_integer() && !answered.insert(id.get<int>()).second)
      return "a request was answered twice";
  if (answered.size() != static_cast<size_t>(next_id - 1)) return "a request was not answered";
  return "";
}

}  // namespace ylsfuzz
