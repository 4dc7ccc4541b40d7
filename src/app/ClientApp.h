#pragma once
// Boots the engine and the system, runs frames until a quit request or the frame limit, then shuts
// everything down. Grows with every subsystem.
//
// With a server (ClientOptions::server) the content's scripts play a session against it: once the
// configuration tables are loaded the session managers, the Lua host and the launcher start, and
// the launcher's GameReady hands over to the game script. The run then ends when the scripts report
// their outcome (ClientScriptBridge), when they stay on one step for longer than the stall guard
// allows, or at the frame limit; the exit code says which (ExitCode).

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "app/ClientOptions.h"
#include "app/ClientScriptBridge.h"

namespace kx {
class LuaEnvEx;
}

namespace kxapp {

// kxclient's exit codes.
enum ExitCode : int {
  kExitCompleted = 0,      // the road completed (or a run without a server ended)
  kExitScriptsFailed = 1,  // the scripts reported a failure (refused login, lost connection, ...)
  kExitUsage = 2,          // bad arguments or a start that cannot begin (no launcher script, ...)
  kExitStalled = 3,        // no new step within the stall guard
  kExitUnfinished = 4,     // the frame limit or a stop request came before the scripts finished
};

class ClientApp {
 public:
  explicit ClientApp(ClientOptions options);
  ~ClientApp();
  // Returns the process exit code.
  int Run();
  // Safe from a signal handler or another thread: the loop stops after the current frame.
  static void RequestStop();

  // The session's outcome once the run has ended (none without a server); for tests.
  const std::optional<ScriptOutcome>& Outcome() const { return m_outcome; }

 private:
  bool Boot();
  // Once per frame until the content's start has finished.
  void StepContentStart();
  // The session managers, the Lua host and the launcher; false (with m_outcome set) when the
  // content cannot start a session.
  bool StartSession();
  // Once per frame while the session runs: a new environment gets the bridge, an outcome, a stall
  // or nothing.
  void StepSession();
  void EndSession(const std::optional<ScriptOutcome>& unfinished);
  void Shutdown();
  int Report();

  ClientOptions m_options;
  long m_frames = 0;
  bool m_contentStarting = false;
  std::unique_ptr<ClientScriptBridge> m_bridge;
  // The environment the bridge was installed into: a weak reference, so a new environment made at a
  // freed one's address is still seen as new.
  std::weak_ptr<kx::LuaEnvEx> m_bridgedEnv;
  bool m_sessionRunning = false;
  std::optional<ScriptOutcome> m_outcome;
  static std::atomic<bool> s_stopRequested;
};

}  // namespace kxapp
