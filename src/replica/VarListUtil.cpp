/*
 * Moves values between protocol carriers and boxed values. On the way in, the declared type or the
 * item's own tag picks the field to read; on the way out, the boxed kind picks the field to write
 * and the tag. Several kinds share a tag, so a round trip keeps the bits but not always the kind:
 * a Bool comes back as UInt8, a UInt32 as Int32.
 */
#include "replica/VarListUtil.h"

#include "core/Exceptions.h"

namespace kx {

namespace {

using KXEngineProtocol::VarListItem;

// VarData and VarListItem share the value field names, so one reader serves both.
template <class Carrier>
Value ConvertByType(const Carrier& data, VarListUtil::Type type) {
  switch (type) {
    case KXEngineProtocol::BYTE:
      // Masking before the cast keeps just the low byte: 300 reads as 44 and -1 as 255.
      return Value(static_cast<std::uint8_t>(static_cast<std::uint32_t>(data.intval()) & 0xFFu));
    case KXEngineProtocol::WORD:
      // The low 16 bits are taken unsigned first and then reinterpreted as signed, so 65535 reads
      // as -1 and 40000 as -25536.
      return Value(
          static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(data.intval()) & 0xFFFFu)));
    case KXEngineProtocol::DWORD:
      return Value(static_cast<std::int32_t>(data.intval()));
    case KXEngineProtocol::QWORD:
    // An OBJECT is carried as a plain 64-bit number and boxed like a QWORD, so the result no
    // longer tells the two apart.
    case KXEngineProtocol::OBJECT:
      return Value(static_cast<std::int64_t>(data.int64val()));
    case KXEngineProtocol::FLOAT:
      return Value(data.floatval());
    case KXEngineProtocol::DOUBLE:
      return Value(data.doubleval());
    case KXEngineProtocol::STRING:
      return Value(data.stringval());
    default:
      throw NotSupportedException();
  }
}

}  // namespace

Value VarListUtil::ToObject(const KXEngineProtocol::VarData& data, Type type) { return ConvertByType(data, type); }

Value VarListUtil::ToObject(const VarListItem& item) { return ConvertByType(item, item.type()); }

void VarListUtil::ReadObject(VarListItem& item, const Value& val) {
  switch (val.Kind()) {
    case ValueKind::Null:
      throw NullReferenceException();
    case ValueKind::Bool:
      ReadBool(item, val.Get<bool>());
      return;
    case ValueKind::Int32:
      ReadInt32(item, val.Get<std::int32_t>());
      return;
    case ValueKind::UInt32:
      // Keeps the 32 bits: 4294967295 is stored as -1, and a reader that wants the unsigned value
      // must cast it back.
      ReadInt32(item, static_cast<std::int32_t>(val.Get<std::uint32_t>()));
      return;
    case ValueKind::Int64:
      ReadLong(item, val.Get<std::int64_t>());
      return;
    case ValueKind::UInt64:
      ReadLong(item, static_cast<std::int64_t>(val.Get<std::uint64_t>()));
      return;
    case ValueKind::Float:
      ReadFloat(item, val.Get<float>());
      return;
    case ValueKind::UInt8:
      item.set_intval(val.Get<std::uint8_t>());
      item.set_type(KXEngineProtocol::BYTE);
      return;
    case ValueKind::Int16:
      item.set_intval(val.Get<std::int16_t>());
      item.set_type(KXEngineProtocol::WORD);
      return;
    case ValueKind::UInt16:
      // 40000 is stored as it is, but ToObject gives it back as the Int16 -25536, because WORD is
      // read as signed.
      item.set_intval(val.Get<std::uint16_t>());
      item.set_type(KXEngineProtocol::WORD);
      return;
    case ValueKind::String:
      ReadString(item, val.Get<std::string>());
      return;
    case ValueKind::Double:
      ReadDouble(item, val.Get<double>());
      return;
    // These kinds have no tag assigned here; they leave the switch for the throw below, before any
    // field is written.
    case ValueKind::Int8:
    case ValueKind::Char:
    case ValueKind::Object:
      break;
  }
  throw NotSupportedException();
}

void VarListUtil::WriteArg(KXEngineProtocol::VarList& varlist, const Value& arg) {
  // Filled as a local first, because add_args lengthens the list at once: converting straight into
  // the new element would leave an empty argument behind when ReadObject throws.
  VarListItem item;
  ReadObject(item, arg);
  *varlist.add_args() = std::move(item);
}

void VarListUtil::ReadInt32(VarListItem& item, std::int32_t value) {
  item.set_intval(value);
  item.set_type(KXEngineProtocol::DWORD);
}

void VarListUtil::ReadDouble(VarListItem& item, double value) {
  item.set_doubleval(value);
  item.set_type(KXEngineProtocol::DOUBLE);
}

void VarListUtil::ReadLong(VarListItem& item, std::int64_t value) {
  item.set_int64val(value);
  item.set_type(KXEngineProtocol::QWORD);
}

void VarListUtil::ReadFloat(VarListItem& item, float value) {
  item.set_floatval(value);
  item.set_type(KXEngineProtocol::FLOAT);
}

void VarListUtil::ReadBool(VarListItem& item, bool value) {
  item.set_intval(value ? 1 : 0);
  item.set_type(KXEngineProtocol::BYTE);
}

void VarListUtil::ReadString(VarListItem& item, const std::string& value) {
  item.set_stringval(value);
  item.set_type(KXEngineProtocol::STRING);
}

void VarListUtil::ReadString(VarListItem& item, const char* value) {
  // Checked first because building a std::string from a null pointer is undefined behaviour.
  if (value == nullptr) throw ArgumentNullException("Value cannot be null.", "value");
  ReadString(item, std::string(value));
}

}  // namespace kx
