#pragma once
// Lua 5.4, built as C++ (pkg-config lua5.4-c++). The headers are included directly, not through
// lua.hpp: its extern "C" block is for the C build. In the C++ build a Lua error is a C++ throw, so
// it unwinds our destructors on its way to the protected call; that is why no thunk may catch `...`
// (it would swallow Lua's own error) and why they catch std::exception only.

#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
