#pragma once
// The login flow that the scripts drive: connect to the server they choose, send the account or the
// session login, relog in after a reconnection with a time-out, and create or choose the role once
// the server accepts the login. Each outcome reaches the scripts through the callbacks they set.
//
// Instances are independent (each has its callbacks, its subscriptions and its time-out task), but
// they share the last connection target and the last credentials of both login forms, so that any
// instance can repeat them after a reconnection.
//
// Logins, tokens and passwords are never logged. Main thread only: the handlers run in the event
// bus's dispatch, the time-out in the engine's task phase.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "core/GameEventCallback.h"
#include "core/GameEventTypes.h"
#include "engine/core/Task.h"

namespace engine {
class Component;
}

namespace kx::lua {
class VmCore;
}

namespace kx {

class LoginLogic {
 public:
  // Seconds of scaled game time a relogin may wait for its login success.
  static constexpr float RELOGIN_TIMEOUT = 30.0f;
  // The session login keeps only the last four digits of the server id.
  static constexpr int DISTINCT_SRV_ID_MODULO = 10000;

  // Script callbacks; an empty one is skipped.
  std::function<void()> socketConnected;
  std::function<void()> socketFailed;
  std::function<void(std::int32_t code)> loginFailed;
  std::function<void()> exitLoginScene;
  std::function<void()> createRoleAct;
  std::function<void()> gameReset;

  // A flow made by a script (while the Lua host's current machine runs) belongs to that machine:
  // once a host reset has replaced it, the flow stops acting (no role choice, no disconnect, no
  // time-out). One made from C++ always acts.
  LoginLogic();
  // Drops the subscriptions and the time-out task, which both point at this instance.
  ~LoginLogic();
  LoginLogic(const LoginLogic&) = delete;
  LoginLogic& operator=(const LoginLogic&) = delete;

  // Subscribes to the connection, login-success, login-token and error-code events; nothing when
  // already registered. Writes "LoginLogic.Register".
  void Register();
  // Stops the time-out, clears every callback but loginFailed and drops the subscriptions. Writes
  // "UnResgister".
  void UnResgister();

  void Connect(const std::string& ip, int port);
  // The last target any instance connected to.
  void ReConnect();
  void Disconnect();

  // The account form; a non-empty user name makes it the form ReLogin repeats.
  void Login(const std::string& username, const std::string& password);
  // The session form. The server id is kept as its truncating remainder by 10000, sign and all.
  void SendLoginRequestWithSession(const std::string& account, int distinctSrvId, const std::string& sessionId,
                                   const std::string& reconnectToken, int oprId);
  // Repeats the last login (the account form when a user name is kept, else the session form with
  // the latest reconnect token) and restarts the time-out.
  void ReLogin();

  void CreateRole(int slot, const std::string& name, int configId, const std::string& country);
  // Both use the role id of the last login success (0 before any, or when a role was created).
  void ChooseRole();
  void DeleteRole();

  bool IsRegistered() const { return m_isRegister; }
  // False once the script machine that made this flow is no longer the host's current one.
  bool Acts() const;
  std::int64_t Guid() const { return m_guid; }
  // A relogin is waiting for its login success.
  bool IsReloginPending() const;

  // The component whose tasks carry the relogin time-outs (the script network facade, once it
  // exists). None, or a destroyed one: the network manager's component.
  static void SetTaskOwner(engine::Component* owner);

  // The shared target and credentials, for the facade and for tests (the password and the session
  // id are not offered).
  static const std::string& Ip();
  static int Port();
  static const std::string& UserName();
  static const std::string& Account();
  static int DistinctSrvId();
  static const std::string& ReconnectToken();
  static int OprId();

 private:
  void HandleConnected(GameEventTypes eventType, const GameEventArgs& args);
  void HandleConnectFailed(GameEventTypes eventType, const GameEventArgs& args);
  void HandleLoginSuccess(GameEventTypes eventType, const GameEventArgs& args);
  void HandleSetLoginString(GameEventTypes eventType, const GameEventArgs& args);
  void HandleLoginFailed(GameEventTypes eventType, const GameEventArgs& args);
  // Not subscribed to any event: the scripts leave the login scene on their own.
  void HandleExitLoginScene(GameEventTypes eventType, const GameEventArgs& args);

  void StopTimeout();
  engine::Task ReloginTimeout();

  std::int64_t m_guid = 0;
  bool m_isRegister = false;
  // A login was sent and neither its success nor its refusal has come yet.
  bool m_loginPending = false;
  engine::Coroutine m_SoundRoutine;
  bool m_madeByScript = false;
  std::weak_ptr<lua::VmCore> m_script;
};

}  // namespace kx
