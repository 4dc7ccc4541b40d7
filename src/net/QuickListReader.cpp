#include "net/QuickListReader.h"

#include "core/Exceptions.h"

namespace kx {

namespace {

// Positions wrap like 32-bit integers instead of overflowing.
std::int32_t WrappingAdd(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}

}  // namespace

std::int32_t QuickListReader::Length() const {
  if (!m_underlyList) throw NullReferenceException();
  return m_underlyList->Count();
}

void QuickListReader::Seek(std::int32_t offset, SeekOrigin origin) {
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

std::optional<std::string_view> QuickListReader::ReadString(std::int32_t index) const {
  const Value& item = At(index);
  if (item.IsNull()) return std::nullopt;
  return std::string_view(item.Get<std::string>());
}

const Value& QuickListReader::At(std::int32_t index) const {
  if (!m_underlyList) throw NullReferenceException();
  return (*m_underlyList)[index];
}

std::int32_t QuickListReader::Advance() {
  std::int32_t taken = m_position;
  m_position = WrappingAdd(m_position, 1);
  return taken;
}

}  // namespace kx
