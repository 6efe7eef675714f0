#include "yls/analysis.h"

#include <dirent.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "driver/run.h"

namespace yls {

namespace fs = std::filesystem;

std::string normal_path(const std::string& name) {
  if (name.empty()) return name;
  std::error_code ec;
  fs::path p = fs::path(name).is_absolute() ? fs::path(name) : fs::absolute(name, ec);
  return p.lexically_normal().string();
}

namespace {

/// A stream that collects what the run writes into memory.
struct MemoryStream {
  char* data = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&data, &size);
  MemoryStream() = default;
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  ~MemoryStream() {
    if (file != nullptr) std::fclose(file);
    std::free(data);
  }
  std::string text() {
    if (file != nullptr) std::fflush(file);
    return data == nullptr ? std::string() : std::string(data, size);
  }
};

struct RunFiles {
  const FileAccess& access;
  std::vector<std::string>& read;
  /// The name the assembler asks for when the main file's extension is not .yol.
  std::string alias;
  std::string main_file;
  // Object and listing streams in memory; a deque keeps their addresses while it grows.
  std::deque<char*> sinks;
  std::deque<size_t> sink_sizes;
};

std::FILE* open_for_run(const char* name, const char* mode, void* context) {
  auto& run = *static_cast<RunFiles*>(context);
  if (mode[0] != 'r') {
    // Object and listing go to memory and are thrown away.
    run.sinks.push_back(nullptr);
    run.sink_sizes.push_back(0);
    return open_memstream(&run.sinks.back(), &run.sink_sizes.back());
  }
  std::string path = normal_path(name);
  if (!run.alias.empty() && path == run.alias) path = run.main_file;
  std::FILE* file = nullptr;
  if (const std::string* text = run.access.buffer ? run.access.buffer(path) : nullptr) {
    file = text->empty() ? std::fopen("/dev/null", "r")
                         : fmemopen(const_cast<char*>(text->data()), text->size(), "r");
  } else if (run.access.disk) {
    std::error_code ec;
    if (fs::is_regular_file(path, ec)) file = std::fopen(path.c_str(), mode);
  }
  if (file != nullptr && std::find(run.read.begin(), run.read.end(), path) == run.read.end())
    run.read.push_back(path);
  return file;
}

bool list_for_run(const char* folder, FolderVisit visit, void* state, void* context) {
  auto& run = *static_cast<RunFiles*>(context);
  std::string dir = folder[0] == '\0' ? std::string(".") : std::string(folder);
  std::vector<std::string> names;
  DIR* d = run.access.disk ? opendir(dir.c_str()) : nullptr;
  if (d != nullptr) {
    while (const dirent* entry = readdir(d)) names.emplace_back(entry->d_name);
    closedir(d);
  }
  if (run.access.buffers_in)
    for (const std::string& n : run.access.buffers_in(normal_path(dir)))
      if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  for (const std::string& n : names)
    if (!visit(n.c_str(), state)) break;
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
    nlohmann::json record = nlohmann::json::parse(lines.begin() + static_cast<long>(start),
                                                  lines.begin() + static_cast<long>(end), nullptr,
                                                  false);
    start = end + 1;
    if (!record.is_object()) continue;
    Message m;
    m.file = normal_path(bytes_of(record.value("file", nlohmann::json())));
    if (record["line"].is_number_integer()) m.line = record["line"].get<int>();
    if (record["column"].is_number_integer()) m.column = record["column"].get<int>();
    m.severity = severity_of(record.value("severity", std::string()));
    m.text = bytes_of(record["message"]);
    if (record["source"].is_string()) m.source = bytes_of(record["source"]);
    analysis.messages.push_back(std::move(m));
  }
}

}  // namespace

Analysis analyse(const std::string& main_file, const std::vector<std::string>& options,
                 const FileAccess& files) {
  Analysis analysis;
  analysis.main_file = main_file;
  MemoryStream out, err;
  RunFiles run{files, analysis.files_read, {}, main_file, {}, {}};
  // The assembler adds the extension .yol to the name it is given.
  bool yol_extension =
      main_file.size() > 4 && main_file.compare(main_file.size() - 4, 4, ".yol") == 0;
  if (!yol_extension) run.alias = main_file + ".yol";
  std::vector<std::string> args = options;
  args.push_back("--diagnostics=json");
  args.push_back(yol_extension ? main_file.substr(0, main_file.size() - 4) : main_file);
  std::vector<const char*> argv;
  for (const std::string& a : args) argv.push_back(a.c_str());
  Console console;
  console.out = out.file;
  console.err = err.file;
  console.opener = open_for_run;
  console.opener_context = &run;
  console.lister = list_for_run;
  console.lister_context = &run;
  analysis.status = run_assembly(static_cast<int>(argv.size()), argv.data(), console);
  for (char* sink : run.sinks) std::free(sink);
  read_messages(err.text(), analysis);
  // The texts name files as a run in the main file's folder does.
  std::string folder = fs::path(main_file).parent_path().string();
  if (folder != "/") folder += '/';
  for (Message& m : analysis.messages) {
    if (!run.alias.empty() && m.file == run.alias) m.file = main_file;
    for (size_t at = m.text.find(folder); at != std::string::npos; at = m.text.find(folder, at))
      m.text.erase(at, folder.size());
  }
  return analysis;
}

}  // namespace yls
