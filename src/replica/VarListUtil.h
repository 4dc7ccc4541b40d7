#pragma once
// Conversions between protocol values and boxed values. Untyped values (VarData) are read by the
// type the server declared for them; self-typed items (VarListItem) by their own tag; boxed values
// are written back into items for the requests the client sends.

#include <cstdint>
#include <string>

#include "core/Value.h"
#include "protocol/ProtocolMessages.h"

namespace kx {

class VarListUtil {
 public:
  using Type = KXEngineProtocol::VarListDataTypes;

  // BYTE reads unsigned 8-bit (low 8 bits of intVal), WORD signed 16-bit (low 16 bits), DWORD
  // signed 32-bit, QWORD and OBJECT signed 64-bit, FLOAT, DOUBLE, STRING. NotSupportedException for
  // UNKNOWN and any other code.
  static Value ToObject(const KXEngineProtocol::VarData& data, Type type);
  static Value ToObject(const KXEngineProtocol::VarData& data, int type) {
    return ToObject(data, static_cast<Type>(type));
  }
  static Value ToObject(const KXEngineProtocol::VarListItem& item);

  // Writes one field and the tag; the item's other fields keep what they held. Bool and UInt8 go
  // as BYTE, Int16/UInt16 as WORD, Int32/UInt32 as DWORD (same 32 bits), Int64/UInt64 as QWORD
  // (same 64 bits), Float, Double, String. Null: NullReferenceException; Int8, Char and objects:
  // NotSupportedException. Either way the item is left untouched.
  static void ReadObject(KXEngineProtocol::VarListItem& item, const Value& val);
  // A new item filled by ReadObject and appended; nothing is appended when the conversion fails.
  static void WriteArg(KXEngineProtocol::VarList& varlist, const Value& arg);

  // Typed setters: one field and its tag, the other fields left as they were (pooled items are
  // reused through these, so stale fields may remain beside the tagged one).
  static void ReadInt32(KXEngineProtocol::VarListItem& item, std::int32_t value);
  static void ReadDouble(KXEngineProtocol::VarListItem& item, double value);
  static void ReadLong(KXEngineProtocol::VarListItem& item, std::int64_t value);
  static void ReadFloat(KXEngineProtocol::VarListItem& item, float value);
  static void ReadBool(KXEngineProtocol::VarListItem& item, bool value);
  static void ReadString(KXEngineProtocol::VarListItem& item, const std::string& value);
  // A null text is refused with ArgumentNullException, leaving the item as it was.
  static void ReadString(KXEngineProtocol::VarListItem& item, const char* value);
};

}  // namespace kx
