#pragma once
// Random-access bytes that an archive is read from: a real file or a buffer in memory. Reads take
// their position as an argument and keep no cursor, so any number of readers (PhysicsFS duplicates
// its i/o for every open file) can share one source.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace native::physfs {

class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // Total size in bytes, fixed when the source is made.
  virtual std::uint64_t Size() const = 0;
  // Reads up to len bytes at pos into buffer: the count read (short only at the end, 0 at or past
  // the end) or -1 on an I/O error.
  virtual std::int64_t ReadAt(std::uint64_t pos, void* buffer, std::uint64_t len) const = 0;
  // Reads exactly len bytes at pos; false when they are not all there.
  bool ReadExact(std::uint64_t pos, void* buffer, std::uint64_t len) const;
  // The real file behind the source, empty for memory.
  virtual const std::string& RealPath() const = 0;

  // A regular file opened for reading; null when it cannot be opened or is not a regular file.
  static std::shared_ptr<const ByteSource> OpenFile(const std::string& path);
  static std::shared_ptr<const ByteSource> FromBytes(std::shared_ptr<const std::vector<std::uint8_t>> bytes);
};

}  // namespace native::physfs
