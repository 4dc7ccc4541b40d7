#pragma once
// The abstract seekable byte stream that file streams derive from. The virtual members are the slots
// a stream supplies; disposing and the single-byte forms belong to the base and go through them.

#include <cstdint>
#include <span>

#include "core/MemoryStream.h"  // SeekOrigin

namespace kx {

class Stream {
 public:
  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  // A derived stream's destructor is its finaliser.
  virtual ~Stream() = default;

  virtual bool CanRead() const = 0;
  virtual bool CanSeek() const = 0;
  virtual bool CanWrite() const = 0;
  virtual std::int64_t Length() = 0;
  virtual std::int64_t Position() = 0;
  virtual void SetPosition(std::int64_t value) = 0;
  virtual void Close() = 0;
  virtual void Flush() = 0;
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  virtual void SetLength(std::int64_t value) = 0;
  // Reads up to count bytes into buffer[offset ..]; the number read, 0 at the end.
  virtual std::int32_t Read(std::span<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) = 0;
  // Writes count bytes from buffer[offset ..].
  virtual void Write(std::span<const std::uint8_t> buffer, std::int32_t offset, std::int32_t count) = 0;

  // Disposing runs Close.
  void Dispose() { Close(); }
  // The next byte, or -1 at the end.
  std::int32_t ReadByte();
  void WriteByte(std::uint8_t value);
};

}  // namespace kx
