// "pb.conv": conversions between Lua integers and the raw values protobuf puts on the wire.
// encode_T(v) gives the raw varint/fixed value of a T as a Lua integer holding its 64 bits;
// decode_T(raw) gives the T back. 32-bit kinds use the low 32 bits of their argument (two's
// complement wrap, no range error), 64-bit unsigned values above 2^63 - 1 read as negative Lua
// integers, as everywhere in these modules.

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"
#include "native/lualib/Wire.h"

namespace native::lualib {
namespace {

std::uint32_t Low32(lua_State* L, int idx) { return static_cast<std::uint32_t>(luaL_checkinteger(L, idx)); }

int Int32(lua_State* L) {
  lua_pushinteger(L, static_cast<std::int32_t>(Low32(L, 1)));
  return 1;
}

int UInt32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Low32(L, 1)));
  return 1;
}

int EncodeSInt32(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(wire::ZigZag32(static_cast<std::int32_t>(Low32(L, 1)))));
  return 1;
}

int DecodeSInt32(lua_State* L) {
  lua_pushinteger(L, wire::UnZigZag32(Low32(L, 1)));
  return 1;
}

int Int64(lua_State* L) {
  lua_pushinteger(L, luaL_checkinteger(L, 1));
  return 1;
}

// An integer, or a decimal string up to 18446744073709551615 for values Lua cannot write as one.
int EncodeUInt64(lua_State* L) {
  if (lua_type(L, 1) != LUA_TSTRING) return Int64(L);
  std::size_t size = 0;
  const char* text = lua_tolstring(L, 1, &size);
  char* end = nullptr;
  errno = 0;
  const bool digits = text[0] >= '0' && text[0] <= '9';  // strtoull would also take "-1" and " 1"
  const unsigned long long v = std::strtoull(text, &end, 10);
  luaL_argcheck(L, digits && errno == 0 && end == text + size, 1, "not an unsigned 64-bit decimal");
  lua_pushinteger(L, static_cast<lua_Integer>(static_cast<std::uint64_t>(v)));
  return 1;
}

int UInt64ToString(lua_State* L) {
  const std::string text = std::to_string(static_cast<std::uint64_t>(luaL_checkinteger(L, 1)));
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

int EncodeSInt64(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(wire::ZigZag64(luaL_checkinteger(L, 1))));
  return 1;
}

int DecodeSInt64(lua_State* L) {
  lua_pushinteger(L, wire::UnZigZag64(static_cast<std::uint64_t>(luaL_checkinteger(L, 1))));
  return 1;
}

int EncodeFloat(lua_State* L) {
  lua_pushinteger(L, std::bit_cast<std::uint32_t>(wire::ToFloat(luaL_checknumber(L, 1))));
  return 1;
}

int DecodeFloat(lua_State* L) {
  lua_pushnumber(L, std::bit_cast<float>(Low32(L, 1)));
  return 1;
}

int EncodeDouble(lua_State* L) {
  lua_pushinteger(L, std::bit_cast<lua_Integer>(static_cast<double>(luaL_checknumber(L, 1))));
  return 1;
}

int DecodeDouble(lua_State* L) {
  lua_pushnumber(L, std::bit_cast<double>(static_cast<std::int64_t>(luaL_checkinteger(L, 1))));
  return 1;
}

const luaL_Reg kFunctions[] = {
    {"encode_int32", Guarded<Int32>},          {"decode_int32", Guarded<Int32>},
    {"encode_uint32", Guarded<UInt32>},        {"decode_uint32", Guarded<UInt32>},
    {"encode_sint32", Guarded<EncodeSInt32>},  {"decode_sint32", Guarded<DecodeSInt32>},
    {"encode_int64", Guarded<Int64>},          {"decode_int64", Guarded<Int64>},
    {"encode_uint64", Guarded<EncodeUInt64>},  {"decode_uint64", Guarded<Int64>},
    {"encode_sint64", Guarded<EncodeSInt64>},  {"decode_sint64", Guarded<DecodeSInt64>},
    {"encode_float", Guarded<EncodeFloat>},    {"decode_float", Guarded<DecodeFloat>},
    {"encode_double", Guarded<EncodeDouble>},  {"decode_double", Guarded<DecodeDouble>},
    {"uint64_tostring", Guarded<UInt64ToString>}, {nullptr, nullptr},
};

int Open(lua_State* L) {
  luaL_newlib(L, kFunctions);
  return 1;
}

}  // namespace

int luaopen_pb_conv(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
