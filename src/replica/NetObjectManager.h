#pragma once
// The registry of everything replicated: the server scenes (only slot 0 is ever filled), the scene
// objects, the container views, the main player and the objects the client makes for itself. It
// resolves the ids server messages carry, and its virtual-record handlers fill the main player's
// client records from whole tables sent as one argument list.
//
// All state is class-level and exists from first use, before the singleton is created; the
// singleton's start makes the client's own object and scene 0 and empties the views on every new
// connection. Main thread only.
//
// Ids: a scene object id is the server's; a view-object id is described in NetObjectUtil.h; a
// client-made id is the counter n as the 32-bit value n | 0x80000000 read as signed and widened, so
// the first is -2147483647 and every client-made id has bit 31 set.

#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>

#include "core/GameEventCallback.h"
#include "core/ManagerTemplate.h"
#include "core/QuickList.h"
#include "core/Value.h"
#include "net/CustomMessageCallback.h"
#include "replica/NetObject.h"
#include "replica/NetScene.h"
#include "replica/NetView.h"

namespace kx {

class NetObjectManager : public ManagerTemplate<NetObjectManager> {
  KX_COMPONENT(NetObjectManager)

 public:
  // Scene slots 0 to 254. A scene index outside them throws IndexOutOfRangeException wherever a
  // slot is read; an empty slot logs a warning naming the index and does nothing.
  static constexpr std::int32_t SCENE_SLOT_COUNT = 255;

  // The client's own object (id 0, configuration 0), made when the manager starts; null before.
  static std::shared_ptr<NetObject> Client();

  // A new NetScene(0) in slot 0, which becomes the active slot.
  static void AddDefaultScene();
  // A new connection empties the view table; scenes and the main player stay.
  static void OnConnectedToServer(GameEventTypes eventType, const GameEventArgs& args);

  // A new object with the next client-made id; put in no table.
  static std::shared_ptr<NetObject> CreateClientObject(std::int32_t configID);
  static bool IsClientObject(std::int64_t id) { return (static_cast<std::uint64_t>(id) & 0x80000000u) != 0; }
  static std::int64_t ClientObjectId(std::int32_t counter) {
    return static_cast<std::int64_t>(static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) | 0x80000000u));
  }

  // The scene in the active slot; null after the error "NetObjectManager has an invalid active scene
  // index" when the slot is empty.
  static std::shared_ptr<NetScene> ActiveScene();
  static std::int32_t ActiveSceneIndex();

  // The cached main player, else looked up by id in the active scene (a hit is kept, a miss is
  // looked up again next time).
  static std::shared_ptr<NetObject> MainPlayer();
  static std::int64_t MainPlayerID();
  // Only while no main player id is set: the first id sticks until ClearMainPlayer.
  static void SetMainPlayerID(std::int64_t playerID);
  // Removes a cached main player from scene 0, then forgets the id and the cache.
  static void ClearMainPlayer();
  static bool IsMainPlayer(const NetObject* netObj);

  static std::shared_ptr<NetObject> GetSceneObject(std::int64_t objID);
  static std::shared_ptr<NetObject> GetSceneObject(std::int32_t sceneIndex, std::int64_t objID);
  // By kind: a scene object, a view slot (null outside 1 to the capacity or without the view), the
  // scene of the slot, or a view. The view kinds ignore the scene index.
  static std::shared_ptr<NetObject> GetNetObject(KXEngineProtocol::ObjectIDTypes type, std::int64_t objID);
  static std::shared_ptr<NetObject> GetNetObject(std::int32_t sceneIndex, KXEngineProtocol::ObjectIDTypes type,
                                                 std::int64_t objID);
  // Slot ident of the view; null without the view.
  static std::shared_ptr<NetObject> GetNetObject(E_VIEW_ID_DEF view_id, std::int32_t ident);

  static void AddSceneObject(std::int32_t sceneIndex, std::shared_ptr<NetObject> netObj);
  static void RemoveSceneObject(std::int32_t sceneIndex, const std::shared_ptr<NetObject>& netObj);
  static void RemoveSceneObject(std::int32_t sceneIndex, std::int64_t objID);

  // Stored under its id, replacing a view with the same id.
  static void AddView(std::shared_ptr<NetView> view);
  static void RemoveView(const std::shared_ptr<NetView>& view);
  static void RemoveView(std::int64_t viewID);
  static std::shared_ptr<NetView> GetView(std::int64_t viewID);
  static std::shared_ptr<NetView> GetView(E_VIEW_ID_DEF viewID) { return GetView(static_cast<std::int64_t>(viewID)); }
  static const std::unordered_map<std::int64_t, std::shared_ptr<NetView>>& Views();

  // Entering a scene: only index 0 does anything. Slot 0 keeps its scene (its attributes and the
  // scene objects stay) or gets a new one; the configuration id is set, the attributes applied, and
  // AddNetScene raised with (0, the scene).
  static void AddScene(std::int32_t index, std::int32_t configId, const NetObject::SetAttrEntries& propEntries);
  // Scene 0 is never removed; another filled slot raises RemoveNetScene, empties the shared
  // scene-object table and becomes empty.
  static void RemoveScene(std::int32_t index);
  static std::shared_ptr<NetScene> GetNetScene(std::int32_t sceneIndex);
  static void SetSceneProperties(std::int32_t sceneIndex, const NetObject::SetAttrEntries& propEntries);

  // Virtual records on the main player (ignored without one). The list: record name (string), start
  // row (Int32), column count (Int32), then the cells row after row; rows = (items after the header)
  // / columns, 0 for no columns. Rows inside the main player's current row count overwrite, the
  // others append. Finish then removes the old rows from start + rows on and sends the refresh
  // notice; Clear removes the client record. A negative start row, or a start row or a table beyond
  // NetObject::MAX_RECORD_ROWS, or a column count outside 0 to NetObject::MAX_RECORD_COLUMNS, fails
  // before anything changes.
  void OnVirtualRecordAdd(SERVER_CUSTOM_MESSAGE_ENUM msgType, QuickList<Value>& varList);
  void OnVirtualRecordFinish(SERVER_CUSTOM_MESSAGE_ENUM msgType, QuickList<Value>& varList);
  void OnVirtualRecordClear(SERVER_CUSTOM_MESSAGE_ENUM msgType, QuickList<Value>& varList);

 protected:
  void InitManager() override;

 private:
  static void ApplyVirtualRecord(QuickList<Value>& varList, bool finish);
};

}  // namespace kx
