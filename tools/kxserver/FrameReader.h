#pragma once
// Cuts the byte stream a client sends into frames: a 4-byte little-endian length counting the
// opcode byte and the body, the opcode byte, then the body. Chunks may end anywhere: inside the
// header, inside the body or between frames. Client frames are never compressed, so bodies are
// handed on as they arrived.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "native/quicklz/Block.h"

namespace kxserver {

struct RawFrame {
  int opcode = 0;
  std::vector<std::uint8_t> body;
};

class FrameReader {
 public:
  // A length above this (the bound the client shares with its QuickLZ decoder) or below 1 is a
  // protocol error: nothing is allocated for it.
  static constexpr std::uint32_t kMaxFrameLength = native::quicklz::kMaxDecompressedSize;

  // Appends the complete frames found in the chunk to frames. Returns false on a bad length; the
  // reader then stays broken (every later call fails too) and Error() says why.
  bool Feed(std::span<const std::uint8_t> chunk, std::vector<RawFrame>& frames);

  const std::optional<std::string>& Error() const { return m_error; }
  // True while part of a frame is buffered.
  bool InFrame() const { return m_headerFill > 0 || m_haveHeader; }

 private:
  std::uint8_t m_header[5] = {};
  std::size_t m_headerFill = 0;
  bool m_haveHeader = false;
  std::size_t m_bodyRemain = 0;
  RawFrame m_current;
  std::optional<std::string> m_error;
};

}  // namespace kxserver
