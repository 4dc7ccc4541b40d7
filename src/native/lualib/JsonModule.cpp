// "rapidjson": JSON encode and decode over RapidJSON.
// Decoding runs RapidJSON's iterative SAX reader straight into Lua tables, so deep nesting costs
// no C stack; our own depth bound keeps the Lua stack small too. Arrays come back with the array
// marker metatable so that an empty one encodes as [] again. The full-precision number path is
// not used: Debian's RapidJSON reads out of bounds on long zero fractions with it.
// Encoding: a table is an array when its keys are exactly 1..n (n > 0), or when its metatable says
// __jsontype = "array"; anything else, the empty table included, is an object.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"
#include "native/lualib/Utf8.h"

namespace native::lualib {
namespace {

constexpr const char* kNullType = "rapidjson.null";
constexpr const char* kArrayMarker = "rapidjson.array";
constexpr const char* kObjectMarker = "rapidjson.object";
constexpr int kMaxDepth = 1000;

// Pushes the per-state null sentinel, making it on first use.
void PushNull(lua_State* L) {
  if (lua_getfield(L, LUA_REGISTRYINDEX, kNullType) != LUA_TNIL) return;
  lua_pop(L, 1);
  lua_newuserdatauv(L, 0, 0);
  if (luaL_newmetatable(L, "rapidjson.null.meta")) {
    lua_pushcfunction(L, [](lua_State* S) -> int {
      lua_pushliteral(S, "null");
      return 1;
    });
    lua_setfield(L, -2, "__tostring");
    lua_pushliteral(L, "rapidjson.null");
    lua_setfield(L, -2, "__name");
  }
  lua_setmetatable(L, -2);
  lua_pushvalue(L, -1);
  lua_setfield(L, LUA_REGISTRYINDEX, kNullType);
}

void PushMarker(lua_State* L, const char* name, const char* kind) {
  if (luaL_newmetatable(L, name)) {
    lua_pushstring(L, kind);
    lua_setfield(L, -2, "__jsontype");
  }
}

// ---- encoding ----

enum class Shape { Array, Object };

Shape Classify(lua_State* L, int idx, lua_Integer& length) {
  if (luaL_getmetafield(L, idx, "__jsontype") != LUA_TNIL) {
    const bool array = lua_type(L, -1) == LUA_TSTRING && std::strcmp(lua_tostring(L, -1), "array") == 0;
    lua_pop(L, 1);
    length = array ? static_cast<lua_Integer>(lua_rawlen(L, idx)) : 0;
    return array ? Shape::Array : Shape::Object;
  }
  lua_Integer count = 0;
  lua_Integer max = 0;
  bool indices = true;
  lua_pushnil(L);
  while (lua_next(L, idx) != 0) {
    lua_pop(L, 1);
    ++count;
    if (indices) {
      lua_Integer key = 0;
      if (lua_isinteger(L, -1) && (key = lua_tointeger(L, -1)) >= 1) {
        if (key > max) max = key;
      } else {
        indices = false;
      }
    }
  }
  length = count;
  return indices && count > 0 && max == count ? Shape::Array : Shape::Object;
}

template <typename Writer>
class Encoder {
 public:
  Encoder(lua_State* L, Writer& writer, int nullIdx) : m_L(L), m_writer(writer), m_null(nullIdx) {}

  void Value(int idx, int depth) {
    lua_State* L = m_L;
    switch (lua_type(L, idx)) {
      case LUA_TNIL:
        m_writer.Null();
        return;
      case LUA_TBOOLEAN:
        m_writer.Bool(lua_toboolean(L, idx) != 0);
        return;
      case LUA_TNUMBER:
        if (lua_isinteger(L, idx)) {
          m_writer.Int64(lua_tointeger(L, idx));
        } else {
          const double d = lua_tonumber(L, idx);
          if (!std::isfinite(d)) Raise(L, "rapidjson.encode: %s has no JSON form", std::isnan(d) ? "nan" : "inf");
          m_writer.Double(d);
        }
        return;
      case LUA_TSTRING: {
        std::size_t size = 0;
        const char* s = lua_tolstring(L, idx, &size);
        String(s, size, false);
        return;
      }
      case LUA_TTABLE:
        Table(idx, depth);
        return;
      case LUA_TUSERDATA:
        if (lua_rawequal(L, idx, m_null)) {
          m_writer.Null();
          return;
        }
        break;
      default:
        break;
    }
    Raise(L, "rapidjson.encode: a %s cannot be encoded", luaL_typename(L, idx));
  }

 private:
  void String(const char* s, std::size_t size, bool key) {
    if (!IsValidUtf8(s, size)) Raise(m_L, "rapidjson.encode: %s is not valid UTF-8", key ? "a key" : "a string");
    if (size > 0xffffffffu) Raise(m_L, "rapidjson.encode: string too long");
    const auto length = static_cast<rapidjson::SizeType>(size);
    if (key) {
      m_writer.Key(s, length);
    } else {
      m_writer.String(s, length);
    }
  }

  void Table(int idx, int depth) {
    lua_State* L = m_L;
    if (depth >= kMaxDepth) Raise(L, "rapidjson.encode: nesting deeper than %d (a cycle?)", kMaxDepth);
    luaL_checkstack(L, 4, "rapidjson.encode: nesting");
    idx = lua_absindex(L, idx);
    lua_Integer length = 0;
    if (Classify(L, idx, length) == Shape::Array) {
      m_writer.StartArray();
      for (lua_Integer i = 1; i <= length; ++i) {
        lua_rawgeti(L, idx, i);
        Value(-1, depth + 1);
        lua_pop(L, 1);
      }
      m_writer.EndArray();
      return;
    }
    m_writer.StartObject();
    lua_pushnil(L);
    while (lua_next(L, idx) != 0) {
      switch (lua_type(L, -2)) {
        case LUA_TSTRING: {
          std::size_t size = 0;
          const char* s = lua_tolstring(L, -2, &size);
          String(s, size, true);
          break;
        }
        case LUA_TNUMBER: {
          // A copy: lua_tolstring on the key itself would confuse lua_next.
          lua_pushvalue(L, -2);
          std::size_t size = 0;
          const char* s = lua_tolstring(L, -1, &size);
          String(s, size, true);
          lua_pop(L, 1);
          break;
        }
        default:
          Raise(L, "rapidjson.encode: a %s key cannot be encoded", luaL_typename(L, -2));
      }
      Value(-1, depth + 1);
      lua_pop(L, 1);
    }
    m_writer.EndObject();
  }

  lua_State* m_L;
  Writer& m_writer;
  int m_null;
};

int Encode(lua_State* L) {
  luaL_checkany(L, 1);
  const bool pretty = lua_toboolean(L, 2) != 0;
  lua_settop(L, 1);
  PushNull(L);
  rapidjson::StringBuffer out;
  if (pretty) {
    rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(out);
    writer.SetIndent(' ', 2);
    Encoder<decltype(writer)>(L, writer, 2).Value(1, 0);
  } else {
    rapidjson::Writer<rapidjson::StringBuffer> writer(out);
    Encoder<decltype(writer)>(L, writer, 2).Value(1, 0);
  }
  lua_pushlstring(L, out.GetString(), out.GetSize());
  return 1;
}

// ---- decoding ----

// Builds Lua values on the stack as the reader reports them. Stack while inside containers:
// ... table [key] table [key] ... with the innermost container on top (and its pending key above).
class Builder : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, Builder> {
 public:
  Builder(lua_State* L, int nullIdx, int arrayMetaIdx) : m_L(L), m_null(nullIdx), m_arrayMeta(arrayMetaIdx) {}

  bool Null() {
    lua_pushvalue(m_L, m_null);
    return Store();
  }
  bool Bool(bool b) {
    lua_pushboolean(m_L, b);
    return Store();
  }
  bool Int(int i) { return Integer(i); }
  bool Uint(unsigned u) { return Integer(u); }
  bool Int64(std::int64_t i) { return Integer(i); }
  bool Uint64(std::uint64_t u) {
    // Above the Lua integer range: the nearest double, as for any other large number.
    if (u > static_cast<std::uint64_t>(INT64_MAX)) {
      lua_pushnumber(m_L, static_cast<lua_Number>(u));
      return Store();
    }
    return Integer(static_cast<lua_Integer>(u));
  }
  bool Double(double d) {
    // Without the full-precision path a long run of digits can overflow to inf instead of failing.
    if (!std::isfinite(d)) {
      m_failure = "number too big";
      return false;
    }
    lua_pushnumber(m_L, d);
    return Store();
  }
  bool String(const char* s, rapidjson::SizeType size, bool) {
    if (!Checked(s, size)) return false;
    lua_pushlstring(m_L, s, size);
    return Store();
  }
  bool Key(const char* s, rapidjson::SizeType size, bool) {
    if (!Checked(s, size)) return false;
    lua_pushlstring(m_L, s, size);
    return true;
  }
  bool StartObject() { return Start(false); }
  bool EndObject(rapidjson::SizeType) { return End(); }
  bool StartArray() { return Start(true); }
  bool EndArray(rapidjson::SizeType) { return End(); }

  // Why the handler stopped the reader, when it did; null otherwise.
  const char* Failure() const { return m_failure; }

 private:
  struct Frame {
    bool array;
    lua_Integer count;
  };

  bool Integer(lua_Integer v) {
    lua_pushinteger(m_L, v);
    return Store();
  }

  // \u escapes can spell lone surrogates, which RapidJSON turns into invalid UTF-8.
  bool Checked(const char* s, std::size_t size) {
    if (IsValidUtf8(s, size)) return true;
    m_failure = "invalid UTF-8 or a lone surrogate escape in a string";
    return false;
  }

  bool Start(bool array) {
    if (m_frames.size() >= kMaxDepth) {
      m_failure = "nesting too deep";
      return false;
    }
    luaL_checkstack(m_L, 4, "rapidjson.decode: nesting");
    lua_createtable(m_L, 0, 0);
    if (array) {
      lua_pushvalue(m_L, m_arrayMeta);
      lua_setmetatable(m_L, -2);
    }
    m_frames.push_back(Frame{array, 0});
    return true;
  }

  bool End() {
    m_frames.pop_back();
    return Store();
  }

  // The value on top goes into the enclosing container; the root value stays on the stack.
  bool Store() {
    if (m_frames.empty()) return true;
    Frame& frame = m_frames.back();
    if (frame.array) {
      lua_rawseti(m_L, -2, ++frame.count);
    } else {
      lua_rawset(m_L, -3);
    }
    return true;
  }

  lua_State* m_L;
  int m_null;
  int m_arrayMeta;
  std::vector<Frame> m_frames;
  const char* m_failure = nullptr;
};

int Decode(lua_State* L) {
  std::size_t size = 0;
  const char* text = luaL_checklstring(L, 1, &size);
  lua_settop(L, 1);
  PushNull(L);                                     // 2
  PushMarker(L, kArrayMarker, "array");            // 3
  // RapidJSON reads up to a NUL as the end of the text, so one inside would hide what follows.
  if (const void* nul = std::memchr(text, '\0', size)) {
    lua_pushnil(L);
    lua_pushfstring(L, "rapidjson.decode: NUL byte at offset %I",
                    static_cast<lua_Integer>(static_cast<const char*>(nul) - text));
    return 2;
  }
  Builder builder(L, 2, 3);
  rapidjson::Reader reader;
  rapidjson::StringStream stream(text);  // Lua strings always end in a NUL
  const rapidjson::ParseResult result = reader.Parse<rapidjson::kParseIterativeFlag>(stream, builder);
  if (!result) {
    lua_settop(L, 3);
    lua_pushnil(L);
    const char* why = builder.Failure() != nullptr ? builder.Failure() : rapidjson::GetParseError_En(result.Code());
    lua_pushfstring(L, "rapidjson.decode: %s (at offset %I)", why, static_cast<lua_Integer>(result.Offset()));
    return 2;
  }
  return 1;
}

// array([t]) / object([t]): marks t (or a new table) so it encodes as that shape, and returns it.
template <bool kArray>
int Mark(lua_State* L) {
  if (lua_isnoneornil(L, 1)) {
    lua_settop(L, 0);
    lua_newtable(L);
  }
  luaL_checktype(L, 1, LUA_TTABLE);
  lua_settop(L, 1);
  const char* name = kArray ? kArrayMarker : kObjectMarker;
  PushMarker(L, name, kArray ? "array" : "object");
  if (lua_getmetatable(L, 1)) {                           // t, marker, mt
    luaL_getmetatable(L, kArray ? kObjectMarker : kArrayMarker);  // t, marker, mt, other marker
    if (!lua_rawequal(L, 3, 2) && !lua_rawequal(L, 3, 4)) {
      return luaL_argerror(L, 1, "table has a metatable of its own; give it a __jsontype field instead");
    }
    lua_settop(L, 2);
  }
  lua_setmetatable(L, 1);
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"encode", Guarded<Encode>},
    {"decode", Guarded<Decode>},
    {"array", Guarded<Mark<true>>},
    {"object", Guarded<Mark<false>>},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
  luaL_newlib(L, kFunctions);
  PushNull(L);
  lua_setfield(L, -2, "null");
  PushMarker(L, kObjectMarker, "object");
  lua_pop(L, 1);
  return 1;
}

}  // namespace

int luaopen_rapidjson(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
