#pragma once
// Compressed message bodies for the scripts: a byte array, optionally one QuickLZ block, turned
// into a fresh in-memory stream the message parser reads from position 0. One shared scratch
// buffer serves every call; main thread only (the frame codec on the socket thread has its own).
// Decompression errors pass to the caller as the QuickLZ facade raises them (net/QuickLZ.h).

#include <cstdint>
#include <memory>
#include <span>

#include "core/MemoryStream.h"

namespace kx {

class PbComPress {
 public:
  PbComPress() = delete;

  static constexpr int kInitialScratchCapacity = 0x6000;

  // The shared scratch buffer: created with kInitialScratchCapacity bytes on first use, grown to
  // the largest decompressed size met, never shrunk.
  static MemoryStream& decompressBuf();

  // A new stream holding a copy of bytes (initial capacity bytes.size()). With isParse the copy is
  // taken as one block at offset 0 and replaced by its decompressed bytes (ParseMessage). The
  // position is 0 on return.
  static std::shared_ptr<MemoryStream> ReadRecBuf(std::span<const std::uint8_t> bytes, bool isParse);

  // Decompresses in place the block at offset 0 of the stream's own bytes, through decompressBuf.
  static void ParseMessage(MemoryStream& stream);

  // Decompresses the block at offset of data into decompressBuf (length n, position 0) and
  // returns n, the decompressed size.
  static int DecompressMsg(std::span<const std::uint8_t> data, int offset);
};

}  // namespace kx
