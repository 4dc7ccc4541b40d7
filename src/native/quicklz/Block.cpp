/*
 * Turns result codes into fixed phrases and vets a block header before any body byte is decoded.
 * ReadHeader first fills the fields from the raw bytes and only then judges them, so Decompress
 * can build its body pointers and size check from an accepted header.
 */
#include "native/quicklz/Block.h"

#include "native/quicklz/ByteOrder.h"

namespace native::quicklz {

const char* ResultText(Result result) noexcept {
  switch (result) {
    case Result::Ok: return "no error";
    case Result::TruncatedHeader: return "the block is shorter than its header";
    case Result::BadHeader: return "the flag byte is not a QuickLZ block header";
    case Result::UnsupportedLevel: return "the compression level is not 1 or 3";
    case Result::StreamingNotSupported: return "the block depends on a streaming buffer";
    case Result::BadSizes: return "the sizes in the header do not fit together";
    case Result::SizeBeyondInput: return "the compressed size is larger than the bytes available";
    case Result::TooLarge: return "the decompressed size is above the limit";
    case Result::DestinationTooSmall: return "the destination is smaller than the decompressed size";
    case Result::TruncatedBody: return "the compressed data ends early";
    case Result::BadReference: return "a back-reference points to no earlier data";
    case Result::BadLength: return "a match length is invalid or runs past the end";
    case Result::EmptyInput: return "there is nothing to compress";
    case Result::OutOfMemory: return "out of memory";
  }
  // Reached only by a value that matches no enumerator, such as a cast integer.
  return "unknown QuickLZ result";
}

Result ReadHeader(std::span<const std::uint8_t> bytes, BlockHeader& header) noexcept {
  header = BlockHeader{};
  if (bytes.size() < kShortHeaderSize) return Result::TruncatedHeader;
  // As an example, 0x47 means compressed, 9-byte header, level 1, with the streaming bits clear.
  const std::uint8_t flags = bytes[0];
  header.compressed = (flags & 0x01) != 0;
  header.headerSize = (flags & 0x02) ? kLongHeaderSize : kShortHeaderSize;
  header.level = (flags >> 2) & 0x03;
  // Must come before the loads below, which read up to bytes[8]; the first check covered only 3
  // bytes.
  if (bytes.size() < header.headerSize) return Result::TruncatedHeader;
  if (header.headerSize == kLongHeaderSize) {
    header.compressedSize = Load32(bytes.data() + 1);
    header.decompressedSize = Load32(bytes.data() + 5);
  } else {
    header.compressedSize = bytes[1];
    header.decompressedSize = bytes[2];
  }

  if ((flags & 0xC0) != 0x40) return Result::BadHeader;
  if (header.level != 1 && header.level != 3) return Result::UnsupportedLevel;
  if ((flags & 0x30) != 0) return Result::StreamingNotSupported;
  // Keeps the unsigned subtraction for body from wrapping around.
  if (header.compressedSize < header.headerSize) return Result::BadSizes;
  // Decompress takes its end pointer from compressedSize, so this bound keeps that pointer inside
  // the input.
  if (header.compressedSize > bytes.size()) return Result::SizeBeyondInput;
  if (header.decompressedSize > kMaxDecompressedSize) return Result::TooLarge;
  const std::size_t body = header.compressedSize - header.headerSize;
  // A stored block may be empty: a short header with sizes 3 and 0 passes. A compressed one may
  // not; with a 100-byte body it may declare 1 to 8500 bytes.
  if (header.compressed) {
    if (header.decompressedSize == 0 || header.decompressedSize > 85 * body) return Result::BadSizes;
  } else if (body != header.decompressedSize) {
    return Result::BadSizes;
  }
  return Result::Ok;
}

}  // namespace native::quicklz
