#pragma once
// Rewrites what a zip archive declares about one entry, for the tests of archives that lie: the
// uncompressed size in the entry's local header and in its central-directory record both change,
// so every reader sees the same claim.

#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kxtest {

// Bytes that deflate cannot shrink (a fixed pseudo-random sequence).
inline std::vector<std::uint8_t> Noise(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t seed = 12345;
  for (std::uint8_t& b : bytes) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(seed >> 24);
  }
  return bytes;
}

inline void DeclareUncompressedSize(std::vector<std::uint8_t>& zip, std::string_view entry, std::uint32_t size) {
  auto get16 = [&](std::size_t at) { return static_cast<std::size_t>(zip[at] | zip[at + 1] << 8); };
  auto set32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto nameAt = [&](std::size_t at) {
    return std::string_view(reinterpret_cast<const char*>(zip.data() + at), entry.size()) == entry;
  };
  int patched = 0;
  for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
    if (zip[at] != 'P' || zip[at + 1] != 'K') continue;
    if (zip[at + 2] == 3 && zip[at + 3] == 4 && get16(at + 26) == entry.size() && nameAt(at + 30)) {
      set32(at + 22, size);  // local header
      ++patched;
    } else if (zip[at + 2] == 1 && zip[at + 3] == 2 && get16(at + 28) == entry.size() && nameAt(at + 46)) {
      set32(at + 24, size);  // central directory
      ++patched;
    }
  }
  if (patched != 2) throw std::logic_error("the entry is not in the archive exactly once");
}

}  // namespace kxtest
