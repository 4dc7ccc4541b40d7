#pragma once
// The network manager: owns the game socket, keeps the login token the server hands out, sends the
// client's fixed requests and its custom messages, runs the server's custom messages on the main
// thread in time slices of about 3 ms per frame, and applies every other decoded server message to
// the replica (declared tables, scene 0 and its objects, container views, records). The scripts
// hear of new entities, views and view-object changes through the object facade's statics
// (LuaVoManager), which need no facade object: nothing is lost whatever the order of creation.
//
// All members are static; the component exists for its creation step (the socket and the event
// subscriptions), its per-frame step (the custom-message queue) and its teardown (the socket is
// closed without an event). Requests do nothing before the socket exists and never test whether a
// connection is up: a request without a connection is lost, as the socket has it.
//
// Threads: the handlers, the per-frame run and the registries are main-thread only and take no
// lock. The requests may be sent from any thread (the socket serialises them, and the one reused
// custom message is guarded), though the system sends them from the main thread.
//
// Login requests, tokens and passwords are never logged.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/GameEventCallback.h"
#include "core/GameEventTypes.h"
#include "core/ManagerTemplate.h"
#include "core/Value.h"
#include "net/CustomMessageCallback.h"
#include "protocol/ProtocolMessages.h"

namespace kx {

class GameSocket;
class NetObject;
class NetView;
class QuickListSend;

// A received custom message waiting for its turn (or a spent record kept for reuse).
struct CustomMessageTask {
  int msgType = 0;
  std::shared_ptr<const KXEngineProtocol::ServerCustomMsg> msg;
  std::size_t bytes = 0;  // what this task holds of the waiting total (a batch: its last task holds it all)
};

class NetworkManager : public ManagerTemplate<NetworkManager> {
  KX_COMPONENT(NetworkManager)

 public:
  using CallbackList = std::vector<CustomMessageCallback>;
  using CallbackMap = std::unordered_map<int, CallbackList>;

  // The per-frame run stops after the first task that ends with more than this many whole
  // milliseconds on its stopwatch.
  static constexpr int TASK_TIME_BUDGET_MS = 3;
  // The server decides how fast custom messages come, the callbacks how fast they go: what waits
  // is bounded in total, in messages and in encoded bytes. A message (or a whole batch) that does
  // not fit is dropped with an error line (one per run of drops).
  static constexpr int MAX_WAITING_TASKS = 1 << 16;
  static constexpr std::size_t MAX_WAITING_BYTES = std::size_t{64} << 20;

  // --- connection ---------------------------------------------------------------------------
  // The socket; null before the manager's creation step.
  static GameSocket* Socket();
  // The socket exists and is connected.
  static bool Connected();
  // The token of the last LoginTokenMsg; none before the first.
  static const std::optional<std::string>& LoginString();
  static void Connect(const std::string& host, int port);
  static void Disconnect();
  // Drops the login-token subscription only.
  static void UnregisterHandlers();
  static void HandleSetLoginString(GameEventTypes eventType, const GameEventArgs& args);

  // --- fixed requests -----------------------------------------------------------------------
  static void SendDefaultLoginRequest(const std::string& account, const std::string& password);
  static void SendLoginRequestWithSession(const std::string& account, int distinctSrvId, const std::string& sessionId,
                                          const std::string& reconnectToken, int oprId);
  // The value list is [BYTE configId, STRING country].
  static void CreateRole(int slot, const std::string& name, int configId, const std::string& country);
  static void ChooseRole(std::int64_t guid);
  static void DeleteRole(std::int64_t guid);
  static void SendReady();
  // The answer to the server's time check.
  static void SendTimeChkMsg();

  // --- server custom messages ---------------------------------------------------------------
  // Makes sure the system's registry holds a list for each SERVER_CUSTOM_MESSAGE_ENUM id.
  static void InitCustomMessageDispatcher();
  // The system's own callbacks, called before the script callbacks of the same id. They receive
  // the message's arguments behind the command id (index 0 is the first argument) as boxed values
  // converted by each item's own type, ready for a QuickListReader.
  static void RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM msgType, CustomMessageExplicitCallback callback);
  // Script callbacks, for any id. A failing registration (an empty callback) is logged as an
  // exception and skipped.
  static void RegisterServerCustom(int msgType, CustomMessageImplicitCallbackEx callback);
  // Removes the most recent equal registration; nothing when there is none.
  static void UnregisterServerCustom(int msgType, CustomMessageImplicitCallbackEx callback);
  static void UnregisterServerCustom(int msgType, CustomMessageImplicitCallback callback);
  // Empties the script registry; the system's own registrations stay.
  static void ClearServerCustom();

  static void HandleServerCustom(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleBatchServerCustom(GameEventTypes eventType, const GameEventArgs& args);
  // Queues the message as a task; a message without arguments has no command id and is dropped, as
  // is one beyond the waiting bounds.
  static void ExecuteCustom(std::shared_ptr<const KXEngineProtocol::ServerCustomMsg> msg);
  // The per-frame run. Tasks queued during it wait for the next frame; an error raised by a
  // callback leaves the run (that task is spent, the ones behind it run from the next frame on).
  static void ExecuteServerCustom();

  // The registries: looking an id up creates its (empty) list. The per-frame run and the
  // unregistrations only read them, so the ids a server sends leave no entries behind.
  static CallbackList& GetCallbackList(int msgType);
  static CallbackList& GetCustomCallbackList(int msgType);
  static const CallbackMap& EventMap();
  static const CallbackMap& CustomEventMap();
  static int WaitingTaskCount();
  static std::size_t WaitingTaskBytes();
  static int FreeTaskCount();

  // --- client custom messages ---------------------------------------------------------------
  // Refills the one reused ClientCustomMsg: a DWORD item with cmd, then each value by its own type
  // (VarListUtil::WriteArg). A value of a kind it does not take throws NotSupportedException (a
  // null one NullReferenceException) and nothing is sent.
  static void SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM cmd, std::span<const Value> args);
  static void SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM cmd, std::initializer_list<Value> args);
  // Sends a message built elsewhere, unchanged.
  static void SendCustom(const KXEngineProtocol::ClientCustomMsg& customMsg);
  static void SendCustom(const QuickListSend& builder);
  // CLIENT_CUSTOMMSG_GM with the text.
  static void SendGMCommand(const std::string& msg);

  // --- server message handlers ---------------------------------------------------------------
  // One bus subscription of the manager's creation step.
  struct Subscription {
    GameEventTypes eventType;
    void (*handler)(GameEventTypes, const GameEventArgs&);
  };
  // Every subscription, in the order the creation step makes them.
  static std::span<const Subscription> Subscriptions();

  // Each takes the decoded message as the event's only argument (ArgumentException without it)
  // and runs on the main thread. A target the replica does not hold (object, scene, view) drops the
  // message silently. Bounds on server counts and indexes (record rows, view slots, scene indexes)
  // throw before anything changes; the bus writes the error line and the message is dropped.
  // Declarations are taken for domains 0 and below.
  static void HandleDeclarePropertyTable(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleDeclareRecordTable(GameEventTypes eventType, const GameEventArgs& args);
  // Domain 0 sets the main player id (the first one sticks) and fills scene 0; any domain then
  // starts the level switch (SceneManager::LoadLevel(sceneCfgId)).
  static void HandleEnterScene(GameEventTypes eventType, const GameEventArgs& args);
  // SceneManager::LeaveLevel(), whatever the message holds.
  static void HandleLeaveScene(GameEventTypes eventType, const GameEventArgs& args);
  // Domain 0 only, and only while the main player's own object is not in the scene: until it
  // arrives every new object joins scene 0 and is handed to the scripts; after it nothing changes.
  static void HandleAddSceneObject(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleSetSceneProperty(GameEventTypes eventType, const GameEventArgs& args);
  // Resolved in the active scene; an object held by a view also reaches the view update hook.
  static void HandleSetObjectProperty(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleCreateView(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleDeleteView(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleSetViewPropery(GameEventTypes eventType, const GameEventArgs& args);
  // The view messages check their slots against NetView::MAX_VIEW_SLOTS (a slot inside the bound but
  // outside the view's capacity is the view's to ignore). The new object carries its view's id.
  static void HandleViewAdd(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleViewRemove(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleViewChange(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleRecordAddRow(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleRecordRemoveRow(GameEventTypes eventType, const GameEventArgs& args);
  // The whole message is checked (rows, columns, values, totals) before the first entry is set.
  // The record messages without their Rec, and the attribute messages without their SetAttrInfo,
  // are dropped with an error line.
  static void HandleRecordSetValue(GameEventTypes eventType, const GameEventArgs& args);
  static void HandleRecordClear(GameEventTypes eventType, const GameEventArgs& args);
  // The batch's domain is the scene index of every entry; no view update.
  static void HandleSetMultiObjectProp(GameEventTypes eventType, const GameEventArgs& args);
  // Every entry takes the batch's domain, whatever it carried.
  static void HandleAddMultiSceneObject(GameEventTypes eventType, const GameEventArgs& args);
  // Object removal is not applied to the replica.
  static void HandleRemoveMultiSceneObject(GameEventTypes eventType, const GameEventArgs& args);
  // The server's time check: answered with SendTimeChkMsg.
  static void HandleIdle(GameEventTypes eventType, const GameEventArgs& args);

  void Update() override;

 protected:
  void InitManager() override;
  void OnDestroy() override;

 private:
  bool m_ownsSocket = false;  // this is the live instance, whose teardown closes the socket
};

}  // namespace kx
