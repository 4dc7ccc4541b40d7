/*
 * Brings the process's services up in a fixed order and can take them down and up again while the
 * process keeps running. Restart creates a persistent object and remembers it in the shared state;
 * the engine then calls Start on it, which launches RestartTask, and that task calls
 * BeforeSceneLoad a second time. The remembered object doubles as the "restart under way" mark, so
 * it has to be destroyed on each way out of the task. The package path and the observer live in
 * the same state and so survive a soft restart.
 */
#include "launch/Startup.h"

#include "core/SingletonRegistry.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "launch/AppConfig.h"
#include "launch/CollectionContants.h"
#include "launch/CollectionManager.h"
#include "native/crash/CrashReporter.h"
#include "platform/SDKProxyManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"

namespace kx {

bool Startup::b_IsLaunch = true;

namespace {

struct State {
  engine::Ref<engine::GameObject> restartObject;
  std::optional<std::string> packagePath;
  std::function<void(bool)> startedObserver;
};

State& S() {
  static State state;
  static const bool registered = [] {
    // A fresh process for tests: the launch flag is set again and no restart is under way.
    SingletonRegistry::Register([] {
      Startup::b_IsLaunch = true;
      S() = State{};
    });
    return true;
  }();
  (void)registered;
  return state;
}

#ifdef NDEBUG
constexpr bool kDebugBuild = false;
#else
constexpr bool kDebugBuild = true;
#endif

void EnsureRestartScene() {
  // RestartTask loads build index 1. An application with a single scene has index 0 alone, so the
  // empty scene registered here takes index 1.
  if (engine::SceneManager::BuiltInSceneCount() < 2) {
    engine::SceneManager::RegisterBuiltInScene(Startup::RestartSceneName, {});
  }
}

}  // namespace

void Startup::Register() { engine::ComponentRegistry::Register<Startup>(); }

void Startup::SetPackagePath(std::optional<std::string> path) { S().packagePath = std::move(path); }

void Startup::SetStartedObserver(std::function<void(bool first)> observer) {
  S().startedObserver = std::move(observer);
}

void Startup::BeforeSceneLoad() {
  SDKProxyManager::Initialize();
  const std::string productCode = SDKProxyManager::Get("ProductCode");
  engine::Log::Info("[Startup] ProductCode:" + productCode);
  AppConfig::Initialize(productCode);
  // The switch comes from the app configuration, so it can't be set before AppConfig::Initialize;
  // the product code line above is logged under the earlier setting.
  engine::Log::SetEnabled(AppConfig::Instance()->UseLog);
  engine::Application::SetSleepTimeout(engine::Application::NeverSleep);

  native::crash::CrashReporter::SetDebugMode(kDebugBuild);
  // The reporter isn't taken down by a restart, so on the second pass it is already installed and
  // earlier crashes aren't reported again.
  if (!native::crash::CrashReporter::IsInstalled()) {
    native::crash::CrashReporter::Install(native::crash::CrashReporter::DefaultFolder());
    native::crash::CrashReporter::ReportEarlierCrashes();
  }

  // The path must be in place before Initialize. Without one the call is left out, and a resource
  // manager that is already up keeps what it has.
  if (!ResourceManager::IsInitialized() && S().packagePath) ResourceManager::SetPackagePath(S().packagePath);
  ResourceManager::Initialize();
  LuaManager::Initialize();

  // Taken before the flag is cleared, since the observer below needs the old value. If a service
  // above throws, the flag stays set and the next successful pass still counts as the first.
  const bool first = b_IsLaunch;
  if (b_IsLaunch) {
    CollectionManager::GetStartupCollection()->Report(StartupContants::game_start);
    b_IsLaunch = false;
  }
  if (S().startedObserver) {
    // A copy: the observer may replace itself.
    const std::function<void(bool)> observer = S().startedObserver;
    observer(first);
  }
}

bool Startup::IsRestarting() { return static_cast<bool>(S().restartObject); }

void Startup::Restart() {
  if (IsRestarting()) return;
  engine::GameObject* object = engine::GameObject::Create(ObjectName);
  object->AddComponent<Startup>();
  // Remembered in the same call that creates it, not when Start runs, which is what makes a second
  // Restart in the same frame return early.
  S().restartObject = object;
  engine::Object::DontDestroyOnLoad(object);
}

void Startup::Start() {
  // Only the object Restart made carries the restart; a Startup placed anywhere else does nothing.
  if (GetGameObject() != S().restartObject.Get()) return;
  StartCoroutine(RestartTask());
}

engine::Task Startup::RestartTask() {
  EnsureRestartScene();
  // The restart scene comes first so that the running scene is left before the services its
  // objects use are taken down.
  co_await engine::SceneManager::LoadSceneAsync(1);
  SDKProxyManager::Deinitialize();
  LuaManager::Deinitialize();
  ResourceManager::Deinitialize();
  co_await engine::WaitForNextFrame();
  try {
    BeforeSceneLoad();
  } catch (const std::exception& e) {
    // The services stay down; the object still goes, so the failure does not block every later
    // restart.
    engine::Log::Exception(e);
    engine::Object::Destroy(GetGameObject());
    co_return;
  }
  co_await engine::SceneManager::LoadSceneAsync(0);
  // Destroying the object ends the restart: IsRestarting turns false and Restart is accepted
  // again.
  engine::Object::Destroy(GetGameObject());
}

}  // namespace kx
