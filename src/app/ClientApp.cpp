#include "app/ClientApp.h"

#include <fmt/format.h>

#include <pthread.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <thread>

#include "app/BuiltinContent.h"
#include "app/ContentCheck.h"

#include "config/ConfigManager.h"
#include "config/Strings.h"
#include "core/Exceptions.h"
#include "core/GameEventManager.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Time.h"
#include "launch/AppConfig.h"
#include "launch/DefaultStartup.h"
#include "launch/Startup.h"
#include "net/LuaNetworkManager.h"
#include "net/NetworkManager.h"
#include "launch/GameLauncher.h"
#include "net/SceneManager.h"
#include "platform/FQPerf.h"
#include "net/ServerTimeManager.h"
#include "replica/LuaVoManager.h"
#include "replica/NetObjectManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaLauncher.h"
#include "script/LuaManager.h"
#include "script/binding/LuaHeaders.h"
#include "script/binding/UncaughtError.h"
#include "ui/ScriptedInput.h"
#include "vfs/PhysFS.h"

namespace kxapp {
namespace {

// The launcher script of the content: a text asset of the game scripts' bundle.
constexpr const char* kLauncherBundle = "code_lua.bundle";
constexpr const char* kLauncherAsset = "launcher";
// The shortest frame of a fast run.
constexpr std::chrono::milliseconds kFastFrame{1};

std::string StepName(const ClientScriptBridge& bridge) {
  return bridge.Step().empty() ? std::string("the start of the scripts") : bridge.Step();
}

// Raised inside the running script once a stop is requested; it stays set until the loop is left, so
// a script that catches the error and loops on is interrupted again.
void InterruptHook(lua_State* L, lua_Debug*) { luaL_error(L, "interrupted: kxclient was asked to stop"); }

void SetInterruptHook(bool on) {
  // The host's current environment, read now rather than kept: a machine being replaced or closed
  // is no longer the current one, so the state found here is open.
  kx::LuaEnvEx* env = kx::LuaManager::GetLuaEnv();
  lua_State* L = env != nullptr ? env->State() : nullptr;
  if (L == nullptr) return;
  if (on) {
    lua_sethook(L, &InterruptHook, LUA_MASKCOUNT, 1);
  } else {
    lua_sethook(L, nullptr, 0, 0);
  }
}

pthread_t s_mainThread;

extern "C" void OnStopSignal(int signal) {
  // A signal may land on any thread (the socket's I/O thread too); the script runs on the main one.
  if (!pthread_equal(pthread_self(), s_mainThread)) {
    pthread_kill(s_mainThread, signal);
    return;
  }
  ClientApp::RequestStop();
}

}  // namespace

std::atomic<bool> ClientApp::s_stopRequested{false};

ClientApp::ClientApp(ClientOptions options) : m_options(std::move(options)) { s_stopRequested.store(false); }

ClientApp::~ClientApp() {
  kx::lua::SetUncaughtErrorObserver({});
  kx::Startup::SetStartedObserver({});
}

void ClientApp::RequestStop() {
  s_stopRequested.store(true);
  SetInterruptHook(true);
}

void ClientApp::InstallStopSignals() {
  s_mainThread = pthread_self();
  std::signal(SIGINT, &OnStopSignal);
  std::signal(SIGTERM, &OnStopSignal);
}

bool ClientApp::Boot() {
  if (std::optional<std::string> why = CheckDataRoot(m_options.root)) {
    m_outcome = ScriptOutcome{kExitUsage, *why};
    return false;
  }
  engine::Application::SetRootPath(m_options.root);
  engine::Application::SetTargetFrameRate(m_options.frameRate);
  engine::Log::Info(fmt::format("kxclient: starting (frame rate {0}{1}, data root {2})", m_options.frameRate,
                                m_options.fast ? ", fast" : "", m_options.root));
  if (m_options.server) {
    std::string password;
    if (m_options.passwordFile) {
      try {
        password = ReadPasswordFile(*m_options.passwordFile);
      } catch (const std::invalid_argument& e) {
        m_outcome = ScriptOutcome{kExitUsage, e.what()};
        return false;
      }
    }
    m_bridge = std::make_unique<ClientScriptBridge>(*m_options.server, m_options.account, std::move(password));
  }
  // No player at the screen: the engine's input is a touch device that the scripts tap.
  kx::ScriptedInput::Install();
  // The core managers; later subsystems add theirs here in start-up order.
  kx::GameEventManager::Instance();
  if (!m_options.content) return true;
  return StartContent();
}

bool ClientApp::StartContent() {
  const std::string& package = *m_options.content;
  const auto cannotStart = [this](std::string why) {
    m_outcome = ScriptOutcome{kExitUsage, std::move(why)};
    return false;
  };
  if (std::optional<std::string> why = CheckContentPackage(package)) return cannotStart(*why);
  // The application's built-in resources come with the content; the start-up hook reads them first.
  const BuiltinContentResult builtins = RegisterBuiltinContent(package);
  if (builtins.error) return cannotStart("the content package '" + package + "' cannot start: " + *builtins.error);
  const BuiltinContentResult launcherScene = RegisterLauncherScene(package);
  if (launcherScene.error) {
    return cannotStart("the content package '" + package + "' cannot start: " + *launcherScene.error);
  }
  m_launcherScene = launcherScene.registered > 0;
  // A launcher scene of an earlier package in this process is not this package's.
  if (!m_launcherScene) engine::SceneManager::RegisterBuiltInScene("main", {});
  // The device rating's tables: the content's when it ships them, else the application's own.
  kx::FQPerf::RegisterBuiltinTables();
  if (m_bridge) {
    // A script error that no script can catch ends the road: waiting for the stall guard would only
    // hide it. Errors raised by the stop's interruption are the stop's, not the scripts'.
    kx::lua::SetUncaughtErrorObserver([this](const kx::LuaException& error) {
      if (!s_stopRequested.load() && !m_scriptError) m_scriptError = error.what();
    });
  }
  // The start-up hook, before the first frame: the SDK proxy, the app configuration, the log switch,
  // the screen, the crash reporter, the base package, the Lua host and the first report. A soft
  // restart runs it again; the launcher then runs its script once more (StepRestart).
  kx::Startup::SetPackagePath(package);
  kx::Startup::SetStartedObserver([this](bool first) {
    if (!first) m_restarted = true;
  });
  try {
    kx::Startup::BeforeSceneLoad();
  } catch (const std::exception& e) {
    return cannotStart("the content package '" + package + "' cannot start: " + e.what());
  }
  if (kx::PhysFS::GetSearchPath().empty()) {
    return cannotStart("the content package '" + package + "' is damaged: it cannot be mounted");
  }
  // Every load reads the manifest first; a package whose manifest cannot be read is not one to play.
  kx::ResourceManager::LoadAssetBundleManifest();
  if (kx::ResourceManager::GetManifest() == nullptr) {
    return cannotStart("the content package '" + package + "' is damaged: its manifest bundle \"" +
                       kx::ResourceManager::ManifestBundleName + "\" cannot be read");
  }
  try {
    kx::Strings::Instance();
  } catch (const std::exception& e) {
    return cannotStart("the content package '" + package + "' cannot start: its built-in strings (" +
                       kx::Strings::AssetPath + ") cannot be read: " + e.what());
  }
  kx::ConfigManager::RegisterSystemLoaders();
  if (m_launcherScene) return StartLauncher();
  LoadTables();
  return true;
}

void ClientApp::LoadTables() {
  kx::ConfigManager::Instance();
  kx::ConfigManager::LoadAllConfigAsync();
  engine::Log::Info(fmt::format("kxclient: {0}", kx::Strings::Instance()->Get("loading_tables")));
  m_contentStarting = true;
}

bool ClientApp::StartLauncher() {
  if (m_options.delivery) {
    // Kept by soft restarts, as the app configuration is.
    kx::AppConfig* config = kx::AppConfig::Instance();
    config->DomainList = {m_options.delivery->ToString()};
    config->UseHttps = false;
    engine::Log::Info(fmt::format("kxclient: the launch reads from the delivery network at {0}",
                                  m_options.delivery->ToString()));
    m_delivery = std::make_unique<DeliveryOverride>(m_options.delivery->ToString());
  }
  m_screen = std::make_unique<LauncherScreen>(m_options.answers);
  LauncherScreen::Observer observer;
  // The console prints the dialogs; the stall guard counts them as steps.
  observer.shown = [this](const LauncherScreen::Dialog& dialog) {
    if (m_bridge) m_bridge->OnStep("the launcher's " + dialog.name);
  };
  observer.answered = [this](const LauncherScreen::Dialog& dialog, const std::string& button) {
    engine::Log::Info(fmt::format("kxclient: launcher dialog {0} answered: {1}", dialog.name, button));
    if (m_bridge) m_bridge->OnStep("the launch");
  };
  observer.progress = [this](const LauncherScreen::Progress& progress) {
    if (m_bridge) m_bridge->OnStep("the launch's download");
    (void)progress;
  };
  m_screen->SetObserver(std::move(observer));
  m_console = std::make_unique<LaunchConsole>(
      [](const std::string& line) { engine::Log::Info(line); },
      [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); });
  m_console->Attach();
  m_sceneLoadedCallback = engine::SceneManager::AddSceneLoadedCallback(
      [this](engine::Scene scene, engine::LoadSceneMode) { OnSceneLoaded(scene.GetName()); });
  try {
    engine::SceneManager::LoadScene(0);
  } catch (const std::exception& e) {
    m_outcome = ScriptOutcome{kExitUsage, "the content package '" + *m_options.content +
                                              "' cannot start: its launcher scene cannot be loaded: " + e.what()};
    return false;
  }
  return true;
}

void ClientApp::OnSceneLoaded(const std::string& name) {
  if (name == "main") {
    // The first start and every soft restart: a new launcher walks the launch.
    if (m_screen->Attach()) {
      m_launching = true;
      if (m_bridge) m_bridge->OnStep("the launch");
      engine::Log::Info("kxclient: the launcher scene is up");
    }
    return;
  }
  // The first scene after the launcher's first game entry is the start scene (levels come later).
  if (m_gameSceneLoaded || kx::DefaultStartup::m_firstEnterGame || name == kx::Startup::RestartSceneName) return;
  // The start scene: its script launcher runs the launcher script, and its game launcher loads
  // the tables, from the content as the update left it, makes the managers and calls GameReady.
  m_gameSceneLoaded = true;
  m_launching = false;
  engine::Log::Info("kxclient: the launch is through; the game scene is loaded");
  engine::Log::Info(fmt::format("kxclient: {0}", kx::Strings::Instance()->Get("loading_tables")));
  StepSession();
  m_contentStarting = true;
}

void ClientApp::StepLaunch() {
  if (!m_screen || !m_launching) return;
  // Before the configuration's answer can arrive: the launcher sets its listener as it asks.
  if (m_delivery) m_delivery->Install();
  // Entered the game (the first time the start scene follows; later entries start the scripts
  // again in place).
  if (kx::DefaultStartup::m_isEnterGame) {
    m_launching = false;
    return;
  }
  m_screen->Step();
}

void ClientApp::StepRestart() {
  // The restart has brought the services up again and loaded the launcher scene once its object is
  // gone: the launcher's script then runs in the new Lua host, with what this program hands it.
  if (!m_restarted || kx::Startup::IsRestarting()) return;
  m_restarted = false;
  engine::Log::Info("kxclient: soft restart done");
  // A launcher scene walks the launch again and starts the scripts itself once it is through.
  if (m_launcherScene) return;
  if (!m_sessionRunning || m_outcome) return;
  StepSession();
  try {
    kx::LuaLauncher::Initialize();
  } catch (const std::exception& e) {
    m_outcome = ScriptOutcome{kExitScriptsFailed, std::string("a script error ended the road: ") + e.what()};
    return;
  }
  kx::LuaLauncher::GameReady();
}

void ClientApp::StepContentStart() {
  if (!m_contentStarting || !kx::ConfigManager::isDone()) return;
  m_contentStarting = false;
  engine::Log::Info(fmt::format("kxclient: configuration tables loaded ({0}) by frame {1}; {2}",
                                kx::ConfigManager::Loaders().size(), m_frames,
                                kx::Strings::Instance()->Get("demo_title")));
  if (m_bridge) StartSession();
}

bool ClientApp::StartSession() {
  // The session managers, in start-up order; the network manager's creation makes the socket, the
  // server clock's registers its answer's handler. The world's managers as the game scene's start
  // makes them (the network's among them), so the scripts find trajectories, effects, entities and
  // the map ready; with a start scene its game launcher has made them already.
  kx::GameLauncher::CreateWorldManagers();
  kx::NetworkManager::Instance();
  kx::NetObjectManager::Instance();
  kx::ServerTimeManager::Instance();
  kx::LuaNetworkManager::Instance();
  kx::LuaVoManager::Instance();
  kx::SceneManager::Instance();

  engine::TextAsset* script = nullptr;
  if (!m_launcherScene) {
    script = kx::ResourceManager::LoadAsset<engine::TextAsset>(kLauncherBundle, kLauncherAsset);
    if (!script) {
      m_outcome = ScriptOutcome{kExitUsage, fmt::format("the content has no launcher script (asset \"{0}\" of {1})",
                                                        kLauncherAsset, kLauncherBundle)};
      return false;
    }
  }
  // The Lua host is up since the start-up hook: what this program hands the scripts, then the
  // launcher with its script (the start scene's, when the launch loaded one).
  m_bridge->OnStep("start the scripts");
  StepSession();
  if (script != nullptr) {
    kx::LuaLauncher::Instance()->bindScript = script;
    // The launcher runs its script on its first frame; GameReady waits for that. With a start
    // scene its game launcher calls it.
    kx::LuaLauncher::GameReady();
  }
  m_sessionRunning = true;
  engine::Log::Info(fmt::format("kxclient: playing against {0} as {1}", m_options.server->ToString(),
                                m_options.account));
  return true;
}

void ClientApp::StepSession() {
  if (!m_bridge || m_outcome) return;
  const std::shared_ptr<kx::LuaEnvEx>& env = kx::LuaManager::GetLuaEnvShared();
  if (env && env != m_bridgedEnv.lock()) {
    m_bridge->Install(*env);
    m_bridgedEnv = env;
  }
  if (m_bridge->Outcome()) {
    m_outcome = m_bridge->Outcome();
    return;
  }
  if (m_scriptError && !s_stopRequested.load()) {
    m_outcome = ScriptOutcome{kExitScriptsFailed, "a script error ended the road: " + *m_scriptError};
    return;
  }
  if (!m_sessionRunning && !m_launching) return;
  const auto quiet = ClientScriptBridge::Clock::now() - m_bridge->StepTime();
  if (quiet > std::chrono::seconds(m_options.stallSeconds)) {
    m_outcome = ScriptOutcome{kExitStalled, fmt::format("stalled: no progress for {0} s while at step \"{1}\"",
                                                        m_options.stallSeconds, StepName(*m_bridge))};
  }
}

void ClientApp::EndSession(const std::optional<ScriptOutcome>& unfinished) {
  if (!m_outcome) m_outcome = unfinished;
}

void ClientApp::Shutdown() {
  if (m_console) m_console->Detach();
  if (m_sceneLoadedCallback >= 0) engine::SceneManager::RemoveSceneLoadedCallback(m_sceneLoadedCallback);
  m_sceneLoadedCallback = -1;
  kx::lua::SetUncaughtErrorObserver({});
  kx::Startup::SetStartedObserver({});
  // Objects the scripts made hold callbacks into the scripts' own environment, a cycle that no
  // count breaks: the environment closes first, releasing what it holds while the managers those
  // objects unsubscribe from still exist.
  if (const auto& env = kx::LuaManager::GetLuaEnvShared(); env && !env->IsDisposed()) env->Dispose();
  if (m_options.content) kx::ResourceManager::Deinitialize();
  engine::Engine::Quit();
  kx::ScriptedInput::Remove();
  engine::PlayerPrefs::Flush();
  engine::Log::Info(fmt::format("kxclient: stopped after {0} frames, {1:.2f} s of engine time", m_frames,
                                engine::Time::GetTime()));
  if (m_frameTimes.Count() > 0) {
    engine::Log::Info(fmt::format(
        "kxclient: frame times over {0} frames: mean {1:.2f} ms, 99th percentile {2:.1f} ms, worst {3:.2f} ms",
        m_frameTimes.Count(), m_frameTimes.MeanMs(), m_frameTimes.PercentileMs(0.99), m_frameTimes.WorstMs()));
  }
}

int ClientApp::Report() {
  if (!m_outcome) return kExitCompleted;
  if (m_outcome->code == kExitCompleted) {
    engine::Log::Info(fmt::format("kxclient: road completed: {0}", m_outcome->reason));
  } else if (m_outcome->code == kExitUsage) {
    engine::Log::Error(fmt::format("kxclient: cannot start (exit code {0}): {1}", m_outcome->code, m_outcome->reason));
  } else if (!m_bridge) {
    engine::Log::Error(fmt::format("kxclient: run ended (exit code {0}): {1}", m_outcome->code, m_outcome->reason));
  } else {
    engine::Log::Error(fmt::format("kxclient: road failed (exit code {0}): {1}", m_outcome->code, m_outcome->reason));
  }
  return m_outcome->code;
}

int ClientApp::Run() {
  if (!Boot()) {
    Shutdown();
    return Report();
  }
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  auto next = start;
  auto lastReport = start;
  long framesAtReport = 0;
  while (!s_stopRequested.load() && !engine::Application::IsQuitRequested() && !m_outcome) {
    if (m_options.frames && m_frames >= *m_options.frames) break;
    // Fixed steps keep the engine clock deterministic; pacing only decides when they run.
    const int rate = engine::Application::TargetFrameRate() > 0 ? engine::Application::TargetFrameRate() : 30;
    // Fast frames still take a millisecond each: the engine clock then runs about 33 times faster
    // than the wall clock, and the session's timers (the server-time query every few seconds of
    // game time) do not flood a server that answers in real time.
    const auto step = m_options.fast ? std::chrono::duration_cast<Clock::duration>(kFastFrame)
                                     : std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / rate));
    const auto frameStart = Clock::now();
    engine::Engine::RunFrame(1.0f / static_cast<float>(rate));
    ++m_frames;
    StepLaunch();
    StepContentStart();
    StepRestart();
    StepSession();
    const auto now = Clock::now();
    m_frameTimes.Add(std::chrono::duration<double, std::milli>(now - frameStart).count());
    if (!m_options.quiet && now - lastReport >= std::chrono::seconds(1)) {
      const double seconds = std::chrono::duration<double>(now - lastReport).count();
      engine::Log::Info(fmt::format("kxclient: frame {0}, {1:.1f} frames per second", m_frames,
                                    (m_frames - framesAtReport) / seconds));
      lastReport = now;
      framesAtReport = m_frames;
    }
    next += step;
    if (next < now) next = now;  // a slow frame does not make the next ones rush
    std::this_thread::sleep_until(next);
  }
  if (m_launching && engine::Application::IsQuitRequested() && !m_screen->LastButton().empty()) {
    // The launcher quits when its dialog is left with Exit (or the application update is skipped).
    EndSession(ScriptOutcome{kExitScriptsFailed, fmt::format("the launch ended at the launcher's {0}: {1}",
                                                             m_screen->LastDialog(), m_screen->LastButton())});
  }
  if (s_stopRequested.load()) {
    SetInterruptHook(false);
    EndSession(ScriptOutcome{kExitUnfinished, m_bridge ? fmt::format("stopped before the scripts finished (at step \"{0}\")",
                                                                     StepName(*m_bridge))
                                                       : std::string("stopped by a stop request")});
  } else if (m_bridge && m_options.frames && m_frames >= *m_options.frames) {
    EndSession(ScriptOutcome{kExitUnfinished, fmt::format("the scripts never finished within {0} frames (at step \"{1}\")",
                                                          *m_options.frames, StepName(*m_bridge))});
  } else if (m_bridge) {
    EndSession(ScriptOutcome{kExitUnfinished,
                             fmt::format("stopped before the scripts finished (at step \"{0}\")", StepName(*m_bridge))});
  }
  Shutdown();
  return Report();
}

}  // namespace kxapp
