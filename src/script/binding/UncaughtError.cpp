#include "script/binding/UncaughtError.h"

#include <utility>

#include "core/Exceptions.h"

namespace kx::lua {

namespace {

UncaughtErrorObserver& Observer() {
  static UncaughtErrorObserver observer;
  return observer;
}

}  // namespace

void SetUncaughtErrorObserver(UncaughtErrorObserver observer) { Observer() = std::move(observer); }

void ReportIfUncaught(lua_State* L, const LuaException& error) {
  if (!Observer()) return;
  // Level 0 is the running function: a C function called from Lua when C++ was called by a script,
  // which turns the failure back into a Lua error that the script may still catch.
  lua_Debug frame;
  if (L != nullptr && lua_getstack(L, 0, &frame) != 0) return;
  const UncaughtErrorObserver observer = Observer();  // it may replace itself
  observer(error);
}

}  // namespace kx::lua
