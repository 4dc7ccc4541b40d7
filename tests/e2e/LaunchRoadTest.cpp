// kxclient starting at the demo's launcher, end to end: nginx on 127.0.0.1 serves the delivery tree
// the build made (the client configuration, the patch list, the main package and a patch of the
// demo content, the server list) and kxserver plays the demo scenario. A start whose delivery node
// goes down half-way through the update (the main package in, the patch's node unreachable) shows
// the update error, is retried from that dialog and completes, and the same start left with Exit
// ends with exit code 1. (The first start that downloads and the second that only verifies are
// the whole demo's, in DemoRoadTest.)

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "E2eFixture.h"
#include "launch/PatchDownload.h"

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

class LaunchRoadTest : public kxtest::E2eTest {
 protected:
  void SetUp() override {
    E2eTest::SetUp();
    PublishContent();
  }
};

TEST_F(LaunchRoadTest, AnUpdateThatFailsHalfWayIsRetriedFromTheDialog) {
  FailingNode node(delivery.Nginx().Root(), "0_1.pkg");
  const kxtest::ClientRun run =
      Play([&](kxapp::ClientOptions& o) { o.delivery = kxapp::ServerAddress{"127.0.0.1", node.Port()}; });
  ASSERT_EQ(run.code, kxapp::kExitCompleted) << run.reason;
  EXPECT_EQ(node.Failures(), kx::PatchDownload::kHeadAttempts);
  EXPECT_TRUE(log.Contains("update: main.pkg [####################] 100%"));
  EXPECT_TRUE(log.Contains("dialog updateErrorDialog"));
  EXPECT_TRUE(log.Contains("kxclient: launcher dialog updateErrorDialog answered: RetryUpdate"));
  EXPECT_TRUE(log.Contains("update: 0_1.pkg [####################] 100%"));
  EXPECT_TRUE(log.Contains("kxclient: road completed"));
}

TEST_F(LaunchRoadTest, ALaunchLeftWithExitEndsWithExitOne) {
  FailingNode node(delivery.Nginx().Root(), "0_1.pkg");
  const kxtest::ClientRun run = Play([&](kxapp::ClientOptions& o) {
    o.delivery = kxapp::ServerAddress{"127.0.0.1", node.Port()};
    o.answers["updateErrorDialog"] = "Exit";
  });
  EXPECT_EQ(run.code, kxapp::kExitScriptsFailed);
  EXPECT_EQ(run.reason, "the launch ended at the launcher's updateErrorDialog: Exit");
  EXPECT_FALSE(log.Contains("kxclient: the launch is through"));
}

}  // namespace
