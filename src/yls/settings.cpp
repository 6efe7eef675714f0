/*
 * Turns JSON settings objects into assembler options in three steps: read_settings checks and
 * converts one layer, overlay lays one layer over another, and assembler_options spells out the
 * result. A key that was not given stays an empty optional through the first two steps; defaults
 * come in only at the last.
 */
#include "yls/settings.h"

namespace yls {

using nlohmann::json;

// Base "/w" with "inc" gives "/w/inc", and base "/" gives "/inc" without a doubled slash. With no
// base a relative folder stays relative.
static std::string joined(const std::string& base, const std::string& folder) {
  if (folder.empty() || folder.front() == '/' || base.empty()) return folder;
  return base.back() == '/' ? base + folder : base + "/" + folder;
}

static bool valid_symbol_name(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '$' || c == '?' || c == '@';
    if (!ok) return false;
  }
  // A digit may follow but not lead: A1 passes, 1A does not.
  return !(name.front() >= '0' && name.front() <= '9');
}

// Fills `define` as it goes, so after a failure it still holds the names read before the bad one.
// read_key therefore passes a local map and moves it into the settings only on success.
static bool read_define(const json& value, std::map<std::string, long>& define,
                        std::string& reason) {
  if (!value.is_object()) {
    reason = "\"define\" must be an object of NAME: value";
    return false;
  }
  for (const auto& [name, v] : value.items()) {
    if (!valid_symbol_name(name)) {
      reason = "\"define\": \"" + name + "\" is not a symbol name";
      return false;
    }
    // JSON true defines the name as 1; false matches neither branch and is refused.
    if (v.is_boolean() && v.get<bool>()) {
      define[name] = 1;
    } else if (v.is_number_integer() && v.get<long long>() >= -32768 &&
               v.get<long long>() <= 65535) {
      define[name] = static_cast<long>(v.get<long long>());
    } else {
      reason = "\"define\": the value of " + name + " must be a number from -32768 to 65535 or true";
      return false;
    }
  }
  return true;
}

// Gives true only when it has stored the key in `s`; on failure `s` is unchanged and `reason` says
// why.
static bool read_key(const std::string& key, const json& v, const std::string& base,
                     Settings& s, std::string& reason, bool& known) {
  known = true;
  if (key == "dialect") {
    if (v == "native" || v == "ea") {
      s.ea_dialect = v == "ea";
      return true;
    }
    reason = "\"dialect\" must be \"native\" or \"ea\"";
  } else if (key == "instructions") {
    if (v == "9900" || v == "99000") {
      s.tms99000 = v == "99000";
      return true;
    }
    reason = "\"instructions\" must be \"9900\" or \"99000\"";
  } else if (key == "registers") {
    if (v.is_boolean()) {
      s.registers = v.get<bool>();
      return true;
    }
    reason = "\"registers\" must be true or false";
  } else if (key == "include") {
    if (v.is_array()) {
      std::vector<std::string> folders;
      bool ok = true;
      for (const json& f : v) {
        if (!f.is_string() || f.get<std::string>().empty()) ok = false;
        else folders.push_back(joined(base, f.get<std::string>()));
      }
      // One bad entry rejects the whole list, not just that folder.
      if (ok) {
        s.include = std::move(folders);
        return true;
      }
    }
    reason = "\"include\" must be an array of folder names";
  } else if (key == "define") {
    std::map<std::string, long> define;
    if (read_define(v, define, reason)) {
      s.define = std::move(define);
      return true;
    }
  } else {
    known = false;
    reason = "unknown key \"" + key + "\"";
  }
  return false;
}

bool read_settings(const json& value, const std::string& base, bool strict, Settings& settings,
                   std::string& reason) {
  // Collected apart from `settings`, so a failure leaves the caller's settings as they were, and a
  // success replaces them whole.
  Settings s;
  if (!value.is_object()) {
    reason = "the settings must be a JSON object";
    return false;
  }
  for (const auto& [key, v] : value.items()) {
    bool known = false;
    std::string why;
    if (read_key(key, v, base, s, why, known)) continue;
    // The client's section also carries the editor's own keys (such as server.path).
    if (!strict) continue;
    reason = why;
    return false;
  }
  settings = std::move(s);
  return true;
}

Settings overlay(const Settings& under, const Settings& over) {
  // The tests below ask whether a key was given, not what it holds, so an explicit false overrides
  // true. Lists are replaced, not merged: {A: 1} under {B: 2} leaves only B.
  Settings s = under;
  if (over.ea_dialect) s.ea_dialect = over.ea_dialect;
  if (over.tms99000) s.tms99000 = over.tms99000;
  if (over.registers) s.registers = over.registers;
  if (over.include) s.include = over.include;
  if (over.define) s.define = over.define;
  return s;
}

std::vector<std::string> assembler_options(const Settings& s) {
  std::vector<std::string> options;
  if (s.ea_dialect.value_or(false)) options.push_back("--dialect=ea");
  if (s.tms99000.value_or(false)) options.push_back("-ph");
  if (!s.registers.value_or(true)) options.push_back("-pn");
  if (s.include)
    for (const std::string& folder : *s.include) options.push_back("--include=" + folder);
  // The mask writes negative values as their 16-bit pattern: -1 becomes 65535.
  if (s.define)
    for (const auto& [name, value] : *s.define)
      options.push_back("--define=" + name + "=" + std::to_string(value & 0xFFFF));
  return options;
}

}  // namespace yls
