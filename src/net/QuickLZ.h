#pragma once
// The system's face of the QuickLZ block codec (levels 1 and 3): the native decoder's result codes
// become exceptions here, in one place. Blocks are addressed as a byte array and a start offset;
// the array may run past the block.
//
// Errors: an offset outside the array is an ArgumentOutOfRangeException; a block of a level other
// than 1 or 3 an ArgumentException; anything else that makes a block unreadable (truncated, sizes
// that lie or exceed kMaxDecompressedSize, bad back-references, streaming blocks) a
// FormatException whose message names the offset and what is wrong.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "native/quicklz/Block.h"

namespace kx {

class MemoryStream;

class QuickLZ {
 public:
  QuickLZ() = delete;

  // The bound on any block's decompressed size, checked from the header before any allocation.
  static constexpr std::size_t kMaxDecompressedSize = native::quicklz::kMaxDecompressedSize;

  // The decompressed size from the header of the block at offset. The whole header is checked, so
  // the size is safe to allocate (and the block's compressed size lies within bytes).
  static int DecompressedSize(std::span<const std::uint8_t> bytes, int offset);

  // Decompresses the block at offset into destination[0..n) and returns n, the decompressed size.
  // destination smaller than n is an ArgumentException. On any failure the first n bytes of
  // destination are unspecified.
  static int Decompress(std::span<const std::uint8_t> bytes, int offset, std::span<std::uint8_t> destination);

  // One block of bytes at level 1 or 3 (for tools and tests). Empty input and a level other than
  // 1 or 3 are ArgumentExceptions; input above kMaxDecompressedSize an ArgumentOutOfRangeException.
  static std::vector<std::uint8_t> Compress(std::span<const std::uint8_t> bytes, int level);

  // Replaces the bytes of buffer with the decompressed block that starts at offset of its array:
  // the block is decoded into scratch (grown to the decompressed size n if smaller, never shrunk;
  // length n, position 0), then copied over buffer[0..n) (whatever stood before the block is
  // overwritten); buffer's length becomes n and its position 0. buffer's capacity grows to n if
  // needed and is otherwise kept. On failure buffer is unchanged.
  static void DecompressInPlace(MemoryStream& buffer, int offset, MemoryStream& scratch);
};

}  // namespace kx
