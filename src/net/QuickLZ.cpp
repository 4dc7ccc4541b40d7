/*
 * Wraps the native block functions, turning offsets into spans and result codes into exceptions.
 * Reading goes through BlockAt for the bounds and then to the native code; a bad result ends in
 * Throw, which builds its text with Detail. DecompressInPlace combines DecompressedSize and
 * Decompress: the first sizes the scratch stream, the second fills it, and only then is the
 * caller's buffer changed. No state is kept between calls.
 */
#include "net/QuickLZ.h"

#include <fmt/format.h>

#include <cstring>
#include <string>

#include "core/Exceptions.h"
#include "core/MemoryStream.h"
#include "native/quicklz/Decoder.h"
#include "native/quicklz/Encoder.h"

namespace kx {

namespace {

namespace qlz = native::quicklz;
using qlz::Result;

std::span<const std::uint8_t> BlockAt(std::span<const std::uint8_t> bytes, int offset) {
  // An offset equal to the size passes and yields an empty block, which is left to the header
  // check to judge.
  if (offset < 0 || static_cast<std::size_t>(offset) > bytes.size()) {
    throw ArgumentOutOfRangeException(
        fmt::format("Offset {0} is outside the array of {1} bytes.", offset, bytes.size()), "offset");
  }
  return bytes.subspan(static_cast<std::size_t>(offset));
}

// What is wrong, with the numbers the header gave, for the message of the exception.
std::string Detail(Result result, const qlz::BlockHeader& h, std::size_t available) {
  switch (result) {
    case Result::TruncatedHeader:
      // A headerSize of 0 is taken to mean that not even the header's own length could be told;
      // otherwise the message can name the length needed.
      return h.headerSize == 0 ? fmt::format("{0} bytes are too few for a header", available)
                               : fmt::format("{0} bytes are too few for its {1}-byte header", available, h.headerSize);
    case Result::SizeBeyondInput:
      return fmt::format("compressed size {0} is larger than the {1} bytes available", h.compressedSize, available);
    case Result::TooLarge:
      return fmt::format("decompressed size {0} is above the limit of {1} bytes", h.decompressedSize,
                         qlz::kMaxDecompressedSize);
    case Result::BadSizes:
      return fmt::format("{0} block: compressed size {1} and decompressed size {2} do not fit together",
                         h.compressed ? "compressed" : "stored", h.compressedSize, h.decompressedSize);
    case Result::TruncatedBody:
      return fmt::format("the compressed data ends early (compressed size {0}, decompressed size {1})",
                         h.compressedSize, h.decompressedSize);
    case Result::BadLength:
      return fmt::format("a match length is invalid or runs past the end (decompressed size {0})",
                         h.decompressedSize);
    default:
      return qlz::ResultText(result);
  }
}

// The header is read a second time here, on the failure path only. The caller's result decides the
// exception, since a block with a good header can still fail in its body.
[[noreturn]] void Throw(Result result, std::span<const std::uint8_t> block, int offset) {
  qlz::BlockHeader header;
  (void)qlz::ReadHeader(block, header);  // only for the numbers in the message
  if (result == Result::UnsupportedLevel) {
    throw ArgumentException(
        fmt::format("QuickLZ block at offset {0}: compression level {1} is not supported (only 1 and 3)", offset,
                    header.level),
        "bytes");
  }
  throw FormatException(fmt::format("QuickLZ block at offset {0}: {1}", offset, Detail(result, header, block.size())));
}

}  // namespace

int QuickLZ::DecompressedSize(std::span<const std::uint8_t> bytes, int offset) {
  const auto block = BlockAt(bytes, offset);
  qlz::BlockHeader header;
  if (const Result r = qlz::ReadHeader(block, header); r != Result::Ok) Throw(r, block, offset);
  // The narrowing to int relies on ReadHeader having refused sizes above kMaxDecompressedSize.
  return static_cast<int>(header.decompressedSize);
}

int QuickLZ::Decompress(std::span<const std::uint8_t> bytes, int offset, std::span<std::uint8_t> destination) {
  const auto block = BlockAt(bytes, offset);
  std::size_t written = 0;
  const Result r = qlz::Decompress(block, destination, written);
  // Handled apart from Throw because the fault lies with the caller's destination, not with the
  // block, and the message needs the size from the header.
  if (r == Result::DestinationTooSmall) {
    throw ArgumentException(fmt::format("QuickLZ block at offset {0}: the destination of {1} bytes is smaller than "
                                        "the decompressed size {2}",
                                        offset, destination.size(), DecompressedSize(bytes, offset)),
                            "destination");
  }
  if (r != Result::Ok) Throw(r, block, offset);
  return static_cast<int>(written);
}

std::vector<std::uint8_t> QuickLZ::Compress(std::span<const std::uint8_t> bytes, int level) {
  // Allocated for the largest possible output, then cut to the bytes written once compression has
  // succeeded.
  std::vector<std::uint8_t> block(qlz::MaxCompressedSize(bytes.size()));
  std::size_t written = 0;
  switch (qlz::Compress(bytes, level, block, written)) {
    case Result::Ok: break;
    case Result::UnsupportedLevel:
      throw ArgumentException(fmt::format("QuickLZ compression level {0} is not supported (only 1 and 3)", level),
                              "level");
    case Result::EmptyInput: throw ArgumentException("QuickLZ cannot compress an empty array.", "bytes");
    case Result::TooLarge:
      throw ArgumentOutOfRangeException(fmt::format("QuickLZ input of {0} bytes is above the limit of {1} bytes",
                                                    bytes.size(), qlz::kMaxDecompressedSize),
                                        "bytes");
    case Result::OutOfMemory: throw std::bad_alloc();
    default: throw InvalidOperationException("QuickLZ compression failed.");
  }
  block.resize(written);
  return block;
}

void QuickLZ::DecompressInPlace(MemoryStream& buffer, int offset, MemoryStream& scratch) {
  // This is a view into buffer, so buffer must not be resized or written until decoding is over,
  // and scratch must be a different stream.
  const std::span<const std::uint8_t> bytes = buffer.Bytes();
  int size = DecompressedSize(bytes, offset);
  if (scratch.Capacity() < size) scratch.SetCapacity(size);
  scratch.SetLength(size);
  scratch.SetPosition(0);
  size = Decompress(bytes, offset, scratch.Bytes());

  // Reached only after a successful decode, as growing may move the storage that bytes points to.
  // A 20-byte block at offset 5 that decodes to 60 bytes leaves buffer with length 60 and the data
  // at index 0.
  if (buffer.Capacity() < size) buffer.SetCapacity(size);
  buffer.SetLength(size);
  // An empty result skips the copy, because memcpy must not be given a null pointer even for zero
  // bytes.
  if (size != 0) std::memcpy(buffer.GetBuffer(), scratch.GetBuffer(), static_cast<std::size_t>(size));
  buffer.SetPosition(0);
}

}  // namespace kx
