#pragma once
// The scripts' view of the replica: hands them the main player, tells them about container views
// (created, slots filled and emptied, view objects changed) and reads and writes attributes and
// records on the main player or on any object they hold. All members are static; the singleton's
// component only runs the view-creation task.
//
// The script callbacks (the five fields, the waiting record registrations and the listeners put on
// objects for scripts) are kept as references to Lua functions of the Lua host's current
// environment. They do not keep that environment alive, and a function whose environment is no
// longer the host's current one is treated as unset: the fields read as nil, a waiting registration
// is dropped, a listener left on an object does nothing. So after a host reset nothing calls into
// the old machine, and the scripts set their callbacks again.
//
// An error raised by a script callback propagates to whoever caused the change. Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>

#include "core/ManagerTemplate.h"
#include "core/Value.h"
#include "engine/core/Task.h"
#include "replica/NetObject.h"
#include "replica/NetView.h"
#include "script/LuaManager.h"
#include "script/binding/LuaRef.h"

namespace kx {

class LuaVoManager : public ManagerTemplate<LuaVoManager> {
  KX_COMPONENT(LuaVoManager)

 public:
  using ScriptFunction = lua::LuaRef;

  // ---- the script callbacks ----
  // CreateMainPlayerCallBack(objID, configID, obj); the view ones (viewID, slot, obj);
  // OnAddViewCallback(viewID, view). Each reads as empty once it is stale.
  static ScriptFunction GetCreateMainPlayerCallBack() { return LuaManager::CurrentFunction(s_createMainPlayer); }
  static void SetCreateMainPlayerCallBack(ScriptFunction fn) { s_createMainPlayer = std::move(fn); }
  static ScriptFunction GetOnViewAddValueCallback() { return LuaManager::CurrentFunction(s_onViewAdd); }
  static void SetOnViewAddValueCallback(ScriptFunction fn) { s_onViewAdd = std::move(fn); }
  static ScriptFunction GetOnViewRemoveValueCallback() { return LuaManager::CurrentFunction(s_onViewRemove); }
  static void SetOnViewRemoveValueCallback(ScriptFunction fn) { s_onViewRemove = std::move(fn); }
  static ScriptFunction GetOnViewUpdateValueCallback() { return LuaManager::CurrentFunction(s_onViewUpdate); }
  static void SetOnViewUpdateValueCallback(ScriptFunction fn) { s_onViewUpdate = std::move(fn); }
  static ScriptFunction GetOnAddViewCallback() { return LuaManager::CurrentFunction(s_onAddView); }
  static void SetOnAddViewCallback(ScriptFunction fn) { s_onAddView = std::move(fn); }

  // ---- entities and attributes ----

  // With CreateMainPlayerCallBack set: calls it, then moves the waiting record registrations onto
  // the main player when there is one. The position is not used.
  static void CreateEntity(const std::shared_ptr<NetObject>& obj, float x, float y, float z);
  static void RemoveEntity(std::int64_t objID);
  // Empties the waiting record registrations.
  static void Destory();
  static std::int64_t GetMainPlayerID();
  // Null without a main player.
  static Value GetMainPlayerProperty(const std::string& key);
  static Value GetProperty(const std::shared_ptr<NetObject>& obj, const std::string& key);
  static std::int64_t GetID(const std::shared_ptr<NetObject>& obj);
  static std::int32_t GetConfigID(const std::shared_ptr<NetObject>& obj);
  // Nothing for an empty callback or without a main player.
  static void RegisterMainPlayerPropertyChange(const ScriptFunction& cb);
  static void UnregisterMainPlayerPropertyChange(const ScriptFunction& cb);
  // Nothing when either is null.
  static void RegisterPropertyChange(const std::shared_ptr<NetObject>& obj, const ScriptFunction& cb);
  static void UnregisterPropertyChange(const std::shared_ptr<NetObject>& obj, const ScriptFunction& cb);

  // ---- container views ----

  static std::shared_ptr<NetView> GetMainPlayerView(std::int64_t viewID);
  // The view-creation task: OnAddViewCallback at once when set (else at the end of the frame, when
  // set by then), then the forwarding is installed.
  static void AddView(const std::shared_ptr<NetView>& view);
  // cb(slot, obj) until it returns false.
  static void EnumerateAll(const std::shared_ptr<NetView>& view, const ScriptFunction& cb);
  static void EnumerateOcuppied(const std::shared_ptr<NetView>& view, const ScriptFunction& cb);
  static std::int32_t GetViewCapacity(const std::shared_ptr<NetView>& view);
  static std::int32_t CountViewObject(const std::shared_ptr<NetView>& view);
  static std::shared_ptr<NetObject> GetViewObject(const std::shared_ptr<NetView>& view, std::int32_t index);
  // The forwarding callback becomes the view's one change callback; nothing for a null view.
  static void RegisterViewChange(const std::shared_ptr<NetView>& view);
  static void ViewObjectUpdate(std::int32_t viewID, std::int32_t index, const std::shared_ptr<NetObject>& obj);

  // ---- records; the forms ending in 2 take the object ----

  // Without a main player the registration waits under the name (replacing a waiting one). A nil
  // callback clears the name's listener (or its waiting registration) in both forms.
  static void RegisterRecordChangeCallBack(const std::string& name, const ScriptFunction& cb);
  static void RegisterRecordChangeCallBack2(const std::shared_ptr<NetObject>& obj, const std::string& name,
                                            const ScriptFunction& cb);
  static void SetRecordValue(const std::string& name, std::int32_t row, std::int32_t col, const Value& val);
  static void SetRecordValue2(const std::shared_ptr<NetObject>& obj, const std::string& name, std::int32_t row,
                              std::int32_t col, const Value& val);
  // -1 without a main player.
  static std::int32_t GetRecordColumnNum(const std::string& name);
  static std::int32_t GetRecordColumnNum2(const std::shared_ptr<NetObject>& obj, const std::string& name);
  static std::int32_t GetRecordRowNum(const std::string& name);
  static std::int32_t GetRecordRowNum2(const std::shared_ptr<NetObject>& obj, const std::string& name);
  // (columns, rows); (-1, -1) without a main player.
  static std::pair<std::int32_t, std::int32_t> GetRecordColumnNumAndRowNum(const std::string& name);
  static std::pair<std::int32_t, std::int32_t> GetRecordColumnNumAndRowNum2(const std::shared_ptr<NetObject>& obj,
                                                                           const std::string& name);
  // Null outside the record or without a main player.
  static Value GetRecordValue(const std::string& name, std::int32_t row, std::int32_t col);
  static Value GetRecordValue2(const std::shared_ptr<NetObject>& obj, const std::string& name, std::int32_t row,
                               std::int32_t col);

  // The record names waiting for a main player, stale ones dropped; for tests and diagnostics.
  static std::size_t WaitRegisterCount();
  // The listener registered on objects for a script function (equal for the same function).
  static NetObjectPropChangeCallback PropListenerFor(const ScriptFunction& cb);
  static NetObjectRecordChangeCallback RecordListenerFor(const ScriptFunction& cb);
  // The forwarding callback's body: Add and Remove reach the view callbacks, moves reach none.
  static void ForwardViewChange(NetView& view, NetViewChangeTypes changeType, std::int32_t index0,
                                std::int32_t index1, const std::shared_ptr<NetObject>& value);

 protected:
  // Nothing to set up: the server message handlers reach the statics whether or not the component
  // exists, and AddView creates it on first use for its task.
  void InitManager() override;

 private:
  // True for a function of the Lua host's current environment.
  static engine::Task AddViewTask(std::shared_ptr<NetView> view);
  static void CallAddView(const std::shared_ptr<NetView>& view);
  static void MoveWaitRegisters();

  static inline ScriptFunction s_createMainPlayer;
  static inline ScriptFunction s_onViewAdd;
  static inline ScriptFunction s_onViewRemove;
  static inline ScriptFunction s_onViewUpdate;
  static inline ScriptFunction s_onAddView;
  static inline std::map<std::string, ScriptFunction> m_WaitRegisters;
};

}  // namespace kx
