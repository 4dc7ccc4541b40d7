#pragma once
// A read-only PHYSFS_Io over the byte range [offset, offset + length) of a source, so that an archive
// stored inside a larger file (or a buffer) mounts as if it were a file of its own. Position 0 of the
// Io is the first byte of the range.

#include <cstdint>
#include <memory>

#include "native/physfs/ByteSource.h"
#include "native/physfs/IoAdapter.h"

namespace native::physfs {

class RangeIo final : public IoAdapter<RangeIo> {
 public:
  // Null when the range does not lie inside the source.
  static std::unique_ptr<RangeIo> Create(std::shared_ptr<const ByteSource> source, std::uint64_t offset,
                                         std::uint64_t length);

  std::int64_t Read(void* buffer, std::uint64_t len);
  std::int64_t Write(const void* buffer, std::uint64_t len);
  bool Seek(std::uint64_t position);
  std::int64_t Tell() const { return static_cast<std::int64_t>(m_position); }
  std::int64_t Length() const { return static_cast<std::int64_t>(m_length); }
  // Shares the source: its reads keep no cursor, so the copy is independent. Starts at position 0.
  std::unique_ptr<RangeIo> Duplicate() const;
  bool Flush() { return true; }

  ~RangeIo() { --s_live; }
  // Instances alive now, mounted or not: lets tests see that failed and duplicate mounts free theirs.
  static int LiveCount() { return s_live; }

 private:
  RangeIo(std::shared_ptr<const ByteSource> source, std::uint64_t offset, std::uint64_t length)
      : m_source(std::move(source)), m_offset(offset), m_length(length) {
    ++s_live;
  }

  static inline int s_live = 0;  // main thread only, like the rest of the module

  std::shared_ptr<const ByteSource> m_source;
  std::uint64_t m_offset;
  std::uint64_t m_length;
  std::uint64_t m_position = 0;
};

}  // namespace native::physfs
