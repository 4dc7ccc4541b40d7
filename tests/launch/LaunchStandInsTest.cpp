// The launch and platform pieces that the framework and the session call: app configuration,
// content repair, the socket-error dialog, the SDK door, the safe area, the screenshot and the
// device rating.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/Application.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/Text.h"
#include "launch/AppConfig.h"
#include "launch/AppRepair.h"
#include "launch/DefaultStartup.h"
#include "platform/DeviceInfo.h"
#include "platform/FQPerf.h"
#include "platform/SDKProxyManager.h"
#include "platform/SafeAreaHelper.h"
#include "platform/ScreenCapruerUtil.h"
#include "script/LuaLauncher.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::GameObject;

// Gives a test its own data root, named after the running test, with the screen back in its
// default state. The repair and screenshot tests work on real files below this root, and
// FQPerfTest builds on the same setup.
class LaunchTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // Screen settings are static, so a size or safe area set by one test would otherwise reach the
    // next.
    engine::Screen::Reset();
    root = fs::path(::testing::TempDir()) /
           ("kx_launch_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // A run that was stopped before its TearDown may have left files here; a folder that does not
    // exist is no error for remove_all.
    fs::remove_all(root);
    engine::Application::SetRootPath(root.string());
  }
  void TearDown() override {
    // The base is torn down while the folder still exists, and the files go last.
    EngineTest::TearDown();
    fs::remove_all(root);
  }
  // Creates the parent folders first, because an ofstream does not create them and would fail
  // without a word. The temporary stream is closed at the end of its statement, so the file is
  // complete on return.
  static void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }
  fs::path root;
};

TEST_F(LaunchTest, AppConfigInstanceIsACopyAndNamesItsLanguages) {
  EXPECT_EQ(kx::AppConfig::Instance(), nullptr);
  kx::AppConfig builtin;
  builtin.ProductCode = "vek_cn_cn";
  builtin.DefaultLanguage = "en";
  kx::AppConfig::SetInstance(&builtin);
  ASSERT_NE(kx::AppConfig::Instance(), nullptr);
  kx::AppConfig::Instance()->SetLocale("zh_CN");
  EXPECT_EQ(builtin.Locale, "");  // the built-in record stays as it was
  EXPECT_EQ(kx::AppConfig::Instance()->Locale, "zh_CN");
  // The preference key is the product code with "_language" appended.
  EXPECT_EQ(kx::AppConfig::Instance()->GamePrefsKey(), "vek_cn_cn_language");
  // The answer follows DefaultLanguage, not Locale: with Locale at "zh_CN" it is "us" for "en",
  // and it turns to "zh" only when DefaultLanguage changes below.
  EXPECT_EQ(kx::AppConfig::Instance()->GetSdkLanguageLogogram(), "us");
  kx::AppConfig::Instance()->DefaultLanguage = "zh";
  EXPECT_EQ(kx::AppConfig::Instance()->GetSdkLanguageLogogram(), "zh");
  EXPECT_EQ(kx::AppConfig::Instance()->ResDebugServer, "http://127.0.0.1:8081");
  EXPECT_FALSE(kx::AppConfig::Instance()->ResDebugVFS);
}

TEST_F(LaunchTest, RepairAllDeletesTheVersionsPatchesAndTheGameCacheButNotTheUserCache) {
  // The application version picks the folder that the repair deletes: "1.2.3" selects
  // patches/1.2.3, so patches/1.0.0 has to survive.
  engine::Application::SetVersion("1.2.3");
  const fs::path persistent = engine::Application::PersistentDataPath();
  // (The unmounting of an update's packages is tested after a real update, in LauncherTest.)
  Touch(persistent / "appcache/patches/1.2.3/patches/p1.pkg");
  Touch(persistent / "appcache/patches/1.0.0/old.zip");
  Touch(persistent / "appcache/usercache/cache.json");
  Touch(persistent / "gamecache/activecache/a.pkg");

  kx::AppRepair::RepairAll();
  EXPECT_FALSE(fs::exists(persistent / "appcache/patches/1.2.3"));
  EXPECT_FALSE(fs::exists(persistent / "gamecache"));
  EXPECT_TRUE(fs::exists(persistent / "appcache/patches/1.0.0/old.zip"));
  EXPECT_TRUE(fs::exists(persistent / "appcache/usercache/cache.json"));

  // Without a version folder only the game cache goes; a second run finds nothing to do.
  Touch(persistent / "gamecache/b.pkg");
  EXPECT_NO_THROW(kx::AppRepair::RepairAll());
  EXPECT_FALSE(fs::exists(persistent / "gamecache"));
  EXPECT_NO_THROW(kx::AppRepair::RepairAll());
}

TEST_F(LaunchTest, SocketErrorDialogShowsTheMessageOnlyWhenItIsSet) {
  GameObject* camera = GameObject::Create("Main Camera");
  auto* startup = camera->AddComponent<kx::DefaultStartup>();
  startup->ShowSocketError("lost");  // no dialog: nothing happens

  GameObject* dialog = GameObject::Create("dlg_socket");
  auto* text = GameObject::Create("msg")->AddComponent<engine::Text>();
  // Starts hidden, so that an active dialog afterwards can only come from ShowSocketError.
  dialog->SetActive(false);
  startup->socketErrorDialog = dialog;
  startup->socketErrorText = text;
  startup->ShowSocketError("连接断开");
  EXPECT_TRUE(dialog->IsActiveSelf());
  EXPECT_EQ(text->GetText(), "连接断开");

  // The confirmation hides the dialog and records the socket error as the reason of the account
  // change (the launcher script's ChangeAccount, without a script here, does nothing).
  kx::LuaLauncher::ChangeAccountType = 0;
  startup->SureSocketError();
  EXPECT_FALSE(dialog->IsActiveSelf());
  EXPECT_EQ(kx::LuaLauncher::ChangeAccountType, 1);
}

TEST_F(LaunchTest, FallbackSdkAnswersItsOwnKeysAndTheEmptyStringForTheRest) {
  EXPECT_EQ(kx::SDKProxyManager::Get("IsSimpleSDK"), "");  // no proxy yet
  kx::SDKProxyManager::Initialize();
  EXPECT_EQ(kx::SDKProxyManager::Get("IsSimpleSDK"), "1");
  EXPECT_EQ(kx::SDKProxyManager::Get("DeviceLanguage"), "");
  EXPECT_EQ(kx::SDKProxyManager::Get("IsEmulator"), "");
  EXPECT_EQ(kx::SDKProxyManager::Get("resolution"), "1136*640");
  // Set keeps a value only for a key the fallback knows: "ServerID" reads back as "7", while
  // "Unknown" is dropped and still reads as the empty string.
  kx::SDKProxyManager::Set("ServerID", "7");
  kx::SDKProxyManager::Set("Unknown", "x");
  EXPECT_EQ(kx::SDKProxyManager::Get("ServerID"), "7");
  EXPECT_EQ(kx::SDKProxyManager::Get("Unknown"), "");

  // The channel code is filled in before InitializeHandler runs and the proxy is handed over
  // afterwards; Get then answers from this instance instead of the one Initialize made.
  auto sdk = std::make_shared<kx::SimpleSDK>();
  sdk->paramPC.channelCode = "gp";
  sdk->InitializeHandler();
  kx::SDKProxyManager::SetProxy(sdk);
  EXPECT_EQ(kx::SDKProxyManager::Get("ChannelCode"), "gp");
  // Only the manager's hold on the proxy ends here; the local shared pointer keeps the object
  // alive until the test returns.
  kx::SDKProxyManager::Deinitialize();
  EXPECT_EQ(kx::SDKProxyManager::GetProxy(), nullptr);
}

TEST_F(LaunchTest, SafeAreaInFractionsOfTheScreen) {
  engine::Screen::SetSize(2340, 1080);
  engine::Rect full = kx::SafeAreaHelper::rectInPercent();
  EXPECT_EQ(full, engine::Rect(0, 0, 1, 1));

  // A cut of 117 pixels on the left only, as 117 + 2223 = 2340. In fractions that is 117 / 2340 =
  // 0.05 for x, 2223 / 2340 = 0.95 for the width and 1080 / 1080 = 1 for the height.
  engine::Screen::SetSafeArea(engine::Rect(117, 0, 2223, 1080));
  const engine::Rect cut = kx::SafeAreaHelper::rectInPercent();
  EXPECT_FLOAT_EQ(cut.x, 0.05f);
  EXPECT_FLOAT_EQ(cut.width, 0.95f);
  EXPECT_FLOAT_EQ(cut.height, 1.0f);
  EXPECT_LT(cut.width, 1.0f);
}

TEST_F(LaunchTest, ScreenShotWritesAJpegAfterTheFrameNotDuringTheCall) {
  engine::Screen::SetSize(64, 32);
  auto* capture = GameObject::Create("Main Camera")->AddComponent<kx::ScreenCapruerUtil>();
  const fs::path file = root / "shot.jpg";
  fs::create_directories(root);
  capture->ScreenShot(file.string());
  // The call only schedules the capture; the file appears once a frame has run, so a caller must
  // not read it straight away.
  EXPECT_FALSE(fs::exists(file));
  kxtest::Frame();
  ASSERT_TRUE(fs::exists(file));
  std::ifstream in(file, std::ios::binary);
  // get() returns an int from 0 to 255, so the bytes compare directly with 0xFF and 0xD8; a plain
  // char could be negative here.
  const int b0 = in.get();
  const int b1 = in.get();
  EXPECT_EQ(b0, 0xFF);
  EXPECT_EQ(b1, 0xD8);  // JPEG start-of-image

  // A path that cannot be written ends the task with the error logged.
  capture->ScreenShot((root / "missing" / "dir" / "x.jpg").string());
  kxtest::Frame();
  // Either log type counts, so the test does not depend on how the failure is reported, only on
  // its being reported.
  EXPECT_GT(log.Count(engine::LogType::Exception) + log.Count(engine::LogType::Error), 0);
}

// Sets up the four built-in tables that the rating reads by name. They are registered for the
// whole process, so they are removed before and after each test to keep a replaced table from
// leaking into another one.
class FQPerfTest : public LaunchTest {
 protected:
  void SetUp() override {
    LaunchTest::SetUp();
    for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) engine::BuiltinResources::Remove(name);
    kx::FQPerf::RegisterBuiltinTables();
  }
  void TearDown() override {
    for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) engine::BuiltinResources::Remove(name);
    LaunchTest::TearDown();
  }
  // The factory captures the text by value, since it runs after this function has returned. Call
  // this before constructing an FQPerf: the constructor already needs the tables, as the
  // missing-table test shows.
  static void Replace(const char* name, std::string json) {
    engine::BuiltinResources::Add(name, [json]() -> engine::Object* { return engine::Object::New<engine::TextAsset>(json); });
  }
};

TEST_F(FQPerfTest, PartialScoresFollowTheirTables) {
  kx::DeviceInfo& device = kx::DeviceInfo::Current();
  const struct {
    int memory;
    int score;
  } memoryCases[] = {{3072, 91}, {2048, 90}, {1536, 80}, {1024, 70}, {768, 60}, {512, 51}, {100, 10}};
  // One instance serves every case below, so each partial score has to read the current device
  // values when it is called, not when the object is built.
  kx::FQPerf perf;
  for (const auto& c : memoryCases) {
    device.systemMemorySize = c.memory;
    EXPECT_EQ(perf.CalcMemoryScore(), c.score) << c.memory << " MB";
  }

  // More pixels to fill lower the score: 1280 x 720 gives 26 and 1920 x 1080 gives 17.
  engine::Screen::SetResolution(1280, 720, true);
  EXPECT_EQ(perf.CalcScreenScore(), 26);
  engine::Screen::SetResolution(1920, 1080, true);
  EXPECT_EQ(perf.CalcScreenScore(), 17);

  device.deviceModel = "unknown phone";
  device.cpuName = "unknown";
  device.processorCount = 8;
  EXPECT_EQ(perf.CalcCpuScore(), 80);
  // With model and processor both unknown the core count decides. 8 cores give 80, but twice as
  // many end at 100, not 160.
  device.processorCount = 16;
  EXPECT_EQ(perf.CalcCpuScore(), 100);
  // The board name is found inside a longer string and goes before the core count: still 16 cores,
  // yet 85 instead of 100.
  device.cpuName = "qcom sdm845 v2";
  EXPECT_EQ(perf.CalcCpuScore(), 85);  // processor by board
  // A known phone goes before the board, which is still the sdm845 set above.
  device.deviceModel = "HUAWEI ELE-AL00";
  EXPECT_EQ(perf.CalcCpuScore(), 88);  // phone by brand and name
  device.deviceModel = "OTHER ELE-AL00";
  EXPECT_EQ(perf.CalcCpuScore(), 85);  // name without brand: skipped

  device.graphicsDeviceName = "Mali-G76 MP10";
  EXPECT_EQ(perf.CalcGpuScore(), 80);
  device.graphicsDeviceName = "unknown gpu";
  device.graphicsShaderLevel = 50;
  device.graphicsMemorySize = 1400;
  EXPECT_EQ(perf.CalcGpuScore(), 60);
  // By the formula worked out in the next test this would be (50 + 100000 / 20) / 2 = 2525, so the
  // result is held at 100.
  device.graphicsMemorySize = 100000;
  EXPECT_EQ(perf.CalcGpuScore(), 100);
}

TEST_F(FQPerfTest, ScoreWeighsThePartialScoresInPercent) {
  // The weights add up to 100, and fixed ones here keep the expected total independent of the
  // built-in config table.
  Replace("config", R"({"android":{"cpu":40,"gpu":30,"memory":20,"screen":10},"version":"t"})");
  kx::DeviceInfo& device = kx::DeviceInfo::Current();
  // "x" is a name that the tables do not match, so processor and graphics scores come from the
  // core count, shader level and memory.
  device.deviceModel = "x";
  device.cpuName = "x";
  device.processorCount = 8;           // 80
  device.graphicsDeviceName = "x";
  device.graphicsShaderLevel = 50;     // (50 + 1400 / 20) / 2 = 60
  device.graphicsMemorySize = 1400;
  device.systemMemorySize = 2048;      // 90
  engine::Screen::SetResolution(1920, 1080, true);  // 17
  // (80 * 40 + 60 * 30 + 90 * 20 + 17 * 10) / 100 = 6970 / 100 = 69.7. The fraction is cut off;
  // rounding would give 70.
  EXPECT_EQ(kx::FQPerf().CalcScore(), 69);
  EXPECT_EQ(kx::FQPerf().CalcScoreI(), 10);
}

TEST_F(FQPerfTest, AMissingTableIsLoggedAndRaised) {
  for (const char* name : {"config", "cpu1", "cpu2", "gpu"}) {
    // One table is missing per round. Registering them all again at the end of the round means
    // that the next error names its own table only, which the exact count of 1 checks.
    engine::BuiltinResources::Remove(name);
    EXPECT_THROW(kx::FQPerf(), std::exception) << name;
    EXPECT_EQ(log.Count(engine::LogType::Error, "no illegal " + std::string(name) + ".json"), 1);
    kx::FQPerf::RegisterBuiltinTables();
  }
  EXPECT_NO_THROW(kx::FQPerf());
}

}  // namespace
