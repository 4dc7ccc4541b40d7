#pragma once
// A growable in-memory byte stream: an array with a length, a capacity and a read/write position.
// The capacity only grows; setting a smaller length keeps it, so a buffer reused for many messages
// stops allocating once it has met the largest. GetBuffer exposes the whole array, so decoders can
// fill it in place. Not thread-safe.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kx {

enum class SeekOrigin { Begin, Current, End };

class MemoryStream {
 public:
  // Empty, with no array yet.
  MemoryStream() = default;
  // Empty, with an array of capacity bytes; ArgumentOutOfRangeException when negative.
  explicit MemoryStream(int capacity);
  // A copy of bytes: length and capacity are bytes.size(), position 0.
  explicit MemoryStream(std::span<const std::uint8_t> bytes);

  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;
  MemoryStream(MemoryStream&& other) noexcept;
  MemoryStream& operator=(MemoryStream&& other) noexcept;

  int Length() const { return m_length; }
  // Shorter: the bytes past value are no longer part of the stream and a position past it moves
  // back to it; the capacity is kept. Longer: the array grows as for a write, and the new bytes
  // read as 0. ArgumentOutOfRangeException when negative.
  void SetLength(int value);

  int Capacity() const { return m_capacity; }
  // Grows the array to exactly value bytes, keeping the content. A value not above the capacity
  // changes nothing; one below the length is an ArgumentOutOfRangeException.
  void SetCapacity(int value);

  int Position() const { return m_position; }
  // May lie past the end: a read there gives nothing, a write there first fills the gap with 0.
  // ArgumentOutOfRangeException when negative.
  void SetPosition(int value);

  // Moves the position by offset from the origin and returns it; IOException when it would come
  // before the start, ArgumentOutOfRangeException beyond the largest int.
  int Seek(std::int64_t offset, SeekOrigin origin);

  // Copies up to buffer.size() bytes from the position and advances it; the number copied, 0 at
  // or past the end.
  int Read(std::span<std::uint8_t> buffer);
  // The byte at the position (advancing it), or -1 at or past the end.
  int ReadByte();
  // Writes at the position, growing the length (and the array) as needed, and advances it.
  void Write(std::span<const std::uint8_t> bytes);
  void WriteByte(std::uint8_t value);

  // The whole array (Capacity() bytes; those past Length() are not part of the stream). It moves
  // when the capacity grows.
  std::uint8_t* GetBuffer() { return m_buffer.get(); }
  const std::uint8_t* GetBuffer() const { return m_buffer.get(); }
  // The stream's bytes, [0, Length()).
  std::span<std::uint8_t> Bytes() { return {m_buffer.get(), static_cast<std::size_t>(m_length)}; }
  std::span<const std::uint8_t> Bytes() const { return {m_buffer.get(), static_cast<std::size_t>(m_length)}; }
  std::vector<std::uint8_t> ToArray() const;

 private:
  // Makes room for at least needed bytes: doubling, at least 256, so writes byte by byte stay cheap.
  void EnsureCapacity(std::int64_t needed);
  void Reallocate(int capacity);

  std::unique_ptr<std::uint8_t[]> m_buffer;
  int m_capacity = 0;
  int m_length = 0;
  int m_position = 0;
};

}  // namespace kx
