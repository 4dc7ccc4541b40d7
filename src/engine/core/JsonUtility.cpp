/*
 * Turns records into JSON text and back by walking a field list, reaching values through untyped
 * pointers whose FieldType says what lies behind them. WriteRecord picks a writer, then
 * WriteRecordTo and WriteValue call each other down through nested records and vectors. ReadRecord
 * parses the whole text into a document first; ReadObject and ReadValue then recurse the same way,
 * matching keys against the field list. The record is not touched until the text has parsed and
 * its top level has proved to be an object.
 */
#include "engine/core/JsonUtility.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <type_traits>

#include "engine/core/Exceptions.h"

namespace engine {

namespace {

// Iterative parsing keeps hostile nesting depth off the call stack. Full-precision number parsing is
// not used: Debian's RapidJSON reads outside its power table on long zero fractions ("0.000...016").
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag;

// ---- writing ----

// Shortest text that reads back as the same value (rapidjson's own Double() would print a float
// through double and show its binary noise).
template <class Writer, class F>
void WriteFloating(Writer& writer, F value) {
  // NaN and infinity become null. ReadValue refuses null for a number, so a field written this way
  // keeps its existing value when read back.
  if (!std::isfinite(value)) {
    writer.Null();
    return;
  }
  char buffer[64];
  // The overload for F picks the digits, so F must stay float for a float field. A whole value
  // such as 3.0 comes out as "3", which ReadFloating later takes through its integer branch.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  writer.RawValue(buffer, static_cast<std::size_t>(result.ptr - buffer), rapidjson::kNumberType);
}

template <class Writer>
void WriteRecordTo(Writer& writer, const void* record, const FieldList& fields);

// The kind alone decides the cast, so value must point at an object of exactly the type that kind
// stands for; nothing here can detect a mismatch.
template <class Writer>
void WriteValue(Writer& writer, const FieldType& type, const void* value) {
  switch (type.kind) {
    case FieldKind::Bool:
      writer.Bool(*static_cast<const bool*>(value));
      break;
    case FieldKind::Int32:
      writer.Int(*static_cast<const std::int32_t*>(value));
      break;
    case FieldKind::Int64:
      writer.Int64(*static_cast<const std::int64_t*>(value));
      break;
    case FieldKind::UInt32:
      writer.Uint(*static_cast<const std::uint32_t*>(value));
      break;
    case FieldKind::UInt64:
      writer.Uint64(*static_cast<const std::uint64_t*>(value));
      break;
    case FieldKind::Opaque:  // no JSON form
      writer.Null();
      break;
    case FieldKind::Float:
      WriteFloating(writer, *static_cast<const float*>(value));
      break;
    case FieldKind::Double:
      WriteFloating(writer, *static_cast<const double*>(value));
      break;
    case FieldKind::String: {
      const auto& text = *static_cast<const std::string*>(value);
      // The explicit length keeps zero bytes inside the string from cutting it short.
      writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
      break;
    }
    case FieldKind::Record:
      WriteRecordTo(writer, value, type.recordFields());
      break;
    case FieldKind::Vector: {
      // The callback captures nothing, so the writer and element type travel through its void
      // pointer. The context lives on this stack frame and must not be used after the loop.
      struct Context {
        Writer* writer;
        const FieldType* element;
      } context{&writer, type.element};
      writer.StartArray();
      const std::size_t count = type.size(value);
      for (std::size_t i = 0; i < count; ++i) {
        type.read(
            value, i,
            [](const void* element, void* c) {
              auto* ctx = static_cast<Context*>(c);
              WriteValue(*ctx->writer, *ctx->element, element);
            },
            &context);
      }
      writer.EndArray();
      break;
    }
  }
}

template <class Writer>
void WriteRecordTo(Writer& writer, const void* record, const FieldList& fields) {
  writer.StartObject();
  for (const FieldInfo& field : fields) {
    writer.Key(field.name.data(), static_cast<rapidjson::SizeType>(field.name.size()));
    WriteValue(writer, *field.type, field.Address(record));
  }
  writer.EndObject();
}

// ---- reading ----

// A JSON number as the integer I, when it is one exactly.
template <class I>
bool ReadInteger(const rapidjson::Value& json, I& out) {
  using Limits = std::numeric_limits<I>;
  // Integer literals are range-checked as integers, without a detour through double that could
  // round them. 3000000000 is refused for an int32 field (maximum 2147483647) but fits a uint32
  // one.
  if (json.IsInt64()) {
    const std::int64_t v = json.GetInt64();
    if constexpr (Limits::is_signed) {
      if (v < static_cast<std::int64_t>(Limits::min()) || v > static_cast<std::int64_t>(Limits::max())) return false;
    } else {
      if (v < 0 || static_cast<std::uint64_t>(v) > static_cast<std::uint64_t>(Limits::max())) return false;
    }
    out = static_cast<I>(v);
    return true;
  }
  if (json.IsUint64()) {  // above INT64_MAX: only an unsigned 64-bit field holds it
    if constexpr (std::is_same_v<I, std::uint64_t>) {
      out = json.GetUint64();
      return true;
    }
    return false;
  }
  // Literals with a fraction or exponent arrive here, as do integers too large for 64 bits. 1e3
  // gives 1000, while 3.5 differs from its truncation and is refused.
  if (!json.IsDouble()) return false;
  const double d = json.GetDouble();
  if (!std::isfinite(d) || d != std::trunc(d)) return false;
  // Powers of two, so these bounds are exact doubles.
  const double upper = std::ldexp(1.0, Limits::digits);
  // The range is closed below and open above. For int32, digits is 31, so -2147483648 passes and
  // 2147483648 does not. Comparing with max() would fail for int64, whose maximum rounds up to
  // 2^63 as a double.
  const double lower = Limits::is_signed ? -upper : 0.0;
  if (d < lower || d >= upper) return false;
  out = static_cast<I>(d);
  return true;
}

// A JSON number as the floating F: a floating literal rounds to F (when in range); an integer
// literal only when F holds it exactly.
template <class F>
bool ReadFloating(const rapidjson::Value& json, F& out) {
  if (json.IsDouble()) {
    const double d = json.GetDouble();
    const F f = static_cast<F>(d);
    // A finite literal that overflows F is refused rather than stored as infinity: 1e300 fits a
    // double field but not a float one.
    if (std::isfinite(d) && !std::isfinite(f)) return false;
    out = f;
    return true;
  }
  long double exact;
  if (json.IsInt64()) {
    exact = static_cast<long double>(json.GetInt64());
  } else if (json.IsUint64()) {
    exact = static_cast<long double>(json.GetUint64());
  } else {
    return false;
  }
  // Converting to F and back shows whether the integer survived. 16777217 becomes 16777216 as a
  // float, so it is refused, while 16777216 is accepted.
  const F f = static_cast<F>(exact);
  if (static_cast<long double>(f) != exact) return false;
  out = f;
  return true;
}

void ReadObject(const rapidjson::Value& json, void* record, const FieldList& fields, NameMatch match);

// Sets *target from json when json has the field's kind; false (and *target untouched) otherwise.
bool ReadValue(const rapidjson::Value& json, const FieldType& type, void* target, NameMatch match) {
  switch (type.kind) {
    case FieldKind::Bool:
      if (!json.IsBool()) return false;
      *static_cast<bool*>(target) = json.GetBool();
      return true;
    // Numbers are never taken from strings or booleans: "3" in quotes leaves the field alone.
    case FieldKind::Int32:
      return json.IsNumber() && ReadInteger(json, *static_cast<std::int32_t*>(target));
    case FieldKind::Int64:
      return json.IsNumber() && ReadInteger(json, *static_cast<std::int64_t*>(target));
    case FieldKind::UInt32:
      return json.IsNumber() && ReadInteger(json, *static_cast<std::uint32_t*>(target));
    case FieldKind::UInt64:
      return json.IsNumber() && ReadInteger(json, *static_cast<std::uint64_t*>(target));
    case FieldKind::Opaque:
      return false;
    case FieldKind::Float:
      return json.IsNumber() && ReadFloating(json, *static_cast<float*>(target));
    case FieldKind::Double:
      return json.IsNumber() && ReadFloating(json, *static_cast<double*>(target));
    case FieldKind::String:
      if (!json.IsString()) return false;
      static_cast<std::string*>(target)->assign(json.GetString(), json.GetStringLength());
      return true;
    // A nested object is merged into the existing record, so keys it lacks keep their values. True
    // means the kind matched, even if some members inside were skipped.
    case FieldKind::Record:
      if (!json.IsObject()) return false;
      ReadObject(json, target, type.recordFields(), match);
      return true;
    case FieldKind::Vector: {
      if (!json.IsArray()) return false;
      struct Context {
        const rapidjson::Value* json;
        const FieldType* element;
        NameMatch match;
      } context{nullptr, type.element, match};
      // Clearing comes after the array check, so a value of another kind leaves the old elements
      // in place, while [] empties the vector.
      type.clear(target);
      for (const auto& item : json.GetArray()) {
        context.json = &item;
        // An element of the wrong kind stays a default element, so positions are kept.
        type.append(
            target,
            [](void* element, void* c) {
              auto* ctx = static_cast<Context*>(c);
              // The result is dropped on purpose: for integers, [1, "x", 3] still yields three
              // elements, the middle one left at its default.
              ReadValue(*ctx->json, *ctx->element, element, ctx->match);
            },
            &context);
      }
      return true;
    }
  }
  return false;
}

// Members are applied in text order, so with a duplicate key the later value wins, unless it has
// the wrong kind; then the earlier one stays. Unknown keys and refused values are passed over
// without an error.
void ReadObject(const rapidjson::Value& json, void* record, const FieldList& fields, NameMatch match) {
  for (const auto& member : json.GetObject()) {
    const std::string_view key(member.name.GetString(), member.name.GetStringLength());
    const FieldInfo* field = fields.Find(key, match);
    if (field != nullptr) ReadValue(member.value, *field->type, field->Address(record), match);
  }
}

}  // namespace

std::string JsonUtility::WriteRecord(const void* record, const FieldList& fields, bool pretty) {
  rapidjson::StringBuffer buffer;
  // The two writers are unrelated types, which is why the writing functions are templates and each
  // branch makes its own call.
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
    WriteRecordTo(writer, record, fields);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    WriteRecordTo(writer, record, fields);
  }
  return std::string(buffer.GetString(), buffer.GetSize());
}

void JsonUtility::ReadRecord(std::string_view text, void* record, const FieldList& fields, NameMatch match) {
  rapidjson::Document document;
  // An empty view may carry a null pointer, so a literal replaces it. Empty text is then an
  // ordinary parse error and throws below.
  document.Parse<kParseFlags>(text.empty() ? "" : text.data(), text.size());
  if (document.HasParseError()) {
    throw ArgumentException(std::string("JSON parse error: ") + rapidjson::GetParseError_En(document.GetParseError()) +
                                " (at offset " + std::to_string(document.GetErrorOffset()) + ")",
                            "text");
  }
  // Valid JSON such as [1] or 3 also throws, because ReadObject may be called only on an object.
  if (!document.IsObject()) throw ArgumentException("JSON text is not an object.", "text");
  ReadObject(document, record, fields, match);
}

}  // namespace engine
