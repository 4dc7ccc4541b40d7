#pragma once
// The life of one Lua state. Its environment (LuaEnv) and every reference into it (LuaRef, and the
// delegates made from script functions) share this object, so a reference never outlives the
// bookkeeping it needs, and the state can stay open for as long as callbacks into it are held.
//
// Rules:
// - The state is owned here and closed exactly once: by Close(), by the last release of a callback
//   after CloseWhenUnused(), or when the last owner goes away.
// - A close asked for while C++ is inside a call into the state (a script resetting its own host,
//   say) waits until the outermost call returns: closing a running state would pull the stack out
//   from under it. Every entry into the state goes through a CallScope for this reason.
// - References are released on the thread that made the state; a release from any other thread is
//   queued and done by the next Tick (the per-frame housekeeping).
// - Nothing a call does can end the core under it: an owner (a LuaEnv, a reference) dropped on the
//   owner thread while C++ is inside a call is kept until the outermost call has returned
//   (ReleaseOwner). So a CallScope needs no ownership of its own, and entering the state costs no
//   reference count (the per-frame calls of every script behaviour enter it).

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "script/binding/LuaHeaders.h"

namespace kx::lua {

class Binder;

class VmCore : public std::enable_shared_from_this<VmCore> {
 public:
  // A new state with the standard libraries and the binder's classes installed.
  static std::shared_ptr<VmCore> Create(const Binder& binder);
  ~VmCore();
  VmCore(const VmCore&) = delete;
  VmCore& operator=(const VmCore&) = delete;

  // The core of the state that L (or any of its threads) belongs to.
  static VmCore* Of(lua_State* L) { return *static_cast<VmCore**>(lua_getextraspace(L)); }

  lua_State* State() const { return m_state; }  // null once closed
  const Binder& GetBinder() const { return *m_binder; }
  bool IsClosed() const { return m_state == nullptr; }
  bool IsInCall() const { return m_depth > 0; }

  void Close();
  // Closes now when no callback is held, else when the last one is released.
  void CloseWhenUnused();
  bool IsCloseWhenUnused() const { return m_closeWhenUnused; }

  // Delegates made from script functions that are still alive.
  int HeldCallbacks() const { return m_callbacks.load(); }
  void AddCallback() { ++m_callbacks; }
  void ReleaseCallback();

  // Drops a registry reference (now on the owner thread, else queued for Tick).
  void ReleaseRef(int ref);
  // Per-frame housekeeping: the queued releases, and a close that was waiting for them.
  void Tick();

  // Drops one owner of a core (what LuaEnv and every reference do when they go), keeping it until
  // the outermost call returns when that is on the owner thread inside a call. `owner` is empty after.
  static void ReleaseOwner(std::shared_ptr<VmCore>& owner);

  // Marks C++ code as inside a call into the state; see the rules above.
  class CallScope {
   public:
    // The caller holds an owner of `core` (or is inside a call already); see ReleaseOwner.
    explicit CallScope(VmCore& core) : m_core(&core) { ++core.m_depth; }
    ~CallScope() {
      if (--m_core->m_depth == 0 && m_core->m_afterCalls) m_core->AfterOutermostCall();
    }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

   private:
    VmCore* m_core;
  };

 private:
  explicit VmCore(const Binder& binder);
  void CloseNow();
  // The close asked for during the calls, then the owners dropped during them (which may end this).
  void AfterOutermostCall();
  bool OnOwnerThread() const { return std::this_thread::get_id() == m_owner; }

  lua_State* m_state = nullptr;
  const Binder* m_binder;
  std::thread::id m_owner;
  std::atomic<int> m_callbacks{0};
  int m_depth = 0;
  bool m_afterCalls = false;  // m_closePending or m_deferredOwners not empty
  bool m_closePending = false;
  bool m_closeWhenUnused = false;
  std::mutex m_queueLock;
  std::vector<int> m_queuedReleases;
  std::vector<std::shared_ptr<VmCore>> m_deferredOwners;  // owner thread only
};

}  // namespace kx::lua
