/*
 * Keeps one in-memory map of typed values and mirrors it to a JSON file. Getters and setters reach
 * the map through Loaded(), which reads the file when nothing is loaded yet or the path has
 * changed. Setters and deletes touch only the map and raise the dirty flag; the disk changes when
 * Save serializes the whole map, which Flush does only if the flag is up.
 */
#include "engine/core/PlayerPrefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <system_error>
#include <variant>

#include "engine/core/Application.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Log.h"

namespace engine {

namespace {

// File layout: one object per value type, so a whole float (2.0) stays a float across a reload.
//   {"int": {"level": 3}, "float": {"volume": 0.5}, "string": {"name": "kx"}}
constexpr const char* kIntSection = "int";
constexpr const char* kFloatSection = "float";
constexpr const char* kStringSection = "string";
constexpr const char* kFileName = "prefs.json";

// The file is ours alone, so non-finite floats may use rapidjson's NaN/Infinity extension. No
// full-precision number parsing: it reads out of bounds on long zero fractions in Debian's RapidJSON,
// and floats written with their shortest digits read back exactly without it.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;

using Value = std::variant<int, float, std::string>;

struct State {
  // Also true after a failed or empty read, so a missing or corrupt file is not read and logged
  // again on every access.
  bool loaded = false;
  bool dirty = false;
  std::string path;  // the file the values came from
  // One map for all types, so setting a key with another type replaces its old value. The
  // transparent std::less<> lets find() take a string_view without building a string.
  std::map<std::string, Value, std::less<>> values;
};

State& GetState() {
  static State state;
  return state;
}

std::string ErrorText(int error) { return std::error_code(error, std::generic_category()).message(); }

// Whole file, or false with errno set. A missing file is the normal first run.
bool ReadWholeFile(const std::string& path, std::string& out) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  out.clear();
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data arrived; nothing is lost, so try again.
      if (errno == EINTR) continue;
      // close() may overwrite errno, and the caller reports the error of the read.
      const int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// Writes the number as raw text, because widening to double first would show digits the float
// never had: 0.1f gives 0.1 here, not 0.10000000149011612. NaN and the infinities have no standard
// JSON form and rely on kParseNanAndInfFlag when read back.
template <class Writer>
void WriteFloat(Writer& writer, float value) {
  if (std::isnan(value)) {
    writer.RawValue("NaN", 3, rapidjson::kNumberType);
  } else if (std::isinf(value)) {
    if (value > 0) {
      writer.RawValue("Infinity", 8, rapidjson::kNumberType);
    } else {
      writer.RawValue("-Infinity", 9, rapidjson::kNumberType);
    }
  } else {
    // Shortest text that reads back as the same float.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    writer.RawValue(buffer, static_cast<std::size_t>(result.ptr - buffer), rapidjson::kNumberType);
  }
}

// Walks the whole map once per section and lets each callback pick the values of its own type. A
// section without values is still written, as an empty object.
std::string Serialize(const std::map<std::string, Value, std::less<>>& values) {
  rapidjson::StringBuffer buffer;
  rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
  writer.SetIndent(' ', 2);
  writer.StartObject();
  auto section = [&](const char* name, auto&& writeIfType) {
    writer.Key(name);
    writer.StartObject();
    for (const auto& [key, value] : values) writeIfType(key, value);
    writer.EndObject();
  };
  // Passes the length explicitly, so a key containing a zero byte is not cut short.
  auto key = [&](const std::string& k) { writer.Key(k.data(), static_cast<rapidjson::SizeType>(k.size())); };
  section(kIntSection, [&](const std::string& k, const Value& v) {
    if (const int* i = std::get_if<int>(&v)) {
      key(k);
      writer.Int(*i);
    }
  });
  section(kFloatSection, [&](const std::string& k, const Value& v) {
    if (const float* f = std::get_if<float>(&v)) {
      key(k);
      WriteFloat(writer, *f);
    }
  });
  section(kStringSection, [&](const std::string& k, const Value& v) {
    if (const std::string* s = std::get_if<std::string>(&v)) {
      key(k);
      writer.String(s->data(), static_cast<rapidjson::SizeType>(s->size()));
    }
  });
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

// Replaces the state with the contents of the file. The flags, path and map are set before
// reading, so each early return below leaves a valid, empty, loaded store. Unsaved changes are
// dropped.
void Load(State& state, const std::string& path) {
  state.loaded = true;
  state.dirty = false;
  state.path = path;
  state.values.clear();

  std::string text;
  if (!ReadWholeFile(path, text)) {
    // Copied at once, since building the message or logging may change errno.
    const int code = errno;
    if (code != ENOENT) {
      Log::Warning("PlayerPrefs: cannot read " + path + ": " + ErrorText(code) + "; starting with no preferences");
    }
    return;
  }
  rapidjson::Document document;
  document.Parse<kParseFlags>(text.c_str(), text.size());
  if (document.HasParseError()) {
    Log::Warning("PlayerPrefs: " + path + " is corrupt (" + rapidjson::GetParseError_En(document.GetParseError()) +
                 " at offset " + std::to_string(document.GetErrorOffset()) + "); starting with no preferences");
    return;
  }
  if (!document.IsObject()) {
    Log::Warning("PlayerPrefs: " + path + " is corrupt (not an object); starting with no preferences");
    return;
  }

  // Counts what could not be used: one for each entry of the wrong type, and one for a whole
  // section that is not an object. An absent section is not counted.
  int skipped = 0;
  auto readSection = [&](const char* name, auto&& store) {
    const auto it = document.FindMember(name);
    if (it == document.MemberEnd()) return;
    if (!it->value.IsObject()) {
      ++skipped;
      return;
    }
    for (const auto& member : it->value.GetObject()) {
      std::string key(member.name.GetString(), member.name.GetStringLength());
      if (!store(std::move(key), member.value)) ++skipped;
    }
  };
  readSection(kIntSection, [&](std::string key, const rapidjson::Value& v) {
    if (!v.IsInt()) return false;
    // A repeated key is overwritten by the later one, also across sections: a key present in both
    // "int" and "float" ends up as the float, because that section is read second.
    state.values.insert_or_assign(std::move(key), Value(v.GetInt()));
    return true;
  });
  readSection(kFloatSection, [&](std::string key, const rapidjson::Value& v) {
    // Accepts integers too: 2.0f is written as 2, which the parser sees as an integer. The section
    // it stands in, not its spelling, makes it a float.
    if (!v.IsNumber()) return false;
    state.values.insert_or_assign(std::move(key), Value(static_cast<float>(v.GetDouble())));
    return true;
  });
  readSection(kStringSection, [&](std::string key, const rapidjson::Value& v) {
    if (!v.IsString()) return false;
    state.values.insert_or_assign(std::move(key), Value(std::string(v.GetString(), v.GetStringLength())));
    return true;
  });
  if (skipped > 0) {
    Log::Warning("PlayerPrefs: " + path + ": skipped " + std::to_string(skipped) + " malformed entries");
  }
}

State& Loaded() {
  auto& state = GetState();
  // Computed on every access, as comparing it with the loaded path is how a changed data folder is
  // noticed.
  const std::string path = PlayerPrefs::FilePath();
  if (!state.loaded || state.path != path) Load(state, path);
  return state;
}

// Null both for an absent key and for a value of another type. The pointer leads into the map, so
// it must be used before the store is changed or reloaded; the getters copy the value at once.
template <class T>
const T* Find(std::string_view key) {
  auto& values = Loaded().values;
  const auto it = values.find(key);
  return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

void Store(std::string_view key, Value value) {
  auto& state = Loaded();
  const auto it = state.values.find(key);
  if (it == state.values.end()) {
    // The string_view key is copied into an owned string only here, when the key is new.
    state.values.emplace(std::string(key), std::move(value));
  } else if (it->second != value) {
    it->second = std::move(value);
  } else {
    return;
  }
  state.dirty = true;
}

}  // namespace

int PlayerPrefs::GetInt(std::string_view key, int defaultValue) {
  const int* value = Find<int>(key);
  return value ? *value : defaultValue;
}

void PlayerPrefs::SetInt(std::string_view key, int value) { Store(key, Value(value)); }

float PlayerPrefs::GetFloat(std::string_view key, float defaultValue) {
  const float* value = Find<float>(key);
  return value ? *value : defaultValue;
}

void PlayerPrefs::SetFloat(std::string_view key, float value) { Store(key, Value(value)); }

std::string PlayerPrefs::GetString(std::string_view key, std::string_view defaultValue) {
  const std::string* value = Find<std::string>(key);
  return value ? *value : std::string(defaultValue);
}

void PlayerPrefs::SetString(std::string_view key, std::string_view value) {
  Store(key, Value(std::string(value)));
}

// True for a value of any type, so GetInt can still return its default for a key that exists here.
bool PlayerPrefs::HasKey(std::string_view key) {
  const auto& values = Loaded().values;
  return values.find(key) != values.end();
}

void PlayerPrefs::DeleteKey(std::string_view key) {
  auto& state = Loaded();
  const auto it = state.values.find(key);
  if (it == state.values.end()) return;
  state.values.erase(it);
  state.dirty = true;
}

// The file keeps its old values until the next Save or Flush.
void PlayerPrefs::DeleteAll() {
  auto& state = Loaded();
  if (state.values.empty()) return;
  state.values.clear();
  state.dirty = true;
}

// Loads first if needed, so a Save before any other use rewrites the existing values instead of
// replacing them with an empty map. It writes even when nothing is dirty.
void PlayerPrefs::Save() {
  auto& state = Loaded();
  std::string error;
  if (WriteFileAtomically(state.path, Serialize(state.values), error)) {
    state.dirty = false;
  } else {
    Log::Error("PlayerPrefs: save failed: " + error);
  }
}

void PlayerPrefs::Flush() {
  if (!GetState().loaded) return;  // never used: nothing to save
  // Loaded() may switch to a new path here, which clears the flag, and then nothing is written.
  if (Loaded().dirty) Save();
}

void PlayerPrefs::Reload() {
  // Clearing this flag is enough, because Load empties the map and the dirty flag itself.
  GetState().loaded = false;
  Loaded();
}

void PlayerPrefs::Reset() {
  auto& state = GetState();
  state.loaded = false;
  state.dirty = false;
  state.path.clear();
  state.values.clear();
}

std::string PlayerPrefs::FilePath() {
  return (std::filesystem::path(Application::PersistentDataPath()) / kFileName).string();
}

}  // namespace engine
