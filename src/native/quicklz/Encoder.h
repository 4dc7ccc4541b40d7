#pragma once
// A QuickLZ 1.5.0 encoder of levels 1 and 3, for tools and tests. Its blocks follow every rule a
// decoder relies on (the reference's included), but are not byte-identical to the reference's:
// it searches matches its own way, and it stores the input whenever the compressed form would not
// be smaller (the reference keeps tiny inputs compressed even when that is larger).

#include <cstddef>
#include <cstdint>
#include <span>

#include "native/quicklz/Block.h"

namespace native::quicklz {

// The destination size that Compress never exceeds for an input of inputSize bytes: the stored
// form, a 3-byte header below kShortHeaderInputLimit and a 9-byte one from there on.
std::size_t MaxCompressedSize(std::size_t inputSize) noexcept;

// Compresses input into one block of the given level at destination[0..written). Results:
//   Ok                   written is the block size (at most MaxCompressedSize(input.size()));
//   UnsupportedLevel     level is not 1 or 3;
//   EmptyInput           input is empty (a block cannot describe nothing compressed);
//   TooLarge             input above kMaxDecompressedSize, which no decoder here would accept;
//   DestinationTooSmall  destination smaller than MaxCompressedSize(input.size());
//   OutOfMemory          the level-3 match tables could not be allocated.
// written is 0 on failure.
Result Compress(std::span<const std::uint8_t> input, int level, std::span<std::uint8_t> destination,
                std::size_t& written) noexcept;

}  // namespace native::quicklz
