/*
 * The single-byte forms: each passes a one-element span to the virtual Read or Write.
 */
#include "vfs/Stream.h"

namespace kx {

std::int32_t Stream::ReadByte() {
  std::uint8_t byte = 0;
  return Read(std::span<std::uint8_t>(&byte, 1), 0, 1) == 1 ? byte : -1;
}

void Stream::WriteByte(std::uint8_t value) { Write(std::span<const std::uint8_t>(&value, 1), 0, 1); }

}  // namespace kx
