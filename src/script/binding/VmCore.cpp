#include "script/binding/VmCore.h"

#include "script/binding/Binder.h"

namespace kx::lua {

std::shared_ptr<VmCore> VmCore::Create(const Binder& binder) {
  std::shared_ptr<VmCore> core(new VmCore(binder));
  lua_State* L = core->m_state;
  *static_cast<VmCore**>(lua_getextraspace(L)) = core.get();
  VmCore::CallScope scope(*core);
  luaL_openlibs(L);
  binder.Install(L);
  return core;
}

VmCore::VmCore(const Binder& binder) : m_binder(&binder), m_owner(std::this_thread::get_id()) {
  m_state = luaL_newstate();
  if (m_state == nullptr) throw std::bad_alloc();
}

VmCore::~VmCore() { CloseNow(); }

void VmCore::Close() {
  if (m_state == nullptr) return;
  if (m_depth > 0) {
    m_closePending = true;
    m_afterCalls = true;
    return;
  }
  // Finalisers run inside lua_close may drop the last reference to this object.
  std::shared_ptr<VmCore> keep = shared_from_this();
  CloseNow();
}

void VmCore::CloseNow() {
  lua_State* L = m_state;
  if (L == nullptr) return;
  // Cleared first: references released by finalisers during the close must not touch the state.
  m_state = nullptr;
  m_closePending = false;
  lua_close(L);
  std::lock_guard guard(m_queueLock);
  m_queuedReleases.clear();
}

void VmCore::CloseWhenUnused() {
  m_closeWhenUnused = true;
  if (m_callbacks.load() == 0) Close();
}

void VmCore::ReleaseCallback() {
  if (--m_callbacks == 0 && m_closeWhenUnused && OnOwnerThread()) Close();
}

void VmCore::ReleaseRef(int ref) {
  if (m_state == nullptr || ref == LUA_NOREF || ref == LUA_REFNIL) return;
  if (OnOwnerThread()) {
    luaL_unref(m_state, LUA_REGISTRYINDEX, ref);
  } else {
    std::lock_guard guard(m_queueLock);
    m_queuedReleases.push_back(ref);
  }
}

void VmCore::Tick() {
  if (m_state == nullptr) return;
  std::vector<int> queued;
  {
    std::lock_guard guard(m_queueLock);
    queued.swap(m_queuedReleases);
  }
  for (int ref : queued) luaL_unref(m_state, LUA_REGISTRYINDEX, ref);
  if (m_closeWhenUnused && m_callbacks.load() == 0) Close();
}

void VmCore::ReleaseOwner(std::shared_ptr<VmCore>& owner) {
  VmCore* core = owner.get();
  if (core == nullptr) return;
  // The thread first: another thread must not read m_depth (and cannot hold the last owner while a
  // call runs, since the caller holds one).
  if (core->OnOwnerThread() && core->m_depth > 0) {
    core->m_deferredOwners.push_back(std::move(owner));
    core->m_afterCalls = true;
  }
  owner.reset();
}

void VmCore::AfterOutermostCall() {
  // Last to go: the owners dropped during the calls may include the final one.
  std::vector<std::shared_ptr<VmCore>> owners;
  owners.swap(m_deferredOwners);
  m_afterCalls = false;
  if (m_closePending) Close();
}

}  // namespace kx::lua
