#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "app/ClientApp.h"
#include "app/FrameTimes.h"
#include "core/SingletonRegistry.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/TextAsset.h"
#include "launch/AppConfig.h"
#include "launch/Startup.h"
#include "native/crash/CrashReporter.h"
#include "engine/core/Application.h"
#include "engine/core/Engine.h"
#include "engine/core/Time.h"
#include "native/zip/ZipWriter.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

class ClientAppTest : public kxtest::EngineTest {
 protected:
  // One per test and process: ctest runs the cases of this suite side by side.
  std::string root = (fs::temp_directory_path() /
                      ("kxclient-app-test-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       "-" + std::to_string(::getpid())))
                         .string();
  void TearDown() override {
    fs::remove_all(root);
    kxtest::EngineTest::TearDown();
  }

  static void Write(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  // The application's built-in resources as the content ships them: the overseas edition and its
  // app configuration.
  static engine::AssetBundleBuilder Builtins() {
    return engine::AssetBundleBuilder("builtin.bundle")
        .AddData("builtin/extraconfig.data", R"({"m_appConfig": 1})", "ExtraConfig")
        .AddData("builtin/vek_us_cn.data", R"({"ProductCode": "vek_us_cn", "Locale": "en_US"})", "DataAsset")
        .AddText("builtin/StartupLanguageCfg.xml", R"(<Language><Text Name="k" EN="v"/></Language>)");
  }

  // A package as kxpack lays one out: each bundle an entry named by the bundle, and the manifest "main";
  // with the built-in resources unless asked not to.
  static Bytes Package(std::vector<engine::AssetBundleBuilder> bundles, const Bytes* manifest = nullptr,
                       bool builtins = true) {
    native::zip::ZipWriter zip;
    engine::AssetBundleBuilder main("main");
    if (builtins) bundles.push_back(Builtins());
    for (const auto& bundle : bundles) {
      zip.AddStored(bundle.GetBundleName(), bundle.Build());
      main.AddManifestEntry(bundle.GetBundleName(), {});
    }
    zip.AddStored("main", manifest ? *manifest : main.Build());
    return zip.Finish();
  }

  static Bytes StringsPackage(const std::string& json) {
    return Package({engine::AssetBundleBuilder("assets/strings.asset").AddData("assets/strings.asset", json, "Strings")});
  }

  int Count(engine::LogType type, const std::string& text) const { return log.Count(type, text); }
  // The position of the first line holding the text; -1 when there is none.
  int IndexOf(const std::string& text) const {
    const std::vector<engine::LogEntry> entries = log.Entries();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].message.find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
};

TEST_F(ClientAppTest, FastRunStepsTheEngineClockByTheFrameRateAndStopsAtTheLimit) {
  kxapp::ClientOptions options;
  options.frames = 12;
  options.fast = true;
  options.root = root;
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  EXPECT_EQ(engine::Time::FrameCount(), 12);
  EXPECT_NEAR(engine::Time::GetTime(), 12.0 / 30.0, 1e-6);
  EXPECT_TRUE(log.Contains("kxclient: starting (frame rate 30, fast"));
  EXPECT_TRUE(log.Contains("kxclient: stopped after 12 frames, 0.40 s of engine time"));
  EXPECT_TRUE(log.Contains("kxclient: frame times over 12 frames: mean "));
  EXPECT_TRUE(engine::Application::IsQuitting());
}

TEST(FrameTimesTest, MeanPercentileAndWorstStayBoundedWhateverTheRun) {
  kxapp::FrameTimes times;
  EXPECT_EQ(times.PercentileMs(0.99), 0.0);
  // 98 frames of 1 ms, one of 5 ms, one of 2000 ms (past the histogram's range).
  for (int i = 0; i < 98; ++i) times.Add(1.0);
  times.Add(5.0);
  times.Add(2000.0);
  times.Add(-3.0);  // a clock that went back counts as no time
  EXPECT_EQ(times.Count(), 101);
  EXPECT_NEAR(times.MeanMs(), (98.0 + 5.0 + 2000.0) / 101.0, 1e-9);
  EXPECT_DOUBLE_EQ(times.WorstMs(), 2000.0);
  EXPECT_NEAR(times.PercentileMs(0.5), 1.1, 1e-9);   // the upper edge of the 1 ms bucket
  EXPECT_NEAR(times.PercentileMs(0.99), 5.1, 1e-9);
  EXPECT_DOUBLE_EQ(times.PercentileMs(1.0), 2000.0);  // beyond the range: the worst frame
}

TEST_F(ClientAppTest, AQuitRequestStopsTheLoop) {
  kxapp::ClientOptions options;
  options.fast = true;
  options.root = root;
  engine::Application::Quit();
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  EXPECT_EQ(engine::Time::FrameCount(), 0);
  EXPECT_TRUE(log.Contains("kxclient: stopped after 0 frames"));
}

// A start that cannot begin its session ends at once with the usage code and its reason.
TEST_F(ClientAppTest, AnUnreadablePasswordFileEndsTheRunBeforeAnyFrame) {
  kxapp::ClientOptions options;
  options.fast = true;
  options.root = root;
  options.content = "main.zip";
  options.server = kxapp::ServerAddress{"127.0.0.1", 1};
  options.passwordFile = root + "/no-such-password";
  kxapp::ClientApp app(options);
  EXPECT_EQ(app.Run(), kxapp::kExitUsage);
  EXPECT_EQ(engine::Time::FrameCount(), 0);
  ASSERT_TRUE(app.Outcome().has_value());
  EXPECT_TRUE(log.Contains("kxclient: cannot start (exit code 2): --password-file: cannot read '" + root +
                           "/no-such-password'"));
}

// Whatever is wrong with the package is said in one line, and the run ends before its first frame
// with the usage code, with or without a server to play against.
TEST_F(ClientAppTest, AContentPackageThatCannotStartSaysWhatIsWrongAndExitsTwo) {
  const fs::path dir = fs::path(root) / "packages";
  const auto file = [&](const std::string& name, const Bytes& bytes) {
    Write(dir / name, bytes);
    return (dir / name).string();
  };
  const Bytes good = StringsPackage(R"({"Keys": ["a"], "Values": ["x"]})");
  const struct {
    const char* name;
    std::function<std::string()> make;  // the --content path
    const char* says;
  } cases[] = {
      {"missing", [&] { return (dir / "none.zip").string(); }, "does not exist"},
      {"a folder", [&] { fs::create_directories(dir / "folder.zip"); return (dir / "folder.zip").string(); },
       "is a folder, not a package file"},
      {"empty", [&] { return file("empty.zip", {}); }, "is empty"},
      {"random bytes", [&] {
         std::mt19937 random(7);
         Bytes bytes(4096);
         for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
         bytes[0] = 'x';
         return file("random.zip", bytes);
       }, "is not a zip package"},
      {"cut short", [&] { return file("short.zip", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2))); },
       "is damaged: it is cut short"},
      {"no manifest", [&] {
         native::zip::ZipWriter zip;
         zip.AddStored("readme.txt", std::string_view("a zip, not content"));
         return file("plain.zip", zip.Finish());
       }, "is not a content package: it holds no manifest bundle \"main\""},
      {"a damaged manifest", [&] {
         const Bytes garbage(64, 0x42);
         return file("manifest.zip", Package({}, &garbage));
       }, "is damaged: its manifest bundle \"main\" cannot be read"},
      {"more string keys than values", [&] { return file("strings.zip", StringsPackage(R"({"Keys": ["a", "b"], "Values": ["x"]})")); },
       "cannot start: its built-in strings (assets/strings.asset) cannot be read"},
  };
  for (const auto& c : cases) {
    for (bool withServer : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (withServer ? " with a server" : ""));
      kxapp::ClientOptions options;
      options.fast = true;
      options.root = root;
      options.content = c.make();
      if (withServer) options.server = kxapp::ServerAddress{"127.0.0.1", 1};
      EXPECT_EQ(kxapp::ClientApp(options).Run(), kxapp::kExitUsage);
      EXPECT_EQ(engine::Time::FrameCount(), 0);
      EXPECT_EQ(Count(engine::LogType::Error, "kxclient: cannot start (exit code 2): the content package '" +
                                                   *options.content + "' " + c.says),
                1);
      EXPECT_EQ(Count(engine::LogType::Error, "kxclient:"), 1);
      engine::Engine::Reset();
      kx::SingletonRegistry::ResetAllForTests();
      log.Clear();
    }
  }
  // Without the built-in app configuration there is nothing to start from.
  for (const char* name : {"extraconfig", "vek_us_cn"}) engine::BuiltinResources::Remove(name);
  kxapp::ClientOptions bare;
  bare.fast = true;
  bare.root = root;
  bare.content = file("bare.zip", Package({}, nullptr, false));
  EXPECT_EQ(kxapp::ClientApp(bare).Run(), kxapp::kExitUsage);
  EXPECT_EQ(Count(engine::LogType::Error, "kxclient: cannot start (exit code 2): the content package '" + *bare.content +
                                               "' cannot start: no app configuration \"\" and no regional configuration "
                                               "\"extraconfig\" to fall back on"),
            1);
  engine::Engine::Reset();
  kx::SingletonRegistry::ResetAllForTests();

  // The same package with as many values as keys starts.
  kxapp::ClientOptions options;
  options.fast = true;
  options.frames = 2;
  options.root = root;
  options.content = file("good.zip", good);
  EXPECT_EQ(kxapp::ClientApp(options).Run(), kxapp::kExitCompleted);
  // Texts of the built-in bundle are built-in resources too, read after the bundle is gone.
  auto* texts = engine::BuiltinResources::Load<engine::TextAsset>("StartupLanguageCfg");
  ASSERT_NE(texts, nullptr);
  EXPECT_EQ(texts->GetText(), R"(<Language><Text Name="k" EN="v"/></Language>)");
}

TEST_F(ClientAppTest, ADataRootThatCannotBeWrittenIsRefused) {
  const fs::path blocker = fs::path(root) / "a-file";
  Write(blocker, Bytes{1});
  for (const fs::path& bad : {blocker, blocker / "below"}) {
    SCOPED_TRACE(bad.string());
    kxapp::ClientOptions options;
    options.fast = true;
    options.root = bad.string();
    EXPECT_EQ(kxapp::ClientApp(options).Run(), kxapp::kExitUsage);
    EXPECT_EQ(engine::Time::FrameCount(), 0);
    EXPECT_TRUE(log.Contains("kxclient: cannot start (exit code 2): --root: '" + bad.string() + "'")) << bad;
    log.Clear();
  }
}

// A stop request is no completion, with or without a server.
TEST_F(ClientAppTest, AStopRequestEndsTheRunWithExitFour) {
  kxapp::ClientOptions options;
  options.fast = true;
  options.root = root;
  kxapp::ClientApp app(options);
  kxapp::ClientApp::RequestStop();
  EXPECT_EQ(app.Run(), kxapp::kExitUnfinished);
  EXPECT_TRUE(log.Contains("kxclient: run ended (exit code 4): stopped by a stop request"));
}

// A script's soft restart brings the services down and up again, and the launcher then runs its
// script in the new Lua host; the app configuration survives both restarts and carries the count.
TEST_F(ClientAppTest, TheLauncherScriptRestartsTheClientTwiceInARow) {
  const char* launcher = R"(
    function GameReady()
      local config = AppConfig.Instance
      local n = tonumber(config.ProductID) or 0
      if n < 2 then
        config.ProductID = tostring(n + 1)
        Client.Step("restart " .. (n + 1))
        Startup.Restart()
        Startup.Restart()
      else
        Client.Finish(0, "restarted " .. n .. " times, launch flag " .. tostring(Startup.b_IsLaunch))
      end
    end
  )";
  const fs::path package = fs::path(root) / "restart.zip";
  Write(package, Package({engine::AssetBundleBuilder("assets/strings.asset")
                              .AddData("assets/strings.asset", R"({"Keys": [], "Values": []})", "Strings"),
                          engine::AssetBundleBuilder("assets/framework/lua/kx/init.txt")
                              .AddText("assets/framework/lua/kx/init.txt", "return {}"),
                          engine::AssetBundleBuilder("code_lua.bundle").AddText("launcher.lua", launcher, "launcher")}));
  kxapp::ClientOptions options;
  options.fast = true;
  options.frames = 200;
  options.root = root;
  options.content = package.string();
  options.server = kxapp::ServerAddress{"127.0.0.1", 1};  // never dialled: the script does not log in
  kxapp::ClientApp app(options);
  EXPECT_EQ(app.Run(), kxapp::kExitCompleted);
  ASSERT_TRUE(app.Outcome().has_value());
  EXPECT_EQ(app.Outcome()->reason, "restarted 2 times, launch flag false");
  EXPECT_EQ(Count(engine::LogType::Info, "kxclient: soft restart done"), 2);
  EXPECT_EQ(Count(engine::LogType::Info, "[Startup] ProductCode:"), 3);
  EXPECT_EQ(Count(engine::LogType::Info, "collectGameStart"), 2);  // the collection's line and the SDK's
}

// A launcher script that fails when it runs again after the restart ends the road with its error.
TEST_F(ClientAppTest, ALauncherScriptThatFailsAfterARestartEndsTheRoad) {
  const char* launcher = R"(
    if AppConfig.Instance.ProductID == "restarted" then error("the second run fails") end
    function GameReady()
      AppConfig.Instance.ProductID = "restarted"
      Startup.Restart()
    end
  )";
  const fs::path package = fs::path(root) / "restart.zip";
  Write(package, Package({engine::AssetBundleBuilder("assets/strings.asset")
                              .AddData("assets/strings.asset", R"({"Keys": [], "Values": []})", "Strings"),
                          engine::AssetBundleBuilder("assets/framework/lua/kx/init.txt")
                              .AddText("assets/framework/lua/kx/init.txt", "return {}"),
                          engine::AssetBundleBuilder("code_lua.bundle").AddText("launcher.lua", launcher, "launcher")}));
  kxapp::ClientOptions options;
  options.fast = true;
  options.frames = 200;
  options.root = root;
  options.content = package.string();
  options.server = kxapp::ServerAddress{"127.0.0.1", 1};
  kxapp::ClientApp app(options);
  EXPECT_EQ(app.Run(), kxapp::kExitScriptsFailed);
  ASSERT_TRUE(app.Outcome().has_value());
  EXPECT_NE(app.Outcome()->reason.find("the second run fails"), std::string::npos) << app.Outcome()->reason;
}

#ifdef KX_DEMO_CONTENT_ZIP
// The demo package starts at its launcher scene, before the first frame; the tables wait for the
// game scene, so that they read the content as the launch's update left it.
TEST_F(ClientAppTest, TheDemoContentStartsAtItsLauncherScene) {
  kxapp::ClientOptions options;
  options.frames = 1;
  options.fast = true;
  options.root = root;
  options.content = KX_DEMO_CONTENT_ZIP;
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  EXPECT_TRUE(log.Contains("kxclient: the launcher scene is up"));
  EXPECT_FALSE(log.Contains("kxclient: Loading tables..."));
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}

// The start goes through the start-up hook: the fallback SDK names no product, so the demo's
// regional configuration picks its app configuration; the first report closes the hook, before the
// launcher scene is loaded.
TEST_F(ClientAppTest, TheDemoContentStartsThroughTheStartUpHook) {
  kxapp::ClientOptions options;
  options.frames = 1;
  options.fast = true;
  options.root = root;
  options.content = KX_DEMO_CONTENT_ZIP;
  // A crash of the run before: the hook's crash reporter reports it once and moves it aside.
  const fs::path crashes = fs::path(root) / "persistent" / "crashes";
  fs::create_directories(crashes);
  std::ofstream(crashes / "crash-1.txt") << "signal: SIGSEGV (11)\n";
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  if (native::crash::CrashReporter::Folder() == crashes.string()) {  // installed by this run, not an earlier test
    EXPECT_EQ(log.Count(engine::LogType::Warning, "[CrashReporter] earlier crash crash-1.txt: SIGSEGV"), 1);
    EXPECT_TRUE(fs::exists(crashes / "reported" / "crash-1.txt"));
  }
  const std::vector<int> order = {
      IndexOf("kxclient: starting"),
      IndexOf("[Startup] ProductCode:"),
      IndexOf("[AppConfig] Initialize  not found, fallback to use appconfig"),
      IndexOf("~~~~~~~~~~~~~~~~~~~~~Initialize"),
      IndexOf(R"([CollectionManager] {"eventName":"collectGameStart","eventData":{"eventId":"1000"}})"),
      IndexOf("kxclient: the launcher scene is up"),
  };
  for (std::size_t i = 0; i < order.size(); ++i) {
    EXPECT_GE(order[i], 0) << i;
    if (i > 0) {
      EXPECT_LT(order[i - 1], order[i]) << i;
    }
  }
  ASSERT_NE(kx::AppConfig::Instance(), nullptr);
  EXPECT_EQ(kx::AppConfig::Instance()->ProductCode, "vek_us_cn");
  EXPECT_EQ(engine::Application::SleepTimeout(), engine::Application::NeverSleep);
  EXPECT_TRUE(native::crash::CrashReporter::IsInstalled());
  EXPECT_FALSE(kx::Startup::b_IsLaunch);
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}
#endif

}  // namespace
