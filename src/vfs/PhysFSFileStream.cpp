/*
 * Wraps one native file handle as a stream: the constructor opens it in one of three modes, and
 * Close or the destructor releases it. Operations on the open file fetch the handle through
 * Handle(), which refuses a closed stream. Native failures become PhysFSException carrying the
 * library's last error, so the exception has to be built before another native call can replace
 * that text.
 */
#include "vfs/PhysFSFileStream.h"

#include "native/physfs/Physfs.h"
#include "vfs/PhysFSException.h"

namespace kx {

namespace physfs = native::physfs;

namespace {

void CheckRange(std::size_t size, std::int32_t offset, std::int32_t count) {
  if (offset < 0) throw ArgumentOutOfRangeException("Non-negative number required.", "offset");
  if (count < 0) throw ArgumentOutOfRangeException("Non-negative number required.", "count");
  // The sum is taken in size_t because two large int32 values would overflow. With a size of 10,
  // offset 8 and count 2 pass but count 3 throws; offset 10 with count 0 is allowed.
  if (static_cast<std::size_t>(offset) + static_cast<std::size_t>(count) > size) {
    throw ArgumentOutOfRangeException("Offset and length were out of bounds for the array.", "count");
  }
}

}  // namespace

PhysFSFileStream::PhysFSFileStream(const std::string& FileName, PhysFSFileMode FileMode, std::uint64_t BufferSize) {
  switch (FileMode) {
    case PhysFSFileMode::Read: pHandle = physfs::OpenRead(FileName); break;
    case PhysFSFileMode::Write: pHandle = physfs::OpenWrite(FileName); break;
    case PhysFSFileMode::Append: pHandle = physfs::OpenAppend(FileName); break;
    default: throw PhysFSException("Invalid FileMode specified");
  }
  if (pHandle == nullptr) throw PhysFSException();
  if (!physfs::SetBuffer(pHandle, BufferSize)) {
    // A throwing constructor leaves no object for a finaliser to find: close the handle here.
    PhysFSException error;
    // The exception above already holds the SetBuffer error, so a failure in this close cannot
    // change the message thrown.
    physfs::Close(pHandle);
    throw error;
  }
}

PhysFSFileStream::~PhysFSFileStream() {
  // The close result is ignored here, since a destructor must not throw. Call Close first when a
  // failure has to be noticed.
  if (!Closed && pHandle != nullptr) physfs::Close(pHandle);
}

physfs::File* PhysFSFileStream::Handle() const {
  if (Closed) throw PhysFSException("Cannot access a closed file.");
  return pHandle;
}

std::int64_t PhysFSFileStream::Length() {
  const std::int64_t length = physfs::FileLength(Handle());
  if (length == -1) throw PhysFSException();
  return length;
}

std::int64_t PhysFSFileStream::Position() {
  const std::int64_t position = physfs::Tell(Handle());
  if (position == -1) throw PhysFSException();
  return position;
}

void PhysFSFileStream::SetPosition(std::int64_t value) { Seek(value, SeekOrigin::Begin); }

void PhysFSFileStream::Close() {
  if (Closed) return;
  // Closed is set only after the native close succeeds. On failure the handle stays, so Close can
  // be called again and the destructor still tries to release it.
  if (!physfs::Close(pHandle)) throw PhysFSException();
  pHandle = nullptr;
  Closed = true;
}

void PhysFSFileStream::Flush() {
  if (!physfs::Flush(Handle())) throw PhysFSException();
}

std::int64_t PhysFSFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (origin != SeekOrigin::Begin) throw PhysFSException("Only seek origin of \"Begin\" is supported");
  // A negative offset becomes a position far past the end, which the library refuses.
  if (!physfs::Seek(Handle(), static_cast<std::uint64_t>(offset))) throw PhysFSException();
  // Only Begin is accepted, so the offset is itself the new position and needs no query.
  return offset;
}

void PhysFSFileStream::SetLength(std::int64_t) {
  throw NotSupportedException("SetLength method not supported in PhysFSFileStream objects.");
}

std::int32_t PhysFSFileStream::Read(std::span<std::uint8_t> buffer, std::int32_t offset, std::int32_t count) {
  // Arguments are checked before the handle, so a bad range is reported even on a closed stream.
  CheckRange(buffer.size(), offset, count);
  const std::int64_t got = physfs::Read(Handle(), buffer.data() + offset, static_cast<std::uint64_t>(count));
  if (got == -1) throw PhysFSException();
  // The result may be less than count, and it fits because count is itself an int32.
  return static_cast<std::int32_t>(got);
}

void PhysFSFileStream::Write(std::span<const std::uint8_t> buffer, std::int32_t offset, std::int32_t count) {
  CheckRange(buffer.size(), offset, count);
  if (physfs::Write(Handle(), buffer.data() + offset, static_cast<std::uint64_t>(count)) == -1) {
    throw PhysFSException();
  }
}

}  // namespace kx
