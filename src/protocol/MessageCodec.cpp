/*
 * Turns received bytes into protobuf messages and requests into bytes, adjusting both through
 * reflection. Parse runs the generated parser, then DropUnknownFields scans the same bytes against
 * a table of field shapes and walks the message if the scan meets anything unexpected. Requests
 * pass through WireForm, which hands back the request itself or a copy with -0.0 replaced, and the
 * size and the bytes are both taken from that form. The shared state is the log handler and the
 * shape table, each set up once by a static initialiser.
 */
#include "protocol/MessageCodec.h"

#include <fmt/format.h>
#include <google/protobuf/stubs/logging.h>

#include <climits>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/Exceptions.h"
#include "engine/core/Log.h"
#include "protocol/OpcodeTable.h"

namespace kx {

namespace {

using google::protobuf::Descriptor;
using google::protobuf::FieldDescriptor;
using google::protobuf::Message;
using google::protobuf::Reflection;

// The runtime's own diagnostics (for instance the field that held invalid UTF-8) would go to
// stderr; they belong in the engine log beside the error line of the dropped message. They are
// details of that line, so they are written as warnings.
void ForwardProtobufLog(google::protobuf::LogLevel level, const char* /*filename*/, int /*line*/,
                        const std::string& message) {
  // Library errors below fatal become warnings too; just the fatal level is written as an error.
  const engine::LogType type = level == google::protobuf::LOGLEVEL_INFO    ? engine::LogType::Info
                               : level == google::protobuf::LOGLEVEL_FATAL ? engine::LogType::Error
                                                                          : engine::LogType::Warning;
  engine::Log::Write(type, "libprotobuf: " + message);
}

// The handler is global to the protobuf library, so it is installed once, on the first parse or
// serialisation; the static makes concurrent first calls wait for it.
void EnsureLogForwarding() {
  static const bool installed = [] {
    google::protobuf::SetLogHandler(&ForwardProtobufLog);
    return true;
  }();
  (void)installed;
}

// -0.0 compares equal to 0, so the sign bit has to decide. +0.0 fails the second test; -1.5 and
// NaN fail the first.
template <class F>
bool IsNegativeZero(F value) {
  return value == F(0) && std::signbit(value);
}

bool FindNegativeZero(const Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* reflection = message.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    // FieldSize may be asked of repeated fields only; a single field counts as one value, and
    // reads as its default when unset.
    const int count = field->is_repeated() ? reflection->FieldSize(message, field) : 1;
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_FLOAT:
        for (int j = 0; j < count; ++j) {
          const float v = field->is_repeated() ? reflection->GetRepeatedFloat(message, field, j)
                                               : reflection->GetFloat(message, field);
          if (IsNegativeZero(v)) return true;
        }
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        for (int j = 0; j < count; ++j) {
          const double v = field->is_repeated() ? reflection->GetRepeatedDouble(message, field, j)
                                                : reflection->GetDouble(message, field);
          if (IsNegativeZero(v)) return true;
        }
        break;
      // An unset sub-message is skipped. Reading it would return the default instance, and for a
      // type that contains itself the recursion would then never end.
      case FieldDescriptor::CPPTYPE_MESSAGE:
        if (field->is_repeated()) {
          for (int j = 0; j < count; ++j) {
            if (FindNegativeZero(reflection->GetRepeatedMessage(message, field, j))) return true;
          }
        } else if (reflection->HasField(message, field) && FindNegativeZero(reflection->GetMessage(message, field))) {
          return true;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

// Mirrors FindNegativeZero but writes. A value is set only where -0.0 was found, so other fields
// keep their value and their presence.
void ClearNegativeZero(Message& message) {
  const Descriptor* type = message.GetDescriptor();
  const Reflection* reflection = message.GetReflection();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    const bool repeated = field->is_repeated();
    const int count = repeated ? reflection->FieldSize(message, field) : 1;
    switch (field->cpp_type()) {
      case FieldDescriptor::CPPTYPE_FLOAT:
        for (int j = 0; j < count; ++j) {
          if (repeated && IsNegativeZero(reflection->GetRepeatedFloat(message, field, j))) {
            reflection->SetRepeatedFloat(&message, field, j, 0.0f);
          } else if (!repeated && IsNegativeZero(reflection->GetFloat(message, field))) {
            reflection->SetFloat(&message, field, 0.0f);
          }
        }
        break;
      case FieldDescriptor::CPPTYPE_DOUBLE:
        for (int j = 0; j < count; ++j) {
          if (repeated && IsNegativeZero(reflection->GetRepeatedDouble(message, field, j))) {
            reflection->SetRepeatedDouble(&message, field, j, 0.0);
          } else if (!repeated && IsNegativeZero(reflection->GetDouble(message, field))) {
            reflection->SetDouble(&message, field, 0.0);
          }
        }
        break;
      case FieldDescriptor::CPPTYPE_MESSAGE:
        if (repeated) {
          // HasField matters in the single case below: MutableMessage would create an unset
          // sub-message and so change what is encoded.
          for (int j = 0; j < count; ++j) ClearNegativeZero(*reflection->MutableRepeatedMessage(&message, field, j));
        } else if (reflection->HasField(message, field)) {
          ClearNegativeZero(*reflection->MutableMessage(&message, field));
        }
        break;
      default:
        break;
    }
  }
}

// Unknown fields are not kept. Clearing them takes a reflection walk over every sub-message, which
// costs more than the parse itself; a body almost never has any, so a scan of its tags against the
// schema (no allocation) decides first whether the walk is needed. The scan is conservative: anything
// it does not recognise as a declared field in its expected form sends the message to the walk.
void DropUnknownFieldsWalk(Message& message) {
  const Reflection* reflection = message.GetReflection();
  if (!reflection->GetUnknownFields(message).empty()) reflection->MutableUnknownFields(&message)->Clear();
  const Descriptor* type = message.GetDescriptor();
  for (int i = 0; i < type->field_count(); ++i) {
    const FieldDescriptor* field = type->field(i);
    // Scalar and string fields cannot hold unknown fields of their own.
    if (field->cpp_type() != FieldDescriptor::CPPTYPE_MESSAGE) continue;
    if (field->is_repeated()) {
      const int count = reflection->FieldSize(message, field);
      for (int j = 0; j < count; ++j) DropUnknownFieldsWalk(*reflection->MutableRepeatedMessage(&message, field, j));
    } else if (reflection->HasField(message, field)) {
      DropUnknownFieldsWalk(*reflection->MutableMessage(&message, field));
    }
  }
}

struct MessageShape;

// How a declared field appears on the wire.
struct FieldShape {
  bool declared = false;
  int wireType = 0;
  bool alsoPacked = false;            // a repeated number field: its packed form is accepted too
  const MessageShape* sub = nullptr;  // a message field's own shape
};

// Numbers the schema skips stay as undeclared entries: a message with fields 1 and 4 has five
// entries, with 0, 2 and 3 undeclared.
struct MessageShape {
  std::vector<FieldShape> byNumber;  // indexed by field number
};

// Gives the wire type of one value: 1 is eight bytes, 5 is four bytes, 2 is a length followed by
// that many bytes, 3 opens a group. What remains, integers, bool and enums, is a varint, 0. For a
// packed list this is still the element's type.
int WireTypeOf(const FieldDescriptor* field) {
  switch (field->type()) {
    case FieldDescriptor::TYPE_DOUBLE:
    case FieldDescriptor::TYPE_FIXED64:
    case FieldDescriptor::TYPE_SFIXED64: return 1;
    case FieldDescriptor::TYPE_FLOAT:
    case FieldDescriptor::TYPE_FIXED32:
    case FieldDescriptor::TYPE_SFIXED32: return 5;
    case FieldDescriptor::TYPE_STRING:
    case FieldDescriptor::TYPE_BYTES:
    case FieldDescriptor::TYPE_MESSAGE: return 2;
    case FieldDescriptor::TYPE_GROUP: return 3;
    default: return 0;
  }
}

// The shapes of every message of the protocol's schema files, built once.
const std::unordered_map<const Descriptor*, MessageShape>& Shapes() {
  static const std::unordered_map<const Descriptor*, MessageShape> shapes = [] {
    std::unordered_map<const Descriptor*, MessageShape> result;
    const google::protobuf::FileDescriptor* files[] = {KXEngineProtocol::VarListItem::descriptor()->file(),
                                                       KXEngineProtocol::LoginRequestMsg::descriptor()->file(),
                                                       KXEngineProtocol::PlayerInfo::descriptor()->file()};
    for (const auto* file : files) {
      // Enters each top-level type with an empty shape before any is filled, so a field can point
      // to a shape that comes later or to its own. Nothing is inserted afterwards, and map
      // elements stay in place when the map is moved out. Nested types are not entered, so fields
      // of those types send a message to the walk.
      for (int i = 0; i < file->message_type_count(); ++i) result[file->message_type(i)];
    }
    for (auto& [type, shape] : result) {
      for (int i = 0; i < type->field_count(); ++i) {
        const FieldDescriptor* field = type->field(i);
        // Grown before the reference below is taken, since resizing would leave it dangling.
        if (static_cast<std::size_t>(field->number()) >= shape.byNumber.size()) shape.byNumber.resize(field->number() + 1);
        FieldShape& f = shape.byNumber[field->number()];
        f.declared = true;
        f.wireType = WireTypeOf(field);
        // Strings, bytes, messages and groups have no packed form. Number lists are accepted both
        // ways, as protobuf parsers do, whichever form the schema declares.
        f.alsoPacked = field->is_repeated() && f.wireType != 2 && f.wireType != 3;
        if (field->message_type() != nullptr) {
          const auto sub = result.find(field->message_type());
          // A message type from outside these files: no shape, so the scan gives up on it.
          f.sub = sub == result.end() ? nullptr : &sub->second;
          if (f.sub == nullptr) f.declared = false;
        }
      }
    }
    return result;
  }();
  return shapes;
}

// Reads seven bits per byte, lowest first, until a byte without the high bit: AC 02 gives 44 + (2
// << 7) = 300. Ten bytes cover 64 bits; a longer number, or bytes that end early, return false. p
// moves past what was read even then.
bool ReadVarint(const std::uint8_t*& p, const std::uint8_t* end, std::uint64_t& value) {
  value = 0;
  for (int shift = 0; shift < 70 && p < end; shift += 7) {
    const std::uint8_t byte = *p++;
    value |= static_cast<std::uint64_t>(byte & 0x7F) << (shift < 64 ? shift : 63);
    if ((byte & 0x80) == 0) return true;
  }
  return false;
}

// True when every field of the bytes, sub-messages included, is a declared field in its expected form.
bool OnlyDeclaredFields(const std::uint8_t* p, const std::uint8_t* end, const MessageShape& shape) {
  while (p < end) {
    std::uint64_t tag;
    if (!ReadVarint(p, end, tag)) return false;
    // The low three bits are the wire type and the rest the field number: tag 0x1A (26) is field 3
    // with wire type 2.
    const std::uint64_t number = tag >> 3;
    const int wireType = static_cast<int>(tag & 7);
    if (number >= shape.byNumber.size() || !shape.byNumber[number].declared) return false;
    const FieldShape& field = shape.byNumber[number];
    if (wireType != field.wireType && !(field.alsoPacked && wireType == 2)) return false;
    std::uint64_t value;
    switch (wireType) {
      case 0:
        if (!ReadVarint(p, end, value)) return false;
        break;
      case 1:
        // Compares the bytes left instead of moving p first, so p never points past the end.
        if (end - p < 8) return false;
        p += 8;
        break;
      case 5:
        if (end - p < 4) return false;
        p += 4;
        break;
      case 2:
        // The length comes from the data, so it is checked against the bytes left before it is
        // added to p.
        if (!ReadVarint(p, end, value) || value > static_cast<std::uint64_t>(end - p)) return false;
        // Strings, bytes and packed numbers have no sub shape and are skipped without looking
        // inside.
        if (field.sub != nullptr && !OnlyDeclaredFields(p, p + value, *field.sub)) return false;
        p += value;
        break;
      // A declared group passes the wire type check above but is not read here, so it goes to the
      // walk.
      default:
        return false;
    }
  }
  return true;
}

// body must be the bytes this message was parsed from. Parsing has already succeeded, so the scan
// nests no deeper than the parser accepted. A type without a shape goes straight to the walk.
void DropUnknownFields(Message& message, std::span<const std::uint8_t> body) {
  const auto& shapes = Shapes();
  const auto shape = shapes.find(message.GetDescriptor());
  if (shape != shapes.end() && OnlyDeclaredFields(body.data(), body.data() + body.size(), shape->second)) return;
  DropUnknownFieldsWalk(message);
}

// The request as it goes on the wire: itself, or a normalised copy when it holds a -0.0.
const Message& WireForm(const Message& request, std::unique_ptr<Message>& copy) {
  // The usual request is returned without copying. Otherwise the result refers into copy, which
  // the caller has to keep alive as long as it uses the reference.
  if (!FindNegativeZero(request)) return request;
  copy.reset(request.New());
  copy->CopyFrom(request);
  ClearNegativeZero(*copy);
  return *copy;
}

}  // namespace

MessagePtr MessageCodec::ParseBody(int opcode, std::span<const std::uint8_t> body) {
  const ReceiveRoute* route = OpcodeTable::FindReceiveRoute(opcode);
  if (route == nullptr) return nullptr;
  return Parse(*route->prototype, body);
}

MessagePtr MessageCodec::Parse(const google::protobuf::Message& prototype, std::span<const std::uint8_t> body) {
  EnsureLogForwarding();
  static constexpr std::uint8_t NO_BYTES = 0;
  // An empty span may have a null pointer, so the parser gets a real address with length 0. An
  // empty body is valid input, not an error in itself.
  const void* data = body.empty() ? &NO_BYTES : body.data();
  std::shared_ptr<Message> message(prototype.New());
  // The size is tested first because the parser takes an int, and a larger size would not survive
  // the cast.
  if (body.size() > static_cast<std::size_t>(INT_MAX) || !message->ParseFromArray(data, static_cast<int>(body.size()))) {
    engine::Log::Error(fmt::format("Failed to parse {0} from {1} bytes: malformed body or invalid UTF-8 in a string field",
                                   prototype.GetTypeName(), body.size()));
    return nullptr;
  }
  DropUnknownFields(*message, body);
  return message;
}

std::size_t MessageCodec::RequestSize(const google::protobuf::Message& request) {
  std::unique_ptr<Message> copy;
  // Measured on the normalised form, since replacing -0.0 can change the encoded size.
  return WireForm(request, copy).ByteSizeLong();
}

std::size_t MessageCodec::SerializeRequest(const google::protobuf::Message& request, std::span<std::uint8_t> buffer) {
  EnsureLogForwarding();
  std::unique_ptr<Message> copy;
  const Message& wire = WireForm(request, copy);
  const std::size_t size = wire.ByteSizeLong();
  if (size > buffer.size()) {
    throw ArgumentException(fmt::format("A buffer of {0} bytes is too small for a {1} of {2} bytes.", buffer.size(),
                                        request.GetTypeName(), size),
                            "buffer");
  }
  // This relies on the sizes that ByteSizeLong has just cached in the same object, so wire must
  // not change in between. An empty request skips the write, as the buffer's pointer may be null.
  if (size > 0) wire.SerializeWithCachedSizesToArray(buffer.data());
  return size;
}

std::vector<std::uint8_t> MessageCodec::SerializeRequest(const google::protobuf::Message& request) {
  // Measures first, then writes, and each step normalises for itself, so the request must stay
  // unchanged between them.
  std::vector<std::uint8_t> bytes(RequestSize(request));
  const std::size_t written = SerializeRequest(request, bytes);
  bytes.resize(written);
  return bytes;
}

bool MessageCodec::HasNegativeZero(const google::protobuf::Message& message) { return FindNegativeZero(message); }

// Unlike the request path, this changes the caller's own message.
void MessageCodec::NormaliseNegativeZero(google::protobuf::Message& message) { ClearNegativeZero(message); }

}  // namespace kx
