// The level switch: a level load holds server messages back until the level is there, the
// resources are cleared, the server has been told the client is ready and the scripts' enter action
// ran; the first load starts at once and later ones after the delay; the progress reports; a level
// whose bundle cannot be had; the reset load; the launcher screen's socket-error dialog; the pause
// notification and the actions going stale with their Lua environment.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/GameEventManager.h"
#include "engine/core/Application.h"
#include "engine/core/AsyncOperation.h"
#include "engine/render/Camera.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"
#include "engine/ui/Text.h"
#include "engine/assets/TextAsset.h"
#include "launch/DefaultStartup.h"
#include "net/NetworkManager.h"
#include "net/SceneManager.h"
#include "replica/NetObjectManager.h"
#include "resources/LoadLevelOperation.h"
#include "resources/ResourceManager.h"
#include "script/HostTestSupport.h"
#include "script/LuaManager.h"
#include "support/LoopbackServer.h"

namespace {

using kx::GameEventManager;
using kx::GameEventTypes;
using kx::NetworkManager;
using kx::ResourceManager;
using kx::SceneManager;
using kxtest::LoopbackServer;

const std::string kPrefix = "~~~~~~~~~~~~~~~~~~LoadSceneCoroutine  ";
constexpr int kReadyOpcode = 5;
constexpr int kTimeCheckOpcode = 8;

// What the world looked like when a held server message reached its handler.
struct HeldMessageProbe {
  struct Seen {
    bool levelThere;
    bool bundlesCleared;
    std::string scriptCalls;
  };
  std::vector<Seen> seen;
  void On(GameEventTypes, const kx::GameEventArgs&);
};

class SceneManagerTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    engine::AssetBundleBuilder level(SceneManager::LevelPath("town"));
    level.AddScene(SceneManager::LevelPath("town"), R"({"roots": [{"name": "TownRoot"}]})");
    AddBundle(level);
    AddDamagedLevel("ruins");
    AddTextBundle("ui/common.bundle", {"ui/a.txt"});
    StartHost();
    ASSERT_NE(GameEventManager::Instance(), nullptr);
    ASSERT_NE(NetworkManager::Instance(), nullptr);
    Run(R"(
      calls = {}
      function rec(s) calls[#calls + 1] = s end
      SceneManager.ExitSceneAction = function() rec('exit') end
      SceneManager.EnterSceneAction = function() rec('enter') end
      SceneManager.ProgressSceneAction = function(p) rec('p' .. p) end
      SceneManager.LoadSceneFailedAction = function(name) rec('failed ' .. name) end)");
  }

  static std::string Calls() { return Eval<std::string>("table.concat(calls, ',')"); }

  // A level bundle that reads whole but whose scene text is cut short (the builder only takes valid
  // scenes, so the text is damaged in the built bytes).
  void AddDamagedLevel(const std::string& name) {
    const std::string path = SceneManager::LevelPath(name);
    const std::string scene = R"({"roots": [{"name": "RuinsRoot"}]})";
    kxtest::Bytes bytes = engine::AssetBundleBuilder(path).AddScene(path, scene).Build();
    const auto at = std::search(bytes.begin(), bytes.end(), scene.begin(), scene.end());
    ASSERT_NE(at, bytes.end());
    *(at + static_cast<std::ptrdiff_t>(scene.size()) - 1) = ' ';
    AddEntry(path, std::move(bytes));
    m_manifest.AddManifestEntry(path, {});
  }

  // Frames until the scripts saw the text among their calls; false after a generous number.
  static bool FramesUntilCalled(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Calls().find(text) != std::string::npos) return true;
      Frames();
    }
    return false;
  }

  void Connect(LoopbackServer& server) {
    NetworkManager::Connect("127.0.0.1", server.Port());
    server.Accept();
    ASSERT_TRUE(kxtest::FramesUntil([] { return NetworkManager::Connected(); }));
  }

  static void RaiseHeld(HeldMessageProbe& probe) {
    GameEventManager::RegisterEvent(GameEventTypes::EngineRelocate,
                                    kx::GameEventCallback(&probe, &HeldMessageProbe::On));
    GameEventManager::RaiseEvent(GameEventTypes::EngineRelocate);
  }
};

void HeldMessageProbe::On(GameEventTypes, const kx::GameEventArgs&) {
  seen.push_back({engine::GameObject::Find("TownRoot") != nullptr, ResourceManager::LoadedAssetBundles().empty(),
                  kx::LuaManager::GetLuaEnv()->DoString("return table.concat(calls, ',')").at(0).Get<std::string>()});
}

TEST_F(SceneManagerTest, AServerMessageDuringTheLoadWaitsUntilTheClientIsReady) {
  LoopbackServer server;
  Connect(server);
  ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", engine::AssetType::Of<engine::TextAsset>()),
            nullptr);

  Run("SceneManager.LoadLevel('town')");
  // The first load of the manager starts in the same frame as the exit action.
  EXPECT_EQ(Calls(), "exit");
  EXPECT_FALSE(GameEventManager::EnableEventFiring());
  HeldMessageProbe probe;
  RaiseHeld(probe);

  for (int i = 0; i < 100 && Calls().find("enter") == std::string::npos; ++i) {
    EXPECT_TRUE(probe.seen.empty());
    Frames();
  }
  ASSERT_EQ(Calls(), "exit,p90,p100,enter");
  EXPECT_TRUE(GameEventManager::EnableEventFiring());
  EXPECT_TRUE(probe.seen.empty());  // the bus hands it over in its dispatch of a later frame

  Frames();
  ASSERT_EQ(probe.seen.size(), 1u);
  EXPECT_TRUE(probe.seen[0].levelThere);
  EXPECT_TRUE(probe.seen[0].bundlesCleared);
  EXPECT_EQ(probe.seen[0].scriptCalls, "exit,p90,p100,enter");
  const auto [opcode, body] = server.ReadFrame();
  EXPECT_EQ(opcode, kReadyOpcode);
  EXPECT_TRUE(body.empty());
}

TEST_F(SceneManagerTest, OnlyTheFirstLoadOfTheManagerSkipsTheDelay) {
  SceneManager::LoadLevel(std::string("town"));
  EXPECT_FALSE(GameEventManager::EnableEventFiring());
  ASSERT_TRUE(FramesUntilCalled("enter"));
  EXPECT_FALSE(SceneManager::Instance()->bFirst);

  Run("calls = {}");
  SceneManager::LoadLevel(std::string("town"));
  EXPECT_EQ(Calls(), "exit");
  for (int i = 0; i < 2; ++i) {
    engine::Engine::RunFrame(0.5f);
    EXPECT_TRUE(GameEventManager::EnableEventFiring()) << "after " << (i + 1) * 0.5 << " s";
  }
  engine::Engine::RunFrame(0.5f);
  EXPECT_FALSE(GameEventManager::EnableEventFiring());
  ASSERT_TRUE(FramesUntilCalled("enter"));
  EXPECT_EQ(Calls(), "exit,p90,p100,enter");
}

TEST_F(SceneManagerTest, ProgressIsReportedInWholePercentOnChangeAndWith100AtTheEnd) {
  EXPECT_EQ(SceneManager::ProgressPercent(0.456f), 45);
  EXPECT_EQ(SceneManager::ProgressPercent(0.999f), 99);
  EXPECT_EQ(SceneManager::ProgressPercent(0.9f), 90);

  struct Case {
    const char* name;
    std::vector<float> progress;  // one value per frame before the load is done
    const char* reports;
  };
  const Case cases[] = {
      {"straight to done", {0.0f, 0.0f}, "p100"},
      {"truncated", {0.456f}, "p45,p100"},
      {"only changes", {0.2f, 0.2f, 0.5f, 0.5f}, "p20,p50,p100"},
      {"100 twice", {0.3f, 1.0f}, "p30,p100,p100"},
  };
  engine::SceneManager::RegisterBuiltInScene("Arena", [] { engine::GameObject::Create("ArenaRoot"); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Run("calls = {}");
    SceneManager::Instance()->bFirst = true;  // no delay: the frames below are the load's
    auto request = std::make_unique<engine::AsyncOperation>();
    std::shared_ptr<kx::LoadLevelOperation> op;
    std::string askedFor;
    SceneManager::SetLevelLoader([&](const std::string& path) {
      askedFor = path;
      op = std::make_shared<kx::LoadLevelOperation>(request.get());
      return op;
    });
    SceneManager::LoadLevel(std::string("arena"));
    EXPECT_EQ(askedFor, "assets/arts/scenes/levels/arena.scene");
    for (float p : c.progress) {
      request->SetProgress(p);
      Frames();
    }
    EXPECT_EQ(Calls().find("enter"), std::string::npos) << "the load is not done yet";
    engine::SceneManager::LoadScene("Arena");
    request->Complete();
    op->Update();
    ASSERT_TRUE(FramesUntilCalled("enter"));
    EXPECT_EQ(Calls(), std::string("exit,") + c.reports + ",enter");
  }
}

TEST_F(SceneManagerTest, ALevelWhoseBundleCannotBeLoadedEndsWithoutTellingTheServer) {
  LoopbackServer server;
  Connect(server);
  Run("SceneManager.LoadLevel('nowhere')");
  HeldMessageProbe probe;
  RaiseHeld(probe);
  ASSERT_TRUE(FramesUntilCalled("failed"));
  EXPECT_EQ(Calls(), "exit,failed nowhere");
  EXPECT_TRUE(GameEventManager::EnableEventFiring());
  EXPECT_EQ(Lines(engine::LogType::Error, kPrefix),
            std::vector<std::string>{kPrefix + "the level nowhere could not be loaded"});
  EXPECT_EQ(ResourceManager::ActiveOperationCount(), 0u);
  Frames();
  EXPECT_EQ(probe.seen.size(), 1u);  // the held messages go on

  // The first frame the server gets after the failure is this time check: no ready went out.
  NetworkManager::SendTimeChkMsg();
  EXPECT_EQ(server.ReadFrame().first, kTimeCheckOpcode);

  // A load that cannot even start ends the same way.
  Run("calls = {}");
  SceneManager::SetLevelLoader([](const std::string&) -> std::shared_ptr<kx::LoadLevelOperation> {
    throw kx::InvalidOperationException("no package mounted");
  });
  SceneManager::LoadLevel(std::string("broken"));  // a later load: it starts after the delay
  for (int i = 0; i < 60 && Calls().find("failed") == std::string::npos; ++i) Frames();
  EXPECT_EQ(Calls(), "exit,failed broken");
  EXPECT_TRUE(GameEventManager::EnableEventFiring());
  EXPECT_TRUE(log.Contains("no package mounted"));
}

// The engine would open a damaged scene as an empty one; the level switch takes it as a level that
// cannot load, so the scripts are told and the server never hears the client is ready.
TEST_F(SceneManagerTest, ALevelWhoseSceneCannotBeReadIsALevelThatCannotLoad) {
  LoopbackServer server;
  Connect(server);
  const std::string before = engine::SceneManager::GetActiveScene().GetName();
  Run("SceneManager.LoadLevel('ruins')");
  ASSERT_TRUE(FramesUntilCalled("failed"));
  EXPECT_EQ(Calls(), "exit,failed ruins");
  EXPECT_TRUE(GameEventManager::EnableEventFiring());
  EXPECT_EQ(Lines(engine::LogType::Error, kPrefix),
            std::vector<std::string>{kPrefix + "the level ruins could not be loaded"});
  EXPECT_EQ(Lines(engine::LogType::Error, "damaged scene").size(), 1u);
  EXPECT_EQ(engine::SceneManager::GetActiveScene().GetName(), before);
  NetworkManager::SendTimeChkMsg();
  EXPECT_EQ(server.ReadFrame().first, kTimeCheckOpcode);
}

TEST_F(SceneManagerTest, AScriptErrorDuringTheLoadEndsItWithEventFiringBackOn) {
  Run("SceneManager.ProgressSceneAction = function(p) error('progress bar gone') end");
  SceneManager::LoadLevel(std::string("town"));
  EXPECT_FALSE(GameEventManager::EnableEventFiring());
  for (int i = 0; i < 20 && !GameEventManager::EnableEventFiring(); ++i) Frames();
  EXPECT_TRUE(GameEventManager::EnableEventFiring());
  EXPECT_TRUE(log.Contains("progress bar gone"));
  Frames(5);
  EXPECT_EQ(Calls(), "exit");  // the task ended there: no enter action
}

TEST_F(SceneManagerTest, MissingActionsAreLoggedAndTheLoadGoesOn) {
  Run("SceneManager.ExitSceneAction = nil  SceneManager.EnterSceneAction = nil");
  SceneManager::LoadLevel(42);
  EXPECT_TRUE(log.Contains(kPrefix + "SwitchSceneAction = null 42"));

  SceneManager::LoadLevel(std::string("town"));
  EXPECT_TRUE(log.Contains(kPrefix + "exitSceneAction = null town"));
  ASSERT_TRUE(FramesUntilCalled("p100"));
  EXPECT_TRUE(log.Contains(kPrefix + "EnterSceneAction = null  town"));
  EXPECT_TRUE(GameEventManager::EnableEventFiring());

  // With a switch action the scripts get the id and nothing is logged.
  log.Clear();
  Run("SceneManager.SwitchSceneAction = function(id) rec('switch ' .. id) end");
  Run("SceneManager.LeaveSceneAction = function() rec('leave') end");
  SceneManager::LoadLevel(7);
  SceneManager::LeaveLevel();
  EXPECT_EQ(Calls(), "p90,p100,switch 7,leave");
  EXPECT_FALSE(log.Contains("SwitchSceneAction"));
}

TEST_F(SceneManagerTest, TheResetLoadReplacesTheSceneTheResourcesAndTheScriptHost) {
  engine::SceneManager::RegisterBuiltInScene("Lobby", [] { engine::GameObject::Create("LobbyRoot"); });
  const std::filesystem::path gameCache = engine::Application::PersistentDataPath() + "/gamecache";
  for (bool repair : {false, true}) {
    SCOPED_TRACE(repair ? "with repair" : "without repair");
    engine::SceneManager::LoadScene("main");
    std::filesystem::create_directories(gameCache);
    std::ofstream(gameCache / "cached.bin") << "x";
    ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", engine::AssetType::Of<engine::TextAsset>()),
              nullptr);
    ResourceManager::Preserve("ui/common.bundle");
    kx::NetObjectManager::SetMainPlayerID(5);
    Run("oldMachine = true");

    SceneManager::LoadLevelReset("Lobby", repair);
    EXPECT_FALSE(GameEventManager::EnableEventFiring());
    EXPECT_EQ(engine::GameObject::Find("LobbyRoot"), nullptr);
    Frames();
    EXPECT_NE(engine::GameObject::Find("LobbyRoot"), nullptr);
    EXPECT_TRUE(kx::SceneManager::CheckCurScene("Lobby"));
    EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());  // the preserved one too
    EXPECT_EQ(kx::NetObjectManager::MainPlayerID(), 0);
    ASSERT_NE(kx::LuaManager::GetLuaEnv(), nullptr);
    EXPECT_TRUE(Eval<bool>("oldMachine == nil"));  // a fresh machine
    EXPECT_TRUE(GameEventManager::EnableEventFiring());
    EXPECT_EQ(std::filesystem::exists(gameCache), !repair);
    // No scene action ran (they were the old machine's), no ready, and the first load is still due.
    EXPECT_FALSE(log.Contains(kPrefix));
    EXPECT_TRUE(SceneManager::Instance()->bFirst);
    EXPECT_TRUE(SceneManager::GetExitSceneAction().IsEmpty());
    Run("calls = {}  function rec(s) calls[#calls + 1] = s end");
  }
}

TEST_F(SceneManagerTest, TheSocketErrorDialogIsShownOnlyInTheLauncherScene) {
  for (const char* scene : {"main", "town"}) {
    SCOPED_TRACE(scene);
    engine::SceneManager::RegisterBuiltInScene(scene, [] {
      engine::GameObject* camera = engine::GameObject::Create("Main Camera");
      camera->SetTag("MainCamera");
      camera->AddComponent<engine::Camera>();
      auto* startup = camera->AddComponent<kx::DefaultStartup>();
      engine::GameObject* dialog = engine::GameObject::Create("SocketError");
      dialog->SetActive(false);
      startup->socketErrorDialog = dialog;
      startup->socketErrorText = engine::GameObject::Create("Message")->AddComponent<engine::Text>();
    });
    engine::SceneManager::LoadScene(scene);
    EXPECT_TRUE(SceneManager::CheckCurScene(scene));
    EXPECT_FALSE(SceneManager::CheckCurScene("elsewhere"));

    SceneManager::SocketError("connection lost");
    const bool launcher = std::string(scene) == "main";
    engine::GameObject* dialog = engine::GameObject::Find("SocketError");
    EXPECT_EQ(dialog == nullptr ? false : dialog->IsActiveSelf(), launcher);
    const auto* text = engine::GameObject::Find("Message")->GetComponent<engine::Text>();
    EXPECT_EQ(text->GetText(), launcher ? "connection lost" : "");
  }
}

TEST_F(SceneManagerTest, ThePauseNotificationAndActionsThatWentStale) {
  ASSERT_NE(SceneManager::Instance(), nullptr);
  engine::Engine::SendApplicationPause(true);  // no action: nothing
  Run("SceneManager.PauseSceneAction = function(p) rec('pause ' .. p) end");
  engine::Engine::SendApplicationPause(true);
  engine::Engine::SendApplicationPause(false);
  EXPECT_EQ(Calls(), "pause 1,pause 0");
  EXPECT_TRUE(Eval<bool>("SceneManager.PauseSceneAction ~= nil"));
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);

  // After a host reset the actions of the old machine read as unset and are not called.
  kx::LuaManager::Deinitialize();
  kx::LuaManager::Initialize();
  EXPECT_TRUE(SceneManager::GetPauseSceneAction().IsEmpty());
  EXPECT_TRUE(SceneManager::GetExitSceneAction().IsEmpty());
  engine::Engine::SendApplicationPause(true);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 0);
  EXPECT_TRUE(Eval<bool>("SceneManager.PauseSceneAction == nil"));
}

}  // namespace
