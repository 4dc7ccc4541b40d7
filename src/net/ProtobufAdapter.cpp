/*
 * Cuts received bytes into frames, turns routed frames into bus events, and writes requests in the
 * same layout. OnReceive wraps Decode, which keeps a partial frame in recvBuf, msgID,
 * headerComplete and msgRemain between calls. A finished frame goes through ParseMessage to
 * DispatchMsg, which raises its event directly or adds it to batch; Flush passes batch on when the
 * chunk ends, when it fills up, or ahead of a table declaration. A set failed or stopWaiting ends
 * decoding until Reset clears it. Serialize touches none of this state.
 */
#include "net/ProtobufAdapter.h"

#include <fmt/format.h>

#include <exception>
#include <string>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "engine/core/Log.h"
#include "native/quicklz/Block.h"
#include "net/QuickLZ.h"
#include "protocol/MessageCodec.h"
#include "protocol/OpcodeTable.h"

namespace kx {

namespace {

// The bytes are joined unsigned, so a high bit in p[3] is harmless to shift; it makes the result
// negative, which Decode refuses as below 1. Bytes 06 00 00 00 give 6.
std::int32_t ReadLength(const std::uint8_t* p) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
                                   static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
}

bool IsTableDeclaration(GameEventTypes type) {
  return type == GameEventTypes::EngineDeclarePropertyTable || type == GameEventTypes::EngineDeclareRecordTable;
}

}  // namespace

ProtobufAdapter::ProtobufAdapter() : recvBuf(DEFAULT_RECV_BUF_SIZE), decompressBuf(DEFAULT_RECV_BUF_SIZE) {}

void ProtobufAdapter::Reset() {
  recvBuf.SetLength(0);
  recvBuf.SetPosition(0);
  msgID = 0;
  headerComplete = false;
  msgRemain = 0;
  failed = false;
  stopWaiting = false;
}

void ProtobufAdapter::StopWaiting() {
  // The flag is set before the wake: a waiter woken first could still read false and go back to
  // sleep.
  stopWaiting = true;
  GameEventManager::WakeWaiters();
}

void ProtobufAdapter::RaiseSync(GameEventTypes type, GameEventArgs&& args) {
  // What was decoded before the declaration goes first; the wait covers it too.
  Flush();
  GameEventManager::RaiseEventSync(type, std::move(args), stopWaiting);
}

void ProtobufAdapter::Flush() {
  if (!batch.empty()) GameEventManager::RaiseEvents(batch, stopWaiting);
}

ReceiveStatus ProtobufAdapter::Fail(const std::string& what) {
  engine::Log::Error(fmt::format("Protocol error: {0}", what));
  recvBuf.SetLength(0);
  recvBuf.SetPosition(0);
  headerComplete = false;
  msgRemain = 0;
  // The next frame boundary is unknown after an error, so Decode refuses further chunks at its
  // first line, without logging again.
  failed = true;
  return ReceiveStatus::ProtocolError;
}

ReceiveStatus ProtobufAdapter::OnReceive(const std::uint8_t* data, int offset, int length) {
  // The frames of a chunk are handed over together once it is cut, a protocol error included:
  // the frames before the error were sound.
  struct Handover {
    ProtobufAdapter& codec;
    // A destructor does the handover so that it runs on every way out of Decode, early returns and
    // exceptions included.
    ~Handover() { codec.Flush(); }
  } handover{*this};
  return Decode(data, offset, length);
}

ReceiveStatus ProtobufAdapter::Decode(const std::uint8_t* data, int offset, int length) {
  if (failed) return ReceiveStatus::ProtocolError;
  if (length <= 0) return ReceiveStatus::Ok;
  if (data == nullptr) throw ArgumentNullException("Value cannot be null.", "data");
  if (offset < 0) throw ArgumentOutOfRangeException("Offset must not be negative.", "offset");

  while (length > 0) {
    if (stopWaiting.load()) return ReceiveStatus::Stopped;
    if (!headerComplete) {
      // recvBuf's length counts the header bytes so far. If a read ends after 2 of the 5 bytes,
      // they are stored, and the next call finds need = 3.
      const int need = HEADER_SIZE - recvBuf.Length();
      if (length < need) {
        recvBuf.Write({data + offset, static_cast<std::size_t>(length)});
        return ReceiveStatus::Ok;
      }
      recvBuf.Write({data + offset, static_cast<std::size_t>(need)});
      offset += need;
      length -= need;
      const std::int32_t frameLength = ReadLength(recvBuf.GetBuffer());
      // Checked before a single body byte is stored: a lying length must not make us allocate.
      if (frameLength < 1 || static_cast<std::size_t>(frameLength) > QuickLZ::kMaxDecompressedSize) {
        return Fail(fmt::format("frame length {0} is outside 1 to {1}", frameLength, QuickLZ::kMaxDecompressedSize));
      }
      msgID = recvBuf.GetBuffer()[4];
      // The length counts the opcode, so 6 means 5 body bytes. A length of 1 leaves nothing to
      // wait for: take is 0 and the frame is parsed in this same pass.
      msgRemain = frameLength - 1;
      headerComplete = true;
    }

    // Taking no more than the frame lacks leaves the next frame's bytes in data: with length 12
    // and msgRemain 5, 5 are taken and 7 go round the loop again.
    const int take = length < msgRemain ? length : msgRemain;
    // Bodies of opcodes nobody parses are skipped, not stored.
    if (take > 0 && OpcodeTable::FindReceiveRoute(msgID) != nullptr) {
      recvBuf.Write({data + offset, static_cast<std::size_t>(take)});
    }
    offset += take;
    length -= take;
    // Skipped bodies are counted down too, otherwise the following header would be read from the
    // wrong place.
    msgRemain -= take;
    if (msgRemain > 0) return ReceiveStatus::Ok;

    const bool ok = ParseMessage();
    if (!ok) return ReceiveStatus::ProtocolError;
    if (stopWaiting.load()) return ReceiveStatus::Stopped;
    // Cleared only after ParseMessage, whose body span points into recvBuf. It must be cleared
    // before the next header, because need is computed from this length.
    recvBuf.SetLength(0);
    recvBuf.SetPosition(0);
    msgID = 0;
    headerComplete = false;
    msgRemain = 0;
  }
  return ReceiveStatus::Ok;
}

bool ProtobufAdapter::ParseMessage() {
  // The parser first: a frame nobody parses is dropped, compressed or not.
  const ReceiveRoute* route = OpcodeTable::FindReceiveRoute(msgID);
  if (route == nullptr) return true;

  std::span<const std::uint8_t> body = recvBuf.Bytes().subspan(HEADER_SIZE);
  if (OpcodeTable::IsCompressed(msgID)) {
    native::quicklz::BlockHeader header;
    // DecompressInPlace tolerates bytes after the block, so the exact match is tested here. A
    // header that cannot be read is passed on to it, and its exception supplies the reason for the
    // log.
    if (native::quicklz::ReadHeader(body, header) == native::quicklz::Result::Ok &&
        header.compressedSize != body.size()) {
      Fail(fmt::format("opcode {0}: compressed size {1} is not the body size {2}", msgID, header.compressedSize,
                       body.size()));
      return false;
    }
    try {
      QuickLZ::DecompressInPlace(recvBuf, HEADER_SIZE, decompressBuf);
    } catch (const std::exception& e) {
      Fail(fmt::format("opcode {0}: {1}", msgID, e.what()));
      return false;
    }
    // The old span is stale: the message now starts at index 0, over the frame header, and the
    // storage may have moved while growing.
    body = recvBuf.Bytes();
  }
  DispatchMsg(*route, body);
  return true;
}

// Exceptions end here, so ParseMessage still returns true and Decode carries on with the next
// frame; only framing and decompression errors break the stream.
void ProtobufAdapter::DispatchMsg(const ReceiveRoute& route, std::span<const std::uint8_t> body) {
  try {
    // A body that does not parse has been logged by the codec; the frame is dropped.
    MessagePtr message = MessageCodec::Parse(*route.prototype, body);
    if (!message) return;
    GameEventArgs args{route.box(message)};
    if (IsTableDeclaration(route.gameEvent)) {
      RaiseSync(route.gameEvent, std::move(args));
    } else if (GameEventManager::IsMainThread()) {
      GameEventManager::RaiseEvent(route.gameEvent, std::move(args), stopWaiting);
    } else {
      // Stoppable when handed over: a full queue must not hold the I/O thread once the
      // connection is ended. A long chunk goes in parts of the queue's size.
      batch.emplace_back(route.gameEvent, std::move(args));
      // The codec does not clear batch itself; it counts on RaiseEvents to leave it empty, or this
      // test would hold again for the next event.
      if (batch.size() >= static_cast<std::size_t>(GameEventManager::QueuedCount)) Flush();
    }
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
  }
}

int ProtobufAdapter::FrameSize(const google::protobuf::Message& msg) {
  return HEADER_SIZE + static_cast<int>(MessageCodec::RequestSize(msg));
}

int ProtobufAdapter::Serialize(std::span<std::uint8_t> buffer, const google::protobuf::Message& msg) {
  const auto opcode = OpcodeTable::RequestOpcodeOf(msg.GetDescriptor());
  if (!opcode) {
    throw NotSupportedException(fmt::format("Message type {0} is not supported.", msg.GetDescriptor()->full_name()));
  }
  if (buffer.size() < static_cast<std::size_t>(HEADER_SIZE)) {
    throw ArgumentException("The buffer is shorter than a frame header.", "buffer");
  }
  // The body is written first because its size is needed for the length field in front of it.
  const std::size_t bodySize = MessageCodec::SerializeRequest(msg, buffer.subspan(HEADER_SIZE));
  const int total = HEADER_SIZE + static_cast<int>(bodySize);
  // The length leaves out its own 4 bytes but includes the opcode: a 10-byte body gives total 15
  // and length 11, from which Decode gets msgRemain 10.
  WriteLength(buffer, 0, total - 4);
  buffer[4] = static_cast<std::uint8_t>(*opcode);
  return total;
}

void ProtobufAdapter::WriteLength(std::span<std::uint8_t> buffer, int offset, std::int32_t value) {
  // The sign is tested before the cast, since a negative offset would become a huge size_t.
  if (offset < 0 || static_cast<std::size_t>(offset) + 4 > buffer.size()) {
    throw ArgumentOutOfRangeException("The length does not fit the buffer at this offset.", "offset");
  }
  const auto v = static_cast<std::uint32_t>(value);
  // Lowest byte first, the order ReadLength expects: 300 is written as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) buffer[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace kx
