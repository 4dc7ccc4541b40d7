#pragma once
// Small services offered to the scripts: the null test of engine objects, a task that waits and
// then calls back, and whole files of the virtual file system.
//
// What YieldAndCallback waits for, from a script: nil waits one frame; a wait instruction
// (WaitForSeconds(1), WaitForEndOfFrame(), ...) waits for it; a Lua coroutine is a task: it runs as
// a nested task of the component, resumed once per wait, and each value it yields is waited for in
// the same way (so a coroutine may yield another coroutine). Anything else is an ArgumentException.
// A Lua error inside such a coroutine ends it (logged as a task failure); the callback still follows,
// as it follows any nested task that has ended.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Task.h"
#include "script/binding/LuaRef.h"

namespace kx {

class LuaExtension {
 public:
  // True when `o` is none or a destroyed engine object.
  static bool IsNull(const engine::Object* o);

  // Starts a task on `o` that waits for `toYield` and then calls `callback` when it is set.
  // ArgumentNullException when `o` is null; the task is refused (null handle, logged) when `o` is
  // not active.
  static engine::Coroutine YieldAndCallback(engine::Component* o, engine::WaitInstruction toYield,
                                            std::function<void()> callback);
  // `toYield` is a task: it runs as a nested task of `o`, and the callback follows once it has ended.
  static engine::Coroutine YieldAndCallback(engine::Component* o, engine::Task toYield,
                                            std::function<void()> callback);
  // A script's value (see above).
  static engine::Coroutine YieldAndCallback(engine::Component* o, const lua::LuaRef& toYield,
                                            std::function<void()> callback);

  // A Lua coroutine (a thread value) as an engine task.
  static engine::Task RunLuaCoroutine(lua::LuaRef thread);

  // The whole file, or none for an absent or empty path and when fewer bytes than its length could
  // be read. A file that cannot be opened throws PhysFSException, as opening the stream does.
  static std::optional<std::vector<std::uint8_t>> LoadFileFromVFS(const std::optional<std::string>& filePath);
};

}  // namespace kx
