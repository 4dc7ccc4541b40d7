// The game server's byte stream into the frame codec: any bytes, split into reads anywhere, must be
// framed, decompressed, parsed and raised or refused as a protocol error, never read or write
// outside a buffer, and never leave the codec unable to start over after Reset.
//
// Input: the first byte seeds the read sizes (1 to 64 bytes each, from a small generator); the rest
// is the stream. The bus runs on this thread with firing on, so every event is dispatched at once.
//
// Seeds: corpus/FrameCodecFuzz/ holds text seeds; frames of typical messages come from
//   printf '\x07\x01\x00\x00\x00\x86\x01\x00\x00\x00\x05' > seed   (a time check and a ready)
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "core/GameEventManager.h"
#include "engine/core/Log.h"
#include "net/ProtobufAdapter.h"

namespace {

bool Init() {
  engine::Log::SetEnabled(false);
  return kx::GameEventManager::Instance() != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = Init();
  if (!ready) std::abort();
  if (size == 0) return 0;
  std::uint32_t seed = data[0] * 2654435761u + 1;
  const std::uint8_t* stream = data + 1;
  std::size_t left = size - 1;

  kx::ProtobufAdapter codec;
  bool broken = false;
  while (left > 0) {
    seed = seed * 1103515245u + 12345u;
    std::size_t n = 1 + (seed >> 16) % 64;
    if (n > left) n = left;
    const kx::ReceiveStatus status = codec.OnReceive(stream, 0, static_cast<int>(n));
    if (status == kx::ReceiveStatus::Stopped) std::abort();
    if (broken && status != kx::ReceiveStatus::ProtocolError) std::abort();  // a broken stream stays broken
    broken = status == kx::ReceiveStatus::ProtocolError;
    stream += n;
    left -= n;
  }
  codec.Reset();
  const std::uint8_t idle[] = {0x01, 0x00, 0x00, 0x00, 0x86};
  if (codec.OnReceive(idle, 0, sizeof idle) != kx::ReceiveStatus::Ok) std::abort();
  return 0;
}
