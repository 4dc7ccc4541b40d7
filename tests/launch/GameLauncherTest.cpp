// The game scene's start: every manager created in its order around the configuration load, the
// launcher script's GameReady a frame later; the design scale applied once per process with the
// low resolution below a score of 50; the UI camera kept dark for a set time or until a touch.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigManager.h"
#include "core/Util.h"
#include "core/UtilManager.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputSource.h"
#include "engine/render/Camera.h"
#include "launch/AppConfigManager.h"
#include "launch/ClientConfig.h"
#include "launch/GameLauncher.h"
#include "script/HostTestSupport.h"
#include "script/LuaLauncher.h"
#include "support/TestSupport.h"
#include "support/UiRootRig.h"
#include "world/CameraManager.h"

namespace {

using kx::GameLauncher;
using kx::ProcessControl;

// A table; the load pass takes a frame per table.
template <int N>
class Table : public kx::ConfigLoaderBase {
 protected:
  void OnLoad() override { SetLoaded(true); }
  void OnUnload() override { SetLoaded(false); }
};

class GameLauncherTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    engine::AssetBundleBuilder framework("assets/framework/lua/kx/init.txt");
    framework.AddText("assets/framework/lua/kx/init.txt", "");
    AddBundle(framework);
    StartHost();
    BuildUiRoot();
    Run("calls = {}  function record(s) calls[#calls + 1] = s end");
    // The launcher's script has run (it runs on the frame after the launcher starts).
    auto* launcher = engine::GameObject::Create("Launcher")->AddComponent<kx::LuaLauncher>();
    launcher->bindScript = Script("launcher", "function GameReady() record('ready') end");
    Frames(2);
  }
  void TearDown() override {
    engine::Input::SetSource(nullptr);
    engine::Input::SetMultiTouchEnabled(true);
    kx::DesignContentScale::ResetForTests();
    HostTest::TearDown();
  }

  void BuildUiRoot() { uiCamera = kxtest::BuildUiRoot().uiCamera; }

  static int Ready() { return Eval<int>("#calls"); }
  static bool Exists(std::string_view manager) {
    return engine::GameObject::Find("_" + std::string(manager)) != nullptr;
  }
  static int IdOf(std::string_view manager) {
    return engine::GameObject::Find("_" + std::string(manager))->GetInstanceID();
  }
  static void Frames(int n) {
    for (int i = 0; i < n; ++i) kxtest::Frame();
  }

  engine::Camera* uiCamera = nullptr;
};

TEST_F(GameLauncherTest, WithTheTablesAlreadyLoadedEveryManagerComesInFrameOneAndGameReadyInFrameTwo) {
  // The scene's main camera carries the shake that the camera manager plays.
  engine::GameObject* mainCamera = engine::GameObject::Create("Main Camera");
  mainCamera->SetTag("MainCamera");
  mainCamera->AddComponent<engine::Camera>();
  auto* shake = mainCamera->AddComponent<kx::CameraShake>();
  engine::GameObject::Create("GameLauncher")->AddComponent<GameLauncher>();
  Frames(1);
  EXPECT_EQ(kx::CameraManager::GetCameraShake(), shake);
  EXPECT_EQ(engine::Application::TargetFrameRate(), GameLauncher::FrameRate);
  std::vector<std::string_view> all = GameLauncher::EarlyManagers();
  all.insert(all.end(), GameLauncher::WorldManagers().begin(), GameLauncher::WorldManagers().end());
  for (std::size_t i = 0; i < all.size(); ++i) {
    ASSERT_TRUE(Exists(all[i])) << all[i];
    if (i > 0) EXPECT_LT(IdOf(all[i - 1]), IdOf(all[i])) << all[i - 1] << " before " << all[i];
  }
  EXPECT_TRUE(engine::Input::GetMultiTouchEnabled());
  EXPECT_EQ(Ready(), 0);
  Frames(1);
  EXPECT_EQ(Ready(), 1);
  EXPECT_FALSE(engine::Input::GetMultiTouchEnabled());
  Frames(3);
  EXPECT_EQ(Ready(), 1);  // once
}

TEST_F(GameLauncherTest, TheWorldManagersWaitForTheLastTable) {
  kx::ConfigManager::RegisterLoader<Table<1>>();
  kx::ConfigManager::RegisterLoader<Table<2>>();
  engine::GameObject::Create("GameLauncher")->AddComponent<GameLauncher>();
  Frames(1);
  for (std::string_view early : GameLauncher::EarlyManagers()) EXPECT_TRUE(Exists(early)) << early;
  int frames = 1;
  while (!Exists(GameLauncher::WorldManagers().front()) && frames < 10) {
    Frames(1);
    ++frames;
  }
  // A table a frame: the second is read in frame 2, the pass is done in frame 3.
  EXPECT_GE(frames, 3);
  EXPECT_TRUE(kx::ConfigManager::isDone());
  for (std::string_view world : GameLauncher::WorldManagers()) EXPECT_TRUE(Exists(world)) << world;
  EXPECT_EQ(Ready(), 0);
  Frames(1);
  EXPECT_EQ(Ready(), 1);
}

TEST_F(GameLauncherTest, TheDesignScaleRunsOncePerProcessAndGoesLowBelowFifty) {
  struct Case {
    int score;
    bool low;
  };
  for (const Case c : {Case{50, false}, Case{49, true}}) {
    SCOPED_TRACE(c.score);
    kx::Util::ResetForTests();
    kx::DesignContentScale::ResetForTests();
    kx::Util::DeviceWidth = 2400;
    kx::Util::DeviceHeight = 1080;
    kx::Util::m_calcScore = c.score;
    engine::LogCapture log;
    engine::GameObject::Create("Scale")->AddComponent<kx::DesignContentScale>();
    Frames(1);
    EXPECT_FALSE(kx::DesignContentScale::IsFirst);
    EXPECT_TRUE(log.Contains("SetDesignContentScale!!!!!!!!!!!!!!!!!!!!!!!!!!  " + std::to_string(c.score)));
    EXPECT_EQ(log.Contains("SetResolutionLow = "), c.low);
    // A later scene's instance does nothing.
    engine::LogCapture later;
    engine::GameObject::Create("Scale")->AddComponent<kx::DesignContentScale>();
    Frames(1);
    EXPECT_FALSE(later.Contains("SetDesignContentScale"));
  }
}

TEST_F(GameLauncherTest, TheUiCameraStaysDarkForItsTimeOrUntilATouch) {
  kx::UtilManager::CreateInstance();
  auto input = std::make_shared<engine::ScriptedInputSource>();
  engine::Input::SetSource(input);

  // No hiding time: the camera stays on and the first frame ends the control.
  auto* none = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  Frames(1);
  EXPECT_TRUE(uiCamera->IsEnabled());
  EXPECT_TRUE(none->m_isShowUI);
  EXPECT_FALSE(none->IsEnabled());

  // Half a second of hiding: dark until the time has passed.
  auto* timed = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  timed->m_showUITime = 0.5f;
  Frames(1);
  EXPECT_FALSE(uiCamera->IsEnabled());
  int frames = 1;
  while (!uiCamera->IsEnabled() && frames < 100) {
    Frames(1);
    ++frames;
  }
  EXPECT_GT(timed->m_counterTime, 0.5f);
  EXPECT_LT(timed->m_counterTime, 0.5f + 2.0f / 30.0f);
  EXPECT_FALSE(timed->IsEnabled());

  // A touch during the hiding time switches the camera on at once.
  auto* touched = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  touched->m_showUITime = 10.0f;
  Frames(2);
  EXPECT_FALSE(uiCamera->IsEnabled());
  engine::Touch touch;
  input->SetTouches({touch});
  Frames(1);
  EXPECT_TRUE(uiCamera->IsEnabled());
  EXPECT_TRUE(touched->m_isShowUI);
  input->SetTouches({});

  // Destroyed while hiding: the camera comes back on.
  auto* destroyed = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  destroyed->m_showUITime = 10.0f;
  Frames(1);
  EXPECT_FALSE(uiCamera->IsEnabled());
  engine::Object::DestroyImmediate(destroyed->GetGameObject());
  EXPECT_TRUE(uiCamera->IsEnabled());
}

TEST_F(GameLauncherTest, SwitchingTheUiCameraOnAsksForTheBulletinOnlyOnItsScene) {
  kx::UtilManager::CreateInstance();
  struct Listener : kx::IClientConfigListener {
    void OnLoadRemoteAppCfgFailed(const std::string&) override {}
    void OnLoadRemoteAppCfgSuccess() override {}
    void OnShowBulletin() override { got.push_back("show"); }
    void OnShowBulletinEnd() override { got.push_back("end"); }
    std::vector<std::string> got;
  } listener;
  kx::AppConfigManager::Initialize();
  kx::AppConfigManager::ClientListener = &listener;
  kx::AppConfigManager::SetClientConfig(
      kx::ClientConfig::FromJson(R"({"bulletin_date":"2000-01-01 00:00:00_2099-01-01 00:00:00"})"));

  // Elsewhere the camera comes on in the first frame and nothing is asked.
  auto* elsewhere = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  Frames(1);
  EXPECT_TRUE(elsewhere->m_isShowUI);
  EXPECT_TRUE(listener.got.empty());

  // On "scene_012" the same first frame asks the configuration service, which opens the bulletin.
  engine::SceneManager::RegisterBuiltInScene(ProcessControl::BulletinScene, {});
  const engine::Scene scene = engine::SceneManager::LoadScene(ProcessControl::BulletinScene, engine::LoadSceneMode::Additive);
  ASSERT_TRUE(engine::SceneManager::SetActiveScene(scene));
  auto* control = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  Frames(1);
  EXPECT_TRUE(uiCamera->IsEnabled());
  EXPECT_TRUE(control->m_isShowUI);
  EXPECT_FALSE(control->IsEnabled());
  EXPECT_EQ(listener.got, (std::vector<std::string>{"show"}));
  EXPECT_TRUE(kx::AppConfigManager::CanShowBulletin());

  kx::AppConfigManager::ClientListener = nullptr;
  kx::AppConfigManager::Deinitialize();
}

TEST_F(GameLauncherTest, WithoutAUiCameraTheControlSwitchesItselfOff) {
  auto* control = engine::GameObject::Create("Control")->AddComponent<ProcessControl>();
  control->m_showUITime = 1.0f;
  Frames(1);
  EXPECT_FALSE(control->IsEnabled());
  EXPECT_FALSE(control->m_isShowUI);
}

}  // namespace
