#pragma once
// The Lua host library modules: openers for require, and the list the host registers, in its order.
// Each opener follows the usual convention: it pushes the module table and returns 1. Every module
// keeps its state per Lua state (the "pb" descriptor pool lives in that state's registry), so two
// machines never share anything. docs/lua-modules.md documents each module's functions.

#include <array>

#include "lua.h"

namespace native::lualib {

int luaopen_pb(lua_State* L);         // descriptor pool, encode/decode by message type name
int luaopen_pb_buffer(lua_State* L);  // protobuf wire-format writer
int luaopen_pb_conv(lua_State* L);    // integer and float views of wire values
int luaopen_pb_slice(lua_State* L);   // protobuf wire-format reader over a string
int luaopen_zlib(lua_State* L);       // zlib compress / decompress / crc32 / adler32
int luaopen_lz4(lua_State* L);        // lz4 block and frame compress / decompress
int luaopen_rapidjson(lua_State* L);  // JSON encode / decode with a null sentinel
int luaopen_pack(lua_State* L);       // binary pack / unpack / size with format strings
int luaopen_struct(lua_State* L);     // the same format language under the name "struct"

struct LuaModule {
  const char* name;
  lua_CFunction open;
};

// In the order the host registers them.
inline constexpr std::array<LuaModule, 9> kLuaModules = {{
    {"pb", luaopen_pb},
    {"pb.buffer", luaopen_pb_buffer},
    {"pb.conv", luaopen_pb_conv},
    {"pb.slice", luaopen_pb_slice},
    {"zlib", luaopen_zlib},
    {"lz4", luaopen_lz4},
    {"rapidjson", luaopen_rapidjson},
    {"pack", luaopen_pack},
    {"struct", luaopen_struct},
}};

// Puts every opener of kLuaModules into package.preload (the registry's "_PRELOAD" table, which the
// package library also uses, so this works before or after luaL_openlibs). Leaves the stack as it was.
void PreloadLuaModules(lua_State* L);

}  // namespace native::lualib
