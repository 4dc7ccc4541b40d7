// kxclient starting at the demo's launcher, end to end: nginx on 127.0.0.1 serves the delivery tree
// the build made (the client configuration, the patch list, the main package and a patch of the
// demo content, the server list) and kxserver plays the demo scenario. The first start downloads
// the update, mounts it and plays the road; a second start on the same data root verifies what it
// has and downloads nothing; a start whose delivery node goes down half-way through the update (the
// main package in, the patch's node unreachable) shows the update error, is retried from that
// dialog and completes, and the same start left with Exit ends with exit code 1.

#include <gtest/gtest.h>
#include <httplib.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>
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
#include "launch/PatchDownload.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A delivery network of its own over the same files, whose node is down for one package for as
// long as the patch download asks for its size before giving up (the HEADs of one attempt of the
// update); the next attempt finds it up again.
class FailingNode {
 public:
  FailingNode(fs::path root, std::string file) : m_root(std::move(root)), m_file(std::move(file)) {
    m_server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) { Answer(req, res); });
    m_server.set_keep_alive_timeout(1);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    kxtest::WaitUntil([this] { return m_server.is_running(); });
  }
  ~FailingNode() {
    m_server.stop();
    if (m_thread.joinable()) m_thread.join();
  }
  int Port() const { return m_port; }
  int Failures() const { return m_failures.load(); }

 private:
  void Answer(const httplib::Request& req, httplib::Response& res) {
    res.set_header("Connection", "close");
    const fs::path file = m_root / fs::path(req.path).relative_path();
    if (req.path.find("..") != std::string::npos || !fs::is_regular_file(file)) {
      res.status = 404;
      return;
    }
    if (file.filename() == m_file && m_failures.load() < kx::PatchDownload::kHeadAttempts) {
      if (req.method == "HEAD") m_failures.fetch_add(1);
      res.status = 503;
      return;
    }
    std::ifstream in(file, std::ios::binary);
    res.set_content(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
                    "application/octet-stream");
  }

  fs::path m_root;
  std::string m_file;
  httplib::Server m_server;
  std::thread m_thread;
  int m_port = 0;
  std::atomic<int> m_failures{0};
};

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

TEST_F(LaunchRoadTest, AnUpdateThatFailsHalfWayIsRetriedFromTheDialog) {
  FailingNode node(delivery.Nginx().Root(), "0_1.pkg");
  ASSERT_EQ(Play([&](kxapp::ClientOptions& o) { o.delivery = kxapp::ServerAddress{"127.0.0.1", node.Port()}; }),
            kxapp::kExitCompleted)
      << reason;
  EXPECT_EQ(node.Failures(), kx::PatchDownload::kHeadAttempts);
  EXPECT_TRUE(log.Contains("update: main.pkg [####################] 100%"));
  EXPECT_TRUE(log.Contains("dialog updateErrorDialog"));
  EXPECT_TRUE(log.Contains("kxclient: launcher dialog updateErrorDialog answered: RetryUpdate"));
  EXPECT_TRUE(log.Contains("update: 0_1.pkg [####################] 100%"));
  EXPECT_TRUE(log.Contains("kxclient: road completed"));
}

TEST_F(LaunchRoadTest, ALaunchLeftWithExitEndsWithExitOne) {
  FailingNode node(delivery.Nginx().Root(), "0_1.pkg");
  EXPECT_EQ(Play([&](kxapp::ClientOptions& o) {
              o.delivery = kxapp::ServerAddress{"127.0.0.1", node.Port()};
              o.answers["updateErrorDialog"] = "Exit";
            }),
            kxapp::kExitScriptsFailed);
  EXPECT_EQ(reason, "the launch ended at the launcher's updateErrorDialog: Exit");
  EXPECT_FALSE(log.Contains("kxclient: the launch is through"));
}

}  // namespace
