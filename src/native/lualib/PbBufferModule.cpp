// "pb.buffer": a protobuf wire-format writer. A buffer is a userdata owning a byte string; every
// writer appends and returns the buffer, so calls chain: buffer.new():tag(1, 0):varint(150):result().

#include <bit>
#include <cstdint>
#include <new>
#include <string>

#include "lauxlib.h"
#include "lua.h"
#include "native/lualib/Guard.h"
#include "native/lualib/LuaModules.h"
#include "native/lualib/Wire.h"

namespace native::lualib {
namespace {

constexpr const char* kBufferType = "pb.buffer";

struct Buffer {
  std::string bytes;
};

Buffer& Check(lua_State* L, int idx) { return *static_cast<Buffer*>(luaL_checkudata(L, idx, kBufferType)); }

int New(lua_State* L) {
  std::size_t size = 0;
  const char* initial = luaL_optlstring(L, 1, "", &size);
  void* memory = lua_newuserdatauv(L, sizeof(Buffer), 0);
  // The userdata has no metatable yet, so a failing allocation below cannot run __gc on it.
  new (memory) Buffer{std::string(initial, size)};
  luaL_setmetatable(L, kBufferType);
  return 1;
}

// Frees the bytes but leaves a valid, empty buffer (an empty string owns no memory), so a script
// that calls __gc by hand cannot make a later use touch freed memory.
int Gc(lua_State* L) {
  std::string().swap(Check(L, 1).bytes);
  return 0;
}

// Applies write to every argument after the buffer and returns the buffer.
template <typename Write>
int ForEachArgument(lua_State* L, Write write) {
  Buffer& buffer = Check(L, 1);
  const int top = lua_gettop(L);
  for (int i = 2; i <= top; ++i) write(buffer.bytes, i);
  lua_settop(L, 1);
  return 1;
}

int Varint(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    wire::AppendVarint(out, static_cast<std::uint64_t>(luaL_checkinteger(L, i)));
  });
}

int ZigZag(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    wire::AppendVarint(out, wire::ZigZag64(luaL_checkinteger(L, i)));
  });
}

int Fixed32(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    const lua_Integer v = luaL_checkinteger(L, i);
    luaL_argcheck(L, v >= INT32_MIN && v <= static_cast<lua_Integer>(UINT32_MAX), i, "value out of 32-bit range");
    wire::AppendLittleEndian(out, static_cast<std::uint32_t>(v));
  });
}

int Fixed64(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    wire::AppendLittleEndian(out, static_cast<std::uint64_t>(luaL_checkinteger(L, i)));
  });
}

int Float(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    wire::AppendLittleEndian(out, std::bit_cast<std::uint32_t>(wire::ToFloat(luaL_checknumber(L, i))));
  });
}

int Double(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    wire::AppendLittleEndian(out, std::bit_cast<std::uint64_t>(static_cast<double>(luaL_checknumber(L, i))));
  });
}

int Bytes(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    std::size_t size = 0;
    const char* data = luaL_checklstring(L, i, &size);
    wire::AppendVarint(out, size);
    out.append(data, size);
  });
}

int Raw(lua_State* L) {
  return ForEachArgument(L, [L](std::string& out, int i) {
    std::size_t size = 0;
    const char* data = luaL_checklstring(L, i, &size);
    out.append(data, size);
  });
}

int Tag(lua_State* L) {
  Buffer& buffer = Check(L, 1);
  const lua_Integer field = luaL_checkinteger(L, 2);
  const lua_Integer type = luaL_checkinteger(L, 3);
  luaL_argcheck(L, field >= 1 && field <= wire::kMaxFieldNumber, 2, "field number out of range");
  luaL_argcheck(L, type >= 0 && type <= 5, 3, "wire type out of range");
  wire::AppendVarint(buffer.bytes, (static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(type));
  lua_settop(L, 1);
  return 1;
}

int Result(lua_State* L) {
  const Buffer& buffer = Check(L, 1);
  lua_pushlstring(L, buffer.bytes.data(), buffer.bytes.size());
  return 1;
}

int Reset(lua_State* L) {
  Check(L, 1).bytes.clear();
  lua_settop(L, 1);
  return 1;
}

int Len(lua_State* L) {
  lua_pushinteger(L, static_cast<lua_Integer>(Check(L, 1).bytes.size()));
  return 1;
}

int ToString(lua_State* L) {
  lua_pushfstring(L, "pb.buffer (%I bytes)", static_cast<lua_Integer>(Check(L, 1).bytes.size()));
  return 1;
}

const luaL_Reg kMethods[] = {
    {"varint", Guarded<Varint>},   {"zigzag", Guarded<ZigZag>}, {"fixed32", Guarded<Fixed32>},
    {"fixed64", Guarded<Fixed64>}, {"float", Guarded<Float>},   {"double", Guarded<Double>},
    {"bytes", Guarded<Bytes>},     {"string", Guarded<Bytes>},  {"raw", Guarded<Raw>},
    {"tag", Guarded<Tag>},         {"result", Guarded<Result>}, {"reset", Guarded<Reset>},
    {"len", Guarded<Len>},         {nullptr, nullptr},
};

int Open(lua_State* L) {
  if (luaL_newmetatable(L, kBufferType)) {
    luaL_newlib(L, kMethods);
    lua_setfield(L, -2, "__index");
    lua_pushcfunction(L, Guarded<Gc>);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, Guarded<Len>);
    lua_setfield(L, -2, "__len");
    lua_pushcfunction(L, Guarded<ToString>);
    lua_setfield(L, -2, "__tostring");
  }
  lua_pop(L, 1);
  // The module table offers new() and every method as a plain function (buffer.varint(b, 1)).
  luaL_newlib(L, kMethods);
  lua_pushcfunction(L, Guarded<New>);
  lua_setfield(L, -2, "new");
  return 1;
}

}  // namespace

int luaopen_pb_buffer(lua_State* L) { return Guarded<Open>(L); }

}  // namespace native::lualib
