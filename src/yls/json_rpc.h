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

/// The largest body accepted; a longer one is reported as a parse error, and the reader looks
/// for the next header.
constexpr size_t MAX_BODY_SIZE = 64u << 20;

/// Splits a byte stream into message bodies; bytes may arrive in pieces of any size. After a
/// header that cannot be read the reader drops bytes up to the next "Content-Length:", so a
/// client's later messages are still answered.
class MessageReader {
 public:
  /// Adds bytes read from the stream.
  void feed(std::string_view bytes);
  /// Takes the next complete frame; false when more bytes are needed.
  bool next(Frame& frame);
  /// Reads again from the second byte of a body that was not JSON: a message shorter than its
  /// Content-Length has taken in the start of the next one.
  void reread(std::string_view body);
  /// True when bytes of an unfinished message are waiting.
  bool pending() const { return start_ < buffer_.size(); }

 private:
  bool take_header(size_t& length, size_t& bad_at);
  bool find_header();
  std::string buffer_;
  size_t start_ = 0;
  bool resync_ = false;  // dropping bytes up to the next header
  size_t scanned_ = 0;   // how far the bytes of an unfinished body were searched for a header
};

/// Parses a message body. A body that is JSON but for bytes that are not UTF-8 in its strings,
/// raw control characters there, or lone surrogates written as \uDCxx (as a client that keeps
/// undecodable bytes that way writes byte xx) is taken too: such bytes reach the strings as they
/// are. A body that is not JSON gives a discarded value.
json parse_message(std::string_view body);
/// A number of a message as an integer: a fraction is cut off and a value beyond the range is
/// the nearest end (never undefined, whatever the client sends); not a number throws.
long long integer_of(const json& value);
/// How deeply a value nests (a scalar is 1).
size_t nesting_depth(const json& value);
/// The deepest message handled: deeper ones (no request of the protocol comes near) are
/// refused, since handling a value copies it recursively.
constexpr size_t MAX_NESTING = 256;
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
