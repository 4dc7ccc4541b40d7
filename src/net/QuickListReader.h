#pragma once
// A cursor reading the arguments of a custom message from a list of boxed values. Reads are exact:
// no conversion between kinds (an Int32 item is not an Int64, an unsigned one is not signed). The
// list's indexer does the checking, against its storage rather than its Count, so a slot past the
// last item reads as empty. A copy shares the list and keeps its own position. Allocates nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "net/QuickListCursor.h"
#include "core/QuickList.h"
#include "core/Value.h"

namespace kx {

class QuickListReader : public QuickListCursor {
 public:
  using QuickListCursor::QuickListCursor;

  // Numbers and booleans: IndexOutOfRangeException outside the storage, NullReferenceException
  // for an empty slot, InvalidCastException for another kind.
  std::int8_t ReadInt8(std::int32_t index) const { return ReadExact<std::int8_t>(index); }
  std::int16_t ReadInt16(std::int32_t index) const { return ReadExact<std::int16_t>(index); }
  std::int32_t ReadInt32(std::int32_t index) const { return ReadExact<std::int32_t>(index); }
  std::int64_t ReadInt64(std::int32_t index) const { return ReadExact<std::int64_t>(index); }
  std::uint8_t ReadUInt8(std::int32_t index) const { return ReadExact<std::uint8_t>(index); }
  std::uint16_t ReadUInt16(std::int32_t index) const { return ReadExact<std::uint16_t>(index); }
  std::uint32_t ReadUInt32(std::int32_t index) const { return ReadExact<std::uint32_t>(index); }
  std::uint64_t ReadUInt64(std::int32_t index) const { return ReadExact<std::uint64_t>(index); }
  float ReadFloat(std::int32_t index) const { return ReadExact<float>(index); }
  double ReadDouble(std::int32_t index) const { return ReadExact<double>(index); }
  bool ReadBool(std::int32_t index) const { return ReadExact<bool>(index); }
  // A view into the list's item; nullopt (a null string) for an empty slot.
  std::optional<std::string_view> ReadString(std::int32_t index) const;
  // Any item; an empty slot is the null value.
  const Value& ReadObject(std::int32_t index) const { return At(index); }

  // The position advances before the read, so it has moved even when the read fails.
  std::int8_t ReadNextInt8() { return ReadInt8(Advance()); }
  std::int16_t ReadNextInt16() { return ReadInt16(Advance()); }
  std::int32_t ReadNextInt32() { return ReadInt32(Advance()); }
  std::int64_t ReadNextInt64() { return ReadInt64(Advance()); }
  std::uint8_t ReadNextUInt8() { return ReadUInt8(Advance()); }
  std::uint16_t ReadNextUInt16() { return ReadUInt16(Advance()); }
  std::uint32_t ReadNextUInt32() { return ReadUInt32(Advance()); }
  std::uint64_t ReadNextUInt64() { return ReadUInt64(Advance()); }
  float ReadNextFloat() { return ReadFloat(Advance()); }
  double ReadNextDouble() { return ReadDouble(Advance()); }
  bool ReadNextBool() { return ReadBool(Advance()); }
  std::optional<std::string_view> ReadNextString() { return ReadString(Advance()); }
  const Value& ReadNextObject() { return ReadObject(Advance()); }

 private:
  const Value& At(std::int32_t index) const;

  template <class T>
  T ReadExact(std::int32_t index) const {
    const Value& item = At(index);
    if (item.IsNull()) throw NullReferenceException();
    return item.Get<T>();
  }
};

}  // namespace kx
