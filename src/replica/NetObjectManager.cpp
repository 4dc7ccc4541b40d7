/*
 * Holds the manager's state in one struct behind State() and lets the class's static methods read
 * and change it. Scene calls pick a slot through Slot or FilledSlot and then go to NetScene, whose
 * object table is shared by all scenes; views sit in a map of their own. InitManager has to run
 * before Client() returns an object or a new connection empties the views. Virtual-record messages
 * take the longest path: read the header, find the main player, check the whole table, then write
 * the rows.
 */
#include "replica/NetObjectManager.h"

#include <algorithm>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/Logger.h"
#include "core/SingletonRegistry.h"
#include "net/QuickListReader.h"
#include "replica/NetObjectUtil.h"

namespace kx {

namespace {

// A default-constructed state is the cleared one, so a reset is a plain assignment. Zero in
// mainPlayerID means no main player is set.
struct ManagerState {
  // The last number handed out, not the next one: CreateClientObject increments before it builds
  // the id, so numbering begins at 1.
  std::int32_t clientObjectInstanceID = 0;
  std::shared_ptr<NetObject> client;
  std::unordered_map<std::int64_t, std::shared_ptr<NetView>> netViews;
  std::int64_t mainPlayerID = 0;
  // Filled by MainPlayer() on the first hit. It shares ownership, so taking the object out of the
  // scene table does not clear it; ClearMainPlayer or an accepted SetMainPlayerID does.
  std::shared_ptr<NetObject> mainPlayerCache;
  std::array<std::shared_ptr<NetScene>, NetObjectManager::SCENE_SLOT_COUNT> netScenes;
  std::int32_t activeSceneIndex = 0;
};

// Declared ahead because State() registers this function and the function itself calls State().
void ResetForTests();

ManagerState& State() {
  static ManagerState state;
  // A static initialiser runs once, so the reset is registered on the first call and not again;
  // the comma expression just gives the call a value to store.
  static const bool registered = (SingletonRegistry::Register(&ResetForTests), true);
  (void)registered;
  return state;
}

void ResetForTests() { State() = ManagerState(); }

// The slot itself; IndexOutOfRangeException outside the slots.
std::shared_ptr<NetScene>& Slot(std::int32_t sceneIndex) {
  // Tested while still signed: after the cast to size_t, -1 would be a huge index. 254 is the last
  // slot that passes.
  if (sceneIndex < 0 || sceneIndex >= NetObjectManager::SCENE_SLOT_COUNT) throw IndexOutOfRangeException();
  return State().netScenes[static_cast<std::size_t>(sceneIndex)];
}

// The slot's scene; null after a warning when the slot is empty.
NetScene* FilledSlot(std::int32_t sceneIndex) {
  // A bad index still throws here; null stands for an empty slot alone. The pointer is borrowed,
  // and the slot keeps ownership.
  NetScene* scene = Slot(sceneIndex).get();
  if (scene == nullptr) KX_LOGGER_WARNING_FORMAT("NetObjectManager has no scene in slot {0}", sceneIndex);
  return scene;
}

}  // namespace

void NetObjectManager::InitManager() {
  // The bus starts first in the game; making sure here lets the manager start on its own.
  GameEventManager::Instance();
  State().client = std::make_shared<NetObject>(std::int64_t{0}, std::int32_t{0});
  AddDefaultScene();
  // Registered last, when the client object and scene 0 already exist.
  GameEventManager::RegisterEvent(GameEventTypes::ConnectedToServer, &NetObjectManager::OnConnectedToServer);
}

std::shared_ptr<NetObject> NetObjectManager::Client() { return State().client; }

void NetObjectManager::AddDefaultScene() {
  // Replaces a scene already in the slot with a blank one. The scene objects are unaffected, since
  // their table belongs to the class and not to the scene.
  State().netScenes[0] = std::make_shared<NetScene>(0);
  State().activeSceneIndex = 0;
}

// Drops the table's references only. A view held elsewhere lives on and still counts towards the
// total of view slots until it is destroyed.
void NetObjectManager::OnConnectedToServer(GameEventTypes, const GameEventArgs&) { State().netViews.clear(); }

std::shared_ptr<NetObject> NetObjectManager::CreateClientObject(std::int32_t configID) {
  ManagerState& s = State();
  // Wraps like a 32-bit counter; bit 31 is set on every id whatever the counter holds.
  s.clientObjectInstanceID = static_cast<std::int32_t>(static_cast<std::uint32_t>(s.clientObjectInstanceID) + 1u);
  // The counter's top bit is lost in the id, so ids repeat after 2^31 objects: counter 0x7FFFFFFF
  // gives -1, 0x80000000 gives -2147483648, and 0x80000001 gives the first id again.
  return std::make_shared<NetObject>(ClientObjectId(s.clientObjectInstanceID), configID);
}

std::shared_ptr<NetScene> NetObjectManager::ActiveScene() {
  ManagerState& s = State();
  const auto& scene = Slot(s.activeSceneIndex);
  if (!scene) KX_LOGGER_ERROR("NetObjectManager has an invalid active scene index");
  return scene;
}

std::int32_t NetObjectManager::ActiveSceneIndex() { return State().activeSceneIndex; }

std::shared_ptr<NetObject> NetObjectManager::MainPlayer() {
  ManagerState& s = State();
  if (!s.mainPlayerCache) {
    // With an empty active slot ActiveScene logs its error and the cache stays null, so the next
    // call tries again.
    if (auto scene = ActiveScene()) s.mainPlayerCache = scene->GetSceneObject(s.mainPlayerID);
  }
  return s.mainPlayerCache;
}

std::int64_t NetObjectManager::MainPlayerID() { return State().mainPlayerID; }

void NetObjectManager::SetMainPlayerID(std::int64_t playerID) {
  ManagerState& s = State();
  if (s.mainPlayerID != 0) return;
  s.mainPlayerID = playerID;
  // Dropped so that the next MainPlayer() call looks up the new id.
  s.mainPlayerCache = nullptr;
}

void NetObjectManager::ClearMainPlayer() {
  ManagerState& s = State();
  // Without a cached object nothing is removed from the scene, even when an id is set; the id is
  // just forgotten.
  if (s.mainPlayerCache) {
    // The copy keeps the object alive through the removal event and the erase, even if a handler
    // resets the cache. The id is cleared afterwards, so handlers can still recognise the main
    // player.
    std::shared_ptr<NetObject> cached = s.mainPlayerCache;
    RemoveSceneObject(0, cached);
  }
  s.mainPlayerID = 0;
  s.mainPlayerCache = nullptr;
}

bool NetObjectManager::IsMainPlayer(const NetObject* netObj) {
  // The zero test matters because the client's own object and the scenes have id 0 and would
  // otherwise match while no main player is set.
  return netObj != nullptr && netObj->ID() != 0 && netObj->ID() == State().mainPlayerID;
}

std::shared_ptr<NetObject> NetObjectManager::GetSceneObject(std::int64_t objID) {
  return GetSceneObject(State().activeSceneIndex, objID);
}

std::shared_ptr<NetObject> NetObjectManager::GetSceneObject(std::int32_t sceneIndex, std::int64_t objID) {
  NetScene* scene = FilledSlot(sceneIndex);
  return scene ? scene->GetSceneObject(objID) : nullptr;
}

std::shared_ptr<NetObject> NetObjectManager::GetNetObject(KXEngineProtocol::ObjectIDTypes type, std::int64_t objID) {
  return GetNetObject(State().activeSceneIndex, type, objID);
}

std::shared_ptr<NetObject> NetObjectManager::GetNetObject(std::int32_t sceneIndex,
                                                          KXEngineProtocol::ObjectIDTypes type, std::int64_t objID) {
  switch (type) {
    case KXEngineProtocol::SceneObject:
      return GetSceneObject(sceneIndex, objID);
    case KXEngineProtocol::CViewObject: {
      auto view = GetView(NetObjectUtil::ViewIdOfViewObjectId(objID));
      if (!view) return nullptr;
      const std::uint32_t slot = NetObjectUtil::SlotOfViewObjectId(objID);
      // Compared unsigned, before the cast: a slot such as 0x80000001 would turn negative as an
      // int32. Slot 0 passes here and gets its null from GetViewObject.
      if (slot > static_cast<std::uint32_t>(view->Capacity())) return nullptr;
      return view->GetViewObject(static_cast<std::int32_t>(slot));
    }
    case KXEngineProtocol::Scene:
      // Reads the slot directly, so an empty one gives null without the warning that the
      // scene-object case logs.
      return Slot(sceneIndex);
    case KXEngineProtocol::CView:
      return GetView(objID);
    default:
      return nullptr;
  }
}

std::shared_ptr<NetObject> NetObjectManager::GetNetObject(E_VIEW_ID_DEF view_id, std::int32_t ident) {
  auto view = GetView(view_id);
  return view ? view->GetViewObject(ident) : nullptr;
}

void NetObjectManager::AddSceneObject(std::int32_t sceneIndex, std::shared_ptr<NetObject> netObj) {
  if (NetScene* scene = FilledSlot(sceneIndex)) scene->AddSceneObject(std::move(netObj));
}

void NetObjectManager::RemoveSceneObject(std::int32_t sceneIndex, const std::shared_ptr<NetObject>& netObj) {
  NetScene* scene = FilledSlot(sceneIndex);
  // The slot is tested before the object, so a null object with an empty slot ends in a warning
  // and not in an exception.
  if (scene == nullptr) return;
  if (!netObj) throw NullReferenceException();
  scene->RemoveSceneObject(netObj->ID());
}

void NetObjectManager::RemoveSceneObject(std::int32_t sceneIndex, std::int64_t objID) {
  if (NetScene* scene = FilledSlot(sceneIndex)) scene->RemoveSceneObject(objID);
}

void NetObjectManager::AddView(std::shared_ptr<NetView> view) {
  if (!view) throw ArgumentNullException("Value cannot be null.", "view");
  const std::int64_t id = view->ID();
  // A replaced view is destroyed here if nothing else holds it, which gives its slots back to the
  // total.
  State().netViews[id] = std::move(view);
}

void NetObjectManager::RemoveView(const std::shared_ptr<NetView>& view) {
  if (!view) throw ArgumentNullException("Value cannot be null.", "view");
  RemoveView(view->ID());
}

void NetObjectManager::RemoveView(std::int64_t viewID) { State().netViews.erase(viewID); }

std::shared_ptr<NetView> NetObjectManager::GetView(std::int64_t viewID) {
  const auto& views = State().netViews;
  auto it = views.find(viewID);
  return it == views.end() ? nullptr : it->second;
}

const std::unordered_map<std::int64_t, std::shared_ptr<NetView>>& NetObjectManager::Views() {
  // The live table, not a copy. AddView, RemoveView and a new connection change it, so iterators
  // may not survive those calls.
  return State().netViews;
}

void NetObjectManager::AddScene(std::int32_t index, std::int32_t configId,
                                const NetObject::SetAttrEntries& propEntries) {
  if (index != 0) return;
  auto& slot = Slot(0);
  if (!slot) slot = std::make_shared<NetScene>(0);
  // A second owner, so the scene outlives its event even if a handler replaces the slot.
  std::shared_ptr<NetScene> scene = slot;
  scene->SetConfigID(configId);
  scene->SetProperites(propEntries);
  // Raised last, so handlers find the configuration id and the attributes already set.
  GameEventManager::RaiseEvent(GameEventTypes::AddNetScene, {Value(std::int32_t{0}), Value::FromObject(scene)});
}

void NetObjectManager::RemoveScene(std::int32_t index) {
  // The bounds check comes first: index 300 throws, while index 0 or an empty slot returns
  // quietly.
  auto& slot = Slot(index);
  if (index == 0 || !slot) return;
  // The move leaves the slot null before the event, so handlers already see it empty while the
  // scene itself is still alive.
  std::shared_ptr<NetScene> scene = std::move(slot);
  GameEventManager::RaiseEvent(GameEventTypes::RemoveNetScene, {Value(index), Value::FromObject(scene)});
  // Runs after the event, so handlers can still look objects up. Objects added through scene 0 go
  // too, without an event of their own.
  NetScene::ClearSceneObjects();
}

std::shared_ptr<NetScene> NetObjectManager::GetNetScene(std::int32_t sceneIndex) { return Slot(sceneIndex); }

void NetObjectManager::SetSceneProperties(std::int32_t sceneIndex, const NetObject::SetAttrEntries& propEntries) {
  if (NetScene* scene = FilledSlot(sceneIndex)) scene->SetProperites(propEntries);
}

// ---- virtual records ----

void NetObjectManager::OnVirtualRecordAdd(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>& varList) {
  // Rows past the end of this message stay, so a table can come in parts: an add of rows 0 to 99,
  // then a finish from row 100 with 20 rows, leaves 120.
  ApplyVirtualRecord(varList, false);
}

void NetObjectManager::OnVirtualRecordFinish(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>& varList) {
  ApplyVirtualRecord(varList, true);
}

void NetObjectManager::OnVirtualRecordClear(SERVER_CUSTOM_MESSAGE_ENUM, QuickList<Value>& varList) {
  QuickListReader reader(varList);
  std::optional<std::string_view> name = reader.ReadNextString();
  // Tested before the main player is looked up, so a message without a name throws even when there
  // is no player to change.
  if (!name) throw ArgumentNullException("Value cannot be null.", "recName");
  auto main = MainPlayer();
  if (!main) return;
  main->ClearRecord(std::string(*name));
}

void NetObjectManager::ApplyVirtualRecord(QuickList<Value>& varList, bool finish) {
  QuickListReader reader(varList);
  std::optional<std::string_view> nameView = reader.ReadNextString();
  const std::int32_t start = reader.ReadNextInt32();
  const std::int32_t columns = reader.ReadNextInt32();
  // Taken right after the three header reads, this is the index of the first cell, and the row
  // arithmetic below counts from it.
  const std::int32_t position = reader.Position();
  if (!nameView) throw ArgumentNullException("Value cannot be null.", "recName");
  const std::string name(*nameView);
  // Whole rows only: 10 cells in 4 columns make 2 rows and the last 2 cells are ignored. Zero
  // columns would divide by zero; they give no rows, so a finish from row 0 then empties the
  // record.
  const std::int32_t rows = columns == 0 ? 0 : (reader.Length() - position) / columns;

  auto main = MainPlayer();
  if (!main) return;

  // The start row and the table come from the server: bounded before any row is touched.
  if (start < 0 || start > NetObject::MAX_RECORD_ROWS || rows > NetObject::MAX_RECORD_ROWS || columns < 0 ||
      columns > NetObject::MAX_RECORD_COLUMNS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A virtual record {0} from row {1} with {2} columns is outside the bounds of {3} rows and {4} "
                    "columns",
                    name, start, columns, NetObject::MAX_RECORD_ROWS, NetObject::MAX_RECORD_COLUMNS),
        "varList");
  }
  // Both loops below split overwriting from appending at this number, so it must not follow the
  // rows being added.
  const std::int32_t held = main->GetRecordRowNum(name);  // before any change
  // Checked whole before the first row changes: rows it appends (the record bound and the cells
  // total) and rows it overwrites (each as wide as the message's rows).
  const auto& client = main->ClientRecords();
  auto it = client.find(name);
  const NetObject::Record* own = it == client.end() ? nullptr : &it->second;
  const std::int64_t clientRows = own ? static_cast<std::int64_t>(own->size()) : 0;
  std::int64_t appended = 0;
  std::int64_t cells = 0;
  // With 5 rows held, start 3, 4 rows and 2 columns, rows 3 and 4 overwrite while 5 and 6 append:
  // appended is 2 and cells is 2 * (1 + 2) = 6.
  for (std::int32_t i = 0; i < rows; ++i) {
    const std::int64_t row = static_cast<std::int64_t>(start) + i;
    if (row >= held) {
      ++appended;
      cells += 1 + columns;
    } else if (own && row < clientRows) {
      const NetObject::RowPtr& cellsOfRow = (*own)[static_cast<std::size_t>(row)];
      if (!cellsOfRow) {
        // A null row needs its cells counted, but not the extra one that an appended row costs.
        cells += columns;
      } else if (cellsOfRow->size() < static_cast<std::size_t>(columns)) {
        // An existing row narrower than the message fails here, before any write; a wider one
        // passes.
        throw IndexOutOfRangeException();
      }
    }
  }
  if (clientRows + appended > NetObject::MAX_RECORD_ROWS) {
    throw ArgumentOutOfRangeException(fmt::format("A virtual record {0} of {1} rows is beyond the bound of {2} rows",
                                                  name, clientRows + appended, NetObject::MAX_RECORD_ROWS),
                                      "varList");
  }
  // A message that adds no cells passes even with the total at its bound, and landing exactly on
  // the bound is allowed.
  if (cells > 0 && NetObject::TotalRecordCells() + cells > NetObject::MAX_TOTAL_RECORD_CELLS) {
    throw ArgumentOutOfRangeException(
        fmt::format("A virtual record {0} of {1} cells would pass the replica's total of {2} cells", name, cells,
                    NetObject::MAX_TOTAL_RECORD_CELLS),
        "varList");
  }

  for (std::int32_t i = 0; i < rows; ++i) {
    // With the cells starting at 3 and 4 columns, row 1 of the message starts at 3 + 1 * 4 = 7.
    const std::int32_t from = position + i * columns;
    if (start + i < held) {
      main->SetRecordRow(name, start + i, varList, from, columns);
    } else {
      // No row number is passed, so the place of an appended row comes from the order of these
      // calls.
      main->AddRecordRow(name, varList, from, columns);
    }
  }
  if (!finish) return;
  // Every old row from the end of the message on goes, in one move.
  const std::int32_t end = start + rows;
  // With 10 rows held and 6 sent from row 0, end is 6 and rows 6 to 9 go. When the message reaches
  // the old end or passes it, nothing is left to remove.
  if (end < held) main->RemoveRecordRows(name, end, held - end);
  // Sent after the removal, so the notice describes the finished table, and sent even when no row
  // changed.
  main->OnClientRecordRefreshed(name);
}

}  // namespace kx
