/*
 * Turns a stream of protocol bytes into answers and diagnostics, keeping the open documents,
 * workspace sources, settings and assemblies in between. Bytes given to feed() become queued
 * messages, process() handles them in order as requests or notifications, and what they send
 * gathers until take_output() collects it. Notifications change the documents, folders or settings
 * and only mark paths, or everything, as dirty. The assembling happens in update(), which reruns
 * what the marks touch, works out which source answers for which file and publishes diagnostics.
 * Feature requests run update() first, and nothing but initialize is answered normally before the
 * server is initialized.
 */
#include "yls/server.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "yls/features.h"
#include "yls/uri.h"

namespace yls {

namespace fs = std::filesystem;

// Bounds both the folder scan and the sources added by watched-file events; open documents are
// assembled beyond it.
static constexpr size_t MAX_WORKSPACE_SOURCES = 2000;

// Only sorts messages into the queue; nothing is handled until process(). That gap is what lets a
// cancellation overtake the request it names.
void Server::feed(std::string_view bytes) {
  reader_.feed(bytes);
  Frame frame;
  while (reader_.next(frame)) {
    if (frame.bad_header) {
      // Errors found while reading are queued and not sent at once, so that answers leave in the
      // order the messages came.
      queue_.push_back({json(), PARSE_ERROR, "unreadable message header"});
      continue;
    }
    json message = parse_message(frame.body);
    if (message.is_discarded()) {
      queue_.push_back({json(), PARSE_ERROR, "the message is not JSON"});
      // A message shorter than its Content-Length swallows the start of the next one: read on
      // from a header found inside.
      reader_.reread(frame.body);
      continue;
    }
    // Only the id of such a message is kept, and only if it is an integer or a string; otherwise
    // the error answers a null id.
    if (nesting_depth(message) > MAX_NESTING) {
      json id = message.is_object() && message.contains("id") ? message["id"] : json();
      if (!id.is_number_integer() && !id.is_string()) id = nullptr;
      queue_.push_back({std::move(id), INVALID_REQUEST, "the message nests too deeply"});
      continue;
    }
    // A cancellation reaches a request that waits to be handled; one for a request already
    // answered changes nothing.
    if (message.is_object() && message.value("method", json()) == "$/cancelRequest") {
      // The request is marked, not removed, because it must still be answered, with
      // REQUEST_CANCELLED. Ids are compared as JSON values, so 5 does not cancel "5". The
      // cancellation itself is not queued.
      const json& params = message.value("params", json::object());
      if (params.is_object() && params.contains("id"))
        for (Incoming& in : queue_)
          if (in.error == 0 && in.message.is_object() && in.message.contains("method") &&
              in.message.value("id", json()) == params["id"])
            in.cancelled = true;
      continue;
    }
    queue_.push_back({std::move(message)});
  }
}

// What was fed before the stream ended is still handled, and its answers are left for a last
// take_output().
void Server::end_of_input() {
  process();
  exited_ = true;
}

void Server::process() {
  // An exit notification stops the loop, and messages queued behind it are not handled.
  while (!queue_.empty() && !exited_) {
    Incoming in = std::move(queue_.front());
    queue_.pop_front();
    // For an entry with an error code, `message` holds just the id to answer, not a message.
    if (in.error != 0)
      send(error_response(in.message, in.error, in.reason));
    else
      handle(in.message, in.cancelled);
  }
}

// The swap empties the buffer, so that nothing is handed out twice.
std::string Server::take_output() {
  std::string out;
  out.swap(output_);
  return out;
}

void Server::send(const json& message) { output_ += frame_message(message); }

// Checks the envelope before anything acts on it. An id member makes the message a request, which
// gets an answer; without one it is a notification, and a fault in its params is passed over in
// silence.
void Server::handle(const json& message, bool cancelled) {
  if (!message.is_object() || message.value("jsonrpc", json()) != "2.0") {
    json id = message.is_object() && message.contains("id") ? message["id"] : json();
    if (!id.is_number_integer() && !id.is_string()) id = nullptr;
    send(error_response(id, INVALID_REQUEST, "not a JSON-RPC 2.0 message"));
    return;
  }
  const json method = message.value("method", json());
  bool has_id = message.contains("id");
  if (!method.is_string()) {
    // Replies arrive for the requests the server sends itself, such as client/registerCapability,
    // and need no action.
    if (has_id && (message.contains("result") || message.contains("error"))) return;  // a reply
    json id = message.value("id", json());
    if (!id.is_number_integer() && !id.is_string()) id = nullptr;
    send(error_response(id, INVALID_REQUEST, "a message without a method"));
    return;
  }
  json params = message.value("params", json());
  if (!params.is_null() && !params.is_object() && !params.is_array()) {
    if (has_id) send(error_response(message["id"], INVALID_REQUEST, "params must be structured"));
    return;
  }
  // Handlers can then look up keys without a null check; a required key that is absent throws in
  // at() and becomes INVALID_PARAMS for a request.
  if (params.is_null()) params = json::object();
  if (has_id) {
    const json& id = message["id"];
    if (!id.is_number_integer() && !id.is_string()) {
      send(error_response(nullptr, INVALID_REQUEST, "a request id is a number or a string"));
      return;
    }
    handle_request(id, method.get<std::string>(), params, cancelled);
  } else {
    handle_notification(method.get<std::string>(), params);
  }
}

void Server::handle_request(const json& id, const std::string& method, const json& params,
                            bool cancelled) {
  // Tested first, so a cancelled initialize or shutdown is answered without changing the server's
  // state.
  if (cancelled) {
    send(error_response(id, REQUEST_CANCELLED, "the request was cancelled"));
    return;
  }
  if (!initialized_ && method != "initialize") {
    send(error_response(id, SERVER_NOT_INITIALIZED, "the server is not initialized yet"));
    return;
  }
  // Even a second shutdown is refused; after the first one only the exit notification still has an
  // effect.
  if (shutdown_) {
    send(error_response(id, INVALID_REQUEST, "the server has been shut down"));
    return;
  }
  try {
    json result;
    if (method == "initialize") {
      if (initialized_) throw RequestError{INVALID_REQUEST, "the server is already initialized"};
      result = initialize(params.is_object() ? params : json::object());
    } else if (method == "shutdown") {
      shutdown_ = true;
      result = nullptr;
    } else {
      // Answers come from the text as it is now.
      update();
      // False means that no feature knows the method; the answer itself comes back in `result`.
      if (!answer_feature(*this, method, params, result))
        throw RequestError{METHOD_NOT_FOUND, "unknown method " + method};
    }
    send(response(id, std::move(result)));
  } catch (const RequestError& e) {
    send(error_response(id, e.code, e.message));
  } catch (const json::exception& e) {
    // json::exception derives from std::exception, so this handler must stay ahead of the general
    // one, or bad parameters would be reported as an internal error.
    send(error_response(id, INVALID_PARAMS, std::string("bad parameters: ") + e.what()));
  } catch (const std::exception& e) {
    send(error_response(id, INTERNAL_ERROR, e.what()));
  }
}

void Server::handle_notification(const std::string& method, const json& params) {
  // Taken before the state check below, so that a client can end the server before initialize and
  // after shutdown.
  if (method == "exit") {
    exited_ = true;
    return;
  }
  if (!initialized_ || shutdown_) return;
  try {
    if (method == "initialized") {
      // The scan waits for this notification, by which time initialize has set the folders.
      // Marking everything dirty makes the next update() assemble all the sources found.
      scan_workspace();
      all_dirty_ = true;
      if (watch_registration_) {
        // A COPY file may have any name (DSK1.DEFS reads DEFS), so every file is watched.
        json watchers = json::array({json{{"globPattern", "**/*"}}});
        json registration = {{"id", "yls-watched-files"},
                             {"method", "workspace/didChangeWatchedFiles"},
                             {"registerOptions", {{"watchers", watchers}}}};
        // The counter gives each request of the server an id of its own; handle() drops the reply.
        send(json{{"jsonrpc", "2.0"},
                  {"id", "yls-" + std::to_string(next_request_id_++)},
                  {"method", "client/registerCapability"},
                  {"params", {{"registrations", json::array({registration})}}}});
      }
    } else if (method == "textDocument/didOpen") {
      did_open(params);
    } else if (method == "textDocument/didChange") {
      did_change(params);
    } else if (method == "textDocument/didClose") {
      did_close(params);
    } else if (method == "textDocument/didSave") {
      did_save(params);
    } else if (method == "workspace/didChangeWatchedFiles") {
      did_change_watched_files(params);
    } else if (method == "workspace/didChangeConfiguration") {
      did_change_configuration(params);
    } else if (method == "workspace/didChangeWorkspaceFolders") {
      did_change_workspace_folders(params);
    }
  } catch (const std::exception&) {
    // A notification gets no answer: one with bad parameters changes nothing.
  }
}

// Each level is checked to be an object before the next lookup, because value() throws on other
// JSON types and an odd capability should not fail the whole initialize.
static bool offers_utf8(const json& params) {
  json encodings = params.value("capabilities", json::object());
  if (!encodings.is_object()) return false;
  encodings = encodings.value("general", json::object());
  if (!encodings.is_object()) return false;
  encodings = encodings.value("positionEncodings", json::array());
  if (!encodings.is_array()) return false;
  return std::find(encodings.begin(), encodings.end(), "utf-8") != encodings.end();
}

json Server::initialize(const json& params) {
  initialized_ = true;
  // UTF-16 is the protocol's default and holds unless the client offers UTF-8. The choice applies
  // to positions in both directions, edits coming in and tokens going out.
  encoding_ = offers_utf8(params) ? PositionEncoding::UTF8 : PositionEncoding::UTF16;
  const json& folders = params.value("workspaceFolders", json());
  if (folders.is_array()) {
    for (const json& f : folders)
      if (f.is_object() && f.value("uri", json()).is_string()) {
        std::string path = uri_to_path(f["uri"].get<std::string>());
        if (!path.empty()) folders_.push_back(normal_path(path));
      }
  }
  // The older rootUri, and after it rootPath, count only when workspaceFolders gave no usable
  // folder.
  if (folders_.empty()) {
    json root = params.value("rootUri", json());
    std::string path = root.is_string() ? uri_to_path(root.get<std::string>()) : std::string();
    if (path.empty() && params.value("rootPath", json()).is_string())
      path = params["rootPath"].get<std::string>();
    if (!path.empty()) folders_.push_back(normal_path(path));
  }
  std::string reason;
  const json& options = params.value("initializationOptions", json());
  if (options.is_object())
    read_settings(options, folders_.empty() ? std::string() : folders_.front(), false,
                  initial_settings_, reason);
  // The initial settings are kept apart as the base that did_change_configuration lays later
  // settings over; client_settings_ is what is in force.
  client_settings_ = initial_settings_;
  const json& capabilities = params.value("capabilities", json::object());
  if (capabilities.is_object()) {
    json watched = capabilities.value("workspace", json::object());
    if (watched.is_object()) watched = watched.value("didChangeWatchedFiles", json::object());
    watch_registration_ = watched.is_object() && watched.value("dynamicRegistration", false) == true;
  }
  json caps = feature_capabilities();
  caps["positionEncoding"] = encoding_ == PositionEncoding::UTF8 ? "utf-8" : "utf-16";
  // Change 2 is incremental synchronisation, so did_change must handle ranges as well as whole
  // texts. Saves come without the text because the buffer already has it.
  caps["textDocumentSync"] = {{"openClose", true}, {"change", 2}, {"save", {{"includeText", false}}}};
  caps["workspace"] = {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}};
  return json{{"capabilities", caps}, {"serverInfo", {{"name", "yls"}, {"version", "1.0"}}}};
}

// Documents ---------------------------------------------------------------------------------

std::string Server::path_of(const std::string& uri) const {
  std::string path = uri_to_path(uri);
  if (!path.empty()) return normal_path(path);
  // A document not saved yet (untitled:Untitled-1) has a name of its own in a folder that
  // does not exist, so that it reads no file but its own.
  static constexpr std::string_view untitled = "untitled:";
  if (uri.size() > untitled.size() && uri.compare(0, untitled.size(), untitled) == 0) {
    std::string name = path_to_uri(uri.substr(untitled.size()));
    return "/yls-untitled/" + name.substr(std::string_view("file://").size());
  }
  // An empty path stands for a document the server can't place; did_open and the watched-file
  // handler skip it.
  return {};
}

// An open document gets back the very URI its client used, which may be spelled differently from
// the one built from the path.
std::string Server::uri_of(const std::string& path) const {
  auto it = open_.find(path);
  return it != open_.end() ? it->second.uri : path_to_uri(path);
}

// Throws when the document or its URI is missing; for a notification handle_notification catches
// that.
static std::string document_path(const Server& server, const json& params) {
  const json& document = params.at("textDocument");
  return server.path_of(document.at("uri").get<std::string>());
}

void Server::did_open(const json& params) {
  const json& document = params.at("textDocument");
  std::string uri = document.at("uri").get<std::string>();
  std::string path = path_of(uri);
  if (path.empty()) return;
  Document& d = open_[path];
  d.uri = uri;
  d.text.assign(document.at("text").get<std::string>());
  const json& version = document.value("version", json());
  // A missing or non-numeric version counts as 0.
  d.version = version.is_number() ? integer_of(version) : 0;
  touch(path);
}

void Server::did_change(const json& params) {
  std::string path = document_path(*this, params);
  auto it = open_.find(path);
  // An edit has no text to apply to unless the document was opened first, so it is ignored.
  if (it == open_.end()) return;
  Document& d = it->second;
  // The changes must be applied in the order given, since each range refers to the text left by
  // the change before it. A change without a range replaces the whole text.
  for (const json& change : params.at("contentChanges")) {
    std::string text = change.at("text").get<std::string>();
    if (change.contains("range")) {
      const json& range = change["range"];
      auto position = [](const json& p) {
        long long line = integer_of(p.at("line"));
        long long character = integer_of(p.at("character"));
        // Clamped before the cast, because -1 as a size_t would become a huge position.
        return Position{static_cast<size_t>(std::max(0LL, line)),
                        static_cast<size_t>(std::max(0LL, character))};
      };
      d.text.replace(position(range.at("start")), position(range.at("end")), text, encoding_);
    } else {
      d.text.assign(std::move(text));
    }
  }
  const json& document = params.at("textDocument");
  if (document.contains("version") && document["version"].is_number())
    d.version = integer_of(document["version"]);
  touch(path);
}

void Server::did_close(const json& params) {
  std::string path = document_path(*this, params);
  // Once the entry is gone, lookups fall back to the file on disk, whose text may differ, so the
  // path has to be marked again.
  if (open_.erase(path) > 0) touch(path);
}

void Server::did_save(const json& params) { touch(document_path(*this, params)); }

static bool source_extension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  // Lowers ASCII letters only, independent of the locale, so that GAME.A99 counts as a source too.
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return ext == ".yol" || ext == ".a99" || ext == ".asm";
}

static bool settings_file(const std::string& path) {
  return fs::path(path).filename() == ".yol.json";
}

void Server::did_change_watched_files(const json& params) {
  for (const json& change : params.at("changes")) {
    std::string path = path_of(change.at("uri").get<std::string>());
    if (path.empty()) continue;
    // The protocol's types are 1 for created, 2 for changed and 3 for deleted; a missing one is
    // taken as changed.
    long long type = change.contains("type") ? integer_of(change["type"]) : 2;
    bool inside = std::any_of(folders_.begin(), folders_.end(), [&](const std::string& f) {
      // The character after the prefix must be a slash, or folder /w/src would also claim
      // /w/src2/a.asm.
      return path.compare(0, f.size(), f) == 0 && (path.size() == f.size() || path[f.size()] == '/');
    });
    if (source_extension(path) && inside) {
      if (type == 3) workspace_sources_.erase(path);
      else if (workspace_sources_.size() < MAX_WORKSPACE_SOURCES) workspace_sources_.insert(path);
    }
    // Files that are not sources are marked too, since a source may COPY them; reads_any() later
    // finds the assemblies concerned.
    touch(path);
  }
}

void Server::did_change_configuration(const json& params) {
  const json& settings = params.value("settings", json());
  if (!settings.is_object()) return;
  // Accepts the settings either wrapped in a "yol" member or as the section itself.
  const json& section = settings.contains("yol") ? settings["yol"] : settings;
  Settings s;
  std::string reason;
  read_settings(section, folders_.empty() ? std::string() : folders_.front(), false, s, reason);
  // Over the initializationOptions key by key: a client that sends an empty section (as some
  // do right after starting) keeps them.
  client_settings_ = overlay(initial_settings_, s);
  all_dirty_ = true;
}

void Server::did_change_workspace_folders(const json& params) {
  const json& event = params.at("event");
  auto path_of_folder = [&](const json& f) { return path_of(f.at("uri").get<std::string>()); };
  // Removals go first, so that a folder named in both lists ends up present.
  for (const json& f : event.value("removed", json::array())) {
    std::string path = path_of_folder(f);
    folders_.erase(std::remove(folders_.begin(), folders_.end(), path), folders_.end());
  }
  for (const json& f : event.value("added", json::array())) {
    std::string path = path_of_folder(f);
    if (!path.empty() && std::find(folders_.begin(), folders_.end(), path) == folders_.end())
      folders_.push_back(path);
  }
  scan_workspace();
  all_dirty_ = true;
}

void Server::touch(const std::string& path) {
  // A settings file can govern many sources, so a change to it redoes everything; another path is
  // weighed source by source in update().
  if (settings_file(path)) all_dirty_ = true;
  else dirty_.insert(path);
}

void Server::scan_workspace() {
  // The set is built anew on each scan, which also drops the sources of folders that were removed.
  workspace_sources_.clear();
  if (!disk_) return;
  for (const std::string& folder : folders_) {
    std::error_code ec;
    // With the error_code forms a folder that can't be read ends its own loop without throwing,
    // and the scan goes on with the next folder.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
      std::string name = it->path().filename().string();
      // Entries directly in the folder have depth 0, so a directory at depth 12 is still entered
      // and one at depth 13 is not.
      if (it->is_directory(ec)) {
        // Version control, package and build folders hold no sources of the program.
        if ((name.size() > 1 && name[0] == '.') || name == "node_modules" ||
            it.depth() > 12)
          it.disable_recursion_pending();
        continue;
      }
      if (source_extension(name) && it->is_regular_file(ec))
        workspace_sources_.insert(normal_path(it->path().string()));
      if (workspace_sources_.size() >= MAX_WORKSPACE_SOURCES) return;
    }
  }
}

// Null means not open, while an open but empty document gives a pointer to an empty string. The
// pointer refers into open_, so it must not be kept across an edit or a close.
const std::string* Server::buffer(const std::string& path) const {
  auto it = open_.find(path);
  return it == open_.end() ? nullptr : &it->second.text.bytes();
}

// The editor's text goes before the one on disk. An empty result can mean an empty file as well as
// one that is missing or can't be read.
std::string Server::file_text(const std::string& path) const {
  if (const std::string* text = buffer(path)) return *text;
  std::error_code ec;
  if (!disk_ || !fs::is_regular_file(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The callbacks capture the server, so the returned object must not outlive it.
FileAccess Server::file_access() const {
  FileAccess access;
  access.disk = disk_;
  access.buffer = [this](const std::string& path) { return buffer(path); };
  access.buffers_in = [this](const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& [path, d] : open_) {
      fs::path p(path);
      // Only documents directly in the folder count, not those in folders below it. This lets a
      // listing include files that exist so far only in the editor.
      if (p.parent_path().string() == folder) names.push_back(p.filename().string());
    }
    return names;
  };
  return access;
}

// Settings ----------------------------------------------------------------------------------

std::string Server::settings_file_for(const std::string& source) const {
  fs::path folder = fs::path(source).parent_path();
  std::string top;
  // With nested workspace folders the longest match wins: for /w/a/x.asm under both /w and /w/a,
  // the search stops at /w/a.
  for (const std::string& f : folders_)
    if (source.compare(0, f.size(), f) == 0 && source.size() > f.size() && source[f.size()] == '/' &&
        f.size() > top.size())
      top = f;
  // Walks upwards and takes the nearest settings file. For /w/a/b/x.asm in workspace /w it tries
  // /w/a/b, /w/a and /w, then gives up; a source outside the workspace has only its own folder
  // searched.
  for (;;) {
    fs::path candidate = folder / ".yol.json";
    std::error_code ec;
    if (buffer(candidate.string()) != nullptr || (disk_ && fs::is_regular_file(candidate, ec)))
      return candidate.string();
    if (top.empty() || folder.string().size() <= top.size() || !folder.has_parent_path() ||
        folder.parent_path() == folder)
      return {};
    folder = folder.parent_path();
  }
}

Settings Server::settings_for(const std::string& source) {
  std::string file = settings_file_for(source);
  if (file.empty()) return client_settings_;
  // The last argument turns exceptions off, so text broken in mid-edit gives a discarded value to
  // test for.
  json value = json::parse(file_text(file), nullptr, false);
  Settings s;
  std::string reason;
  if (value.is_discarded()) {
    reason = "the file is not valid JSON";
  } else if (read_settings(value, fs::path(file).parent_path().string(), true, s, reason)) {
    // A file that reads well again loses its earlier error; its settings then go over the
    // client's.
    settings_errors_.erase(file);
    return overlay(client_settings_, s);
  }
  // A settings file that can't be used leaves the client's settings in force, and the reason is
  // kept under the file's path.
  settings_errors_[file] = reason;
  return client_settings_;
}

// Assemblies and their diagnostics ------------------------------------------------------------

std::vector<std::string> Server::main_files() const { return mains_; }

std::string Server::owner_of(const std::string& path) const {
  auto it = owners_.find(path);
  return it == owners_.end() ? std::string() : it->second;
}

// Decides which sources are main files and which main file answers for each file read. A main file
// is one that no other assembly reads; sources left without an owner after that are settled in a
// last pass.
void Server::compute_roles() {
  std::set<std::string> copied;
  for (const auto& [path, a] : analyses_)
    for (const std::string& f : a.files_read)
      if (f != path) copied.insert(f);
  mains_.clear();
  owners_.clear();
  for (const auto& [path, a] : analyses_)
    if (!copied.count(path)) {
      mains_.push_back(path);
      owners_[path] = path;
    }
  // try_emplace keeps the first owner, so a file copied by several main files belongs to the
  // earliest of them, and each main file still owns itself.
  for (const std::string& m : mains_)
    for (const std::string& f : analyses_.at(m).files_read) owners_.try_emplace(f, m);
  // Sources that only COPY each other: the first in path order answers for the others.
  for (const auto& [path, a] : analyses_)
    if (!owners_.count(path)) {
      // If X and Y copy each other, both are in `copied` and neither is a main file yet. X comes
      // first, becomes one and takes Y, so Y is passed over.
      mains_.push_back(path);
      for (const std::string& f : a.files_read) owners_.try_emplace(f, path);
    }
  // The last pass appends behind the others, so the path order has to be restored.
  std::sort(mains_.begin(), mains_.end());
}

// Null for a file without an assembly of its own. The next update() may replace or erase what the
// pointer refers to.
const Analysis* Server::analysis_of(const std::string& main_file) const {
  auto it = analyses_.find(main_file);
  return it == analyses_.end() ? nullptr : &it->second;
}

/// True when the assembly read one of the files, looked for it, or listed its folder.
static bool reads_any(const Analysis& a, const std::set<std::string>& files) {
  auto among = [&](const std::vector<std::string>& names) {
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return files.count(n) > 0; });
  };
  // Missing files count because creating one can mend a COPY that failed before.
  if (among(a.files_read) || among(a.files_missing)) return true;
  // A file appearing in or leaving a listed folder can change what the assembly found there, even
  // if it never opened that file.
  return std::any_of(files.begin(), files.end(), [&](const std::string& f) {
    std::string folder = fs::path(f).parent_path().string();
    return std::find(a.folders_listed.begin(), a.folders_listed.end(), folder) !=
           a.folders_listed.end();
  });
}

// Brings the assemblies up to date with the marks. It returns at once when nothing changed, so it
// is cheap to call before each request.
void Server::update() {
  if (!has_changes()) return;
  // An open document is assembled whatever its extension, but an open settings file is not a
  // source.
  std::set<std::string> candidates = workspace_sources_;
  for (const auto& [path, d] : open_)
    if (!settings_file(path)) candidates.insert(path);
  // Analyses of sources that were deleted, or closed and outside the workspace set, go first, so
  // that they play no part in the roles below. erase() gives the next iterator, which keeps the
  // loop valid.
  for (auto it = analyses_.begin(); it != analyses_.end();)
    it = candidates.count(it->first) ? std::next(it) : analyses_.erase(it);
  // Every candidate looks up its settings again in this case, so the errors that still hold are
  // recorded anew.
  if (all_dirty_) settings_errors_.clear();
  FileAccess access = file_access();
  std::set<std::string> rerun;
  for (const std::string& c : candidates) {
    auto it = analyses_.find(c);
    bool run = all_dirty_ || it == analyses_.end() || (!dirty_.empty() && reads_any(it->second, dirty_));
    // A marked source runs again even when its last analysis does not list it among the files
    // read.
    if (!run && !dirty_.count(c)) continue;
    analyses_[c] = analyse(c, settings_for(c), access);
    rerun.insert(c);
  }
  // Cleared only after the loop, because each candidate is tested against the full set of marks.
  dirty_.clear();
  all_dirty_ = false;
  std::map<std::string, std::string> old_owners;
  // compute_roles() empties owners_, so the old owners are taken out first for
  // publish_diagnostics() to compare with the new.
  old_owners.swap(owners_);
  compute_roles();
  publish_diagnostics(rerun, old_owners);
}

}  // namespace yls
