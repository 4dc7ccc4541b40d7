#pragma once
// A seekable byte stream over one open file of the virtual file system: compressed bundle entries,
// script files and the client configuration are read through it. Every native failure becomes a
// PhysFSException with the library's last error text. Seeks are from the start only.

#include <cstdint>
#include <span>
#include <string>

#include "vfs/PhysFS.h"
#include "vfs/Stream.h"

namespace native::physfs {
struct File;
}

namespace kx {

class PhysFSFileStream : public Stream {
 public:
  // Opens the file by its virtual path in the mode and sets the library's buffer size for it.
  // Throws PhysFSException: "Invalid FileMode specified", or the last error when the open or the
  // buffer fails (nothing stays open then).
  PhysFSFileStream(const std::string& FileName, PhysFSFileMode FileMode, std::uint64_t BufferSize = 0);
  // The finaliser: closes the handle when the stream is still open; a failure there is dropped.
  ~PhysFSFileStream() override;

  // True whatever the mode: the library decides when a read or write is made.
  bool CanRead() const override { return true; }
  bool CanSeek() const override { return true; }
  bool CanWrite() const override { return true; }

  // The file's length. An archive entry's length is what the archive declares (mounts refuse zips
  // whose entries claim more than their data can inflate to), so one above 512 MiB throws
  // PhysFSException before any caller sizes a buffer by it.
  std::int64_t Length() override;
  std::int64_t Position() override;
  // The same as Seek(value, SeekOrigin::Begin).
  void SetPosition(std::int64_t value) override;
  // Closing a closed stream does nothing. When the library cannot close, throws and stays open.
  void Close() override;
  void Flush() override;
  // Only SeekOrigin::Begin; returns the offset asked for.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  // Always throws NotSupportedException.
  void SetLength(std::int64_t value) override;
  // Throws ArgumentOutOfRangeException when [offset, offset + count) is not inside the buffer.
  std::int32_t Read(std::span<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;
  void Write(std::span<const std::uint8_t> buffer, std::int32_t offset, std::int32_t count) override;

 private:
  native::physfs::File* Handle() const;

  native::physfs::File* pHandle = nullptr;
  bool Closed = false;
};

}  // namespace kx
