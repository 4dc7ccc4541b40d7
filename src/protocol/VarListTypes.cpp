/*
 * Reads and writes wire values whose storage field depends on a type code. CarrierOf maps a code
 * to its field, and both SetCarried and GetCarried go through it, so a value is read from the
 * field it was written to. The builders for a fixed type set the code and field directly, so a
 * change to CarrierOf has to be matched in them. Command lists keep their id in the first item,
 * which BeginCommand writes and CommandId reads.
 */
#include "protocol/VarListTypes.h"

#include "core/Exceptions.h"

namespace kx {

namespace {

namespace pb = KXEngineProtocol;

// Writes the value into whichever message's carrier field for the code; both messages share the
// field names, so one template serves both.
template <class M>
void SetCarried(M& message, int typeCode, const VarListTypes::Carried& value) {
  const VarCarrier carrier = VarListTypes::CarrierOf(typeCode);
  // The alternative must match exactly, with no numeric conversion: an int32 offered for QWORD is
  // refused although it would fit. A code without a carrier accepts only monostate.
  const bool fits = (carrier == VarCarrier::None && std::holds_alternative<std::monostate>(value)) ||
                    (carrier == VarCarrier::IntVal && std::holds_alternative<std::int32_t>(value)) ||
                    (carrier == VarCarrier::Int64Val && std::holds_alternative<std::int64_t>(value)) ||
                    (carrier == VarCarrier::FloatVal && std::holds_alternative<float>(value)) ||
                    (carrier == VarCarrier::DoubleVal && std::holds_alternative<double>(value)) ||
                    (carrier == VarCarrier::StringVal && std::holds_alternative<std::string_view>(value));
  // Thrown before any setter runs, so a refused value leaves the message unchanged.
  if (!fits) throw ArgumentException("The value does not match the field that its type code selects.", "value");
  switch (carrier) {
    case VarCarrier::IntVal: message.set_intval(std::get<std::int32_t>(value)); break;
    case VarCarrier::Int64Val: message.set_int64val(std::get<std::int64_t>(value)); break;
    case VarCarrier::FloatVal: message.set_floatval(std::get<float>(value)); break;
    case VarCarrier::DoubleVal: message.set_doubleval(std::get<double>(value)); break;
    // The view is copied into an owned string, so the caller's text need not outlive the call.
    case VarCarrier::StringVal: message.set_stringval(std::string(std::get<std::string_view>(value))); break;
    case VarCarrier::None: break;
  }
}

// The mirror of SetCarried. It does not test whether the field was set, so an unset field yields
// its default value.
template <class M>
VarListTypes::Carried GetCarried(const M& message, int typeCode) {
  switch (VarListTypes::CarrierOf(typeCode)) {
    case VarCarrier::IntVal: return message.intval();
    case VarCarrier::Int64Val: return message.int64val();
    case VarCarrier::FloatVal: return message.floatval();
    case VarCarrier::DoubleVal: return message.doubleval();
    // No copy is made. The view is valid only while the message lives and its string is not
    // changed, so do not keep the result of a temporary item.
    case VarCarrier::StringVal: return std::string_view(message.stringval());
    case VarCarrier::None: break;
  }
  return std::monostate{};
}

pb::VarListItem TypedItem(pb::VarListDataTypes type) {
  pb::VarListItem item;
  item.set_type(type);
  return item;
}

}  // namespace

std::string_view VarListTypes::Name(int typeCode) {
  if (!pb::VarListDataTypes_IsValid(typeCode)) return {};
  return pb::VarListDataTypes_Name(static_cast<pb::VarListDataTypes>(typeCode));
}

// The grouping follows storage, not meaning: the three narrow integers share one field, and OBJECT
// shares the 64-bit field with QWORD.
VarCarrier VarListTypes::CarrierOf(int typeCode) {
  switch (typeCode) {
    case pb::BYTE:
    case pb::WORD:
    case pb::DWORD: return VarCarrier::IntVal;
    case pb::QWORD:
    case pb::OBJECT: return VarCarrier::Int64Val;
    case pb::FLOAT: return VarCarrier::FloatVal;
    case pb::DOUBLE: return VarCarrier::DoubleVal;
    case pb::STRING: return VarCarrier::StringVal;
    default: return VarCarrier::None;
  }
}

// The byte widens without sign, so 200 is stored as 200 and not as -56.
pb::VarListItem VarListTypes::Byte(std::uint8_t value) {
  pb::VarListItem item = TypedItem(pb::BYTE);
  item.set_intval(value);
  return item;
}

pb::VarListItem VarListTypes::Bool(bool value) { return Byte(value ? 1 : 0); }

pb::VarListItem VarListTypes::Word(std::int16_t value) {
  pb::VarListItem item = TypedItem(pb::WORD);
  item.set_intval(value);
  return item;
}

// The two Word overloads differ for the same 16 bits: 0xFFFF is stored as 65535 here and as -1
// through the signed overload.
pb::VarListItem VarListTypes::Word(std::uint16_t value) {
  pb::VarListItem item = TypedItem(pb::WORD);
  item.set_intval(value);
  return item;
}

pb::VarListItem VarListTypes::Dword(std::int32_t value) {
  pb::VarListItem item = TypedItem(pb::DWORD);
  item.set_intval(value);
  return item;
}

pb::VarListItem VarListTypes::Qword(std::int64_t value) {
  pb::VarListItem item = TypedItem(pb::QWORD);
  item.set_int64val(value);
  return item;
}

pb::VarListItem VarListTypes::Float(float value) {
  pb::VarListItem item = TypedItem(pb::FLOAT);
  item.set_floatval(value);
  return item;
}

pb::VarListItem VarListTypes::Double(double value) {
  pb::VarListItem item = TypedItem(pb::DOUBLE);
  item.set_doubleval(value);
  return item;
}

pb::VarListItem VarListTypes::String(std::string value) {
  pb::VarListItem item = TypedItem(pb::STRING);
  item.set_stringval(std::move(value));
  return item;
}

// Only the type code tells this item from a Qword with the same number.
pb::VarListItem VarListTypes::Object(std::int64_t value) {
  pb::VarListItem item = TypedItem(pb::OBJECT);
  item.set_int64val(value);
  return item;
}

pb::VarListItem VarListTypes::MakeItem(int typeCode, const Carried& value) {
  pb::VarListItem item;
  // Does the checking for both Make functions. A mismatch throws here, so no partly built item is
  // returned.
  SetCarried(item, typeCode, value);
  item.set_type(static_cast<pb::VarListDataTypes>(typeCode));
  return item;
}

pb::VarData VarListTypes::MakeData(int typeCode, const Carried& value) {
  pb::VarData data;
  SetCarried(data, typeCode, value);
  return data;
}

VarListTypes::Carried VarListTypes::ValueOf(const pb::VarListItem& item) { return GetCarried(item, item.type()); }

// VarData has no type of its own, so the result is only as right as declaredType. A wrong code
// reads another field and raises no error.
VarListTypes::Carried VarListTypes::ValueOf(const pb::VarData& data, int declaredType) {
  return GetCarried(data, declaredType);
}

std::optional<std::int32_t> VarListTypes::CommandId(const pb::VarList& args) {
  if (args.args_size() == 0) return std::nullopt;
  // The type code is not consulted. A first item that never set intVal yields that field's
  // default, not nullopt.
  return args.args(0).intval();
}

void VarListTypes::BeginCommand(pb::VarList& args, std::int32_t commandId) {
  // Cleared first so the id lands at index 0, where CommandId looks. Arguments must therefore be
  // appended after this call.
  args.clear_args();
  *args.add_args() = Dword(commandId);
}

}  // namespace kx
