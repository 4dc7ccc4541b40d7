#pragma once
// What QuickListReader and QuickListWriter share: the list of boxed values they work on, the
// position that the Next forms advance, and seeking.

#include <cstdint>

#include "core/MemoryStream.h"
#include "core/QuickList.h"
#include "core/Value.h"

namespace kx {

class QuickListCursor {
 public:
  QuickListCursor() = default;
  explicit QuickListCursor(QuickList<Value>& list) : m_underlyList(&list) {}

  void SetData(QuickList<Value>& list, std::int32_t position) {
    m_underlyList = &list;
    m_position = position;
  }
  std::int32_t Position() const { return m_position; }
  // The list's Count; NullReferenceException without a list.
  std::int32_t Length() const;
  // Begin: offset; Current: position + offset; End: Length + offset; any other origin: unchanged.
  // Never clamped; positions wrap like 32-bit integers instead of overflowing.
  void Seek(std::int32_t offset, SeekOrigin origin);

 protected:
  // Slot `index` of the list (bounded by its storage, not its Count); NullReferenceException
  // without a list.
  Value& Slot(std::int32_t index) const;
  // The current position, then moves it on by one.
  std::int32_t Advance();

 private:
  QuickList<Value>* m_underlyList = nullptr;
  std::int32_t m_position = 0;
};

}  // namespace kx
