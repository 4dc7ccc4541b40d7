#pragma once
// A map from text keys to loosely typed JSON values (text, integer, floating number, boolean, map,
// list or none), with typed getters that read a value through its text form. The SDK messages and
// other small JSON texts are read with it.
//
// Text forms (JsonValue::ToString): a text itself; integers in decimal; floating numbers in their
// shortest round-trip form ("5.7"); "True"/"False"; the empty string for none; a map or list as
// its JSON text.
//
// Errors: KeyNotFoundException for the indexer and getCmd on a missing key; InvalidCastException
// where a value of another type is met; ArgumentException for an enumeration name that is not a
// member; NullReferenceException for any access of an object whose text was not a JSON object.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <variant>
#include <vector>

namespace kx {

class JsonValue;
class JsonDict;
using JsonList = std::vector<JsonValue>;

class JsonValue {
 public:
  using Storage = std::variant<std::monostate, bool, std::int64_t, double, std::string, std::shared_ptr<JsonDict>,
                               std::shared_ptr<JsonList>>;

  JsonValue() = default;
  JsonValue(std::nullptr_t) {}
  JsonValue(bool v) : m_data(v) {}
  JsonValue(int v) : m_data(static_cast<std::int64_t>(v)) {}
  JsonValue(std::int64_t v) : m_data(v) {}
  JsonValue(double v) : m_data(v) {}
  JsonValue(std::string v) : m_data(std::move(v)) {}
  JsonValue(const char* v) : m_data(std::string(v)) {}
  JsonValue(std::shared_ptr<JsonDict> v) : m_data(std::move(v)) {}
  JsonValue(std::shared_ptr<JsonList> v) : m_data(std::move(v)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(m_data); }
  const Storage& Data() const { return m_data; }

  // The value of exactly that type; InvalidCastException otherwise.
  template <class T>
  const T& Get() const;

  std::string ToString() const;

  // A JSON text; none when it does not parse or nests deeper than kMaxJsonDepth (core/JsonParse.h).
  static std::optional<JsonValue> Parse(std::string_view text);
  std::string Serialize() const;

 private:
  [[noreturn]] static void ThrowBadCast(const char* wanted);
  Storage m_data;
};

template <class T>
const T& JsonValue::Get() const {
  if (const T* v = std::get_if<T>(&m_data)) return *v;
  ThrowBadCast(typeid(T).name());
}

// Keeps insertion order, as the text had it.
class JsonDict {
 public:
  std::size_t Count() const { return m_entries.size(); }
  bool Contains(std::string_view key) const { return m_index.find(key) != m_index.end(); }
  const JsonValue* Find(std::string_view key) const;
  JsonValue* Find(std::string_view key);
  // Adds at the end, or replaces in place.
  void Set(std::string key, JsonValue value);
  const std::vector<std::pair<std::string, JsonValue>>& Entries() const { return m_entries; }

 private:
  std::vector<std::pair<std::string, JsonValue>> m_entries;
  std::map<std::string, std::size_t, std::less<>> m_index;
};

class JsonObject {
 public:
  // An empty map.
  JsonObject();
  // The parsed text when it is a JSON object (nested at most kMaxJsonDepth deep), else no map at all.
  explicit JsonObject(std::string_view strJson);
  // Wraps the map itself (no copy); null gives no map.
  explicit JsonObject(std::shared_ptr<JsonDict> dict);

  const JsonValue& operator[](std::string_view key) const;
  void Set(const std::string& key, JsonValue value);

  std::string getCmd() const;
  std::string Serialize() const;
  bool keyExist(std::string_view key) const;
  // The text form; "" for a missing key or a none value.
  std::string GetString(std::string_view key) const;
  bool GetBool(std::string_view key) const;
  int GetInt(std::string_view key) const;
  float GetFloat(std::string_view key) const;
  // The value must be a text: empty gives 0, else the member of that name (or a decimal integer).
  std::int64_t GetEnum(const std::vector<std::pair<std::string, std::int64_t>>& members, std::string_view key) const;
  template <class E>
  E GetEnum(const std::vector<std::pair<std::string, E>>& members, std::string_view key) const {
    std::vector<std::pair<std::string, std::int64_t>> numeric;
    for (const auto& [name, value] : members) numeric.emplace_back(name, static_cast<std::int64_t>(value));
    return static_cast<E>(GetEnum(numeric, key));
  }
  // The map; null for a none value; a new empty map for a missing key.
  std::shared_ptr<JsonDict> GetJsonDict(std::string_view key) const;
  JsonObject GetJsonObject(std::string_view key) const;
  // Each element (a map or none) as a JsonObject; empty for a missing key.
  std::vector<JsonObject> GetListJsonObject(std::string_view key) const;
  // "&" key " = [" key ", " value "]" per entry.
  std::string ToString() const;

  const std::shared_ptr<JsonDict>& Dict() const { return m_dict; }

 private:
  const JsonDict& Map() const;
  // The text form, or "" for a missing key or none.
  std::string GetDictValue(std::string_view key) const;

  std::shared_ptr<JsonDict> m_dict;
};

}  // namespace kx
