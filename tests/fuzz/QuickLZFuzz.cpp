// QuickLZ blocks come from the game server: any bytes must decode or fail with a code, never read
// or write outside the buffers. A decoded block is compressed again at both levels and must decode
// back to the same bytes; so must every input up to 8 KiB taken as data (larger ones would spend
// the time budget in the encoder).
//
// Seeds: corpus/QuickLZFuzz/ holds small stored blocks written as text; scripts/test adds the
// reference blocks of tests/data/quicklz-vectors/*.qlz to each run's work folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "native/quicklz/Block.h"
#include "native/quicklz/Decoder.h"
#include "native/quicklz/Encoder.h"

namespace {

namespace qlz = native::quicklz;

void RoundTrip(std::span<const std::uint8_t> input) {
  if (input.empty()) return;
  std::vector<std::uint8_t> block(qlz::MaxCompressedSize(input.size()));
  std::vector<std::uint8_t> back(input.size());
  for (int level : {1, 3}) {
    std::size_t written = 0;
    if (qlz::Compress(input, level, block, written) != qlz::Result::Ok) std::abort();
    std::size_t decoded = 0;
    const auto blockBytes = std::span<const std::uint8_t>(block).first(written);
    if (qlz::Decompress(blockBytes, back, decoded) != qlz::Result::Ok) std::abort();
    if (decoded != input.size() || std::memcmp(back.data(), input.data(), decoded) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  qlz::BlockHeader header;
  if (qlz::ReadHeader(bytes, header) == qlz::Result::Ok) {
    // Exactly the declared size, so the sanitizer sees any write past it.
    std::vector<std::uint8_t> out(header.decompressedSize);
    std::size_t written = 0;
    const qlz::Result result = qlz::Decompress(bytes, out, written);
    if (result == qlz::Result::Ok) {
      if (written != out.size()) std::abort();
      RoundTrip(out);
    } else if (written != 0) {
      std::abort();
    }
  }
  if (size <= 8192) RoundTrip(bytes);
  return 0;
}
