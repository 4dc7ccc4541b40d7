#pragma once
// What kxclient hands the content's scripts and what they hand back, as two globals of the Lua
// environment:
//
//   ClientSettings  a table: server ("HOST:PORT"), host, port, account, password. The password is
//                   for the login request only; nothing here logs it.
//   Client.Step(name)            the scripts now work on (wait for) this step; the client's stall
//                                guard measures the time from the latest call.
//   Client.Finish(code, reason)  the scripts are done: 0 when the road completed, anything else
//                                with the reason. Only the first call counts.
//
// Both are plain Lua values, not bound classes: they belong to this program, not to the system, and
// a reset of the script host (a fresh environment) needs them installed again (Install).
//
// Main thread only.

#include <chrono>
#include <optional>
#include <string>

#include "app/ClientOptions.h"

namespace kx::lua {
class LuaEnv;
}

namespace kxapp {

struct ScriptOutcome {
  int code = 0;
  std::string reason;
};

class ClientScriptBridge {
 public:
  using Clock = std::chrono::steady_clock;

  // The newest bridge is the one the scripts' functions reach; its destruction turns them into no-ops.
  ClientScriptBridge(ServerAddress server, std::string account, std::string password);
  ~ClientScriptBridge();
  ClientScriptBridge(const ClientScriptBridge&) = delete;
  ClientScriptBridge& operator=(const ClientScriptBridge&) = delete;

  // Sets both globals in the environment.
  void Install(kx::lua::LuaEnv& env);

  const std::optional<ScriptOutcome>& Outcome() const { return m_outcome; }
  // The latest step the scripts named ("" before the first) and when they named it (or when the
  // bridge was made).
  const std::string& Step() const { return m_step; }
  Clock::time_point StepTime() const { return m_stepTime; }

  // For the Lua functions and for tests.
  void OnStep(std::string name);
  void OnFinish(int code, std::string reason);

 private:
  ServerAddress m_server;
  std::string m_account;
  std::string m_password;
  std::optional<ScriptOutcome> m_outcome;
  std::string m_step;
  Clock::time_point m_stepTime = Clock::now();
};

}  // namespace kxapp
