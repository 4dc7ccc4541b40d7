/*
 * Turns what a script wants to wait for into engine tasks, and reads whole files for scripts.
 * Classify sorts a Lua value into a WaitStep: an engine wait or a nested coroutine.
 * RunLuaCoroutine alternates between Resume, which runs the Lua thread up to its next yield, and
 * awaiting the step that came back, calling itself for nested threads. The YieldAndCallback
 * overloads check the owner, then start a small task that awaits and calls back.
 */
#include "script/LuaExtension.h"

#include <limits>
#include <span>
#include <utility>

#include "core/Exceptions.h"
#include "script/binding/ProtectedCall.h"
#include "script/binding/UncaughtError.h"
#include "script/binding/Stack.h"
#include "script/binding/VmCore.h"
#include "vfs/PhysFSFileStream.h"

namespace kx {

namespace {

// What one step of a script's wait is: a wait instruction, or a nested coroutine.
struct WaitStep {
  engine::WaitInstruction wait;
  lua::LuaRef coroutine;  // a thread: run it as a nested task
  bool done = false;      // the coroutine this step came from has ended
};

WaitStep Classify(lua_State* L, int idx) {
  WaitStep step;
  if (lua_isnoneornil(L, idx)) return step;  // one frame
  if (lua_type(L, idx) == LUA_TTHREAD) {
    step.coroutine = lua::LuaRef::FromStack(L, idx);
    return step;
  }
  // Matches weaker than kDerived are turned away and end in the exception below.
  if (lua::Stack<engine::WaitInstruction>::Match(L, idx) >= lua::kDerived) {
    step.wait = lua::Stack<engine::WaitInstruction>::Get(L, idx);
    return step;
  }
  throw ArgumentException("YieldAndCallback cannot wait for a " + lua::DescribeValue(L, idx), "to_yield");
}

// Resumes the coroutine once: what to wait for next, or done when it has ended (or its state has
// closed). A Lua error inside it throws LuaException.
WaitStep Resume(const lua::LuaRef& thread) {
  lua_State* L = thread.State();
  if (L == nullptr) return WaitStep{{}, {}, true};
  lua::VmCore::CallScope scope(*thread.Core());
  lua::StackGuard guard(L);
  thread.Push(L);
  lua_State* co = lua_tothread(L, -1);
  // A thread that has not started also reports LUA_OK, but its function is still on its stack; the
  // empty stack is what tells an ended one apart.
  const int status = lua_status(co);
  // Dead: ended normally (nothing left on its stack) or by an error.
  if ((status == LUA_OK && lua_gettop(co) == 0) || (status != LUA_OK && status != LUA_YIELD)) {
    return WaitStep{{}, {}, true};
  }
  int results = 0;
  const int rc = lua_resume(co, L, 0, &results);
  if (rc == LUA_OK) {
    // Leaves the stack empty, which is how a later Resume recognises the thread as ended.
    lua_pop(co, results);
    return WaitStep{{}, {}, true};
  }
  if (rc != LUA_YIELD) {
    // Message and traceback are copied into strings before the pop, because Lua may free the
    // originals once they leave the stack.
    std::string message = lua::ErrorText(co, -1);
    luaL_traceback(L, co, nullptr, 0);
    std::string traceback = lua_tostring(L, -1);
    lua_pop(co, 1);
    LuaException error(message, std::move(traceback));
    lua::ReportIfUncaught(L, error);
    throw error;
  }
  // The first value yielded is what to wait for (none: one frame).
  struct PopResults {
    lua_State* co;
    int count;
    // Runs after the return value is built, so Classify has already taken its reference, and also
    // when Classify throws. Values left behind would pile up under those of the next yield.
    ~PopResults() { lua_pop(co, count); }
  } pop{co, results};
  // Index of the first yielded value: with 5 slots in use and 2 results it is 5 - 2 + 1 = 4.
  return results > 0 ? Classify(co, lua_gettop(co) - results + 1) : WaitStep{};
}

// Parameters are taken by value so that the task's frame owns them while it is suspended, after
// the caller has returned.
engine::Task WaitThenCall(WaitStep step, std::function<void()> callback) {
  if (!step.coroutine.IsEmpty()) {
    co_await LuaExtension::RunLuaCoroutine(std::move(step.coroutine));
  } else {
    co_await step.wait;
  }
  if (callback) callback();
}

engine::Task TaskThenCall(engine::Task task, std::function<void()> callback) {
  co_await std::move(task);
  if (callback) callback();
}

void CheckOwner(const engine::Component* o) {
  if (o == nullptr) throw ArgumentNullException("YieldAndCallback needs a component", "o");
}

}  // namespace

bool LuaExtension::IsNull(const engine::Object* o) { return !engine::Object::IsAlive(o); }

engine::Coroutine LuaExtension::YieldAndCallback(engine::Component* o, engine::WaitInstruction toYield,
                                                 std::function<void()> callback) {
  CheckOwner(o);
  return o->StartCoroutine(WaitThenCall(WaitStep{std::move(toYield), {}, false}, std::move(callback)));
}

engine::Coroutine LuaExtension::YieldAndCallback(engine::Component* o, engine::Task toYield,
                                                 std::function<void()> callback) {
  CheckOwner(o);
  if (!toYield.IsValid()) throw ArgumentNullException("YieldAndCallback needs a task", "to_yield");
  return o->StartCoroutine(TaskThenCall(std::move(toYield), std::move(callback)));
}

engine::Coroutine LuaExtension::YieldAndCallback(engine::Component* o, const lua::LuaRef& toYield,
                                                 std::function<void()> callback) {
  CheckOwner(o);
  WaitStep step;
  // A reference without a state keeps the default step and so waits one frame.
  if (lua_State* L = toYield.State()) {
    lua::VmCore::CallScope scope(*toYield.Core());
    lua::StackGuard guard(L);
    toYield.Push(L);
    // Sorted before the task starts, so an unsuitable value throws straight to the caller instead
    // of failing inside the task.
    step = Classify(L, -1);
  }
  return o->StartCoroutine(WaitThenCall(std::move(step), std::move(callback)));
}

engine::Task LuaExtension::RunLuaCoroutine(lua::LuaRef thread) {
  for (;;) {
    // A coroutine that yields twice is resumed three times; the third pass finds it done and ends
    // the task.
    WaitStep step = Resume(thread);
    if (step.done) co_return;
    if (!step.coroutine.IsEmpty()) {
      co_await RunLuaCoroutine(std::move(step.coroutine));
    } else {
      co_await step.wait;
    }
  }
}

std::optional<std::vector<std::uint8_t>> LuaExtension::LoadFileFromVFS(const std::optional<std::string>& filePath) {
  if (!filePath || filePath->empty()) return std::nullopt;
  PhysFSFileStream stream(*filePath, PhysFSFileMode::Read);
  const std::int64_t length = stream.Length();
  // Read counts in 32 bits, so a length above 2147483647 is refused before the cast below could
  // cut it.
  if (length < 0 || length > std::numeric_limits<std::int32_t>::max()) {
    stream.Close();
    return std::nullopt;
  }
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(length));
  const std::int32_t count = static_cast<std::int32_t>(length);
  // An empty file skips the read and comes back as an empty buffer, distinct from none.
  const std::int32_t read = count > 0 ? stream.Read(std::span<std::uint8_t>(buffer), 0, count) : 0;
  stream.Close();
  if (read != count) return std::nullopt;
  return buffer;
}

}  // namespace kx
