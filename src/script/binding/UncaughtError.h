#pragma once
// Script errors that no script can catch any more: the failed call was the outermost entry into the
// state (no Lua function of that state was running below it), so the error goes back to C++ only,
// where an edge logs it and goes on. A program that needs to know (kxclient ends its run) sets the
// observer; none is set by default. Main thread only, as the states are.

#include <functional>

#include "script/binding/LuaHeaders.h"

namespace kx {
class LuaException;
}

namespace kx::lua {

using UncaughtErrorObserver = std::function<void(const LuaException&)>;

// Replaces the observer (an empty one removes it).
void SetUncaughtErrorObserver(UncaughtErrorObserver observer);

// Tells the observer about the error when nothing of Lua runs in L below the failed call; the
// places that turn a failure into a LuaException call it just before they throw.
void ReportIfUncaught(lua_State* L, const LuaException& error);

}  // namespace kx::lua
