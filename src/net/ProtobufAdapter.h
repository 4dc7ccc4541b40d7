#pragma once
// The frame codec between the game socket and the event bus.
//
// A frame, both directions: int32 little-endian length (the opcode byte plus the body), one opcode
// byte, the body. Bodies of opcodes 201 and up are one QuickLZ block holding the message.
//
// Receiving cuts the stream into frames however the reads split it, looks up the opcode's parser
// (frames without one are dropped before anything is decompressed), decompresses, parses and raises
// the message's bus event with the message as its only argument. Off the main thread the events of
// one received chunk are handed to the bus together when the chunk is cut (one lock for all), in
// their order; on the main thread each is raised as it is decoded. The two table declarations are
// raised synchronously: on another thread than the main one the codec hands over what came before,
// queues the declaration and sleeps until the bus's queues are empty (RaiseEventSync), but the wait
// ends early on StopWaiting, so nothing after them is decoded before the main thread has them and
// shutdown never hangs on it. After StopWaiting nothing more is handed over, not even what the
// chunk already decoded: the bus looks at the flag under its lock, so whoever sets it and then
// raises an event knows nothing of this codec follows that event.
// A body that does not parse, or a failure while raising, drops that one frame.
//
// Protocol errors break the stream and are reported to the caller (ReceiveStatus::ProtocolError,
// logged once): a length below 1 or above QuickLZ::kMaxDecompressedSize (refused before anything is
// allocated for it), a QuickLZ block whose compressed size is not the frame's body size, and a
// block that does not decompress.
//
// OnReceive runs on one thread at a time (the socket's receive completion); Serialize may run on
// any thread at once, it reads only fixed tables.

#include <atomic>
#include <cstdint>
#include <span>
#include <string>

#include "core/GameEventCallback.h"
#include "core/GameEventManager.h"
#include "core/GameEventTypes.h"
#include "core/MemoryStream.h"
#include "net/IProtocolAdapter.h"

namespace kx {

struct ReceiveRoute;

class ProtobufAdapter final : public IProtocolAdapter {
 public:
  static constexpr int DEFAULT_RECV_BUF_SIZE = 4096;
  static constexpr int HEADER_SIZE = 5;

  ProtobufAdapter();

  ReceiveStatus OnReceive(const std::uint8_t* data, int offset, int length) override;

  // The request's class must be one of the eight client requests, else NotSupportedException
  // ("Message type {0} is not supported.") and nothing is written. buffer shorter than
  // FrameSize(msg) is an ArgumentException.
  int Serialize(std::span<std::uint8_t> buffer, const google::protobuf::Message& msg) override;

  void Reset() override;
  void StopWaiting() override;

  // The total size Serialize writes for the request (HEADER_SIZE + its encoded size).
  static int FrameSize(const google::protobuf::Message& msg);

  static void WriteLength(std::span<std::uint8_t> buffer, int offset, std::int32_t value);

  // The buffers, for tests of their reuse.
  const MemoryStream& ReceiveBuffer() const { return recvBuf; }
  const MemoryStream& DecompressBuffer() const { return decompressBuf; }

 private:
  ReceiveStatus Decode(const std::uint8_t* data, int offset, int length);
  // Hands the decoded events over to the bus.
  void Flush();
  // A complete frame is in recvBuf; false on a protocol error.
  bool ParseMessage();
  void RaiseSync(GameEventTypes type, GameEventArgs&& args);
  void DispatchMsg(const ReceiveRoute& route, std::span<const std::uint8_t> body);
  ReceiveStatus Fail(const std::string& what);

  MemoryStream recvBuf;
  MemoryStream decompressBuf;
  std::uint8_t msgID = 0;
  bool headerComplete = false;  // the 5-byte header of the current frame is in recvBuf
  std::int32_t msgRemain = 0;   // body bytes of the current frame still to come
  bool failed = false;          // a protocol error broke the stream; cleared by Reset
  std::atomic<bool> stopWaiting{false};
  GameEventManager::EventBatch batch;  // decoded, not yet handed over
};

}  // namespace kx
