#include "yls/json_rpc.h"

#include <cstring>

namespace yls {

void MessageReader::feed(std::string_view bytes) {
  if (skip_ > 0) {
    size_t dropped = std::min(skip_, bytes.size());
    skip_ -= dropped;
    bytes.remove_prefix(dropped);
  }
  if (start_ > 0 && start_ == buffer_.size()) {
    buffer_.clear();
    start_ = 0;
  }
  buffer_.append(bytes);
}

void MessageReader::push_front(std::string_view bytes) {
  buffer_.erase(0, start_);
  start_ = 0;
  buffer_.insert(0, bytes);
}

static bool iequals_prefix(std::string_view line, std::string_view name) {
  if (line.size() < name.size()) return false;
  for (size_t i = 0; i < name.size(); ++i) {
    char a = line[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != name[i]) return false;
  }
  return true;
}

/// Reads the header in front of the buffer: false when it is not complete yet. Lines end in
/// CR LF (a bare LF is taken too); an empty line ends the header.
bool MessageReader::take_header(size_t& length, bool& bad) {
  // Stray line ends between messages are skipped.
  while (start_ < buffer_.size() && (buffer_[start_] == '\r' || buffer_[start_] == '\n')) ++start_;
  std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
  if (rest.empty()) return false;
  size_t pos = 0;
  bool have_length = false;
  bad = false;
  length = 0;
  for (;;) {
    size_t end = rest.find('\n', pos);
    if (end == std::string_view::npos) {
      // A header is a few dozen bytes: a long run without a line end is garbage.
      if (rest.size() - pos > 4096) {
        start_ = buffer_.size();
        bad = true;
        return true;
      }
      return false;
    }
    std::string_view line = rest.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (line.empty()) break;
    static constexpr std::string_view name = "content-length:";
    if (iequals_prefix(line, name)) {
      std::string_view value = line.substr(name.size());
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
      if (!digits) bad = true;
      length = n;
      have_length = digits;
    } else if (line.find(':') == std::string_view::npos) {
      bad = true;
    }
  }
  start_ += pos;
  if (!have_length) bad = true;
  return true;
}

bool MessageReader::next(Frame& frame) {
  frame = Frame{};
  size_t saved = start_;
  size_t length = 0;
  bool bad = false;
  if (!take_header(length, bad)) {
    start_ = saved;
    return false;
  }
  if (bad) {
    frame.bad_header = true;
    return true;
  }
  size_t available = buffer_.size() - start_;
  if (length > MAX_BODY_SIZE) {
    size_t dropped = std::min(length, available);
    start_ += dropped;
    skip_ = length - dropped;
    frame.bad_header = true;
    return true;
  }
  if (available < length) {
    start_ = saved;
    return false;
  }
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
