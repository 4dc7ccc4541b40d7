// rapidjson.decode on any bytes: it returns a value or nil and a message, never crashes, and
// whatever it returns encodes again (decoded strings are UTF-8, numbers finite, depth bounded).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "lauxlib.h"
#include "lua.h"
#include "lualib.h"
#include "native/lualib/LuaModules.h"

namespace {

constexpr const char* kDriver = R"lua(
local json = require('rapidjson')
return function(text)
  local v, err = json.decode(text)
  if v == nil then
    assert(type(err) == 'string')
    return
  end
  local again = json.encode(v)
  assert(json.decode(again) ~= nil)
  json.encode(v, true)
end
)lua";

lua_State* State() {
  static lua_State* L = [] {
    lua_State* s = luaL_newstate();
    luaL_openlibs(s);
    native::lualib::PreloadLuaModules(s);
    if (luaL_dostring(s, kDriver) != LUA_OK) std::abort();
    lua_setglobal(s, "fuzz_one");
    return s;
  }();
  return L;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lua_State* L = State();
  lua_getglobal(L, "fuzz_one");
  lua_pushlstring(L, reinterpret_cast<const char*>(data), size);
  if (lua_pcall(L, 1, 0, 0) != LUA_OK) {  // the property failed, or decode raised
    std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
    std::abort();
  }
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
