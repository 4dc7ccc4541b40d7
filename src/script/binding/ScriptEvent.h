#pragma once
// A static event that scripts subscribe to: a list of handlers called in subscription order.
//
//   static kx::lua::ScriptEvent<> update;                       // in the class
//   .StaticEvent("update", &LuaManager::update)                 // in its Bindings.cpp
//
// In Lua the event is an object of the bound class "ScriptEvent":
//   LuaManager.update:Add(fn)        subscribes fn (the same function twice gives two subscriptions)
//   LuaManager.update:Remove(fn)     removes the most recent subscription of that very function
//                                    (by identity); true when there was one
//   LuaManager.update = LuaManager.update + fn   and  ... - fn   do the same as Add and Remove
//   LuaManager.update.Count          the number of subscriptions
// Each script subscription holds a delegate, so it counts as a held callback of its state.
//
// Invoke calls every handler of the list as it was when Invoke began; a handler that throws (a Lua
// error arrives as LuaException) stops the remaining handlers and the exception reaches the caller.
// Main thread only.

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "script/binding/Call.h"
#include "script/binding/LuaRef.h"

namespace kx::lua {

// The script-facing side of every ScriptEvent, whatever its arguments.
class ScriptEventBase {
 public:
  virtual ~ScriptEventBase() = default;
  virtual void AddScript(const LuaRef& function) = 0;
  virtual bool RemoveScript(const LuaRef& function) = 0;
  virtual int Count() const = 0;
};

template <class... A>
class ScriptEvent final : public ScriptEventBase {
 public:
  using Handler = std::function<void(A...)>;

  // A C++ handler has no identity of its own: Add answers a token for Remove (0 for an empty
  // handler, which is not added); Clear removes all.
  std::size_t Add(Handler handler) {
    if (!handler) return 0;
    m_entries.push_back({std::move(handler), {}, ++m_lastToken});
    return m_lastToken;
  }
  bool Remove(std::size_t token) {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
      if (token != 0 && m_entries[i].token == token) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }
  void AddScript(const LuaRef& function) override {
    if (!function.IsFunction()) throw ArgumentException("ScriptEvent.Add expects a function");
    const LuaRef counted = function.Counted();
    m_entries.push_back({Handler(detail::LuaCaller<void, A...>{counted}), counted, 0});
  }
  bool RemoveScript(const LuaRef& function) override {
    for (std::size_t i = m_entries.size(); i-- > 0;) {
      if (!m_entries[i].function.IsEmpty() && m_entries[i].function == function) {
        m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  }
  int Count() const override { return static_cast<int>(m_entries.size()); }
  bool Empty() const { return m_entries.empty(); }
  void Clear() { m_entries.clear(); }

  void Invoke(A... args) const {
    const std::vector<Entry> snapshot = m_entries;
    for (const Entry& entry : snapshot) entry.handler(args...);
  }

 private:
  struct Entry {
    Handler handler;
    LuaRef function;  // the script function, for identity; empty for C++ handlers
    std::size_t token = 0;  // C++ handlers only
  };
  std::vector<Entry> m_entries;
  std::size_t m_lastToken = 0;
};

}  // namespace kx::lua
