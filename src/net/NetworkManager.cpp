#include "net/NetworkManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/QuickList.h"
#include "core/SingletonRegistry.h"
#include "engine/Log.h"
#include "engine/Stopwatch.h"
#include "net/GameSocket.h"
#include "net/QuickListSend.h"
#include "protocol/VarListTypes.h"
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

  NetworkManager::CallbackMap eventMap;        // the system's own callbacks
  NetworkManager::CallbackMap customEventMap;  // script callbacks
  std::deque<std::unique_ptr<CustomMessageTask>> serverCustomMsgTasks;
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
  s.eventMap.clear();
  s.customEventMap.clear();
  s.serverCustomMsgTasks.clear();
  s.freeTasks.clear();
  s.taskStopwatch.Reset();
  std::lock_guard lock(s.customMsgLock);
  s.customMsg.Clear();
}

// Registered before anything runs, so that between tests the socket (and its I/O thread, which
// may still be raising the end of an old connection) goes before the event bus is reset.
[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&ResetForTests), true);

// A handler's only argument: the decoded message of its event.
template <class T>
std::shared_ptr<const T> MessageArg(const GameEventArgs& args) {
  std::shared_ptr<const T> message = args.empty() ? nullptr : args[0].AsObject<const T>();
  if (!message) {
    throw ArgumentException(fmt::format("The event carries no {0}.", T::descriptor()->name()), "args");
  }
  return message;
}

void Send(const google::protobuf::Message& msg) {
  if (GameSocket* socket = State().socket.get()) socket->Send(msg);
}

// Each list is read once, when its turn comes: registrations made by a callback count from the
// next message on.
void RunTask(int msgType, const pb::ServerCustomMsg& msg) {
  const NetworkManager::CallbackList own = NetworkManager::GetCallbackList(msgType);
  if (!own.empty()) {
    // The system's own callbacks take the arguments behind the command id as boxed values, in
    // the kinds the value conversion gives them (BYTE unsigned 8-bit, WORD signed 16-bit, QWORD
    // and OBJECT signed 64-bit...), so the server clock reads its two times at index 0 and 1.
    const auto& items = msg.customargs().args();
    QuickList<Value> varList(std::max(items.size() - 1, 1));
    for (int i = 1; i < items.size(); ++i) varList.Add(VarListUtil::ToObject(items[i]));
    for (const CustomMessageCallback& callback : own) callback.Invoke(msgType, varList);
  }
  const NetworkManager::CallbackList scripts = NetworkManager::GetCustomCallbackList(msgType);
  for (const CustomMessageCallback& callback : scripts) callback.Invoke(msgType, msg);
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

  GameEventManager::RegisterEvent(E::EngineSetLoginString, &NetworkManager::HandleSetLoginString);
  // Replica handlers go here, in this order: EngineDeclarePropertyTable, EngineDeclareRecordTable,
  // EngineEnterScene, EngineLeaveScene, EngineAddSceneObject, EngineSetSceneProperty,
  // EngineSetObjectProperty, EngineCreateView, EngineDeleteView, EngineSetViewPropery,
  // EngineViewAdd, EngineViewRemove, EngineViewChange, EngineRecordAddRow, EngineRecordRemoveRow,
  // EngineRecordSetValue, EngineRecordClear.
  GameEventManager::RegisterEvent(E::EngineServerCustom, &NetworkManager::HandleServerCustom);
  GameEventManager::RegisterEvent(E::EngineBatchServerCustom, &NetworkManager::HandleBatchServerCustom);
  // Replica handlers go here, in this order: EngineSetMultiObjectProp, EngineAddMultiSceneObject,
  // EngineRemoveMultiSceneObject, EngineIdle (the time-check answer, SendTimeChkMsg).

  InitCustomMessageDispatcher();
}

void NetworkManager::OnDestroy() {
  // Only the live instance owns the connection; a duplicate's teardown leaves it alone.
  if (m_ownsSocket) {
    if (GameSocket* socket = State().socket.get()) socket->OnClose();
  }
  ManagerTemplate<NetworkManager>::OnDestroy();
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
  RemoveLastEqual(GetCustomCallbackList(msgType), callback, &CustomMessageCallback::explicitCallbackEx);
}

void NetworkManager::UnregisterServerCustom(int msgType, CustomMessageImplicitCallback callback) {
  RemoveLastEqual(GetCallbackList(msgType), callback, &CustomMessageCallback::implicitCallback);
}

void NetworkManager::ClearServerCustom() { State().customEventMap.clear(); }

void NetworkManager::HandleServerCustom(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  ExecuteCustom(MessageArg<pb::ServerCustomMsg>(args));
}

void NetworkManager::HandleBatchServerCustom(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  const std::shared_ptr<const pb::ServerBatchCustomMsg> batch = MessageArg<pb::ServerBatchCustomMsg>(args);
  // Each task shares the batch rather than copying its message out.
  for (const pb::ServerCustomMsg& msg : batch->servercustommsgs()) {
    ExecuteCustom(std::shared_ptr<const pb::ServerCustomMsg>(batch, &msg));
  }
}

void NetworkManager::ExecuteCustom(std::shared_ptr<const pb::ServerCustomMsg> msg) {
  if (!msg) return;
  const std::optional<std::int32_t> id = VarListTypes::CommandId(msg->customargs());
  if (!id) return;
  NetState& s = State();
  std::unique_ptr<CustomMessageTask> task;
  if (s.freeTasks.empty()) {
    task = std::make_unique<CustomMessageTask>();
  } else {
    task = std::move(s.freeTasks.front());
    s.freeTasks.pop_front();
  }
  task->msgType = *id;
  task->msg = std::move(msg);
  s.serverCustomMsgTasks.push_back(std::move(task));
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
