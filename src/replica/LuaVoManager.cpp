/*
 * Carries replica changes to script functions and script requests to the replica. Calls about the
 * main player look it up in NetObjectManager, and many then pass on to the form that takes an
 * object. Script functions are wrapped in listeners identified by an owner and a key, and those
 * left from an earlier host are skipped when a change arrives. Record listeners registered before
 * a main player exists wait in m_WaitRegisters until CreateEntity moves them over. Views report
 * through one forwarding callback, which looks up the script's current callback at each change.
 */
#include "replica/LuaVoManager.h"

#include <vector>

#include "core/Exceptions.h"
#include "replica/NetObjectManager.h"
#include "replica/NetObjectRow.h"
#include "script/LuaManager.h"

namespace kx {

namespace {

// The owner of the keys the facade's listeners carry; the key is the script function's identity
// together with its environment (the owner pointer below is per environment).
const void* ListenerOwner(const lua::LuaRef& fn) { return fn.Core(); }
// The key comes from the function's identity, not from the wrapper, so two references to one
// script function give the same key.
std::uint64_t ListenerKey(const lua::LuaRef& fn) { return reinterpret_cast<std::uintptr_t>(fn.Identity()); }

// Turns a null argument into an exception that the caller can handle. The returned reference does
// not keep the object alive, so the shared pointer must outlive its use.
template <class T>
const T& Require(const std::shared_ptr<T>& object) {
  if (!object) throw NullReferenceException();
  return *object;
}

Value Unbox(const BoxedValue& box) { return box ? *box : Value(); }

// The boxed value itself, for handing to a script call without copying it (listeners run for every
// attribute and record change).
const Value& Peek(const BoxedValue& box) {
  // A static, because the function returns a reference and a local null value would be gone by
  // then.
  static const Value kAbsent;
  return box ? *box : kAbsent;
}

// Gives null instead of throwing when no shared pointer owns the object. The script then receives
// a null object.
std::shared_ptr<NetObject> SharedOf(NetObject& obj) { return obj.weak_from_this().lock(); }

// A view id as the scripts get it: the low 32 bits of the 64-bit object id.
std::int32_t ScriptViewID(std::int64_t id) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(id)); }

// Declared early because RegisterViewChange uses it, while its definition at the end needs
// ForwardViewChange.
const NetViewChangeCallback& Forwarding();

}  // namespace

// ---- entities and attributes ----

void LuaVoManager::CreateEntity(const std::shared_ptr<NetObject>& obj, float, float, float) {
  const ScriptFunction callback = LuaManager::CurrentFunction(s_createMainPlayer);
  // Without a callback the method ends here: obj is not checked for null, and the waiting record
  // listeners stay where they are.
  if (callback.IsEmpty()) return;
  const NetObject& object = Require(obj);
  callback.Call<void>(object.ID(), object.ConfigID(), obj);
  // Runs after the script callback has returned, so record listeners that the callback itself left
  // waiting are moved as well. If the callback throws, this step is not reached.
  MoveWaitRegisters();
}

void LuaVoManager::RemoveEntity(std::int64_t) {}

// Drops only the waiting registrations. Listeners already attached to objects are not touched.
void LuaVoManager::Destory() { m_WaitRegisters.clear(); }

std::int64_t LuaVoManager::GetMainPlayerID() { return NetObjectManager::MainPlayerID(); }

Value LuaVoManager::GetMainPlayerProperty(const std::string& key) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  if (!player) return Value();
  return Unbox(player->GetProperty(key));
}

Value LuaVoManager::GetProperty(const std::shared_ptr<NetObject>& obj, const std::string& key) {
  Require(obj);
  return Unbox(obj->GetProperty(key));
}

std::int64_t LuaVoManager::GetID(const std::shared_ptr<NetObject>& obj) { return Require(obj).ID(); }

std::int32_t LuaVoManager::GetConfigID(const std::shared_ptr<NetObject>& obj) { return Require(obj).ConfigID(); }

// Builds a new listener on each call. Registering and unregistering both use it, and the equal
// owner and key are what let a later call name the earlier listener.
NetObjectPropChangeCallback LuaVoManager::PropListenerFor(const ScriptFunction& cb) {
  // Captured by value below, so the listener keeps its own reference to the function after cb has
  // gone.
  ScriptFunction fn = cb;
  return NetObjectPropChangeCallback(
      ListenerOwner(cb), ListenerKey(cb),
      [fn](NetObject& obj, const std::string& name, const BoxedValue& oldVal, const BoxedValue& newVal) {
        if (!LuaManager::IsCurrentFunction(fn)) return;  // left behind by a host reset
        fn.Call<void>(SharedOf(obj), name, Peek(oldVal), Peek(newVal));
      });
}

NetObjectRecordChangeCallback LuaVoManager::RecordListenerFor(const ScriptFunction& cb) {
  ScriptFunction fn = cb;
  return NetObjectRecordChangeCallback(
      ListenerOwner(cb), ListenerKey(cb),
      [fn](NetObject& obj, const std::string& name, NetObjectRecordChangeTypes type, std::int32_t row,
           std::int32_t column, const BoxedValue& oldValue) {
        // The same guard as in the attribute listener: a function from before a host reset is
        // skipped, not called.
        if (!LuaManager::IsCurrentFunction(fn)) return;
        // A removed row reaches the script as a row it can read, not as the replica's own list.
        if (type == NetObjectRecordChangeTypes::RemoveRow && oldValue) {
          // A RemoveRow value that is not a row list falls through to the general call below and
          // is passed on as it is.
          if (auto cells = oldValue->AsObject<NetObject::Row>()) {
            // The new row object takes over the shared pointer to the cells, so the cells are not
            // copied.
            const Value removed = Value::FromObject(std::make_shared<NetObjectRow>(std::move(cells)));
            fn.Call<void>(SharedOf(obj), name, static_cast<std::int32_t>(type), row, column, removed);
            return;
          }
        }
        fn.Call<void>(SharedOf(obj), name, static_cast<std::int32_t>(type), row, column, Peek(oldValue));
      });
}

void LuaVoManager::RegisterMainPlayerPropertyChange(const ScriptFunction& cb) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  // Unlike record listeners, an attribute listener does not wait for a main player: without one
  // the request is dropped.
  if (cb.IsEmpty() || !player) return;
  RegisterPropertyChange(player, cb);
}

void LuaVoManager::UnregisterMainPlayerPropertyChange(const ScriptFunction& cb) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  if (cb.IsEmpty() || !player) return;
  UnregisterPropertyChange(player, cb);
}

void LuaVoManager::RegisterPropertyChange(const std::shared_ptr<NetObject>& obj, const ScriptFunction& cb) {
  if (!obj || cb.IsEmpty()) return;
  obj->RegisterPropertyChange(PropListenerFor(cb));
}

void LuaVoManager::UnregisterPropertyChange(const std::shared_ptr<NetObject>& obj, const ScriptFunction& cb) {
  if (!obj || cb.IsEmpty()) return;
  // The listener built here is only a search key, and its body is never run by this method.
  obj->UnregisterPropertyChange(PropListenerFor(cb));
}

// ---- container views ----

std::shared_ptr<NetView> LuaVoManager::GetMainPlayerView(std::int64_t viewID) {
  return NetObjectManager::GetView(viewID);
}

void LuaVoManager::CallAddView(const std::shared_ptr<NetView>& view) {
  const ScriptFunction callback = LuaManager::CurrentFunction(s_onAddView);
  if (callback.IsEmpty()) return;
  // The script gets the shortened id together with the view. An id of 4294967301, which is 2 to
  // the power 32 plus 5, arrives as 5, so ids that differ only in their high half look the same.
  callback.Call<void>(ScriptViewID(view->ID()), view);
}

// The view is taken by value because the coroutine outlives the call that starts it. A reference
// parameter could dangle after the wait.
engine::Task LuaVoManager::AddViewTask(std::shared_ptr<NetView> view) {
  // The wait gives scripts the rest of the frame to set the callback, which CallAddView looks up
  // again afterwards.
  co_await engine::WaitForEndOfFrame();
  CallAddView(view);
  RegisterViewChange(view);
}

void LuaVoManager::AddView(const std::shared_ptr<NetView>& view) {
  Require(view);
  LuaVoManager* manager = Instance();
  // With the callback set the whole step runs here, so a script error reaches the caller.
  if (!LuaManager::CurrentFunction(s_onAddView).IsEmpty() || manager == nullptr) {
    // The script hears of the view before the listener is attached, so changes made inside this
    // callback are not forwarded through it. The delayed path keeps the same order.
    CallAddView(view);
    RegisterViewChange(view);
    return;
  }
  // Reached only when no callback is set and a manager exists to run the coroutine. Without a
  // manager the step runs at once and just attaches the listener.
  manager->StartCoroutine(AddViewTask(view));
}

void LuaVoManager::EnumerateAll(const std::shared_ptr<NetView>& view, const ScriptFunction& cb) {
  // The callback is captured by reference, so this lambda is valid only during the call and must
  // not be stored. The script's boolean result goes back to the view's enumeration.
  Require(view).EnumerateAll(
      [&cb](std::int32_t index, const std::shared_ptr<NetObject>& obj) { return cb.Call<bool>(index, obj); });
}

void LuaVoManager::EnumerateOcuppied(const std::shared_ptr<NetView>& view, const ScriptFunction& cb) {
  Require(view).EnumerateOcuppied(
      [&cb](std::int32_t index, const std::shared_ptr<NetObject>& obj) { return cb.Call<bool>(index, obj); });
}

std::int32_t LuaVoManager::GetViewCapacity(const std::shared_ptr<NetView>& view) { return Require(view).Capacity(); }

std::int32_t LuaVoManager::CountViewObject(const std::shared_ptr<NetView>& view) {
  return Require(view).CountViewObject();
}

std::shared_ptr<NetObject> LuaVoManager::GetViewObject(const std::shared_ptr<NetView>& view, std::int32_t index) {
  return Require(view).GetViewObject(index);
}

void LuaVoManager::RegisterViewChange(const std::shared_ptr<NetView>& view) {
  if (!view) return;
  // The same callback object goes to all views, so its owner and key are the same wherever it is
  // registered.
  view->RegisterViewChange(Forwarding());
}

void LuaVoManager::ForwardViewChange(NetView& view, NetViewChangeTypes changeType, std::int32_t index0, std::int32_t,
                                const std::shared_ptr<NetObject>& value) {
  // The callback is chosen when the change happens, so replacing a script callback takes effect
  // without registering the view again. Only the first index is passed on.
  ScriptFunction callback;
  if (changeType == NetViewChangeTypes::Add) {
    callback = LuaManager::CurrentFunction(s_onViewAdd);
  } else if (changeType == NetViewChangeTypes::Remove) {
    callback = LuaManager::CurrentFunction(s_onViewRemove);
  } else {
    return;  // moves are not forwarded
  }
  if (callback.IsEmpty()) return;
  callback.Call<void>(ScriptViewID(view.ID()), index0, value);
}

// Called from outside with an id already in script form, so no shortening is applied here. The
// view listener does not call it.
void LuaVoManager::ViewObjectUpdate(std::int32_t viewID, std::int32_t index, const std::shared_ptr<NetObject>& obj) {
  const ScriptFunction callback = LuaManager::CurrentFunction(s_onViewUpdate);
  if (callback.IsEmpty()) return;
  callback.Call<void>(viewID, index, obj);
}

// ---- records ----

void LuaVoManager::RegisterRecordChangeCallBack(const std::string& name, const ScriptFunction& cb) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  if (player) {
    RegisterRecordChangeCallBack2(player, name, cb);
    return;
  }
  // An empty function cancels a waiting registration, and erasing a name that is not there does
  // nothing.
  if (cb.IsEmpty()) {
    m_WaitRegisters.erase(name);
    return;
  }
  // One function waits per record name: a second registration for the same name replaces the
  // first.
  m_WaitRegisters[name] = cb;
}

void LuaVoManager::RegisterRecordChangeCallBack2(const std::shared_ptr<NetObject>& obj, const std::string& name,
                                                 const ScriptFunction& cb) {
  Require(obj);
  // nil clears, as in the waiting form: an empty listener left in place would fail every change.
  if (cb.IsEmpty()) {
    // The empty listener passed here carries no owner or key of a script function, because the
    // caller gives only the record name when clearing.
    obj->UnregisterRecordChange(name, NetObjectRecordChangeCallback());
    return;
  }
  obj->RegisterRecordChange(name, RecordListenerFor(cb));
}

void LuaVoManager::MoveWaitRegisters() {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  if (!player) return;
  // A copy: a registration may run script code that registers again.
  const std::map<std::string, ScriptFunction> waiting = std::move(m_WaitRegisters);
  // A moved-from map is valid but its contents are unspecified, so it is cleared explicitly. Doing
  // this before the loop also keeps entries that script code adds during it.
  m_WaitRegisters.clear();
  for (const auto& [name, fn] : waiting) {
    // Functions from an earlier host are dropped here for good, since the waiting map no longer
    // holds them.
    if (LuaManager::IsCurrentFunction(fn)) RegisterRecordChangeCallBack2(player, name, fn);
  }
}

// Counting also cleans up: entries whose function is no longer current are erased first, so the
// result covers only those that could still be attached.
std::size_t LuaVoManager::WaitRegisterCount() {
  std::erase_if(m_WaitRegisters, [](const auto& entry) { return !LuaManager::IsCurrentFunction(entry.second); });
  return m_WaitRegisters.size();
}

void LuaVoManager::SetRecordValue(const std::string& name, std::int32_t row, std::int32_t col, const Value& val) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  // Without a main player the write is silently dropped, whereas the form that takes an object
  // throws on null.
  if (player) SetRecordValue2(player, name, row, col, val);
}

void LuaVoManager::SetRecordValue2(const std::shared_ptr<NetObject>& obj, const std::string& name, std::int32_t row,
                                   std::int32_t col, const Value& val) {
  Require(obj);
  // Box makes a new box on each call, so writing an equal value still counts as a change. A null
  // val becomes a null box, which empties the cell.
  obj->SetRecordValue(name, row, col, Box(val));
}

std::int32_t LuaVoManager::GetRecordColumnNum(const std::string& name) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  // Here -1 stands for no main player. The other count methods use it in the same way.
  return player ? GetRecordColumnNum2(player, name) : -1;
}

std::int32_t LuaVoManager::GetRecordColumnNum2(const std::shared_ptr<NetObject>& obj, const std::string& name) {
  return Require(obj).GetRecordColumnNum(name);
}

std::int32_t LuaVoManager::GetRecordRowNum(const std::string& name) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  return player ? GetRecordRowNum2(player, name) : -1;
}

std::int32_t LuaVoManager::GetRecordRowNum2(const std::shared_ptr<NetObject>& obj, const std::string& name) {
  Require(obj);
  return obj->GetRecordRowNum(name);
}

std::pair<std::int32_t, std::int32_t> LuaVoManager::GetRecordColumnNumAndRowNum(const std::string& name) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  if (!player) return {-1, -1};
  return GetRecordColumnNumAndRowNum2(player, name);
}

std::pair<std::int32_t, std::int32_t> LuaVoManager::GetRecordColumnNumAndRowNum2(const std::shared_ptr<NetObject>& obj,
                                                                                const std::string& name) {
  // Columns come first in the pair, matching the method's name and the fallback above. Both calls
  // check obj for null.
  return {GetRecordColumnNum2(obj, name), GetRecordRowNum2(obj, name)};
}

Value LuaVoManager::GetRecordValue(const std::string& name, std::int32_t row, std::int32_t col) {
  const std::shared_ptr<NetObject> player = NetObjectManager::MainPlayer();
  // A null result does not tell a missing player from an empty cell.
  return player ? GetRecordValue2(player, name, row, col) : Value();
}

Value LuaVoManager::GetRecordValue2(const std::shared_ptr<NetObject>& obj, const std::string& name, std::int32_t row,
                                    std::int32_t col) {
  Require(obj);
  return Unbox(obj->GetRecordValue(name, row, col));
}

namespace {

// The single view listener that RegisterViewChange attaches. It is built on first use and then
// shared.
const NetViewChangeCallback& Forwarding() {
  // Only the address matters: it gives an owner that no other object can have, so the fixed key 1
  // cannot clash with a script listener's key.
  static const int s_owner = 0;
  static const NetViewChangeCallback s_forwarding(
      &s_owner, 1,
      [](NetView& view, NetViewChangeTypes type, std::int32_t index0, std::int32_t index1,
         const std::shared_ptr<NetObject>& value) { LuaVoManager::ForwardViewChange(view, type, index0, index1, value); });
  return s_forwarding;
}

}  // namespace

// The component only carries the view-creation task; the handlers call the statics directly.
void LuaVoManager::InitManager() {}

}  // namespace kx
