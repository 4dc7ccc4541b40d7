#pragma once
// An engine-object parameter that tells a destroyed object from none. A plain pointer parameter
// reads both as null; a member that must treat them apart (the script API: a destroyed transform
// is gone, so its setters do nothing, while none is an error) takes this instead. For a destroyed
// object it keeps the kind of object it was, as far as the script API asks.
//
// Main thread only.

#include <cstdint>
#include <string>

#include "engine/core/Object.h"
#include "script/binding/Stack.h"

namespace kx::lua {

struct ObjectArg {
  enum class Gone : std::uint8_t {
    No,               // alive, or none
    Transform,        // a destroyed transform (rect transforms included)
    GameObject,       // a destroyed scene object
    ScriptComponent,  // a destroyed component of the script kind (engine::IsScriptComponent)
    Other,            // any other destroyed object
  };

  ObjectArg() = default;
  // From C++: null is none; an object destroyed but not yet reclaimed is gone.
  ObjectArg(engine::Object* o);  // NOLINT(google-explicit-constructor): pointers convert as they did

  bool IsNone() const { return object == nullptr && gone == Gone::No; }
  bool IsGone() const { return gone != Gone::No; }

  engine::Object* object = nullptr;  // the live object, else null
  Gone gone = Gone::No;
};

template <>
struct Stack<ObjectArg> {
  static int Match(lua_State* L, int idx) { return Stack<engine::Object*>::Match(L, idx); }
  static ObjectArg Get(lua_State* L, int idx);
  static void Push(lua_State* L, const ObjectArg& arg) { Stack<engine::Object*>::Push(L, arg.object); }
  static std::string Name(lua_State* L) { return Stack<engine::Object*>::Name(L); }
};

}  // namespace kx::lua
