#pragma once
// The QuickLZ 1.5.0 decoder of levels 1 and 3. Memory-safe on any input: every read stays inside
// the block's compressed size and every write inside the declared decompressed size.

#include <cstddef>
#include <cstdint>
#include <span>

#include "native/quicklz/Block.h"

namespace native::quicklz {

// Decodes the block that starts at block[0] (block may run past its end) into destination[0..n),
// n being the header's decompressed size; destination may be larger. Sets written to n on Ok and
// to 0 otherwise. Results:
//   Ok                   the whole block decoded;
//   any ReadHeader code  the header was refused (nothing written);
//   DestinationTooSmall  destination.size() < n (nothing written);
//   TruncatedBody        a control word, item or literal lies past the compressed size;
//   BadReference         a match names an empty level-1 slot, or its source is less than 3 bytes
//                        back or before the start;
//   BadLength            a match length below 3, or a match ending within the last 4 bytes.
// After a body error, destination[0..n) holds partial output and must not be used. A successful
// decode proves nothing about integrity: blocks carry no checksum.
Result Decompress(std::span<const std::uint8_t> block, std::span<std::uint8_t> destination,
                  std::size_t& written) noexcept;

}  // namespace native::quicklz
