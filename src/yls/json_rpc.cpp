#include "yls/json_rpc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "yls/text.h"

namespace yls {

void MessageReader::feed(std::string_view bytes) {
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
    scanned_ = 0;
  }
  buffer_.append(bytes);
}

void MessageReader::reread(std::string_view body) {
  buffer_.erase(0, start_);
  start_ = 0;
  scanned_ = 0;
  if (body.size() > 1) buffer_.insert(0, body.substr(1));
  resync_ = true;
}

static constexpr std::string_view LENGTH_FIELD = "content-length:";

static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

static bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i)
    if (lower(line[i]) != name[i]) return false;
  return true;
}

/// The offset of the first "Content-Length: N" line at or after `from`, or npos.
static size_t header_line(std::string_view bytes, size_t from) {
  for (size_t i = from; i + LENGTH_FIELD.size() < bytes.size(); ++i) {
    if (lower(bytes[i]) != LENGTH_FIELD[0] || !iequals_prefix(bytes.substr(i), LENGTH_FIELD))
      continue;
    size_t k = i + LENGTH_FIELD.size();
    while (k < bytes.size() && (bytes[k] == ' ' || bytes[k] == '\t')) ++k;
    size_t digits = k;
    while (k < bytes.size() && bytes[k] >= '0' && bytes[k] <= '9') ++k;
    if (k == digits) continue;
    while (k < bytes.size() && (bytes[k] == ' ' || bytes[k] == '\t' || bytes[k] == '\r')) ++k;
    if (k < bytes.size() && bytes[k] == '\n') return i;
  }
  return std::string_view::npos;
}

/// Drops bytes up to the next "Content-Length:"; false when none has arrived yet (the bytes
/// that may be its start are kept).
bool MessageReader::find_header() {
  for (size_t i = start_; i < buffer_.size(); ++i) {
    if (lower(buffer_[i]) != LENGTH_FIELD[0]) continue;
    std::string_view rest(buffer_.data() + i, buffer_.size() - i);
    size_t n = std::min(rest.size(), LENGTH_FIELD.size());
    if (!iequals_prefix(rest.substr(0, n), LENGTH_FIELD.substr(0, n))) continue;
    start_ = i;
    if (n < LENGTH_FIELD.size()) return false;
    resync_ = false;
    return true;
  }
  start_ = buffer_.size();
  return false;
}

/// Reads the header in front of the buffer: false when it is not complete yet. Lines end in
/// CR LF (a bare LF is taken too); an empty line ends the header. A header that cannot be read
/// sets bad_at to the offset where the search for the next one starts.
bool MessageReader::take_header(size_t& length, size_t& bad_at) {
  // Stray line ends between messages are skipped.
  while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
  std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
  if (rest.empty()) return false;
  size_t pos = 0;
  bool have_length = false;
  bad_at = std::string::npos;
  length = 0;
  for (;;) {
    size_t end = rest.find('\n', pos);
    // A header is a few dozen bytes: a long one is garbage.
    if ((end == std::string_view::npos ? rest.size() : end) > 4096) {
      bad_at = start_ + 1;
      return true;
    }
    if (end == std::string_view::npos) return false;
    std::string_view line = rest.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t line_at = start_ + pos;
    pos = end + 1;
    if (line.empty()) break;
    if (iequals_prefix(line, LENGTH_FIELD)) {
      std::string_view value = line.substr(LENGTH_FIELD.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      size_t n = 0;
      bool digits = !value.empty() && value.size() <= 12;
      for (char c : value) {
        if (c < '0' || c > '9') {
          digits = false;
          break;
        }
        n = n * 10 + static_cast<size_t>(c - '0');
      }
      if (!digits || n > MAX_BODY_SIZE) {
        bad_at = line_at + 1;
        return true;
      }
      length = n;
      have_length = true;
    } else if (line.find(':') == std::string_view::npos) {
      bad_at = line_at + 1;
      return true;
    }
  }
  if (!have_length) {
    bad_at = start_ + 1;
    return true;
  }
  start_ += pos;
  return true;
}

bool MessageReader::next(Frame& frame) {
  frame = Frame{};
  if (resync_ && !find_header()) return false;
  size_t saved = start_;
  size_t length = 0;
  size_t bad_at = std::string::npos;
  if (!take_header(length, bad_at)) {
    start_ = saved;
    return false;
  }
  if (bad_at != std::string::npos) {
    start_ = bad_at;
    resync_ = true;
    frame.bad_header = true;
    return true;
  }
  size_t available = buffer_.size() - start_;
  if (available < length) {
    // A header line cannot stand in JSON text (a line end inside a string is not JSON): one in
    // the bytes of the body means the message was shorter than its Content-Length, and the
    // next one starts there.
    size_t from = std::max(start_, scanned_ > 64 ? scanned_ - 64 : 0);
    scanned_ = buffer_.size();
    if (size_t at = header_line(buffer_, from);
        at != std::string::npos) {
      start_ = at;
      scanned_ = 0;
      frame.bad_header = true;
      return true;
    }
    start_ = saved;
    return false;
  }
  scanned_ = 0;
  frame.body.assign(buffer_, start_, length);
  start_ += length;
  if (start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  } else if (start_ > (1u << 16) && start_ > buffer_.size() / 2) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  return true;
}

// A byte that cannot stand in a JSON string travels through the parser as a code point of
// the last private-use plane, U+10FF00 + byte, and is put back afterwards.
static constexpr uint32_t BYTE_MARK = 0x10FF00;

static void append_utf8(std::string& out, uint32_t cp) {
  out += static_cast<char>(0xF0 | (cp >> 18));
  out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out += static_cast<char>(0x80 | (cp & 0x3F));
}

static int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

/// The code unit of a \uXXXX escape at text[i], or -1.
static int escape_unit(std::string_view text, size_t i) {
  if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u') return -1;
  int unit = 0;
  for (size_t k = i + 2; k < i + 6; ++k) {
    int h = hex_value(text[k]);
    if (h < 0) return -1;
    unit = unit * 16 + h;
  }
  return unit;
}

/// The body with what keeps it from parsing inside its strings made parseable; false when
/// nothing needed it.
static bool mend(std::string_view body, std::string& out) {
  bool changed = false, in_string = false;
  out.reserve(body.size() + 16);
  for (size_t i = 0; i < body.size();) {
    unsigned char c = static_cast<unsigned char>(body[i]);
    if (!in_string) {
      if (c == '"') in_string = true;
      out += body[i++];
      continue;
    }
    if (c == '"') {
      in_string = false;
      out += body[i++];
    } else if (c == '\\') {
      int unit = escape_unit(body, i);
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        int low = escape_unit(body, i + 6);
        if (low >= 0xDC00 && low <= 0xDFFF) {
          out.append(body.substr(i, 12));
          i += 12;
          continue;
        }
      }
      if (unit >= 0xD800 && unit <= 0xDFFF) {
        // A lone surrogate: \uDC80 to \uDCFF stands for a byte of its own.
        if (unit >= 0xDC80 && unit <= 0xDCFF) append_utf8(out, BYTE_MARK + (unit & 0xFF));
        else out += "\xEF\xBF\xBD";
        i += 6;
        changed = true;
        continue;
      }
      size_t n = unit >= 0 ? 6 : std::min<size_t>(2, body.size() - i);
      out.append(body.substr(i, n));
      i += n;
    } else if (c < 0x20) {
      append_utf8(out, BYTE_MARK + c);
      changed = true;
      ++i;
    } else if (c >= 0x80) {
      size_t n = utf8_sequence_length(body, i);
      if (n == 1) {
        append_utf8(out, BYTE_MARK + c);
        changed = true;
      } else {
        out.append(body.substr(i, n));
      }
      i += n;
    } else {
      out += body[i++];
    }
  }
  return changed;
}

/// Puts the bytes that mend() marked back into a string.
static void unmark_string(json& value) {
  std::string& s = value.get_ref<std::string&>();
  std::string out;
  bool found = false;
  for (size_t i = 0; i < s.size();) {
    // U+10FF00 + b is F4 8F, BC + b / 64, 80 + b % 64.
    if (i + 4 <= s.size() && s.compare(i, 2, "\xF4\x8F") == 0 &&
        static_cast<unsigned char>(s[i + 2]) >= 0xBC &&
        static_cast<unsigned char>(s[i + 2]) <= 0xBF) {
      int high = static_cast<unsigned char>(s[i + 2]) - 0xBC;
      out += static_cast<char>((high << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F));
      found = true;
      i += 4;
    } else {
      out += s[i++];
    }
  }
  if (found) s = std::move(out);
}

/// Puts the marked bytes back into every string of a value (without recursion: a message may
/// nest deeply).
static void unmark(json& value) {
  std::vector<json*> pending{&value};
  while (!pending.empty()) {
    json* v = pending.back();
    pending.pop_back();
    if (v->is_string()) unmark_string(*v);
    else if (v->is_structured())
      for (auto& item : *v) pending.push_back(&item);
  }
}

long long integer_of(const json& value) {
  constexpr long long LIMIT = 1LL << 53;
  if (value.is_number_unsigned())
    return static_cast<long long>(std::min<uint64_t>(value.get<uint64_t>(), LIMIT));
  if (value.is_number_float()) {
    double d = value.get<double>();
    if (!(d == d)) return 0;  // NaN
    return static_cast<long long>(std::clamp(d, -static_cast<double>(LIMIT), static_cast<double>(LIMIT)));
  }
  return std::clamp(value.get<long long>(), -LIMIT, LIMIT);
}

size_t nesting_depth(const json& value) {
  size_t deepest = 0;
  std::vector<std::pair<const json*, size_t>> pending{{&value, 1}};
  while (!pending.empty()) {
    auto [v, depth] = pending.back();
    pending.pop_back();
    deepest = std::max(deepest, depth);
    if (v->is_structured())
      for (const auto& item : *v) pending.push_back({&item, depth + 1});
  }
  return deepest;
}

json parse_message(std::string_view body) {
  json value = json::parse(body, nullptr, false);
  if (!value.is_discarded()) return value;
  std::string mended;
  if (!mend(body, mended)) return value;
  value = json::parse(mended, nullptr, false);
  if (!value.is_discarded()) unmark(value);
  return value;
}

std::string dump_json(const json& value) {
  return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string frame_message(const json& message) {
  std::string body = dump_json(message);
  std::string out = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  out += body;
  return out;
}

json response(const json& id, json result) {
  return json{{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

json error_response(const json& id, int code, const std::string& message) {
  return json{{"jsonrpc", "2.0"},
              {"id", id},
              {"error", json{{"code", code}, {"message", message}}}};
}

json notification(const char* method, json params) {
  return json{{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}};
}

}  // namespace yls
