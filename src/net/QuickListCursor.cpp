/*
 * Keeps a 32-bit position beside a borrowed list. Seek and Advance move it without comparing it to
 * the list's bounds; an index meets the list only in Slot, and only a seek from End needs a list.
 */
#include "net/QuickListCursor.h"

#include "core/Exceptions.h"

namespace kx {

namespace {

std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  // Signed overflow is undefined, so the sum is taken unsigned: 2147483647 plus 1 becomes
  // -2147483648.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t QuickListCursor::Length() const {
  if (!m_underlyList) throw NullReferenceException();
  return m_underlyList->Count();
}

void QuickListCursor::Seek(std::int32_t offset, SeekOrigin origin) {
  switch (origin) {
    case SeekOrigin::Begin:
      m_position = offset;
      break;
    case SeekOrigin::Current:
      m_position = WrappingAdd(m_position, offset);
      break;
    case SeekOrigin::End:
      m_position = WrappingAdd(Length(), offset);
      break;
  }
}

Value& QuickListCursor::Slot(std::int32_t index) const {
  if (!m_underlyList) throw NullReferenceException();
  return (*m_underlyList)[index];
}

std::int32_t QuickListCursor::Advance() {
  const std::int32_t taken = m_position;
  m_position = WrappingAdd(m_position, 1);
  return taken;
}

}  // namespace kx
