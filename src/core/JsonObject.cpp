/*
 * Turns JSON text into a tree of JsonValue and back, and gives typed, keyed reads over the object
 * at its root. Parsing goes from text to a rapidjson document, which FromRapid copies node by
 * node, so the result doesn't depend on the document's memory; Serialize walks the tree again
 * through Write. Dictionaries and lists are held by shared pointer, so a nested JsonObject and its
 * parent can see the same entries. A JsonObject may hold no dictionary at all, and its readers go
 * through Map(), which throws then.
 */
#include "core/JsonObject.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>
#include <cmath>

#include "core/Exceptions.h"
#include "core/GameConvert.h"
#include "core/JsonParse.h"

namespace kx {

namespace {

// Recursive copy of a node and its children. Children go through JsonDict::Set, so for a repeated
// key the last value wins while the key keeps its first position: {"a":1,"b":2,"a":3} becomes a=3,
// b=2.
JsonValue FromRapid(const rapidjson::Value& json) {
  switch (json.GetType()) {
    case rapidjson::kNullType:
      return {};
    case rapidjson::kFalseType:
      return false;
    case rapidjson::kTrueType:
      return true;
    case rapidjson::kStringType:
      // The explicit length keeps text that contains a NUL character whole.
      return std::string(json.GetString(), json.GetStringLength());
    case rapidjson::kNumberType:
      if (json.IsInt64()) return json.GetInt64();
      return json.GetDouble();  // a fraction, an exponent, or an integer beyond 64 signed bits
    case rapidjson::kObjectType: {
      auto dict = std::make_shared<JsonDict>();
      for (const auto& member : json.GetObject()) {
        dict->Set(std::string(member.name.GetString(), member.name.GetStringLength()), FromRapid(member.value));
      }
      return dict;
    }
    case rapidjson::kArrayType: {
      auto list = std::make_shared<JsonList>();
      for (const auto& item : json.GetArray()) list->push_back(FromRapid(item));
      return list;
    }
  }
  return {};
}

// The shortest text that reads back as the same double, independent of locale. 64 characters are
// more than that form can need, so the result's error code isn't looked at. A whole number gets no
// fraction: 1.0 becomes "1", which Parse then reads as an integer.
std::string DoubleText(double d) {
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, d);
  return std::string(buffer, result.ptr);
}

void Write(rapidjson::Writer<rapidjson::StringBuffer>& writer, const JsonValue& value) {
  const auto& data = value.Data();
  if (std::holds_alternative<std::monostate>(data)) {
    writer.Null();
  } else if (const bool* b = std::get_if<bool>(&data)) {
    writer.Bool(*b);
  } else if (const std::int64_t* i = std::get_if<std::int64_t>(&data)) {
    writer.Int64(*i);
  } else if (const double* d = std::get_if<double>(&data)) {
    if (!std::isfinite(*d)) {
      writer.Null();  // JSON has no form for it
    } else {
      const std::string text = DoubleText(*d);
      // Written as raw text so that Serialize and ToString give a double the same digits; the
      // writer's own Double would format it by its own rules.
      writer.RawValue(text.data(), text.size(), rapidjson::kNumberType);
    }
  } else if (const std::string* s = std::get_if<std::string>(&data)) {
    writer.String(s->data(), static_cast<rapidjson::SizeType>(s->size()));
  } else if (const auto* dict = std::get_if<std::shared_ptr<JsonDict>>(&data)) {
    writer.StartObject();
    // A null dictionary pointer comes out as {} and a null list pointer as [], not as null.
    if (*dict) {
      for (const auto& [key, item] : (*dict)->Entries()) {
        writer.Key(key.data(), static_cast<rapidjson::SizeType>(key.size()));
        Write(writer, item);
      }
    }
    writer.EndObject();
  } else if (const auto* list = std::get_if<std::shared_ptr<JsonList>>(&data)) {
    writer.StartArray();
    if (*list) {
      for (const JsonValue& item : **list) Write(writer, item);
    }
    writer.EndArray();
  }
}

// Folds ASCII letters only; other bytes must match exactly.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string_view TrimWhite(std::string_view text) {
  // The range from \t to \r also takes in \n, \v and \f.
  auto white = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!text.empty() && white(text.front())) text.remove_prefix(1);
  while (!text.empty() && white(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

// ---- JsonDict ----

const JsonValue* JsonDict::Find(std::string_view key) const {
  const auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

JsonValue* JsonDict::Find(std::string_view key) {
  const auto it = m_index.find(key);
  return it == m_index.end() ? nullptr : &m_entries[it->second].second;
}

// Replaces in place, so an existing key keeps its position; a new one goes to the end.
void JsonDict::Set(std::string key, JsonValue value) {
  if (JsonValue* existing = Find(key)) {
    *existing = std::move(value);
    return;
  }
  // Must come before the append: the size is still the new entry's position, and key is moved from
  // on the next line.
  m_index.emplace(key, m_entries.size());
  m_entries.emplace_back(std::move(key), std::move(value));
}

// ---- JsonValue ----

void JsonValue::ThrowBadCast(const char* wanted) {
  throw InvalidCastException(std::string("Specified cast is not valid (JSON value is not a ") + wanted + ").");
}

// Plain text for reading, not JSON: null gives an empty string, booleans are capitalised and
// strings have no quotes. Dictionaries and lists do come out as JSON.
std::string JsonValue::ToString() const {
  if (IsNull()) return {};
  if (const bool* b = std::get_if<bool>(&m_data)) return *b ? "True" : "False";
  if (const std::int64_t* i = std::get_if<std::int64_t>(&m_data)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&m_data)) return DoubleText(*d);
  if (const std::string* s = std::get_if<std::string>(&m_data)) return *s;
  return Serialize();
}

// No value means the text didn't parse; the text "null" parses and gives a value that holds null.
std::optional<JsonValue> JsonValue::Parse(std::string_view text) {
  rapidjson::Document document;
  if (!ParseJsonText(document, text)) return std::nullopt;
  return FromRapid(document);  // recursion bounded by the depth limit
}

std::string JsonValue::Serialize() const {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  Write(writer, *this);
  return std::string(buffer.GetString(), buffer.GetSize());
}

// ---- JsonObject ----

JsonObject::JsonObject() : m_dict(std::make_shared<JsonDict>()) {}

// Doesn't report bad input here: malformed text, or a root that isn't an object such as [1],
// leaves m_dict null, and the first access through Map() throws.
JsonObject::JsonObject(std::string_view strJson) {
  if (std::optional<JsonValue> parsed = JsonValue::Parse(strJson)) {
    if (const auto* dict = std::get_if<std::shared_ptr<JsonDict>>(&parsed->Data())) m_dict = *dict;
  }
}

JsonObject::JsonObject(std::shared_ptr<JsonDict> dict) : m_dict(std::move(dict)) {}

const JsonDict& JsonObject::Map() const {
  if (!m_dict) throw NullReferenceException("Object reference not set to an instance of an object (no JSON map).");
  return *m_dict;
}

const JsonValue& JsonObject::operator[](std::string_view key) const {
  const JsonValue* value = Map().Find(key);
  if (value == nullptr) {
    throw KeyNotFoundException("The given key '" + std::string(key) + "' was not present in the dictionary.");
  }
  return *value;
}

void JsonObject::Set(const std::string& key, JsonValue value) {
  // Called for its null check alone.
  Map();
  m_dict->Set(key, std::move(value));
}

std::string JsonObject::getCmd() const { return (*this)["cmd"].Get<std::string>(); }

std::string JsonObject::Serialize() const {
  Map();
  // Copies the pointer, not the entries.
  return JsonValue(std::shared_ptr<JsonDict>(m_dict)).Serialize();
}

bool JsonObject::keyExist(std::string_view key) const { return Map().Contains(key); }

// A missing key and a null value both give an empty string, so callers can't tell them apart;
// keyExist can.
std::string JsonObject::GetDictValue(std::string_view key) const {
  const JsonValue* value = Map().Find(key);
  return value == nullptr ? std::string() : value->ToString();
}

std::string JsonObject::GetString(std::string_view key) const { return GetDictValue(key); }

bool JsonObject::GetBool(std::string_view key) const {
  const std::string text = GetDictValue(key);
  // Works on the text form: true becomes "True" and matches, as does the string " TRUE ", while
  // the number 1 becomes "1" and gives false.
  return EqualsIgnoreCase(TrimWhite(text), "true");
}

int JsonObject::GetInt(std::string_view key) const { return GameConvert::IntConvert(GetDictValue(key), 0); }

float JsonObject::GetFloat(std::string_view key) const { return GameConvert::FloatConvert(GetDictValue(key), 0.0f); }

// Unlike the readers above, throws for a missing key. Names are compared exactly, case included,
// before the text is tried as a number.
std::int64_t JsonObject::GetEnum(const std::vector<std::pair<std::string, std::int64_t>>& members,
                                 std::string_view key) const {
  const std::string& name = (*this)[key].Get<std::string>();
  if (name.empty()) return 0;
  for (const auto& [member, value] : members) {
    if (member == name) return value;
  }
  std::int64_t number = 0;
  const auto result = std::from_chars(name.data(), name.data() + name.size(), number);
  // The whole text must be a number in range: "12" gives 12 even if no member has that value,
  // while "12a", "+5" and " 5" throw.
  if (result.ec == std::errc() && result.ptr == name.data() + name.size()) return number;
  throw ArgumentException("Requested value '" + name + "' was not found.", "value");
}

// A missing key gives a fresh dictionary that isn't stored in this object, so changes to it don't
// show here; changes to one that was found do. Null stays a null pointer, and GetJsonObject then
// returns an object whose readers throw.
std::shared_ptr<JsonDict> JsonObject::GetJsonDict(std::string_view key) const {
  const JsonValue* value = Map().Find(key);
  if (value == nullptr) return std::make_shared<JsonDict>();
  if (value->IsNull()) return nullptr;
  return value->Get<std::shared_ptr<JsonDict>>();
}

JsonObject JsonObject::GetJsonObject(std::string_view key) const { return JsonObject(GetJsonDict(key)); }

std::vector<JsonObject> JsonObject::GetListJsonObject(std::string_view key) const {
  std::vector<JsonObject> out;
  const JsonValue* value = Map().Find(key);
  if (value == nullptr) return out;
  if (value->IsNull()) throw NullReferenceException("Object reference not set to an instance of an object (no JSON list).");
  for (const JsonValue& item : *value->Get<std::shared_ptr<JsonList>>()) {
    // A null item still takes its place in the result, as an object without a dictionary, so
    // positions match the JSON list.
    out.emplace_back(item.IsNull() ? nullptr : item.Get<std::shared_ptr<JsonDict>>());
  }
  return out;
}

// A listing, not JSON: {"a":1,"b":true} gives "&a = [a, 1]&b = [b, True]", with the leading "&"
// kept.
std::string JsonObject::ToString() const {
  std::string out;
  for (const auto& [key, value] : Map().Entries()) {
    out += "&";
    out += key;
    out += " = [";
    out += key;
    out += ", ";
    out += value.ToString();
    out += "]";
  }
  return out;
}

}  // namespace kx
