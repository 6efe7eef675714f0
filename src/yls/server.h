#pragma once
// The language server: the protocol's life cycle, the documents, the workspace's sources and
// their assemblies. It reads and writes bytes only through feed() and take_output().
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "yls/analysis.h"
#include "yls/json_rpc.h"
#include "yls/settings.h"
#include "yls/text.h"

namespace yls {

/// A request answered with an error instead of a result.
struct RequestError {
  int code;
  std::string message;
};

/// A document the client has open.
struct Document {
  std::string uri;
  Text text;
  long long version = 0;
};

class Server {
 public:
  /// Adds bytes read from the client.
  void feed(std::string_view bytes);
  /// The client's stream ended.
  void end_of_input();
  /// Handles every complete message received so far.
  void process();
  /// Assembles again what the changes touched and publishes the diagnostics that changed.
  void update();
  /// True when changes wait for update().
  bool has_changes() const { return !dirty_.empty() || all_dirty_; }
  /// The bytes to write to the client, taken out.
  std::string take_output();
  bool exited() const { return exited_; }
  /// Confines the server to the client's buffers: no file or folder is read from the disk.
  void confine_to_buffers() { disk_ = false; }
  /// 0 after shutdown then exit, 1 when the client went away without shutdown.
  int exit_status() const { return shutdown_ ? 0 : 1; }

 private:
  friend class Features;
  void handle(const json& message, bool cancelled);
  void handle_request(const json& id, const std::string& method, const json& params,
                      bool cancelled);
  void handle_notification(const std::string& method, const json& params);
  json initialize(const json& params);
  void send(const json& message);

  // Documents and files.
  void did_open(const json& params);
  void did_change(const json& params);
  void did_close(const json& params);
  void did_save(const json& params);
  void did_change_watched_files(const json& params);
  void did_change_configuration(const json& params);
  void did_change_workspace_folders(const json& params);
  void touch(const std::string& path);
  void scan_workspace();
  const std::string* buffer(const std::string& path) const;
  FileAccess file_access() const;

 public:
  /// The bytes of a file: the editor's buffer when it is open, else the disk's (empty when it
  /// cannot be read).
  std::string file_text(const std::string& path) const;
  /// The URI by which the client knows a file.
  std::string uri_of(const std::string& path) const;
  /// The normal absolute file name of a URI; empty for one that names no file.
  std::string path_of(const std::string& uri) const;
  /// The sources that are main files, in path order.
  std::vector<std::string> main_files() const;
  /// The main file whose assembly answers for a file (itself, or the first that COPYs it); empty
  /// when none reads it.
  std::string owner_of(const std::string& path) const;
  /// The assembly of a main file, or nullptr.
  const Analysis* analysis_of(const std::string& main_file) const;
  PositionEncoding encoding() const { return encoding_; }
  const std::vector<std::string>& workspace_folders() const { return folders_; }

 private:
  // Settings.
  Settings settings_for(const std::string& source);
  std::string settings_file_for(const std::string& source) const;
  void compute_roles();
  void publish_diagnostics(const std::set<std::string>& rerun,
                           const std::map<std::string, std::string>& old_owners);
  json diagnostics_of(const std::string& path, const Analysis& analysis) const;

  MessageReader reader_;
  /// Messages received, in order; a message that could not be read is an error code (and
  /// `message` the id to answer it with).
  struct Incoming {
    json message;
    int error = 0;
    const char* reason = "";
    /// A $/cancelRequest for it came before it was handled.
    bool cancelled = false;
  };
  std::deque<Incoming> queue_;
  std::string output_;
  bool initialized_ = false;
  bool shutdown_ = false;
  bool exited_ = false;
  PositionEncoding encoding_ = PositionEncoding::UTF16;
  bool watch_registration_ = false;
  std::vector<std::string> folders_;
  Settings initial_settings_;  // the initializationOptions
  Settings client_settings_;   // with the editor's configuration over them
  std::map<std::string, Document> open_;  // by normal absolute file name
  std::set<std::string> workspace_sources_;
  std::map<std::string, Analysis> analyses_;
  std::map<std::string, std::string> settings_errors_;  // .yol.json file -> reason
  std::set<std::string> dirty_;
  bool all_dirty_ = false;
  std::map<std::string, json> published_;  // URI -> diagnostics last sent
  std::vector<std::string> mains_;
  std::map<std::string, std::string> owners_;  // every file read -> the main file answering for it
  long long next_request_id_ = 1;
  bool disk_ = true;
};

}  // namespace yls
