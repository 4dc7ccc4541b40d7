/*
 * Keeps a byte array together with a length, a capacity and a position, where the length never
 * exceeds the capacity but the position may lie past the length. Writes and longer lengths go
 * through EnsureCapacity, which picks the new size, and then Reallocate, the one place that makes
 * an array. Bytes between length and capacity may hold old data, so whatever extends the length
 * zeroes or overwrites them first.
 */
#include "core/MemoryStream.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "core/Exceptions.h"

namespace kx {

namespace {

constexpr std::int64_t kMaxLength = std::numeric_limits<int>::max();

}  // namespace

MemoryStream::MemoryStream(int capacity) {
  if (capacity < 0) throw ArgumentOutOfRangeException("Capacity must not be negative.", "capacity");
  Reallocate(capacity);
}

MemoryStream::MemoryStream(std::span<const std::uint8_t> bytes) {
  if (static_cast<std::int64_t>(bytes.size()) > kMaxLength) throw IOException("Stream was too long.");
  // The length is still 0 here, so Reallocate copies nothing from the array that does not exist
  // yet; it is set only after the bytes are in place.
  Reallocate(static_cast<int>(bytes.size()));
  if (!bytes.empty()) std::memcpy(m_buffer.get(), bytes.data(), bytes.size());
  m_length = static_cast<int>(bytes.size());
}

MemoryStream::MemoryStream(MemoryStream&& other) noexcept { *this = std::move(other); }

// The source ends as an empty stream without an array and can be written to again.
MemoryStream& MemoryStream::operator=(MemoryStream&& other) noexcept {
  m_buffer = std::move(other.m_buffer);
  m_capacity = std::exchange(other.m_capacity, 0);
  m_length = std::exchange(other.m_length, 0);
  m_position = std::exchange(other.m_position, 0);
  return *this;
}

void MemoryStream::SetLength(int value) {
  if (value < 0) throw ArgumentOutOfRangeException("Length must not be negative.", "value");
  if (value > m_length) {
    EnsureCapacity(value);
    // Bytes left from a longer past length must read as 0 again.
    std::memset(m_buffer.get() + m_length, 0, static_cast<std::size_t>(value - m_length));
  }
  m_length = value;
  if (m_position > value) m_position = value;
}

void MemoryStream::SetCapacity(int value) {
  if (value < m_length) throw ArgumentOutOfRangeException("Capacity was less than the current size.", "value");
  if (value > m_capacity) Reallocate(value);
}

void MemoryStream::SetPosition(int value) {
  if (value < 0) throw ArgumentOutOfRangeException("Position must not be negative.", "value");
  m_position = value;
}

int MemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  switch (origin) {
    case SeekOrigin::Begin: base = 0; break;
    case SeekOrigin::Current: base = m_position; break;
    case SeekOrigin::End: base = m_length; break;
  }
  // Bounding the offset first keeps base + offset from overflowing.
  const bool inRange = offset >= -kMaxLength && offset <= kMaxLength;
  // An offset outside the range is used as the target itself: its sign and size alone decide which
  // of the two checks below refuses it. In range, offset -3 from the end of a 10-byte stream gives
  // 7.
  const std::int64_t target = inRange ? base + offset : offset;
  if (target < 0) throw IOException("An attempt was made to move the position before the beginning of the stream.");
  if (target > kMaxLength) throw ArgumentOutOfRangeException("Stream length must be less than 2^31 - 1.", "offset");
  m_position = static_cast<int>(target);
  return m_position;
}

int MemoryStream::Read(std::span<std::uint8_t> buffer) {
  if (m_position >= m_length) return 0;
  const std::size_t count = std::min(buffer.size(), static_cast<std::size_t>(m_length - m_position));
  if (count != 0) std::memcpy(buffer.data(), m_buffer.get() + m_position, count);
  m_position += static_cast<int>(count);
  return static_cast<int>(count);
}

int MemoryStream::ReadByte() {
  if (m_position >= m_length) return -1;
  return m_buffer[m_position++];
}

void MemoryStream::Write(std::span<const std::uint8_t> bytes) {
  // Summed in 64 bits, since position plus size can pass the largest int. An empty write with the
  // position past the end still extends the length to the position.
  const std::int64_t end = static_cast<std::int64_t>(m_position) + static_cast<std::int64_t>(bytes.size());
  if (end > kMaxLength) throw IOException("Stream was too long.");
  if (end > m_length) {
    EnsureCapacity(end);
    // Fills the gap a position past the end leaves: with length 4 and position 6, bytes 4 and 5
    // become 0 before the data goes in at 6.
    if (m_position > m_length) std::memset(m_buffer.get() + m_length, 0, static_cast<std::size_t>(m_position - m_length));
    m_length = static_cast<int>(end);
  }
  if (!bytes.empty()) std::memcpy(m_buffer.get() + m_position, bytes.data(), bytes.size());
  m_position = static_cast<int>(end);
}

void MemoryStream::WriteByte(std::uint8_t value) { Write(std::span<const std::uint8_t>(&value, 1)); }

std::vector<std::uint8_t> MemoryStream::ToArray() const {
  return std::vector<std::uint8_t>(m_buffer.get(), m_buffer.get() + m_length);
}

void MemoryStream::EnsureCapacity(std::int64_t needed) {
  if (needed <= m_capacity) return;
  // Capacity 100 with 101 needed gives 256, and 256 with 257 needed gives 512. Callers never need
  // more than kMaxLength, so the cap below cannot cut under the need.
  const std::int64_t grown = std::max<std::int64_t>({needed, 256, 2 * static_cast<std::int64_t>(m_capacity)});
  Reallocate(static_cast<int>(std::min(grown, kMaxLength)));
}

void MemoryStream::Reallocate(int capacity) {
  auto buffer = std::make_unique<std::uint8_t[]>(static_cast<std::size_t>(capacity));  // zero-filled
  // Only the stream's own bytes move over, so capacity must not be below m_length; the callers
  // ensure that.
  if (m_length != 0) std::memcpy(buffer.get(), m_buffer.get(), static_cast<std::size_t>(m_length));
  m_buffer = std::move(buffer);
  m_capacity = capacity;
}

}  // namespace kx
