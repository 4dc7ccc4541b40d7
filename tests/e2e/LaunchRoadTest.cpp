// kxclient starting at the demo's launcher, end to end: nginx on 127.0.0.1 serves the delivery tree
// the build made (the client configuration, the patch list, the main package and a patch of the
// demo content, the server list) and kxserver plays the demo scenario. The first start downloads
// the update, mounts it and plays the road; a second start on the same data root verifies what it
// has and downloads nothing.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "DeliveryNetwork.h"
#include "app/ClientApp.h"
#include "app/ClientOptions.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "kxserver/KxServer.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class LaunchRoadTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    fs::remove_all(work);
    fs::create_directories(work);
    PublishContent();
  }
  void TearDown() override {
    fs::remove_all(work);
    EngineTest::TearDown();
  }

  // The build's delivery tree on the test's nginx.
  void PublishContent() {
    fs::copy(KX_DEMO_DELIVERY_DIR, delivery.Nginx().Root(),
             fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  }

  kxapp::ClientOptions Options(std::uint16_t serverPort) const {
    kxapp::ClientOptions options;
    options.fast = true;
    options.quiet = true;
    options.root = (work / "data").string();
    options.content = KX_DEMO_CONTENT_ZIP;
    options.server = kxapp::ServerAddress{"127.0.0.1", serverPort};
    options.delivery = delivery.Address();
    options.stallSeconds = 20;
    return options;
  }

  // Plays the demo road once against a new kxserver; its exit code.
  int Play(const std::function<void(kxapp::ClientOptions&)>& edit = {}) {
    kxserver::KxServer server(kxserver::Scenario::Load(KX_DEMO_SCENARIO));
    kxapp::ClientOptions options = Options(server.Port());
    if (edit) edit(options);
    int code = 0;
    {
      kxapp::ClientApp app(options);
      code = app.Run();
      if (app.Outcome()) reason = app.Outcome()->reason;
    }
    server.Stop();
    return code;
  }
  // The next start: a fresh engine, as a new process would have.
  void Restart() {
    engine::Engine::Reset();
    kx::SingletonRegistry::ResetAllForTests();
    log.Clear();
  }

  std::size_t Requests(const std::string& what) const {
    const auto lines = delivery.Nginx().AccessLog();
    return static_cast<std::size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(what) != std::string::npos; }));
  }

  fs::path work = fs::temp_directory_path() / ("kxrt-launch-" + std::to_string(::getpid()));
  kxtest::DeliveryNetwork delivery;
  std::string reason;
};

TEST_F(LaunchRoadTest, TheFirstStartDownloadsTheSecondOnlyVerifies) {
  ASSERT_EQ(Play(), kxapp::kExitCompleted) << reason;
  // The launch walked through the update into the game: both packages downloaded (the console's
  // last progress line of each), the server list fetched.
  EXPECT_TRUE(log.Contains("kxclient: the launcher scene is up"));
  EXPECT_TRUE(log.Contains("kxclient: the launch is through; the game scene is loaded"));
  EXPECT_TRUE(log.Contains("update: main.pkg [####################] 100%"));
  EXPECT_TRUE(log.Contains("update: 0_1.pkg [####################] 100%"));
  EXPECT_TRUE(log.Contains("kxclient: road completed"));
  const std::size_t mainGets = Requests("GET /res/1.0.0/main.pkg");
  EXPECT_GE(mainGets, 1u);
  EXPECT_EQ(Requests("GET /res/1.0.0/0_1.pkg"), 1u);
  EXPECT_EQ(Requests("server_list.zip"), 1u);
  EXPECT_FALSE(log.Contains("dialog "));

  Restart();
  ASSERT_EQ(Play(), kxapp::kExitCompleted) << reason;
  // Nothing downloaded again: the patch list was read and the packages found whole.
  EXPECT_EQ(Requests("GET /res/1.0.0/main.pkg"), mainGets);
  EXPECT_EQ(Requests("GET /res/1.0.0/0_1.pkg"), 1u);
  EXPECT_FALSE(log.Contains("update: main.pkg ["));
  EXPECT_FALSE(log.Contains("update: 0_1.pkg ["));
  EXPECT_TRUE(log.Contains("kxclient: road completed"));
}

}  // namespace
