#include "net/NetworkManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/QuickList.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Log.h"
#include "engine/core/Stopwatch.h"
#include "net/EventMessage.h"
#include "net/GameSocket.h"
#include "net/QuickListSend.h"
#include "net/SceneManager.h"
#include "protocol/VarListTypes.h"
#include "replica/LuaVoManager.h"
#include "replica/NetObject.h"
#include "replica/NetObjectManager.h"
#include "replica/NetScene.h"
#include "replica/NetView.h"
#include "replica/VarListUtil.h"

namespace kx {

namespace {

namespace pb = KXEngineProtocol;
using E = GameEventTypes;

constexpr SERVER_CUSTOM_MESSAGE_ENUM kSystemIds[] = {
    SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_FINISH,
    SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_CLEAR,
    SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_VIRTUAL_RECORD_ADD,
    SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME,
};

void ResetForTests();

// The manager's static state.
struct NetState {
  NetState() { SingletonRegistry::Register(&ResetForTests); }

  std::unique_ptr<GameSocket> socket;
  std::optional<std::string> loginString;
  // The subscriptions are made once for the process: a manager made again after its object was
  // destroyed finds them in place.
  bool subscribed = false;

  NetworkManager::CallbackMap eventMap;        // the system's own callbacks
  NetworkManager::CallbackMap customEventMap;  // script callbacks
  std::deque<std::unique_ptr<CustomMessageTask>> serverCustomMsgTasks;
  std::size_t waitingBytes = 0;  // encoded bytes the waiting tasks hold
  bool dropping = false;         // the last message offered was dropped (its error line is written)
  engine::Stopwatch taskStopwatch;
  std::deque<std::unique_ptr<CustomMessageTask>> freeTasks;

  // Sends may come from any thread; the reused message is refilled and framed under this lock.
  std::mutex customMsgLock;
  pb::ClientCustomMsg customMsg;
};

// Never destroyed: the socket lives for the process, and its I/O thread is not joined at exit,
// where it could be waiting for a main thread that no longer dispatches events.
NetState& State() {
  static NetState* state = new NetState();
  return *state;
}

void ResetForTests() {
  NetState& s = State();
  s.socket.reset();
  s.loginString.reset();
  s.subscribed = false;
  s.eventMap.clear();
  s.customEventMap.clear();
  s.serverCustomMsgTasks.clear();
  s.waitingBytes = 0;
  s.dropping = false;
  s.freeTasks.clear();
  s.taskStopwatch.Reset();
  std::lock_guard lock(s.customMsgLock);
  s.customMsg.Clear();
}

// Registered before anything runs, so that between tests the socket (and its I/O thread, which
// may still be raising the end of an old connection) goes before the event bus is reset.
[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&ResetForTests), true);

void Send(const google::protobuf::Message& msg) {
  if (GameSocket* socket = State().socket.get()) socket->Send(msg);
}

// An id's list, or null; unlike GetCallbackList nothing is made for an id without one.
NetworkManager::CallbackList* FindCallbacks(NetworkManager::CallbackMap& map, int msgType) {
  const auto it = map.find(msgType);
  return it == map.end() ? nullptr : &it->second;
}

// Each list is read once, when its turn comes: registrations made by a callback count from the
// next message on.
void RunTask(int msgType, const pb::ServerCustomMsg& msg) {
  const NetworkManager::CallbackList* found = FindCallbacks(State().eventMap, msgType);
  const NetworkManager::CallbackList own = found != nullptr ? *found : NetworkManager::CallbackList();
  if (!own.empty()) {
    // The system's own callbacks take the arguments behind the command id as boxed values, in
    // the kinds the value conversion gives them (BYTE unsigned 8-bit, WORD signed 16-bit, QWORD
    // and OBJECT signed 64-bit...), so the server clock reads its two times at index 0 and 1.
    const auto& items = msg.customargs().args();
    QuickList<Value> varList(std::max(items.size() - 1, 1));
    for (int i = 1; i < items.size(); ++i) varList.Add(VarListUtil::ToObject(items[i]));
    for (const CustomMessageCallback& callback : own) callback.Invoke(msgType, varList);
  }
  // Found again after the system's callbacks, which may have changed the script registry.
  found = FindCallbacks(State().customEventMap, msgType);
  if (found == nullptr) return;
  const NetworkManager::CallbackList scripts = *found;
  for (const CustomMessageCallback& callback : scripts) callback.Invoke(msgType, msg);
}

// Room for `count` more waiting messages of `bytes` in all; else one error line for the run of
// drops that this one starts.
bool AdmitWaiting(std::size_t count, std::size_t bytes, const char* what) {
  NetState& s = State();
  const std::size_t waiting = s.serverCustomMsgTasks.size();
  if (waiting + count <= static_cast<std::size_t>(NetworkManager::MAX_WAITING_TASKS) &&
      bytes <= NetworkManager::MAX_WAITING_BYTES - s.waitingBytes) {
    s.dropping = false;
    return true;
  }
  if (!s.dropping) {
    s.dropping = true;
    engine::Log::Error(fmt::format(
        "{0} dropped: {1} custom messages of {2} bytes wait already, and the bound is {3} messages and {4} bytes "
        "(more are dropped without a line until there is room)",
        what, waiting, s.waitingBytes, NetworkManager::MAX_WAITING_TASKS, NetworkManager::MAX_WAITING_BYTES));
  }
  return false;
}

// Queues one message whose command id is known, holding `bytes` of the waiting total.
void QueueTask(int msgType, std::shared_ptr<const pb::ServerCustomMsg> msg, std::size_t bytes) {
  NetState& s = State();
  std::unique_ptr<CustomMessageTask> task;
  if (s.freeTasks.empty()) {
    task = std::make_unique<CustomMessageTask>();
  } else {
    task = std::move(s.freeTasks.front());
    s.freeTasks.pop_front();
  }
  task->msgType = msgType;
  task->msg = std::move(msg);
  task->bytes = bytes;
  s.waitingBytes += bytes;
  s.serverCustomMsgTasks.push_back(std::move(task));
}

// The scene index a message names, checked before the replica reads a slot with it.
void CheckSceneIndex(std::int32_t sceneIndex, const char* message) {
  if (sceneIndex < 0 || sceneIndex >= NetObjectManager::SCENE_SLOT_COUNT) {
    throw ArgumentOutOfRangeException(fmt::format("{0} names scene {1}, outside the scene slots 0 to {2}", message,
                                                  sceneIndex, NetObjectManager::SCENE_SLOT_COUNT - 1),
                                      "SyncDataDomainType");
  }
}

// A view slot a message names: beyond the bound of any view it is a faulty message, not a slot
// outside this view's capacity (which the view ignores).
void CheckViewSlot(std::int32_t slot, const char* message) {
  if (slot < 0 || slot > NetView::MAX_VIEW_SLOTS) {
    throw ArgumentOutOfRangeException(
        fmt::format("{0} names view slot {1}, outside the bound of 0 to {2}", message, slot, NetView::MAX_VIEW_SLOTS),
        "ObjIndex");
  }
}

// A message without the part that names its target is dropped: its default would read as object 0.
template <class Part>
const Part& Required(bool present, const Part& part, const char* message, const char* field) {
  if (!present) throw ArgumentException(fmt::format("{0} has no {1}: the message is dropped", message, field), field);
  return part;
}

// The target of a record message; null when the replica holds none.
std::shared_ptr<NetObject> RecordTarget(const pb::RecOpTarget& rec, const char* message) {
  // The view kinds ignore the scene index; the others read a slot with it.
  if (rec.objidtype() == pb::SceneObject || rec.objidtype() == pb::Scene) {
    CheckSceneIndex(rec.syncdatadomaintype(), message);
  }
  return NetObjectManager::GetNetObject(rec.syncdatadomaintype(), rec.objidtype(), rec.objid());
}

// Adding one scene object: only domain 0, and only while the main player's own object is not
// there yet (the object is built and filled first either way).
void AddSceneObject(std::int32_t domain, const pb::AddSceneObjectMsg& msg) {
  if (domain != 0) return;
  auto obj = std::make_shared<NetObject>(msg.objid(), msg.objcfgid());
  obj->SetProperites(msg.objattrs());
  if (NetObjectManager::MainPlayer()) return;
  NetObjectManager::AddSceneObject(0, obj);
  const pb::Position& pos = msg.objpos();  // the default instance reads 0, 0, 0
  LuaVoManager::CreateEntity(obj, pos.x(), pos.y(), pos.z());
}

template <class Callback, class Slot>
void RemoveLastEqual(NetworkManager::CallbackList& list, const Callback& callback, Slot slot) {
  for (std::size_t i = list.size(); i-- > 0;) {
    if (list[i].*slot == callback) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
  }
}

}  // namespace

// --- manager ------------------------------------------------------------------------------------

void NetworkManager::InitManager() {
  NetState& s = State();
  m_ownsSocket = true;
  // The bus takes subscriptions only once its manager exists.
  GameEventManager::Instance();
  if (!s.socket) s.socket = std::make_unique<GameSocket>();

  if (!s.subscribed) {
    s.subscribed = true;
    for (const Subscription& sub : Subscriptions()) GameEventManager::RegisterEvent(sub.eventType, sub.handler);
  }

  InitCustomMessageDispatcher();
}

std::span<const NetworkManager::Subscription> NetworkManager::Subscriptions() {
  using N = NetworkManager;
  static constexpr Subscription kSubscriptions[] = {
      {E::EngineSetLoginString, &N::HandleSetLoginString},
      {E::EngineDeclarePropertyTable, &N::HandleDeclarePropertyTable},
      {E::EngineDeclareRecordTable, &N::HandleDeclareRecordTable},
      {E::EngineEnterScene, &N::HandleEnterScene},
      {E::EngineLeaveScene, &N::HandleLeaveScene},
      {E::EngineAddSceneObject, &N::HandleAddSceneObject},
      {E::EngineSetSceneProperty, &N::HandleSetSceneProperty},
      {E::EngineSetObjectProperty, &N::HandleSetObjectProperty},
      {E::EngineCreateView, &N::HandleCreateView},
      {E::EngineDeleteView, &N::HandleDeleteView},
      {E::EngineSetViewPropery, &N::HandleSetViewPropery},
      {E::EngineViewAdd, &N::HandleViewAdd},
      {E::EngineViewRemove, &N::HandleViewRemove},
      {E::EngineViewChange, &N::HandleViewChange},
      {E::EngineRecordAddRow, &N::HandleRecordAddRow},
      {E::EngineRecordRemoveRow, &N::HandleRecordRemoveRow},
      {E::EngineRecordSetValue, &N::HandleRecordSetValue},
      {E::EngineRecordClear, &N::HandleRecordClear},
      {E::EngineServerCustom, &N::HandleServerCustom},
      {E::EngineBatchServerCustom, &N::HandleBatchServerCustom},
      {E::EngineSetMultiObjectProp, &N::HandleSetMultiObjectProp},
      {E::EngineAddMultiSceneObject, &N::HandleAddMultiSceneObject},
      {E::EngineRemoveMultiSceneObject, &N::HandleRemoveMultiSceneObject},
      {E::EngineIdle, &N::HandleIdle},
  };
  return kSubscriptions;
}

// Replaces the base's destruction step: the singleton is not marked as quitting, so a later
// Instance() makes a new manager over the same static state (socket, registries, subscriptions)
// instead of leaving the session without its per-frame step.
void NetworkManager::OnDestroy() {
  // Only the live instance owns the connection; a duplicate's teardown leaves it alone.
  if (m_ownsSocket) {
    m_ownsSocket = false;
    if (GameSocket* socket = State().socket.get()) socket->OnClose();
  }
}

void NetworkManager::Update() { ExecuteServerCustom(); }

GameSocket* NetworkManager::Socket() { return State().socket.get(); }

bool NetworkManager::Connected() {
  GameSocket* socket = State().socket.get();
  return socket != nullptr && socket->State() == GameSocketStates::Connected;
}

const std::optional<std::string>& NetworkManager::LoginString() { return State().loginString; }

void NetworkManager::Connect(const std::string& host, int port) {
  if (GameSocket* socket = State().socket.get()) socket->Connect(host, port);
}

void NetworkManager::Disconnect() {
  if (GameSocket* socket = State().socket.get()) socket->Disconnect();
}

void NetworkManager::UnregisterHandlers() {
  GameEventManager::UnregisterEvent(E::EngineSetLoginString, &NetworkManager::HandleSetLoginString);
}

void NetworkManager::HandleSetLoginString(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  State().loginString = MessageArg<pb::LoginTokenMsg>(args)->token();
}

// --- server message handlers -------------------------------------------------------------------

void NetworkManager::HandleDeclarePropertyTable(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::DeclareAttrDictMsg>(args);
  if (msg->syncdatadomaintype() <= 0) NetObject::DeclareProperties(msg->attrtable());
}

void NetworkManager::HandleDeclareRecordTable(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::DeclareRecDictMsg>(args);
  if (msg->syncdatadomaintype() <= 0) NetObject::DeclareRecords(msg->recdict());
}

void NetworkManager::HandleEnterScene(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::EnterSceneMsg>(args);
  if (msg->syncdatadomaintype() == 0) {
    NetObjectManager::SetMainPlayerID(msg->objid());
    NetObjectManager::AddScene(0, msg->scenecfgid(), msg->objattrs());
  }
  SceneManager::LoadLevel(msg->scenecfgid());
}

void NetworkManager::HandleLeaveScene(GameEventTypes, const GameEventArgs& args) {
  MessageArg<pb::LeaveSceneMsg>(args);
  SceneManager::LeaveLevel();
}

void NetworkManager::HandleAddSceneObject(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::AddSceneObjectMsg>(args);
  AddSceneObject(msg->syncdatadomaintype(), *msg);
}

void NetworkManager::HandleSetSceneProperty(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::SetSceneAttrMsg>(args);
  // An index outside the slots is no scene, like an empty slot.
  const std::int32_t index = msg->syncdatadomaintype();
  if (index < 0 || index >= NetObjectManager::SCENE_SLOT_COUNT) return;
  if (const auto scene = NetObjectManager::GetNetScene(index)) scene->SetProperites(msg->objattrs());
}

void NetworkManager::HandleSetObjectProperty(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::SetObjectAttrMsg>(args);
  const pb::SetObjectAttrEntry& info =
      Required(msg->has_setattrinfo(), msg->setattrinfo(), "SetObjectAttrMsg", "SetAttrInfo");
  const std::shared_ptr<NetObject> obj = NetObjectManager::GetNetObject(msg->objidtype(), info.objid());
  if (!obj) return;
  obj->SetProperites(info.objattrs());
  // An object in a view carries the view's id.
  const auto view = NetObjectManager::GetView(static_cast<std::int64_t>(static_cast<std::int32_t>(obj->ID())));
  if (!view) return;
  // The scripts get the view id as the low 32 bits of the object's id.
  LuaVoManager::ViewObjectUpdate(static_cast<std::int32_t>(static_cast<std::uint32_t>(obj->ID())),
                                 view->IndexOf(obj.get()), obj);
}

void NetworkManager::HandleCreateView(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::CreateCViewMsg>(args);
  // The view refuses a capacity beyond its bound before allocating its slots.
  auto view = std::make_shared<NetView>(msg->cviewid(), msg->cap());
  view->SetProperites(msg->objattrs());
  NetObjectManager::AddView(view);
  LuaVoManager::AddView(view);
}

void NetworkManager::HandleDeleteView(GameEventTypes, const GameEventArgs& args) {
  NetObjectManager::RemoveView(static_cast<std::int64_t>(MessageArg<pb::DeleteCViewMsg>(args)->cviewid()));
}

void NetworkManager::HandleSetViewPropery(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::SetViewAttrMsg>(args);
  if (const auto view = NetObjectManager::GetView(static_cast<std::int64_t>(msg->cviewid()))) {
    view->SetProperites(msg->objattrs());
  }
}

void NetworkManager::HandleViewAdd(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::CViewAddMsg>(args);
  CheckViewSlot(msg->objindex(), "CViewAddMsg");
  const auto view = NetObjectManager::GetView(static_cast<std::int64_t>(msg->cviewid()));
  if (!view) return;
  auto obj = std::make_shared<NetObject>(static_cast<std::int64_t>(msg->cviewid()), msg->configid());
  obj->SetProperites(msg->objattrs());
  view->AddViewObject(msg->objindex(), std::move(obj));
}

void NetworkManager::HandleViewRemove(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::CViewRemoveMsg>(args);
  CheckViewSlot(msg->objindex(), "CViewRemoveMsg");
  if (const auto view = NetObjectManager::GetView(static_cast<std::int64_t>(msg->cviewid()))) {
    view->RemoveViewObject(msg->objindex());
  }
}

void NetworkManager::HandleViewChange(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::ObjInCViewPosChangeMsg>(args);
  CheckViewSlot(msg->oldobjindex(), "ObjInCViewPosChangeMsg");
  CheckViewSlot(msg->newobjindex(), "ObjInCViewPosChangeMsg");
  if (const auto view = NetObjectManager::GetView(static_cast<std::int64_t>(msg->cviewid()))) {
    view->MoveViewObject(msg->oldobjindex(), msg->newobjindex());
  }
}

void NetworkManager::HandleRecordAddRow(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::RecAddRowMsg>(args);
  Required(msg->has_rec(), msg->rec(), "RecAddRowMsg", "Rec");
  if (const auto obj = RecordTarget(msg->rec(), "RecAddRowMsg")) {
    obj->AddRecordRow(msg->rec().recindex(), msg->row(), msg->rowcount(), msg->data().args());
  }
}

void NetworkManager::HandleRecordRemoveRow(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::RecRmRowMsg>(args);
  Required(msg->has_rec(), msg->rec(), "RecRmRowMsg", "Rec");
  if (const auto obj = RecordTarget(msg->rec(), "RecRmRowMsg")) obj->RemoveRecordRow(msg->rec().recindex(), msg->row());
}

void NetworkManager::HandleRecordSetValue(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::RecChangeMsg>(args);
  Required(msg->has_rec(), msg->rec(), "RecChangeMsg", "Rec");
  const auto obj = RecordTarget(msg->rec(), "RecChangeMsg");
  if (!obj) return;
  // Checked whole (rows, columns, values) before the first entry is set.
  obj->SetRecordValues(msg->rec().recindex(), msg->data());
}

void NetworkManager::HandleRecordClear(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::ClearRecMsg>(args);
  Required(msg->has_rec(), msg->rec(), "ClearRecMsg", "Rec");
  if (const auto obj = RecordTarget(msg->rec(), "ClearRecMsg")) obj->ClearRecord(msg->rec().recindex());
}

void NetworkManager::HandleSetMultiObjectProp(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::SetMultiObjAttrsMsg>(args);
  const std::int32_t sceneIndex = msg->syncdatadomaintype();
  for (const pb::SetObjectAttrMsg& entry : msg->setobjectattrmsgs()) {
    Required(entry.has_setattrinfo(), entry.setattrinfo(), "SetMultiObjAttrsMsg", "SetAttrInfo");
  }
  for (const pb::SetObjectAttrMsg& entry : msg->setobjectattrmsgs()) {
    if (entry.objidtype() == pb::SceneObject || entry.objidtype() == pb::Scene) {
      CheckSceneIndex(sceneIndex, "SetMultiObjAttrsMsg");
    }
    const auto obj = NetObjectManager::GetNetObject(sceneIndex, entry.objidtype(), entry.setattrinfo().objid());
    if (obj) obj->SetProperites(entry.setattrinfo().objattrs());
  }
}

void NetworkManager::HandleAddMultiSceneObject(GameEventTypes, const GameEventArgs& args) {
  const auto msg = MessageArg<pb::AddMoreObjectMsg>(args);
  for (const pb::AddSceneObjectMsg& entry : msg->addsceneobjmsgs()) AddSceneObject(msg->syncdatadomaintype(), entry);
}

void NetworkManager::HandleRemoveMultiSceneObject(GameEventTypes, const GameEventArgs& args) {
  MessageArg<pb::RemoveMoreObjectMsg>(args);
}

void NetworkManager::HandleIdle(GameEventTypes, const GameEventArgs& args) {
  MessageArg<pb::TimeChkMsg>(args);
  SendTimeChkMsg();
}

// --- fixed requests -----------------------------------------------------------------------------

void NetworkManager::SendDefaultLoginRequest(const std::string& account, const std::string& password) {
  if (!State().socket) return;
  pb::LoginRequestMsg msg;
  msg.set_account(account);
  msg.set_accounttoken(password);
  Send(msg);
}

void NetworkManager::SendLoginRequestWithSession(const std::string& account, int distinctSrvId,
                                                 const std::string& sessionId, const std::string& reconnectToken,
                                                 int oprId) {
  if (!State().socket) return;
  pb::LoginRequestWithSessionMsg msg;
  msg.set_account(account);
  msg.set_distinctsrvid(distinctSrvId);
  msg.set_sessionid(sessionId);
  msg.set_reconnecttoken(reconnectToken);
  msg.set_oprid(oprId);
  Send(msg);
}

void NetworkManager::CreateRole(int slot, const std::string& name, int configId, const std::string& country) {
  if (!State().socket) return;
  pb::CreateRoleRequestMsg msg;
  msg.set_roleindex(slot);
  msg.set_rolename(name);
  pb::VarList* args = msg.mutable_customargs();
  // The configuration id goes as the int it is, under the BYTE tag.
  pb::VarListItem* config = args->add_args();
  config->set_type(pb::BYTE);
  config->set_intval(configId);
  *args->add_args() = VarListTypes::String(country);
  Send(msg);
}

void NetworkManager::ChooseRole(std::int64_t guid) {
  if (!State().socket) return;
  pb::ChooseRoleRequestMsg msg;
  msg.set_rguid(guid);
  Send(msg);
}

void NetworkManager::DeleteRole(std::int64_t guid) {
  if (!State().socket) return;
  pb::DeleteRoleRequestMsg msg;
  msg.set_rguid(guid);
  Send(msg);
}

// Both have empty bodies: the shared instances are the default ones.
void NetworkManager::SendReady() { Send(pb::ClientReadyMsg::default_instance()); }

void NetworkManager::SendTimeChkMsg() { Send(pb::AckSrvTimeChkMsg::default_instance()); }

// --- server custom messages ---------------------------------------------------------------------

void NetworkManager::InitCustomMessageDispatcher() {
  for (SERVER_CUSTOM_MESSAGE_ENUM id : kSystemIds) GetCallbackList(static_cast<int>(id));
}

void NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM msgType, CustomMessageExplicitCallback callback) {
  try {
    if (!callback) throw ArgumentNullException("Value cannot be null.", "callback");
    GetCallbackList(static_cast<int>(msgType)).emplace_back(std::move(callback));
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
}

void NetworkManager::RegisterServerCustom(int msgType, CustomMessageImplicitCallbackEx callback) {
  try {
    if (!callback) throw ArgumentNullException("Value cannot be null.", "callback");
    GetCustomCallbackList(msgType).emplace_back(std::move(callback));
  } catch (const std::exception& e) {
    engine::Log::Exception(e);
  }
}

void NetworkManager::UnregisterServerCustom(int msgType, CustomMessageImplicitCallbackEx callback) {
  if (CallbackList* list = FindCallbacks(State().customEventMap, msgType)) {
    RemoveLastEqual(*list, callback, &CustomMessageCallback::explicitCallbackEx);
  }
}

void NetworkManager::UnregisterServerCustom(int msgType, CustomMessageImplicitCallback callback) {
  if (CallbackList* list = FindCallbacks(State().eventMap, msgType)) {
    RemoveLastEqual(*list, callback, &CustomMessageCallback::implicitCallback);
  }
}

void NetworkManager::ClearServerCustom() { State().customEventMap.clear(); }

void NetworkManager::HandleServerCustom(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  ExecuteCustom(MessageArg<pb::ServerCustomMsg>(args));
}

void NetworkManager::HandleBatchServerCustom(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  const std::shared_ptr<const pb::ServerBatchCustomMsg> batch = MessageArg<pb::ServerBatchCustomMsg>(args);
  // Each task shares the batch rather than copying its message out, so the batch stays whole until
  // its last task is spent: that task holds the batch's bytes of the waiting total. A batch is
  // taken whole or dropped whole.
  std::size_t count = 0;
  for (const pb::ServerCustomMsg& msg : batch->servercustommsgs()) {
    if (VarListTypes::CommandId(msg.customargs())) ++count;
  }
  if (count == 0) return;
  const std::size_t bytes = batch->ByteSizeLong();
  if (!AdmitWaiting(count, bytes, "A batch of custom messages")) return;
  std::size_t left = count;
  for (const pb::ServerCustomMsg& msg : batch->servercustommsgs()) {
    const std::optional<std::int32_t> id = VarListTypes::CommandId(msg.customargs());
    if (!id) continue;
    --left;
    QueueTask(*id, std::shared_ptr<const pb::ServerCustomMsg>(batch, &msg), left == 0 ? bytes : 0);
  }
}

void NetworkManager::ExecuteCustom(std::shared_ptr<const pb::ServerCustomMsg> msg) {
  if (!msg) return;
  const std::optional<std::int32_t> id = VarListTypes::CommandId(msg->customargs());
  if (!id) return;
  const std::size_t bytes = msg->ByteSizeLong();
  if (!AdmitWaiting(1, bytes, "A custom message")) return;
  QueueTask(*id, std::move(msg), bytes);
}

void NetworkManager::ExecuteServerCustom() {
  NetState& s = State();
  s.taskStopwatch.Restart();
  struct StopOnExit {
    engine::Stopwatch& watch;
    ~StopOnExit() { watch.Stop(); }
  } stop{s.taskStopwatch};

  for (std::size_t n = s.serverCustomMsgTasks.size(); n > 0;) {
    std::unique_ptr<CustomMessageTask> task = std::move(s.serverCustomMsgTasks.front());
    s.serverCustomMsgTasks.pop_front();
    const int msgType = task->msgType;
    // A spent record keeps no message alive.
    const std::shared_ptr<const pb::ServerCustomMsg> msg = std::move(task->msg);
    s.waitingBytes -= task->bytes;
    task->bytes = 0;
    s.freeTasks.push_back(std::move(task));
    RunTask(msgType, *msg);
    --n;
    // Tested after the task: at least one runs each frame, and a slow one delays only those behind.
    if (s.taskStopwatch.ElapsedMilliseconds() > TASK_TIME_BUDGET_MS) break;
  }
}

NetworkManager::CallbackList& NetworkManager::GetCallbackList(int msgType) { return State().eventMap[msgType]; }

NetworkManager::CallbackList& NetworkManager::GetCustomCallbackList(int msgType) {
  return State().customEventMap[msgType];
}

const NetworkManager::CallbackMap& NetworkManager::EventMap() { return State().eventMap; }

const NetworkManager::CallbackMap& NetworkManager::CustomEventMap() { return State().customEventMap; }

int NetworkManager::WaitingTaskCount() { return static_cast<int>(State().serverCustomMsgTasks.size()); }

std::size_t NetworkManager::WaitingTaskBytes() { return State().waitingBytes; }

int NetworkManager::FreeTaskCount() { return static_cast<int>(State().freeTasks.size()); }

// --- client custom messages ---------------------------------------------------------------------

void NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM cmd, std::span<const Value> args) {
  NetState& s = State();
  std::lock_guard lock(s.customMsgLock);
  pb::VarList* list = s.customMsg.mutable_customargs();
  list->clear_args();
  VarListUtil::WriteArg(*list, Value(static_cast<std::int32_t>(cmd)));
  for (const Value& arg : args) VarListUtil::WriteArg(*list, arg);
  Send(s.customMsg);
}

void NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM cmd, std::initializer_list<Value> args) {
  SendCustom(cmd, std::span<const Value>(args.begin(), args.size()));
}

void NetworkManager::SendCustom(const pb::ClientCustomMsg& customMsg) { Send(customMsg); }

void NetworkManager::SendCustom(const QuickListSend& builder) { Send(builder.GetCustomMsg()); }

void NetworkManager::SendGMCommand(const std::string& msg) {
  SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_GM, {Value(msg)});
}

}  // namespace kx
