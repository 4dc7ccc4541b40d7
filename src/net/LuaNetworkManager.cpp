/*
 * Carries events and messages of the game connection into script functions, and script requests
 * out through NetworkManager. A server custom message enters at OnLuaMessage, which writes its
 * items into a Lua table and passes the command id and that table to the one message action.
 * Connection and error events take a shorter path: a bus handler looks up its stored action and
 * calls it. Scripts must both set the message action and register the command ids they want, in
 * either order. Actions, table caches and the NoBoxing switch are static, so the component
 * instance matters only for start-up, teardown and as owner of login tasks.
 */
#include "net/LuaNetworkManager.h"

#include <string>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/Log.h"
#include "net/EventMessage.h"
#include "net/GameSocket.h"
#include "net/LoginLogic.h"
#include "net/NetworkManager.h"
#include "net/QuickListSend.h"
#include "script/LuaManager.h"
#include "script/binding/ProtectedCall.h"
#include "script/binding/VmCore.h"

namespace kx {

namespace {

namespace pb = KXEngineProtocol;
using E = GameEventTypes;

// The most tables the reuse mode keeps room for before it grows.
constexpr std::size_t kInitialCacheRoom = 50;

// Registering and unregistering both build their callback here, so the two name the same handler.
CustomMessageImplicitCallbackEx ScriptRegistryCallback() {
  return CustomMessageImplicitCallbackEx(&LuaNetworkManager::OnLuaMessage);
}

void Subscribe(E eventType, GameEventCallback::Function handler) {
  GameEventManager::Instance();  // the bus's lists exist once its manager has started
  GameEventManager::RegisterEvent(eventType, handler);
}

// Before the bus has started there is no subscription to remove.
void Unsubscribe(E eventType, GameEventCallback::Function handler) {
  // Only the missing-key case is swallowed; an exception of another type still reaches the caller.
  try {
    GameEventManager::UnregisterEvent(eventType, handler);
  } catch (const KeyNotFoundException&) {
  }
}

// Sets key `key` of the table on top of the stack from the item; items of no known type set nothing.
void StoreItem(lua_State* L, lua_Integer key, const pb::VarListItem& item) {
  switch (item.type()) {
    case pb::BYTE:
    case pb::WORD:
    case pb::DWORD:
      lua_pushinteger(L, item.intval());
      break;
    case pb::QWORD:
    case pb::OBJECT:
      lua_pushinteger(L, static_cast<lua_Integer>(item.int64val()));
      break;
    case pb::FLOAT:
      lua_pushnumber(L, static_cast<lua_Number>(item.floatval()));
      break;
    case pb::DOUBLE:
      lua_pushnumber(L, item.doubleval());
      break;
    case pb::STRING:
      // Pushed with its length, so a string holding zero bytes arrives whole.
      lua_pushlstring(L, item.stringval().data(), item.stringval().size());
      break;
    default:
      return;
  }
  // The value is on top and the table just below it; lua_rawseti pops the value, which leaves the
  // table on top for the next item. The default case has to return earlier: with nothing pushed,
  // this call would take the table itself for the value.
  lua_rawseti(L, -2, key);
}

}  // namespace

// ---- lifetime ----

void LuaNetworkManager::InitManager() {
  m_isLive = true;
  SingletonRegistry::Register(&ResetForTests);
  m_luaTableCaches.reserve(kInitialCacheRoom);
  LoginLogic::SetTaskOwner(this);
}

// Replaces the base's destruction step: the singleton is not marked as quitting, so a later
// Instance() makes a new facade (its state is static) rather than none for the rest of the process.
void LuaNetworkManager::OnDestroy() {
  // The flag makes teardown run once, and an instance that never went through InitManager leaves
  // the shared registrations alone.
  if (m_isLive) {
    m_isLive = false;
    m_luaTableCaches.clear();
    ClearServerCustom();
  }
}

void LuaNetworkManager::ResetForTests() {
  m_action = {};
  m_connectedToServerAction = {};
  m_disconnectedFromServerAction = {};
  m_serverErrorCodeAction = {};
  m_luaTableCaches.clear();
  NoBoxing = false;
}

LuaNetworkManager::ScriptFunction LuaNetworkManager::GetAction() { return LuaManager::CurrentFunction(m_action); }
LuaNetworkManager::ScriptFunction LuaNetworkManager::GetConnectedToServerAction() {
  return LuaManager::CurrentFunction(m_connectedToServerAction);
}
LuaNetworkManager::ScriptFunction LuaNetworkManager::GetDisconnectedFromServerAction() {
  return LuaManager::CurrentFunction(m_disconnectedFromServerAction);
}
LuaNetworkManager::ScriptFunction LuaNetworkManager::GetServerErrorCodeAction() {
  return LuaManager::CurrentFunction(m_serverErrorCodeAction);
}

// ---- registrations ----

void LuaNetworkManager::SetServerCustomCallBack(ScriptFunction action) { m_action = std::move(action); }

// Every id leads to the same OnLuaMessage, so scripts tell messages apart by the command id passed
// to the action.
void LuaNetworkManager::RegisterServerCustom(int commandID) {
  NetworkManager::RegisterServerCustom(commandID, ScriptRegistryCallback());
}

void LuaNetworkManager::UnregisterServerCustom(int commandID) {
  NetworkManager::UnregisterServerCustom(commandID, ScriptRegistryCallback());
}

void LuaNetworkManager::ClearServerCustom() {
  Unsubscribe(E::DisconnectedFromServer, &OnDisconnectedFromServer);
  Unsubscribe(E::ConnectedToServer, &OnConnectedToServer);
  m_disconnectedFromServerAction = {};
  m_connectedToServerAction = {};
  m_action = {};
  NetworkManager::ClearServerCustom();
}

// There is one slot, so a later registration replaces the earlier action. It is filled before
// subscribing, so the handler finds it from the first event on.
void LuaNetworkManager::RegisterConnectedToServer(ScriptFunction action) {
  m_connectedToServerAction = std::move(action);
  Subscribe(E::ConnectedToServer, &OnConnectedToServer);
}

// Ends the subscription only; the stored action stays and its getter still returns it.
void LuaNetworkManager::UnregisterConnectedToServer() { Unsubscribe(E::ConnectedToServer, &OnConnectedToServer); }

void LuaNetworkManager::RegisterDisconnectedFromServer(ScriptFunction action) {
  m_disconnectedFromServerAction = std::move(action);
  Subscribe(E::DisconnectedFromServer, &OnDisconnectedFromServer);
}

void LuaNetworkManager::UnregisterDisconnectedFromServer() {
  Unsubscribe(E::DisconnectedFromServer, &OnDisconnectedFromServer);
}

void LuaNetworkManager::RegisterServerErrorCode(ScriptFunction action) {
  m_serverErrorCodeAction = std::move(action);
  Subscribe(E::EngineServerErrorCode, &OnServerErrorCode);
}

void LuaNetworkManager::UnregisterServerErrorCode() { Unsubscribe(E::EngineServerErrorCode, &OnServerErrorCode); }

// ---- requests and queries ----

void LuaNetworkManager::SendCustom(QuickListSend& builder) { NetworkManager::SendCustom(builder); }

void LuaNetworkManager::SendGMCommand(const std::string& text) { NetworkManager::SendGMCommand(text); }

void LuaNetworkManager::Disconnect() { NetworkManager::Disconnect(); }

// A connection attempt still under way reads as false.
bool LuaNetworkManager::GetConnected() {
  const GameSocket* socket = NetworkManager::Socket();
  return socket != nullptr && socket->State() == GameSocketStates::Connected;
}

// The numbers scripts see are the engine enum's own values, so renumbering that enum would change
// what scripts receive.
int LuaNetworkManager::GetNetworkReachability() {
  return static_cast<int>(engine::Application::GetInternetReachability());
}

// ---- bus handlers ----

void LuaNetworkManager::OnConnectedToServer(GameEventTypes, const GameEventArgs&) {
  const ScriptFunction action = LuaManager::CurrentFunction(m_connectedToServerAction);
  if (!action.IsEmpty()) action.Call<void>();
}

void LuaNetworkManager::OnDisconnectedFromServer(GameEventTypes, const GameEventArgs&) {
  const ScriptFunction action = LuaManager::CurrentFunction(m_disconnectedFromServerAction);
  if (!action.IsEmpty()) action.Call<void>();
}

void LuaNetworkManager::OnServerErrorCode(GameEventTypes, const GameEventArgs& args) {
  // Read and logged before the action is looked up, so the code is in the log even when no script
  // listens.
  const std::int32_t code = MessageArg<pb::ServerErrorCodeMsg>(args)->errorcode();
  engine::Log::Info("OnServerErrorCode " + std::to_string(code));
  const ScriptFunction action = LuaManager::CurrentFunction(m_serverErrorCodeAction);
  if (!action.IsEmpty()) action.Call<void>(code);
}

// ---- server custom messages ----

LuaNetworkManager::LuaTableCache& LuaNetworkManager::CacheFor(int commandID, int argCount) {
  // Dereferenced without a check: OnLuaMessage has already returned when there is no environment.
  LuaEnvEx& env = *LuaManager::GetLuaEnv();
  // Every entry is made in one environment: when the first is not of the current one, none is.
  if (!m_luaTableCaches.empty() && !LuaManager::IsOfCurrentEnv(m_luaTableCaches.front().luaTable)) m_luaTableCaches.clear();
  for (LuaTableCache& cache : m_luaTableCaches) {
    if (cache.msgType != commandID) continue;
    if (!cache.luaTable.IsTable()) {
      cache.luaTable = env.NewTable();
      // The new table holds no old keys, so the count starts at this message's length and the
      // caller finds nothing to fill.
      cache.argCount = argCount;
    }
    return cache;
  }
  // The returned reference holds only until the vector next grows or is cleared, so the caller
  // must finish with it before another lookup.
  LuaTableCache& cache = m_luaTableCaches.emplace_back();
  cache.msgType = commandID;
  cache.argCount = argCount;
  cache.luaTable = env.NewTable();
  return cache;
}

void LuaNetworkManager::OnLuaMessage(int commandID, const KXEngineProtocol::ServerCustomMsg& msg) {
  const auto& items = msg.customargs().args();
  // Item 0 gets no key: four items fill keys 1 to 3. With fewer than two items no table is made
  // and the action receives an empty reference.
  const int n = items.size();
  lua::LuaRef table;
  if (n >= 2) {
    LuaEnvEx* env = LuaManager::GetLuaEnv();
    if (env == nullptr || env->IsDisposed()) return;  // no script can hear it
    int fillTo = 0;  // keys n to fillTo get the filler: those a longer earlier message left behind
    if (NoBoxing) {
      LuaTableCache& cache = CacheFor(commandID, n);
      // If the last message had 5 items and this one has 3, items go to keys 1 and 2, and keys 3
      // to 5 get FILLER. Remembering just the last count is enough, because keys beyond it were
      // overwritten when the messages first got shorter.
      if (n < cache.argCount) fillTo = cache.argCount;
      cache.argCount = n;
      table = cache.luaTable;
    } else {
      // A fresh table leaves fillTo at 0, and n is at least 2, so the filler loop does not run.
      table = env->NewTable();
    }
    lua_State* L = env->State();
    lua::VmCore::CallScope scope(*env->Core());
    lua::StackGuard guard(L);
    // StoreItem and the filler loop both expect the table on top of the stack from here on.
    table.Push(L);
    for (int key = n; key <= fillTo; ++key) {
      lua_pushinteger(L, FILLER);
      lua_rawseti(L, -2, key);
    }
    for (int i = 1; i < n; ++i) StoreItem(L, i, items[i]);
  }
  const ScriptFunction action = LuaManager::CurrentFunction(m_action);
  // In the reuse mode the next message with this id overwrites the same table, so a script must
  // copy whatever it wants to keep.
  if (!action.IsEmpty()) action.Call<void>(commandID, table);
}

}  // namespace kx
