/*
 * Runs the assembler in memory on a main file and turns what comes back into an Analysis whose
 * file names are absolute and normal. analyse gives the assembler two callbacks, one to open a
 * file and one to list a folder; they prefer editor buffers to the disk and record in the Analysis
 * which names were read, missing or listed. The assembler's JSON messages then go through
 * read_messages, and messages and index are resolved against the main file's folder, the same base
 * the callbacks use, so that names can be compared as plain strings.
 */
#include "yls/analysis.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "driver/assembler.h"

namespace yls {

namespace fs = std::filesystem;

// The form is found from the text: "/p/a/../b.yol" becomes "/p/b.yol", and symbolic links stay
// unresolved. An empty name stays empty instead of becoming the working folder.
std::string normal_path(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  fs::path p = fs::path(name).is_absolute() ? fs::path(name) : fs::absolute(name, ec);
  return p.lexically_normal().string();
}

namespace {

struct RunFiles {
  const FileAccess& access;
  std::vector<std::string>& read;
  std::vector<std::string>& missing;
  std::vector<std::string>& listed;
  /// The main file's folder: the run stands there, as yol does when run beside its source.
  std::string base;
  std::string resolved(const std::string& name) const {
    if (name.empty() || name.front() == '/') return normal_path(name.empty() ? base : name);
    return normal_path(base + "/" + name);
  }
};

std::FILE* open_for_run(RunFiles& run, const std::string& name, const char* mode) {
  // Object and listing stay in memory: nothing is written.
  if (mode[0] != 'r') return nullptr;
  std::string path = run.resolved(name);
  std::FILE* file = nullptr;
  if (const std::string* text = run.access.buffer ? run.access.buffer(path) : nullptr) {
    // The stream reads the buffer's own memory, so the text must stay in place until the stream is
    // closed. An empty buffer goes through /dev/null because fmemopen may refuse a size of zero.
    file = text->empty() ? std::fopen("/dev/null", "r")
                         : fmemopen(const_cast<char*>(text->data()), text->size(), "r");
  } else if (run.access.disk) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) file = std::fopen(path.c_str(), mode);
  }
  std::vector<std::string>& list = file != nullptr ? run.read : run.missing;
  if (std::find(list.begin(), list.end(), path) == list.end()) list.push_back(path);
  return file;
}

// The names are gathered and the folder closed before the first visit. A folder that cannot be
// opened counts as empty, not as a failure.
bool list_for_run(RunFiles& run, const std::string& folder,
                  const std::function<bool(const char*)>& visit) {
  std::string dir = run.resolved(folder);
  // A name such as "src/" keeps its slash through normal_path; it is cut here so that "src" and
  // "src/" are recorded as one folder. The root stays "/".
  std::string bare = dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
  if (std::find(run.listed.begin(), run.listed.end(), bare) == run.listed.end())
    run.listed.push_back(bare);
  std::vector<std::string> names;
  DIR* d = run.access.disk ? opendir(dir.c_str()) : nullptr;
  if (d != nullptr) {
    while (const dirent* entry = readdir(d)) names.emplace_back(entry->d_name);
    closedir(d);
  }
  // Buffers add names the disk lacks; the duplicate test keeps a file that is both saved and open
  // from being visited twice.
  if (run.access.buffers_in)
    for (const std::string& n : run.access.buffers_in(dir))
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  for (const std::string& n : names)
    if (!visit(n.c_str())) break;
  return true;
}

MessageSeverity severity_of(const std::string& name) {
  if (name == "warning") return MessageSeverity::WARNING;
  if (name == "note") return MessageSeverity::NOTE;
  if (name == "fatal") return MessageSeverity::FATAL;
  return MessageSeverity::ERROR;
}

/// The assembler writes every byte above 126 as \u00XX: back to the byte.
std::string bytes_of(const nlohmann::json& value) {
  if (!value.is_string()) return {};
  std::string utf8 = value.get<std::string>();
  std::string out;
  for (size_t i = 0; i < utf8.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      // 0xC3 0xA9 gives (3 << 6) | 0x29 = 0xE9: the two low bits of the first byte, then the six
      // of the second.
      out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
      ++i;
    } else {
      out += utf8[i];
    }
  }
  return out;
}

void read_messages(const std::string& lines, Analysis& analysis) {
  size_t start = 0;
  while (start < lines.size()) {
    size_t end = lines.find('\n', start);
    if (end == std::string::npos) end = lines.size();
    // With exceptions off, a malformed line parses to a discarded value. That is not an object, so
    // the line is skipped and the ones after it are still read.
    nlohmann::json record = nlohmann::json::parse(lines.begin() + static_cast<long>(start),
                                                  lines.begin() + static_cast<long>(end), nullptr,
                                                  false);
    start = end + 1;
    if (!record.is_object()) continue;
    Message m;
    m.file = bytes_of(record.value("file", nlohmann::json()));
    // On a missing key, [] adds a null, which fails the type test and leaves the default of 0.
    if (record["line"].is_number_integer()) m.line = record["line"].get<int>();
    if (record["column"].is_number_integer()) m.column = record["column"].get<int>();
    m.severity = severity_of(record.value("severity", std::string()));
    m.text = bytes_of(record["message"]);
    if (record["source"].is_string()) m.source = bytes_of(record["source"]);
    analysis.messages.push_back(std::move(m));
  }
}

void normalise(const RunFiles& run, yol::Position& at) {
  // An empty file name marks a symbol with no definition in a source file; resolving it would turn
  // it into the base folder.
  if (!at.file.empty()) at.file = run.resolved(at.file);
}

void normalise(const RunFiles& run, yol::ProgramIndex& index) {
  for (yol::Symbol& s : index.symbols) {
    normalise(run, s.definition);
    for (yol::SymbolUse& u : s.uses) normalise(run, u.at);
  }
  for (yol::Macro& m : index.macros) {
    normalise(run, m.definition);
    // The name is the MACRO statement's label, in the first column.
    if (m.definition.line > 0 && m.definition.column == 0) m.definition.column = 1;
  }
  for (yol::CopyFile& c : index.copies) {
    normalise(run, c.statement);
    c.file = run.resolved(c.file);
  }
  for (auto* list : {&index.defs, &index.refs})
    for (yol::ListedName& n : *list) normalise(run, n.at);
  for (auto* list : {&index.skipped_lines, &index.conditionals})
    for (yol::Position& p : *list) normalise(run, p);
  for (yol::Statement& s : index.statements) normalise(run, s.at);
}

}  // namespace

yol::Options assembler_request_options(const Settings& settings) {
  yol::Options o;
  o.dialect = settings.ea_dialect.value_or(false) ? Dialect::EDITOR_ASSEMBLER : Dialect::NATIVE;
  o.tms99000 = settings.tms99000.value_or(false);
  o.register_symbols = settings.registers.value_or(true);
  if (settings.include) o.include_dirs = *settings.include;
  // Only the low 16 bits of a value are kept: 0x10001 defines the name as 1.
  if (settings.define)
    for (const auto& [name, value] : *settings.define)
      o.defines.push_back({name, static_cast<uint16_t>(value & 0xFFFF)});
  // The messages as yol --diagnostics=json writes them, so that they are the same bytes.
  o.diagnostics = DiagnosticsFormat::JSON;
  return o;
}

Analysis analyse(const std::string& main_file, const Settings& settings, const FileAccess& files) {
  Analysis analysis;
  analysis.main_file = main_file;
  RunFiles run{files, analysis.files_read, analysis.files_missing, analysis.folders_listed,
               fs::path(main_file).parent_path().string()};
  yol::Request request;
  // Named from its own folder, so that every name in the messages is what yol run there says.
  request.source = fs::path(main_file).filename().string();
  request.options = assembler_request_options(settings);
  request.files.open = [&run](const std::string& name, const char* mode) {
    return open_for_run(run, name, mode);
  };
  request.files.list = [&run](const std::string& folder,
                              const std::function<bool(const char*)>& visit) {
    return list_for_run(run, folder, visit);
  };
  request.options.listing = "yls";
  request.outputs = yol::OutputTarget::MEMORY;
  request.want_index = true;
  analysis.tms99000 = request.options.tms99000;
  analysis.ea = request.options.dialect == Dialect::EDITOR_ASSEMBLER;
  yol::Result result = yol::assemble(request);
  analysis.status = result.exit_status;
  analysis.listing = std::move(result.listing);
  read_messages(result.err, analysis);
  // A message without a file name gets the base folder here. That is not among the files read, so
  // diagnostics_of shows the message on the main file.
  for (Message& m : analysis.messages) m.file = run.resolved(m.file);
  if (result.index) {
    analysis.index = std::move(result.index);
    normalise(run, *analysis.index);
  }
  return analysis;
}

}  // namespace yls
