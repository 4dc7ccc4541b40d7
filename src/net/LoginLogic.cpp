#include "net/LoginLogic.h"

#include <fmt/format.h>

#include <exception>
#include <memory>

#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Component.h"
#include "engine/core/Log.h"
#include "engine/core/TaskScheduler.h"
#include "launch/AppConfig.h"
#include "net/EventMessage.h"
#include "net/NetworkManager.h"
#include "protocol/ProtocolMessages.h"
#include "script/LuaManager.h"
#include "script/binding/VmCore.h"

namespace kx {

namespace {

namespace pb = KXEngineProtocol;
using E = GameEventTypes;

void ResetForTests();

// What every instance shares: the last target and the last credentials of both login forms.
struct Shared {
  Shared() { SingletonRegistry::Register(&ResetForTests); }

  std::string m_ip;
  int m_port = 0;
  std::string m_username;
  std::string m_password;
  std::string m_account;
  int m_distinctSrvId = 0;
  std::string m_sessionId;
  std::string m_reconnectToken;
  int m_oprId = 0;
  engine::Ref<engine::Component> taskOwner;
};

Shared& State() {
  static Shared state;
  return state;
}

void ResetForTests() { State() = Shared(); }

[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&ResetForTests), true);

void Call(const std::function<void()>& callback) {
  if (callback) callback();
}

// The events Register subscribes to, with their handlers.
struct Subscription {
  E type;
  void (LoginLogic::*handler)(GameEventTypes, const GameEventArgs&);
};

}  // namespace

// The handlers are private, so the table is built inside a member.
#define KX_LOGIN_SUBSCRIPTIONS                                      \
  const Subscription subscriptions[] = {                            \
      {E::ConnectedToServer, &LoginLogic::HandleConnected},         \
      {E::ConnectServerFailed, &LoginLogic::HandleConnectFailed},   \
      {E::EngineLoginSuccess, &LoginLogic::HandleLoginSuccess},     \
      {E::EngineSetLoginString, &LoginLogic::HandleSetLoginString}, \
      {E::EngineServerErrorCode, &LoginLogic::HandleLoginFailed},   \
  }

LoginLogic::LoginLogic() {
  // Scripts construct inside a call into the current machine; C++ callers do not.
  if (const LuaEnvEx* env = LuaManager::GetLuaEnv(); env != nullptr && env->Core() && env->Core()->IsInCall()) {
    m_madeByScript = true;
    m_script = env->Core();
  }
}

bool LoginLogic::Acts() const {
  if (!m_madeByScript) return true;
  const std::shared_ptr<lua::VmCore> owner = m_script.lock();
  const LuaEnvEx* env = LuaManager::GetLuaEnv();
  return owner != nullptr && !owner->IsClosed() && env != nullptr && env->Core() == owner;
}

LoginLogic::~LoginLogic() {
  StopTimeout();
  if (!m_isRegister) return;
  KX_LOGIN_SUBSCRIPTIONS;
  for (const Subscription& s : subscriptions) {
    try {
      GameEventManager::UnregisterEvent(s.type, GameEventCallback(this, s.handler));
    } catch (const std::exception&) {
      // The bus was reset first (end of a test, end of the process): nothing points here any more.
    }
  }
}

void LoginLogic::Register() {
  if (m_isRegister) return;
  // The bus takes subscriptions only once its manager exists.
  GameEventManager::Instance();
  KX_LOGIN_SUBSCRIPTIONS;
  for (const Subscription& s : subscriptions) GameEventManager::RegisterEvent(s.type, GameEventCallback(this, s.handler));
  m_isRegister = true;
  engine::Log::Info("LoginLogic.Register");
}

void LoginLogic::UnResgister() {
  StopTimeout();
  m_isRegister = false;
  socketConnected = nullptr;
  socketFailed = nullptr;
  createRoleAct = nullptr;
  gameReset = nullptr;
  exitLoginScene = nullptr;
  GameEventManager::Instance();
  KX_LOGIN_SUBSCRIPTIONS;
  for (const Subscription& s : subscriptions) {
    try {
      GameEventManager::UnregisterEvent(s.type, GameEventCallback(this, s.handler));
    } catch (const KeyNotFoundException&) {
      // No bus yet (or any more): there is nothing to drop.
    }
  }
  engine::Log::Info("UnResgister");
}

#undef KX_LOGIN_SUBSCRIPTIONS

void LoginLogic::Connect(const std::string& ip, int port) {
  Shared& s = State();
  s.m_ip = ip;
  s.m_port = port;
  NetworkManager::Connect(ip, port);
}

void LoginLogic::ReConnect() { NetworkManager::Connect(State().m_ip, State().m_port); }

void LoginLogic::Disconnect() { NetworkManager::Disconnect(); }

void LoginLogic::Login(const std::string& username, const std::string& password) {
  Shared& s = State();
  s.m_username = username;
  s.m_password = password;
  m_loginPending = true;
  NetworkManager::SendDefaultLoginRequest(s.m_username, s.m_password);
}

void LoginLogic::SendLoginRequestWithSession(const std::string& account, int distinctSrvId,
                                             const std::string& sessionId, const std::string& reconnectToken,
                                             int oprId) {
  Shared& s = State();
  s.m_account = account;
  // C++ division truncates like the server's: the remainder keeps the sign.
  s.m_distinctSrvId = distinctSrvId % DISTINCT_SRV_ID_MODULO;
  s.m_sessionId = sessionId;
  s.m_reconnectToken = reconnectToken;
  s.m_oprId = oprId;
  m_loginPending = true;
  NetworkManager::SendLoginRequestWithSession(s.m_account, s.m_distinctSrvId, s.m_sessionId, s.m_reconnectToken, s.m_oprId);
}

void LoginLogic::ReLogin() {
  Shared& s = State();
  m_loginPending = true;
  if (!s.m_username.empty()) {
    NetworkManager::SendDefaultLoginRequest(s.m_username, s.m_password);
  } else {
    NetworkManager::SendLoginRequestWithSession(s.m_account, s.m_distinctSrvId, s.m_sessionId, s.m_reconnectToken, s.m_oprId);
  }
  StopTimeout();
  engine::Component* owner = s.taskOwner.Get();
  if (owner == nullptr) owner = NetworkManager::Instance();
  if (owner == nullptr) return;  // quitting: no component is left to run the time-out
  m_SoundRoutine = engine::TaskScheduler::Start(owner, ReloginTimeout());
}

void LoginLogic::CreateRole(int slot, const std::string& name, int configId, const std::string& country) {
  NetworkManager::CreateRole(slot, name, configId, country);
}

void LoginLogic::ChooseRole() { NetworkManager::ChooseRole(m_guid); }

void LoginLogic::DeleteRole() { NetworkManager::DeleteRole(m_guid); }

bool LoginLogic::IsReloginPending() const { return !m_SoundRoutine.IsFinished(); }

void LoginLogic::SetTaskOwner(engine::Component* owner) { State().taskOwner = owner; }

const std::string& LoginLogic::Ip() { return State().m_ip; }
int LoginLogic::Port() { return State().m_port; }
const std::string& LoginLogic::UserName() { return State().m_username; }
const std::string& LoginLogic::Account() { return State().m_account; }
int LoginLogic::DistinctSrvId() { return State().m_distinctSrvId; }
const std::string& LoginLogic::ReconnectToken() { return State().m_reconnectToken; }
int LoginLogic::OprId() { return State().m_oprId; }

void LoginLogic::HandleConnected(GameEventTypes /*eventType*/, const GameEventArgs& /*args*/) {
  if (!Acts()) return;
  Call(socketConnected);
}

void LoginLogic::HandleConnectFailed(GameEventTypes /*eventType*/, const GameEventArgs& /*args*/) {
  if (!Acts()) return;
  engine::Log::Info("OnConnectServerFailed");
  NetworkManager::Disconnect();
  Call(socketFailed);
}

void LoginLogic::HandleLoginSuccess(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  const std::shared_ptr<const pb::LoginSuccessMsg> msg = MessageArg<pb::LoginSuccessMsg>(args);
  if (!Acts()) {
    StopTimeout();
    return;
  }
  engine::Log::Info("LoginSuccess");
  m_loginPending = false;
  // Stopped before the scripts hear of it, so a callback that relogs in keeps its own time-out.
  StopTimeout();
  if (msg->players().empty()) {
    m_guid = 0;
    const AppConfig* config = AppConfig::Instance();
    NetworkManager::CreateRole(0, "", 1, config != nullptr ? config->Locale : std::string());
    Call(createRoleAct);
  } else {
    m_guid = msg->players(0).rguid();
    NetworkManager::ChooseRole(m_guid);
  }
}

void LoginLogic::HandleSetLoginString(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  // Shared state, not an act of this flow: kept whatever machine made the flow.
  State().m_reconnectToken = MessageArg<pb::LoginTokenMsg>(args)->token();
}

// Error codes that come while no login waits for its answer belong to the game, not to the login.
void LoginLogic::HandleLoginFailed(GameEventTypes /*eventType*/, const GameEventArgs& args) {
  const std::int32_t code = MessageArg<pb::ServerErrorCodeMsg>(args)->errorcode();
  if (!m_loginPending || !Acts()) return;
  m_loginPending = false;
  engine::Log::Info(fmt::format("OnLoginFailed{0}", code));
  StopTimeout();
  if (loginFailed) loginFailed(code);
}

void LoginLogic::HandleExitLoginScene(GameEventTypes /*eventType*/, const GameEventArgs& /*args*/) {
  if (!Acts()) return;
  Call(exitLoginScene);
  StopTimeout();
}

void LoginLogic::StopTimeout() {
  if (!m_SoundRoutine.IsNull()) engine::TaskScheduler::Stop(m_SoundRoutine);
  m_SoundRoutine = nullptr;
}

engine::Task LoginLogic::ReloginTimeout() {
  co_await engine::WaitForSeconds(RELOGIN_TIMEOUT);
  m_SoundRoutine = nullptr;
  if (!Acts()) co_return;
  NetworkManager::Disconnect();
  Call(gameReset);
}

}  // namespace kx
