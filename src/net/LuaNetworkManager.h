#pragma once
// The scripts' door to the game-server connection: script registrations for server custom
// messages (each message reaches the scripts as a Lua table), connection, disconnection and
// server-error-code callbacks, sends of script-built custom messages and GM commands, and the
// connection and reachability queries. All script-facing members are static; the component hosts
// the relogin time-out task of LoginLogic.
//
// The script callbacks and the cached tables are references into the Lua host's current
// environment. A function whose environment is no longer the current one reads as unset and is
// never called (the error-code action, which outlives ClearServerCustom, included); a cached table
// of another environment is never handed out: the first message after the environment changed
// drops the whole cache and starts new tables. So after a host reset nothing reaches the old machine.
// The references are uncounted: they never keep an old environment open.
//
// Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "core/GameEventCallback.h"
#include "core/GameEventTypes.h"
#include "core/ManagerTemplate.h"
#include "protocol/ProtocolMessages.h"
#include "script/LuaManager.h"
#include "script/binding/LuaRef.h"

namespace kx {

class QuickListSend;

class LuaNetworkManager : public ManagerTemplate<LuaNetworkManager> {
  KX_COMPONENT(LuaNetworkManager)

 public:
  using ScriptFunction = lua::LuaRef;

  // One reused table per command id (the NoBoxing mode).
  struct LuaTableCache {
    std::int32_t msgType = -1;
    std::int32_t argCount = 0;  // items of the last message written, command id included
    lua::LuaRef luaTable;
  };

  // Keys of a reused table that the current (shorter) message does not fill read this value.
  static constexpr std::int32_t FILLER = -9988988;

  static void SetServerCustomCallBack(ScriptFunction action);
  static void RegisterServerCustom(int commandID);
  static void UnregisterServerCustom(int commandID);
  // Drops the connected and disconnected subscriptions (one each), those two actions, the message
  // action and every script registration; the error-code action, its subscription, NoBoxing and
  // the table caches stay.
  static void ClearServerCustom();
  static void RegisterConnectedToServer(ScriptFunction action);
  static void UnregisterConnectedToServer();
  static void RegisterDisconnectedFromServer(ScriptFunction action);
  static void UnregisterDisconnectedFromServer();
  static void RegisterServerErrorCode(ScriptFunction action);
  static void UnregisterServerErrorCode();

  static void SendCustom(QuickListSend& builder);
  static void SendGMCommand(const std::string& text);
  static void Disconnect();
  static bool GetConnected();
  // 0 not reachable, 1 through a carrier data network, 2 through a local area network.
  static int GetNetworkReachability();

  static bool GetNoBoxing() { return NoBoxing; }
  static void SetNoBoxing(bool value) { NoBoxing = value; }

  // The actions as set, stale ones reading as empty.
  static ScriptFunction GetAction();
  static ScriptFunction GetConnectedToServerAction();
  static ScriptFunction GetDisconnectedFromServerAction();
  static ScriptFunction GetServerErrorCodeAction();
  static const std::vector<LuaTableCache>& TableCaches() { return m_luaTableCaches; }

  // Bus handlers and the script-registry callback.
  static void OnConnectedToServer(GameEventTypes eventType, const GameEventArgs& args);
  static void OnDisconnectedFromServer(GameEventTypes eventType, const GameEventArgs& args);
  static void OnServerErrorCode(GameEventTypes eventType, const GameEventArgs& args);
  static void OnLuaMessage(int commandID, const KXEngineProtocol::ServerCustomMsg& msg);

  static inline bool NoBoxing = false;

 protected:
  void InitManager() override;
  void OnDestroy() override;

 private:
  // True for a reference into the Lua host's current environment.
  // The reused table for the id; a new one (of the current environment) starts at argCount.
  static LuaTableCache& CacheFor(int commandID, int argCount);
  static void ResetForTests();

  bool m_isLive = false;  // this is the instance whose teardown clears the registrations

  static inline ScriptFunction m_action;
  static inline ScriptFunction m_disconnectedFromServerAction;
  static inline ScriptFunction m_connectedToServerAction;
  static inline ScriptFunction m_serverErrorCodeAction;
  static inline std::vector<LuaTableCache> m_luaTableCaches;
};

}  // namespace kx
