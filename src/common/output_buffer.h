#pragma once
#include <cstdio>

/// Bytes an output file hands to its stream at a time, in one write. Larger writes cost the
/// system less per byte (a 63 MB listing is written about 3 % faster than in 32 KiB blocks).
constexpr int OUTPUT_BUFFER_SIZE = 131072;
/// The largest item (a listing line, an object record) built at once in an output buffer.
constexpr int OUTPUT_ITEM_LIMIT = 2048;

/// The bytes of an output file not yet handed to its stream. Items are built in place at its
/// end, so an item costs neither a copy nor a library call; the item that fills the buffer goes
/// into the room behind it, and what it leaves over moves to the front after the write.
struct OutputBuffer {
  int used = 0;  // below OUTPUT_BUFFER_SIZE between items
  alignas(64) char data[OUTPUT_BUFFER_SIZE + OUTPUT_ITEM_LIMIT];
};

/// Where the next item, at most OUTPUT_ITEM_LIMIT bytes, is built.
inline char* output_space(OutputBuffer& buffer) { return buffer.data + buffer.used; }
/// Writes the first OUTPUT_BUFFER_SIZE bytes to the stream; false when the stream has failed.
bool write_output_block(OutputBuffer& buffer, std::FILE* file);
/// Takes length bytes built at output_space; false when the write of a full buffer failed.
inline bool commit_output(OutputBuffer& buffer, int length, std::FILE* file) {
  buffer.used += length;
  return buffer.used < OUTPUT_BUFFER_SIZE || write_output_block(buffer, file);
}
/// Hands every buffered byte to the stream and empties the buffer (the bytes are dropped when
/// the write fails); false when the stream has failed.
bool flush_output(OutputBuffer& buffer, std::FILE* file);
/// Turns off a stream's own buffer: every byte reaches it through an OutputBuffer, and a stream
/// buffer would only copy each block once more on its way. Returns the stream.
std::FILE* without_stream_buffer(std::FILE* file);
