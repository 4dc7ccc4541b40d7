#pragma once
// QuickLZ 1.5.0 blocks of levels 1 and 3 without a streaming buffer: the result codes of the module,
// its limits, and the block header. Every function of the module is noexcept and reports through a
// Result; nothing throws across this API. The system side turns the codes into its exceptions.
//
// A block: one flag byte, then either 1-byte compressed and decompressed sizes (3-byte header) or
// 4-byte little-endian ones (9-byte header), then the body. The compressed size counts the whole
// block, header included. The body is either the input stored unchanged or control words and items.

#include <cstddef>
#include <cstdint>
#include <span>

namespace native::quicklz {

// The largest decompressed size any block may declare. Checked from the header alone, before
// anyone allocates for the output; the frame codec uses the same bound for its scratch buffer.
inline constexpr std::size_t kMaxDecompressedSize = 16u * 1024u * 1024u;

inline constexpr std::size_t kShortHeaderSize = 3;
inline constexpr std::size_t kLongHeaderSize = 9;
// Inputs shorter than this get the 3-byte header from the encoder (the reference compressor's rule;
// any block of this size fits the 1-byte size fields).
inline constexpr std::size_t kShortHeaderInputLimit = 216;

enum class Result : int {
  Ok = 0,
  TruncatedHeader,        // fewer bytes than the header (3 or 9) needs
  BadHeader,              // flag bit 6 clear or bit 7 set: no QuickLZ writer makes such a byte
  UnsupportedLevel,       // level bits other than 1 or 3 (2 exists but is not supported)
  StreamingNotSupported,  // streaming-buffer bits set: the block needs earlier blocks' history
  BadSizes,               // sizes that cannot belong together (see ReadHeader)
  SizeBeyondInput,        // the compressed size is larger than the bytes available
  TooLarge,               // decompressed size above kMaxDecompressedSize (encoder: input above it)
  DestinationTooSmall,    // the output buffer is smaller than the decompressed size
  TruncatedBody,          // a control word, an item or a literal lies past the compressed size
  BadReference,           // a match names no position, or one less than 3 bytes back
  BadLength,              // a match length below 3, or a match that runs into the last 4 bytes
  EmptyInput,             // encoder: there is nothing to compress
  OutOfMemory,            // encoder: its match tables could not be allocated
};

// A short English phrase for the code ("the compressed data ends early"); never null.
const char* ResultText(Result result) noexcept;

struct BlockHeader {
  bool compressed = false;          // false: the body is the input stored unchanged
  int level = 0;                    // 1 or 3 once the header is accepted
  std::size_t headerSize = 0;       // 3 or 9
  std::size_t compressedSize = 0;   // the whole block, header included
  std::size_t decompressedSize = 0;
};

// Reads and checks the header of the block that starts at bytes[0]; bytes may run past the block.
// Ok only when everything the header alone can tell is sound, so that decompressedSize is safe to
// allocate. Otherwise, in this order of checks:
//   TruncatedHeader        fewer than 3 bytes, or fewer than 9 for a long header;
//   BadHeader              bit 6 clear or bit 7 set;
//   UnsupportedLevel       level not 1 or 3;
//   StreamingNotSupported  streaming bits not 0;
//   BadSizes               compressed size below the header size;
//   SizeBeyondInput        compressed size above bytes.size();
//   TooLarge               decompressed size above kMaxDecompressedSize;
//   BadSizes               stored: compressed size != header size + decompressed size;
//                          compressed: decompressed size 0, or more than 85 times the body (no
//                          item expands further: 3 bytes give at most 255).
// On failure the fields that could be read are still filled in, for error messages.
Result ReadHeader(std::span<const std::uint8_t> bytes, BlockHeader& header) noexcept;

}  // namespace native::quicklz
