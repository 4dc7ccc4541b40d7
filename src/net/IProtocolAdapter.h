#pragma once
// The socket's view of its frame codec: bytes in as they arrive, client requests out as frames.

#include <cstdint>
#include <span>

#include "protocol/ProtocolMessages.h"

namespace kx {

// What a chunk of received bytes did to the stream.
enum class ReceiveStatus {
  Ok,             // the chunk was taken; complete frames were handed on
  ProtocolError,  // the stream is broken (already logged): the connection must be closed
  Stopped,        // StopWaiting was called: the rest of the chunk was abandoned
};

class IProtocolAdapter {
 public:
  virtual ~IProtocolAdapter() = default;

  // Takes length received bytes of data starting at offset. After a ProtocolError every further
  // chunk is refused the same way until Reset.
  virtual ReceiveStatus OnReceive(const std::uint8_t* data, int offset, int length) = 0;

  // Writes one frame for the request at the start of buffer and returns its total size.
  virtual int Serialize(std::span<std::uint8_t> buffer, const google::protobuf::Message& msg) = 0;

  // Forgets any partly received frame, a past protocol error and a past StopWaiting: a new
  // connection starts clean. On the receiving thread.
  virtual void Reset() = 0;

  // Any thread: a receive waiting for the main thread (a table declaration) returns at once with
  // Stopped, and chunks are abandoned until Reset. Lets shutdown and disconnect never hang on it.
  virtual void StopWaiting() = 0;
};

}  // namespace kx
