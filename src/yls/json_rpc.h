#pragma once
// JSON-RPC 2.0 messages with the Content-Length framing of the Language Server Protocol.
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace yls {

using json = nlohmann::json;

/// The error codes of JSON-RPC and the protocol that the server answers with.
enum ErrorCode : int {
  PARSE_ERROR = -32700,
  INVALID_REQUEST = -32600,
  METHOD_NOT_FOUND = -32601,
  INVALID_PARAMS = -32602,
  INTERNAL_ERROR = -32603,
  SERVER_NOT_INITIALIZED = -32002,
  REQUEST_FAILED = -32803,
  REQUEST_CANCELLED = -32800,
};

/// One body taken from the byte stream, or a header that could not be read.
struct Frame {
  std::string body;
  /// Set when the header was unreadable (no or a bad Content-Length): body is then empty.
  bool bad_header = false;
};

/// The largest body accepted; a longer one is skipped and reported as a parse error.
constexpr size_t MAX_BODY_SIZE = 64u << 20;

/// Splits a byte stream into message bodies; bytes may arrive in pieces of any size.
class MessageReader {
 public:
  /// Adds bytes read from the stream.
  void feed(std::string_view bytes);
  /// Takes the next complete frame; false when more bytes are needed.
  bool next(Frame& frame);
  /// Puts text back in front of what is still unread (to read again from a header found in a
  /// body that was not JSON).
  void push_front(std::string_view bytes);
  /// True when bytes of an unfinished message are waiting.
  bool pending() const { return !buffer_.empty() || skip_ > 0; }

 private:
  bool take_header(size_t& length, bool& bad);
  std::string buffer_;
  size_t start_ = 0;
  size_t skip_ = 0;  // bytes of an overlong body still to be dropped
};

/// The message with its Content-Length header, ready to write.
std::string frame_message(const json& message);
/// JSON text of a value whose strings may hold bytes that are not UTF-8 (they become U+FFFD).
std::string dump_json(const json& value);

/// A response carrying a result.
json response(const json& id, json result);
/// A response carrying an error.
json error_response(const json& id, int code, const std::string& message);
/// A notification to the client.
json notification(const char* method, json params);

}  // namespace yls
