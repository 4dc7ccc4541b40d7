/*
 * Assembles frames in two stages: first the five header bytes, then the body whose size they
 * announce. All progress is kept in members, so a call may stop at any byte and the next one goes
 * on from there.
 */
#include "kxserver/FrameReader.h"

#include <algorithm>

#include <fmt/format.h>

namespace kxserver {

bool FrameReader::Feed(std::span<const std::uint8_t> chunk, std::vector<RawFrame>& frames) {
  if (m_error) return false;
  while (!chunk.empty()) {
    if (!m_haveHeader) {
      const std::size_t take = std::min(chunk.size(), sizeof m_header - m_headerFill);
      std::copy_n(chunk.begin(), take, m_header + m_headerFill);
      m_headerFill += take;
      chunk = chunk.subspan(take);
      if (m_headerFill < sizeof m_header) return true;
      const std::uint32_t length = static_cast<std::uint32_t>(m_header[0]) |
                                   (static_cast<std::uint32_t>(m_header[1]) << 8) |
                                   (static_cast<std::uint32_t>(m_header[2]) << 16) |
                                   (static_cast<std::uint32_t>(m_header[3]) << 24);
      // Checked as unsigned so that a negative int32 length is refused as a huge one.
      if (length < 1 || length > kMaxFrameLength) {
        m_error = fmt::format("bad frame length {}", static_cast<std::int32_t>(length));
        // Frames completed earlier in the same chunk are already in frames and stay there.
        return false;
      }
      m_haveHeader = true;
      m_current.opcode = m_header[4];
      m_current.body.clear();
      // The length counts the opcode, so length 1 means an empty body: nothing remains, and the
      // frame is completed below in this same pass even when the chunk is used up.
      m_bodyRemain = length - 1;
    }
    const std::size_t take = std::min(chunk.size(), m_bodyRemain);
    m_current.body.insert(m_current.body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(take));
    chunk = chunk.subspan(take);
    m_bodyRemain -= take;
    if (m_bodyRemain > 0) return true;
    frames.push_back(std::move(m_current));
    m_current = RawFrame{};
    m_haveHeader = false;
    m_headerFill = 0;
  }
  return true;
}

}  // namespace kxserver
