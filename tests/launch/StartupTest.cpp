// The start-up hook brings the services up in its order and reports the game start once per
// process; a soft restart started from a script tears them down and brings them up again, and works
// again once it is over.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "launch/AppConfig.h"
#include "launch/Startup.h"
#include "native/crash/CrashReporter.h"
#include "native/zip/ZipWriter.h"
#include "platform/SDKProxyManager.h"
#include "resources/ResourceManager.h"
#include "script/LuaManager.h"
#include "support/TestSupport.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kx::Startup;

// What the services looked like when the SDK was asked for the product code (the first step) and
// when the game-start report reached it (the last).
struct Seen {
  bool appConfig;
  bool resources;
  bool lua;
  bool crashReporter;
};

Seen Now() {
  return {kx::AppConfig::Instance() != nullptr, kx::ResourceManager::IsInitialized(), kx::LuaManager::GetLuaEnv() != nullptr,
          native::crash::CrashReporter::IsInstalled()};
}

class ProbeSdk : public kx::ISDKProxy {
 public:
  bool InitializeHandler() override { return true; }
  void FinalizeHandler() override { ++finalized; }
  std::string Get(const std::string& key) override {
    if (key == "ProductCode") atProductCode.push_back(Now());
    return key == "ProductCode" ? "kx_test" : "";
  }
  void Set(const std::string&, const std::string&) override {}
  void Send(const std::string& json) override {
    sent.push_back(json);
    atSend.push_back(Now());
  }
  std::vector<Seen> atProductCode;
  std::vector<Seen> atSend;
  std::vector<std::string> sent;
  int finalized = 0;
};

class StartupTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = fs::path(::testing::TempDir()) /
           ("kx_startup_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    engine::Application::SetRootPath(root.string());
    engine::Application::SetVersion("1.0.0");
    engine::BuiltinResources::AddData("kx_test", "DataAsset", R"({"ProductCode": "kx_test", "UseLog": true})");
    // The base package: a manifest and one text asset.
    native::zip::ZipWriter zip;
    engine::AssetBundleBuilder main("main");
    engine::AssetBundleBuilder text("text.bundle");
    text.AddText("hello", "hi");
    main.AddManifestEntry("text.bundle", {});
    zip.AddStored("text.bundle", text.Build());
    zip.AddStored("main", main.Build());
    fs::create_directories(root);
    package = (root / "main.zip").string();
    ASSERT_TRUE(zip.WriteToFile(package));
    Startup::SetPackagePath(package);
    kx::SDKProxyManager::SetProxy(sdk);
    Startup::SetStartedObserver([this](bool first) { starts.push_back(first); });
  }
  void TearDown() override {
    engine::Log::SetEnabled(true);
    Startup::SetStartedObserver({});
    kx::LuaManager::Deinitialize();
    kx::ResourceManager::Deinitialize();
    kx::SDKProxyManager::SetProxy(nullptr);
    engine::BuiltinResources::Remove("kx_test");
    EngineTest::TearDown();
    fs::remove_all(root);
  }
  int Count(const std::string& text) const { return log.Count(engine::LogType::Info, text); }

  fs::path root;
  std::string package;
  std::shared_ptr<ProbeSdk> sdk = std::make_shared<ProbeSdk>();
  std::vector<bool> starts;
};

TEST_F(StartupTest, TheHookStartsTheServicesInOrderAndReportsTheGameStartOnce) {
  EXPECT_TRUE(Startup::b_IsLaunch);
  Startup::BeforeSceneLoad();
  // The SDK first, before any other service; the report last, after all of them.
  ASSERT_EQ(sdk->atProductCode.size(), 1u);
  EXPECT_FALSE(sdk->atProductCode[0].appConfig || sdk->atProductCode[0].resources || sdk->atProductCode[0].lua);
  ASSERT_EQ(sdk->atSend.size(), 1u);
  EXPECT_TRUE(sdk->atSend[0].appConfig && sdk->atSend[0].resources && sdk->atSend[0].lua && sdk->atSend[0].crashReporter);
  EXPECT_EQ(sdk->sent, (std::vector<std::string>{R"({"eventName":"collectGameStart","eventData":{"eventId":"1000"}})"}));
  EXPECT_FALSE(Startup::b_IsLaunch);
  EXPECT_EQ(starts, (std::vector<bool>{true}));

  EXPECT_TRUE(log.Contains("[Startup] ProductCode:kx_test"));
  ASSERT_NE(kx::AppConfig::Instance(), nullptr);
  EXPECT_EQ(kx::AppConfig::Instance()->ProductCode, "kx_test");
  EXPECT_EQ(engine::Application::SleepTimeout(), engine::Application::NeverSleep);
  EXPECT_TRUE(kx::PhysFS::Exists("text.bundle"));  // the package, mounted
  EXPECT_NE(engine::GameObject::Find("ResourceManager"), nullptr);

  // Run again in the same process (as a restart does): nothing more is reported.
  Startup::BeforeSceneLoad();
  EXPECT_EQ(sdk->sent.size(), 1u);
  EXPECT_EQ(starts, (std::vector<bool>{true, false}));
}

TEST_F(StartupTest, WithTheLogSwitchedOffOnlyTheLinesBeforeTheSwitchAreWritten) {
  engine::BuiltinResources::AddData("kx_test", "DataAsset", R"({"ProductCode": "kx_test", "UseLog": false})");
  Startup::BeforeSceneLoad();
  EXPECT_FALSE(engine::Log::IsEnabled());
  EXPECT_EQ(Count("[Startup] ProductCode:kx_test"), 1);
  EXPECT_EQ(Count("~~~~~~~~~~~~~~~~~~~~~Initialize"), 1);
  EXPECT_EQ(Count("[CollectionManager]"), 0);  // the report went out, silently
  EXPECT_EQ(sdk->sent.size(), 1u);
}

TEST_F(StartupTest, ASoftRestartFromAScriptWorksTwiceInARow) {
  Startup::BeforeSceneLoad();
  std::vector<std::pair<std::string, bool>> loads;  // scene, resources up when it was loaded
  const int callback = engine::SceneManager::AddSceneLoadedCallback([&loads](engine::Scene scene, engine::LoadSceneMode) {
    loads.emplace_back(scene.GetName(), kx::ResourceManager::IsInitialized());
  });
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    const kx::LuaEnvEx* before = kx::LuaManager::GetLuaEnv();
    ASSERT_NE(before, nullptr);
    // Twice in the same call: one restart.
    kx::LuaManager::GetLuaEnv()->DoString("Startup.Restart() Startup.Restart()");
    EXPECT_TRUE(Startup::IsRestarting());
    ASSERT_NE(engine::GameObject::Find("Startup"), nullptr);
    ASSERT_TRUE(kxtest::FramesUntil([] { return !Startup::IsRestarting(); }));
    kxtest::Frame();
    EXPECT_EQ(engine::GameObject::Find("Startup"), nullptr);

    EXPECT_EQ(starts.size(), static_cast<std::size_t>(round + 1));
    EXPECT_FALSE(starts.back());
    // The services are up again: a new Lua host, the package mounted, the same app configuration.
    EXPECT_NE(kx::LuaManager::GetLuaEnv(), nullptr);
    EXPECT_TRUE(kx::ResourceManager::IsInitialized());
    EXPECT_TRUE(kx::PhysFS::Exists("text.bundle"));
    EXPECT_EQ(kx::AppConfig::Instance()->ProductCode, "kx_test");
    EXPECT_EQ(engine::SceneManager::GetActiveScene().GetName(), "main");
  }
  engine::SceneManager::RemoveSceneLoadedCallback(callback);
  // The restart scene while the services went down, the launcher scene after they came back.
  EXPECT_EQ(loads, (std::vector<std::pair<std::string, bool>>{
                       {"restart", true}, {"main", true}, {"restart", true}, {"main", true}}));
  // The SDK proxy was taken down by the first restart (the fallback stands in after it), and the
  // game start was reported once in all.
  EXPECT_EQ(sdk->finalized, 1);
  EXPECT_EQ(sdk->sent.size(), 1u);
  EXPECT_EQ(log.Count(engine::LogType::Info, "collectGameStart"), 1);
  EXPECT_EQ(Count("[Startup] ProductCode:"), 3);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
}

// A restart whose start-up fails is logged and over: it does not block the next one.
TEST_F(StartupTest, AFailedRestartIsLoggedAndTheNextOneStillRuns) {
  Startup::BeforeSceneLoad();
  bool fail = true;
  Startup::SetStartedObserver([&](bool) {
    starts.push_back(false);
    if (fail) throw std::runtime_error("the services did not come up");
  });
  Startup::Restart();
  ASSERT_TRUE(kxtest::FramesUntil([] { return !Startup::IsRestarting(); }));
  EXPECT_EQ(log.Count(engine::LogType::Exception, "the services did not come up"), 1);
  fail = false;
  Startup::Restart();
  ASSERT_TRUE(Startup::IsRestarting());
  ASSERT_TRUE(kxtest::FramesUntil([] { return !Startup::IsRestarting(); }));
  EXPECT_EQ(starts.size(), 3u);
  EXPECT_TRUE(kx::ResourceManager::IsInitialized());
  EXPECT_NE(kx::LuaManager::GetLuaEnv(), nullptr);
}

}  // namespace
