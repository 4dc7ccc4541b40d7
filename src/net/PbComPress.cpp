/*
 * Both decompressing paths write into the one function-local stream, so what DecompressMsg leaves
 * there lasts only until the next call that decompresses.
 */
#include "net/PbComPress.h"

#include "net/QuickLZ.h"

namespace kx {

MemoryStream& PbComPress::decompressBuf() {
  static MemoryStream buffer(kInitialScratchCapacity);
  return buffer;
}

std::shared_ptr<MemoryStream> PbComPress::ReadRecBuf(std::span<const std::uint8_t> bytes, bool isParse) {
  auto stream = std::make_shared<MemoryStream>(bytes);
  if (isParse) ParseMessage(*stream);
  stream->SetPosition(0);
  return stream;
}

void PbComPress::ParseMessage(MemoryStream& stream) { QuickLZ::DecompressInPlace(stream, 0, decompressBuf()); }

int PbComPress::DecompressMsg(std::span<const std::uint8_t> data, int offset) {
  MemoryStream& scratch = decompressBuf();
  const int size = QuickLZ::DecompressedSize(data, offset);
  if (scratch.Capacity() < size) scratch.SetCapacity(size);
  // The length set here is the size of the destination span that Bytes() hands to the decoder
  // below.
  scratch.SetLength(size);
  scratch.SetPosition(0);
  return QuickLZ::Decompress(data, offset, scratch.Bytes());
}

}  // namespace kx
