#pragma once
// The assembler options of a source: the client's settings, overridden key by key by the
// nearest .yol.json.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace yls {

/// The keys a settings object may give; a key not given leaves the one below it in force.
struct Settings {
  std::optional<bool> ea_dialect;
  std::optional<bool> tms99000;
  std::optional<bool> registers;
  /// Folders searched for COPY files, already made absolute.
  std::optional<std::vector<std::string>> include;
  std::optional<std::map<std::string, long>> define;
};

/// Reads a settings object; `base` is the folder that relative include folders start from.
/// Gives false and the reason when the value is not such an object (in strict mode also for a
/// key it does not know); in lenient mode, the client's, a bad key is left out.
bool read_settings(const nlohmann::json& value, const std::string& base, bool strict,
                   Settings& settings, std::string& reason);
/// The settings of `over` where it gives a key, the ones of `under` elsewhere.
Settings overlay(const Settings& under, const Settings& over);
/// The assembler's command-line options for the settings (without the source name).
std::vector<std::string> assembler_options(const Settings& settings);

}  // namespace yls
