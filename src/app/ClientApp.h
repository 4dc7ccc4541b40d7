#pragma once
// Boots the engine and the system, runs frames until a quit request or the frame limit, then shuts
// everything down. Grows with every subsystem.
//
// With a content package the package's built-in resources are registered and the start-up hook
// (Startup::BeforeSceneLoad) brings the services up before the first frame; a soft restart that a
// script starts runs the hook again, and the launcher then runs its script once more.
//
// A package with a launcher scene starts there: the scene "main" is loaded before the first frame,
// its DefaultStartup walks the launch (configuration, SDK, update, server list; LauncherScreen
// answers its dialogs) and then loads the start scene, whose script launcher runs the launcher
// script. Only then do the configuration tables load, so that updated content is what they read.
// A package without one starts its scripts at once (the tests' small packages).
//
// No player sits at the screen: the engine's input is a scripted touch device (ScriptedInput) that
// the content's scripts tap.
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
#include "app/DeliveryOverride.h"
#include "app/FrameTimes.h"
#include "app/LaunchConsole.h"
#include "app/LauncherScreen.h"

namespace kx {
class LuaEnvEx;
}

namespace kxapp {

// kxclient's exit codes.
enum ExitCode : int {
  kExitCompleted = 0,      // the road completed (or a run without a server ended)
  kExitScriptsFailed = 1,  // the scripts reported a failure (refused login, ...) or a script error ended them
  kExitUsage = 2,          // bad arguments or a start that cannot begin (a damaged package, ...)
  kExitStalled = 3,        // no new step within the stall guard
  kExitUnfinished = 4,     // the frame limit or a stop request came before the scripts finished
};

class ClientApp {
 public:
  explicit ClientApp(ClientOptions options);
  ~ClientApp();
  // Returns the process exit code.
  int Run();
  // The loop stops after the current frame, and a script running now is interrupted (a Lua hook
  // raises an error in it), so a script that never returns does not hold the run. Call it on the
  // main thread: from there, or from a signal handler that runs there (InstallStopSignals).
  static void RequestStop();
  // SIGINT and SIGTERM call RequestStop on the main thread (the calling one); a run they stop ends
  // with kExitUnfinished.
  static void InstallStopSignals();

  // The session's outcome once the run has ended (none without a server); for tests.
  const std::optional<ScriptOutcome>& Outcome() const { return m_outcome; }

 private:
  bool Boot();
  // The content package: checked, mounted, its manifest and built-in strings read; false (with
  // m_outcome set) when it cannot start.
  bool StartContent();
  // The launcher scene, loaded now; false (with m_outcome set) when it cannot be.
  bool StartLauncher();
  // The configuration tables, loaded over the next frames.
  void LoadTables();
  void OnSceneLoaded(const std::string& name);
  // Once per frame while the launcher scene is up.
  void StepLaunch();
  // Once per frame until the content's start has finished.
  void StepContentStart();
  // Once per frame: after a soft restart, the launcher runs its script again.
  void StepRestart();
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
  FrameTimes m_frameTimes;
  bool m_contentStarting = false;
  // The content has a launcher scene; the launch runs until the game scene is loaded.
  bool m_launcherScene = false;
  bool m_launching = false;
  bool m_gameSceneLoaded = false;
  int m_sceneLoadedCallback = -1;
  std::unique_ptr<LauncherScreen> m_screen;
  std::unique_ptr<DeliveryOverride> m_delivery;
  // The launch's steps, download progress and dialogs as terminal lines.
  std::unique_ptr<LaunchConsole> m_console;
  // A soft restart ran the start-up hook again; the launcher follows once it is over.
  bool m_restarted = false;
  std::unique_ptr<ClientScriptBridge> m_bridge;
  // The environment the bridge was installed into: a weak reference, so a new environment made at a
  // freed one's address is still seen as new.
  std::weak_ptr<kx::LuaEnvEx> m_bridgedEnv;
  bool m_sessionRunning = false;
  // The first script error that no script could catch while the session ran.
  std::optional<std::string> m_scriptError;
  std::optional<ScriptOutcome> m_outcome;
  static std::atomic<bool> s_stopRequested;
};

}  // namespace kxapp
