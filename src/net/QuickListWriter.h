#pragma once
// The mirror of QuickListReader: stores values, keeping their exact kind, into slots of a list of
// boxed values. A slot at or past Count but inside the storage is written without changing Count;
// past the storage the list's indexer throws IndexOutOfRangeException.

#include <cstdint>
#include <string>

#include "net/QuickListCursor.h"
#include "core/QuickList.h"
#include "core/Value.h"

namespace kx {

class QuickListWriter : public QuickListCursor {
 public:
  using QuickListCursor::QuickListCursor;

  void WriteInt8(std::int32_t index, std::int8_t value) { At(index) = Value(value); }
  void WriteInt16(std::int32_t index, std::int16_t value) { At(index) = Value(value); }
  void WriteInt32(std::int32_t index, std::int32_t value) { At(index) = Value(value); }
  void WriteInt64(std::int32_t index, std::int64_t value) { At(index) = Value(value); }
  void WriteUInt8(std::int32_t index, std::uint8_t value) { At(index) = Value(value); }
  void WriteUInt16(std::int32_t index, std::uint16_t value) { At(index) = Value(value); }
  void WriteUInt32(std::int32_t index, std::uint32_t value) { At(index) = Value(value); }
  void WriteUInt64(std::int32_t index, std::uint64_t value) { At(index) = Value(value); }
  void WriteFloat(std::int32_t index, float value) { At(index) = Value(value); }
  void WriteDouble(std::int32_t index, double value) { At(index) = Value(value); }
  void WriteBool(std::int32_t index, bool value) { At(index) = Value(value); }
  void WriteString(std::int32_t index, std::string value) { At(index) = Value(std::move(value)); }
  void WriteObject(std::int32_t index, Value value) { At(index) = std::move(value); }

  // The position advances before the write, as with the reader, also when the write fails.
  void WriteNextInt8(std::int8_t value) { WriteInt8(Advance(), value); }
  void WriteNextInt16(std::int16_t value) { WriteInt16(Advance(), value); }
  void WriteNextInt32(std::int32_t value) { WriteInt32(Advance(), value); }
  void WriteNextInt64(std::int64_t value) { WriteInt64(Advance(), value); }
  void WriteNextUInt8(std::uint8_t value) { WriteUInt8(Advance(), value); }
  void WriteNextUInt16(std::uint16_t value) { WriteUInt16(Advance(), value); }
  void WriteNextUInt32(std::uint32_t value) { WriteUInt32(Advance(), value); }
  void WriteNextUInt64(std::uint64_t value) { WriteUInt64(Advance(), value); }
  void WriteNextFloat(float value) { WriteFloat(Advance(), value); }
  void WriteNextDouble(double value) { WriteDouble(Advance(), value); }
  void WriteNextBool(bool value) { WriteBool(Advance(), value); }
  void WriteNextString(std::string value) { WriteString(Advance(), std::move(value)); }
  void WriteNextObject(Value value) { WriteObject(Advance(), std::move(value)); }

 private:
  Value& At(std::int32_t index);
};

}  // namespace kx
