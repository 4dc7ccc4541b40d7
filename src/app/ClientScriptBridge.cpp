#include "app/ClientScriptBridge.h"

#include <utility>

#include "script/binding/LuaEnv.h"
#include "script/binding/LuaHeaders.h"

namespace kxapp {
namespace {

// The bridge alive now. The functions may outlive it in an environment that is abandoned rather
// than closed (callbacks still held), so they look it up instead of keeping a pointer.
ClientScriptBridge* s_live = nullptr;

std::string TextArg(lua_State* L, int index) {
  std::size_t size = 0;
  const char* text = lua_isstring(L, index) ? lua_tolstring(L, index, &size) : nullptr;
  return text ? std::string(text, size) : std::string();
}

int LuaStep(lua_State* L) {
  if (s_live) s_live->OnStep(TextArg(L, 1));
  return 0;
}

int LuaFinish(lua_State* L) {
  if (!s_live) return 0;
  int isNumber = 0;
  const lua_Integer code = lua_tointegerx(L, 1, &isNumber);
  // A code that is not a whole number is a failure of its own, so a script bug never reads as success.
  s_live->OnFinish(isNumber ? static_cast<int>(code) : 1,
                       isNumber ? TextArg(L, 2) : "Client.Finish called without a whole-number code");
  return 0;
}

void SetField(lua_State* L, const char* key, const std::string& value) {
  lua_pushlstring(L, value.data(), value.size());
  lua_setfield(L, -2, key);
}

}  // namespace

ClientScriptBridge::ClientScriptBridge(ServerAddress server, std::string account, std::string password)
    : m_server(std::move(server)), m_account(std::move(account)), m_password(std::move(password)) {
  s_live = this;
}

ClientScriptBridge::~ClientScriptBridge() {
  if (s_live == this) s_live = nullptr;
}

void ClientScriptBridge::Install(kx::lua::LuaEnv& env) {
  lua_State* L = env.State();
  if (!L) return;
  lua_createtable(L, 0, 2);
  lua_pushcfunction(L, &LuaStep);
  lua_setfield(L, -2, "Step");
  lua_pushcfunction(L, &LuaFinish);
  lua_setfield(L, -2, "Finish");
  lua_setglobal(L, "Client");

  lua_createtable(L, 0, 5);
  SetField(L, "server", m_server.ToString());
  SetField(L, "host", m_server.host);
  lua_pushinteger(L, m_server.port);
  lua_setfield(L, -2, "port");
  SetField(L, "account", m_account);
  SetField(L, "password", m_password);
  lua_setglobal(L, "ClientSettings");
}

void ClientScriptBridge::OnStep(std::string name) {
  m_step = std::move(name);
  m_stepTime = Clock::now();
}

void ClientScriptBridge::OnFinish(int code, std::string reason) {
  if (m_outcome) return;
  m_outcome = ScriptOutcome{code, std::move(reason)};
}

}  // namespace kxapp
