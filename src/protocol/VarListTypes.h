#pragma once
// Typed value lists: the VarListDataTypes codes, the value field that carries each code, and small
// builders and readers for the two value forms. A VarListItem names its own type (custom messages,
// role creation); a VarData is typed by a table the server declared (attributes, record cells).
//
// These helpers stay at the wire level: they read and write the carrier fields as they are
// (intVal is an int32 for BYTE, WORD and DWORD alike); turning values into boxed values by their
// type belongs to the session layer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "protocol/ProtocolMessages.h"

namespace kx {

// The value field a type code selects. The field names are those of both messages.
enum class VarCarrier : std::uint8_t { None, IntVal, Int64Val, FloatVal, DoubleVal, StringVal };

class VarListTypes {
 public:
  using Type = KXEngineProtocol::VarListDataTypes;
  // A carried value: none, intVal, int64Val, floatVal, doubleVal or stringVal (a view into the message).
  using Carried = std::variant<std::monostate, std::int32_t, std::int64_t, float, double, std::string_view>;

  // "DWORD"; empty for a number the enumeration does not name.
  static std::string_view Name(int typeCode);
  // BYTE, WORD, DWORD: intVal; QWORD, OBJECT: int64Val; FLOAT; DOUBLE; STRING. None for UNKNOWN and
  // for numbers without a name.
  static VarCarrier CarrierOf(int typeCode);

  // Self-typed items: the type code and its carrier field, every other field at its default.
  static KXEngineProtocol::VarListItem Byte(std::uint8_t value);
  static KXEngineProtocol::VarListItem Bool(bool value);  // BYTE 1 or 0
  static KXEngineProtocol::VarListItem Word(std::int16_t value);
  static KXEngineProtocol::VarListItem Word(std::uint16_t value);
  static KXEngineProtocol::VarListItem Dword(std::int32_t value);
  static KXEngineProtocol::VarListItem Qword(std::int64_t value);
  static KXEngineProtocol::VarListItem Float(float value);
  static KXEngineProtocol::VarListItem Double(double value);
  static KXEngineProtocol::VarListItem String(std::string value);
  static KXEngineProtocol::VarListItem Object(std::int64_t value);

  // An item or an untyped value whose carrier field for the type holds the value. ArgumentException
  // when the value's alternative is not the type's carrier (a monostate for UNKNOWN sets the type only).
  static KXEngineProtocol::VarListItem MakeItem(int typeCode, const Carried& value);
  static KXEngineProtocol::VarData MakeData(int typeCode, const Carried& value);

  // The value in the carrier field of the item's own type; none for UNKNOWN and unnamed types. The
  // other value fields are ignored, whatever they hold.
  static Carried ValueOf(const KXEngineProtocol::VarListItem& item);
  // The value in the carrier field of a declared type.
  static Carried ValueOf(const KXEngineProtocol::VarData& data, int declaredType);

  // Custom messages: the first item is the command id. CommandId reads the first item's intVal
  // (whatever its type, as the receivers do); none for an empty list.
  static std::optional<std::int32_t> CommandId(const KXEngineProtocol::VarList& args);
  // Empties the list and appends the command id as a DWORD item.
  static void BeginCommand(KXEngineProtocol::VarList& args, std::int32_t commandId);
};

}  // namespace kx
