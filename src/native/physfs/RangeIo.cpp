/*
 * Serves a window of the source through a cursor relative to the range: Seek refuses positions
 * past its end, and Read cuts requests to what is left.
 */
#include "native/physfs/RangeIo.h"

namespace native::physfs {

std::unique_ptr<RangeIo> RangeIo::Create(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                                         std::uint64_t length) {
  // Subtracting keeps the check from wrapping: offset 10 plus length 2^64 - 5 would sum to 5 and
  // pass.
  if (!source || offset > source->Size() || length > source->Size() - offset) return nullptr;
  return std::unique_ptr<RangeIo>(new RangeIo(std::move(source), offset, length));
}

std::int64_t RangeIo::Read(void* buffer, std::uint64_t len) {
  const std::uint64_t left = m_length - m_position;
  if (len > left) len = left;
  if (len == 0) return 0;
  const std::int64_t got = m_source->ReadAt(m_offset + m_position, buffer, len);
  if (got < 0) {
    PHYSFS_setErrorCode(PHYSFS_ERR_IO);
    return -1;
  }
  // Advances by the bytes delivered, so a short read resumes where it stopped.
  m_position += static_cast<std::uint64_t>(got);
  return got;
}

std::int64_t RangeIo::Write(const void*, std::uint64_t) {
  PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
  return -1;
}

bool RangeIo::Seek(std::uint64_t position) {
  // The end itself is allowed; a Read there returns 0.
  if (position > m_length) {
    PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
    return false;
  }
  m_position = position;
  return true;
}

std::unique_ptr<RangeIo> RangeIo::Duplicate() const {
  return std::unique_ptr<RangeIo>(new RangeIo(m_source, m_offset, m_length));
}

}  // namespace native::physfs
