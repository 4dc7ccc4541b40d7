// "pb.slice": a protobuf wire-format reader over a Lua string. A slice is a window [begin, end) of
// the string with a read position; it keeps the string alive in its user value, so sub-slices of
// length-delimited fields share the bytes without copying. Every read is checked against the window
// and raises a Lua error on truncated or malformed input.

#include <bit>
#include <cstddef>
#include <cstdint>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"
#include "native/lualib/Wire.h"

namespace native::lualib {
namespace {

constexpr const char* kSliceType = "pb.slice";

struct Slice {
  const unsigned char* begin;
  const unsigned char* end;
  const unsigned char* cur;
};

Slice& Check(lua_State* L, int idx) { return *static_cast<Slice*>(luaL_checkudata(L, idx, kSliceType)); }

lua_Integer Position(const Slice& s) { return static_cast<lua_Integer>(s.cur - s.begin) + 1; }
std::size_t Left(const Slice& s) { return static_cast<std::size_t>(s.end - s.cur); }

// Pushes a new slice over [begin, end) whose bytes belong to the string at stringIdx.
void PushSlice(lua_State* L, int stringIdx, const unsigned char* begin, const unsigned char* end) {
  stringIdx = lua_absindex(L, stringIdx);
  auto* s = static_cast<Slice*>(lua_newuserdatauv(L, sizeof(Slice), 1));
  *s = Slice{begin, end, begin};
  lua_pushvalue(L, stringIdx);
  lua_setiuservalue(L, -2, 1);
  luaL_setmetatable(L, kSliceType);
}

int New(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  const auto length = static_cast<lua_Integer>(size);
  const lua_Integer i = luaL_optinteger(L, 2, 1);
  const lua_Integer j = luaL_optinteger(L, 3, length);
  luaL_argcheck(L, i >= 1 && i <= length + 1, 2, "start out of range");
  luaL_argcheck(L, j >= i - 1 && j <= length, 3, "end out of range");
  const auto* bytes = reinterpret_cast<const unsigned char*>(data);
  PushSlice(L, 1, bytes + (i - 1), bytes + j);
  return 1;
}

[[noreturn]] void Truncated(lua_State* L, const Slice& s, const char* what) {
  Raise(L, "pb.slice: truncated %s at position %I", what, Position(s));
}

std::uint64_t ReadVarint(lua_State* L, Slice& s) {
  std::uint64_t value = 0;
  std::size_t used = 0;
  switch (wire::ReadVarint(s.cur, s.end, value, used)) {
    case wire::VarintResult::Ok:
      s.cur += used;
      return value;
    case wire::VarintResult::Truncated:
      Truncated(L, s, "varint");
    case wire::VarintResult::TooLong:
      break;
  }
  Raise(L, "pb.slice: malformed varint at position %I", Position(s));
}

template <typename T>
T ReadFixed(lua_State* L, Slice& s, const char* what) {
  if (Left(s) < sizeof(T)) Truncated(L, s, what);
  const T v = wire::LoadLittleEndian<T>(s.cur);
  s.cur += sizeof(T);
  return v;
}

// Reads a varint length and checks that many bytes follow; returns the start of those bytes.
const unsigned char* ReadLength(lua_State* L, Slice& s, std::size_t& size) {
  const lua_Integer at = Position(s);
  const std::uint64_t length = ReadVarint(L, s);
  if (length > Left(s)) {
    s.cur = s.begin + (at - 1);  // leave the position on the length, as if nothing was read
    Raise(L, "pb.slice: truncated length-delimited field at position %I", at);
  }
  size = static_cast<std::size_t>(length);
  const unsigned char* start = s.cur;
  s.cur += size;
  return start;
}

int Varint(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(ReadVarint(L, Check(L, 1))));
  return 1;
}

int ZigZag(lua_State* L) {
  lua_pushinteger(L, wire::UnZigZag64(ReadVarint(L, Check(L, 1))));
  return 1;
}

int Fixed32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(ReadFixed<std::uint32_t>(L, Check(L, 1), "fixed32")));
  return 1;
}

int SFixed32(lua_State* L) {
  lua_pushinteger(L, static_cast<std::int32_t>(ReadFixed<std::uint32_t>(L, Check(L, 1), "fixed32")));
  return 1;
}

int Fixed64(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(ReadFixed<std::uint64_t>(L, Check(L, 1), "fixed64")));
  return 1;
}

int Float(lua_State* L) {
  lua_pushnumber(L, std::bit_cast<float>(ReadFixed<std::uint32_t>(L, Check(L, 1), "float")));
  return 1;
}

int Double(lua_State* L) {
  lua_pushnumber(L, std::bit_cast<double>(ReadFixed<std::uint64_t>(L, Check(L, 1), "double")));
  return 1;
}

int Bytes(lua_State* L) {
  std::size_t size = 0;
  const unsigned char* start = ReadLength(L, Check(L, 1), size);
  lua_pushlstring(L, reinterpret_cast<const char*>(start), size);
  return 1;
}

int Raw(lua_State* L) {
  Slice& s = Check(L, 1);
  const lua_Integer n = luaL_checkinteger(L, 2);
  luaL_argcheck(L, n >= 0, 2, "negative size");
  if (static_cast<std::uint64_t>(n) > Left(s)) Truncated(L, s, "raw bytes");
  lua_pushlstring(L, reinterpret_cast<const char*>(s.cur), static_cast<std::size_t>(n));
  s.cur += n;
  return 1;
}

int Sub(lua_State* L) {
  Slice& s = Check(L, 1);
  std::size_t size = 0;
  const unsigned char* start = ReadLength(L, s, size);
  lua_getiuservalue(L, 1, 1);
  PushSlice(L, -1, start, start + size);
  return 1;
}

// field number, wire type; nil when the slice is at its end (the normal end of a message).
int Tag(lua_State* L) {
  Slice& s = Check(L, 1);
  if (s.cur == s.end) {
    lua_pushnil(L);
    return 1;
  }
  const std::uint64_t key = ReadVarint(L, s);
  lua_pushinteger(L, static_cast<lua_Integer>(key >> 3));
  lua_pushinteger(L, static_cast<lua_Integer>(key & 7));
  return 2;
}

// Skips one value of the given wire type. Groups are refused: proto3 has none and nothing we read
// uses them.
int Skip(lua_State* L) {
  Slice& s = Check(L, 1);
  const lua_Integer type = luaL_checkinteger(L, 2);
  std::size_t size = 0;
  switch (type) {
    case wire::kVarint:
      ReadVarint(L, s);
      break;
    case wire::kFixed64:
      ReadFixed<std::uint64_t>(L, s, "fixed64");
      break;
    case wire::kLengthDelimited:
      ReadLength(L, s, size);
      break;
    case wire::kFixed32:
      ReadFixed<std::uint32_t>(L, s, "fixed32");
      break;
    default:
      return luaL_argerror(L, 2, "wire type cannot be skipped");
  }
  lua_settop(L, 1);
  return 1;
}

// pos() -> the 1-based position of the next byte; pos(p) moves there (1 .. len + 1).
int Pos(lua_State* L) {
  Slice& s = Check(L, 1);
  if (lua_isnoneornil(L, 2)) {
    lua_pushinteger(L, Position(s));
    return 1;
  }
  const lua_Integer p = luaL_checkinteger(L, 2);
  const auto length = static_cast<lua_Integer>(s.end - s.begin);
  luaL_argcheck(L, p >= 1 && p <= length + 1, 2, "position out of range");
  s.cur = s.begin + (p - 1);
  lua_settop(L, 1);
  return 1;
}

int Len(lua_State* L) {
  const Slice& s = Check(L, 1);
  lua_pushinteger(L, static_cast<lua_Integer>(s.end - s.begin));
  return 1;
}

int LeftBytes(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Left(Check(L, 1))));
  return 1;
}

int Eof(lua_State* L) {
  lua_pushboolean(L, Left(Check(L, 1)) == 0);
  return 1;
}

int Rest(lua_State* L) {
  const Slice& s = Check(L, 1);
  lua_pushlstring(L, reinterpret_cast<const char*>(s.cur), Left(s));
  return 1;
}

int ToString(lua_State* L) {
  const Slice& s = Check(L, 1);
  lua_pushfstring(L, "pb.slice (%I of %I bytes left)", static_cast<lua_Integer>(Left(s)),
                  static_cast<lua_Integer>(s.end - s.begin));
  return 1;
}

const luaL_Reg kMethods[] = {
    {"varint", Guarded<Varint>},   {"zigzag", Guarded<ZigZag>},   {"fixed32", Guarded<Fixed32>},
    {"sfixed32", Guarded<SFixed32>}, {"fixed64", Guarded<Fixed64>}, {"float", Guarded<Float>},
    {"double", Guarded<Double>},   {"bytes", Guarded<Bytes>},     {"string", Guarded<Bytes>},
    {"raw", Guarded<Raw>},         {"sub", Guarded<Sub>},         {"tag", Guarded<Tag>},
    {"skip", Guarded<Skip>},       {"pos", Guarded<Pos>},         {"len", Guarded<Len>},
    {"left", Guarded<LeftBytes>},  {"eof", Guarded<Eof>},         {"rest", Guarded<Rest>},
    {nullptr, nullptr},
};

int Open(lua_State* L) {
  if (luaL_newmetatable(L, kSliceType)) {
    luaL_newlib(L, kMethods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, Guarded<Len>);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, Guarded<ToString>);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
  luaL_newlib(L, kMethods);
  lua_pushcfunction(L, Guarded<New>);
  lua_setfield(L, -2, "new");
  return 1;
}

}  // namespace

int luaopen_pb_slice(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
