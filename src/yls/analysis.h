#pragma once
// One assembly of a main file as the server sees it: the messages, the files it read.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/assembler.h"
#include "yls/settings.h"

namespace yls {

enum class MessageSeverity { ERROR, WARNING, NOTE, FATAL };

/// A message of the assembler, as --diagnostics=json gives it.
struct Message {
  /// The file's name as the assembler opened it, made absolute and normal.
  std::string file;
  /// From 1; 0 for a fatal stop that names no line.
  int line = 0;
  /// From 1, in bytes; 0 where there is none.
  int column = 0;
  MessageSeverity severity = MessageSeverity::ERROR;
  std::string text;
  /// The line as assembled; empty where there is none.
  std::optional<std::string> source;
};

/// Where the assembler's files come from: an editor's buffer when there is one, else the disk.
struct FileAccess {
  /// The text of an open buffer for a normal absolute name, or nothing.
  std::function<const std::string*(const std::string&)> buffer;
  /// Names of open buffers in a folder that may not exist on disk yet.
  std::function<std::vector<std::string>(const std::string&)> buffers_in;
  /// False to read buffers only (a fuzz target's confinement).
  bool disk = true;
};

struct Analysis {
  std::string main_file;
  int status = 0;
  std::vector<Message> messages;
  /// Every file read, the main file first, normal absolute names, each once.
  std::vector<std::string> files_read;
  /// Files the run looked for and did not find, and folders it listed: one of them appearing
  /// (a COPY file created or opened) can change the assembly.
  std::vector<std::string> files_missing;
  std::vector<std::string> folders_listed;
  /// The program's index, every file name in it normal and absolute.
  std::optional<yol::ProgramIndex> index;
  /// The listing, made in memory.
  std::string listing;
  /// The options it was assembled with.
  bool tms99000 = false;
  bool ea = false;
};

/// The assembler's options for the settings.
yol::Options assembler_request_options(const Settings& settings);
/// Assembles a main file (a normal absolute name) with the settings' options; nothing is
/// written anywhere.
Analysis analyse(const std::string& main_file, const Settings& settings, const FileAccess& files);

/// The normal absolute form of a name (relative to the working folder).
std::string normal_path(const std::string& name);

}  // namespace yls
