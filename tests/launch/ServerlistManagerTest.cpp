// The server list against nginx on 127.0.0.1: the need check, the address, the stored package and
// its cached version, the three outcomes, and what never replaces a good package.

#include "launch/ServerlistManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "LaunchTestSupport.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "launch/AppCacheConfig.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/AppRepair.h"
#include "native/zip/ZipWriter.h"
#include "resources/ResourceManager.h"
#include "support/NginxServer.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kx::ServerlistManager;

// Each test drives the static ServerlistManager entry points against a local nginx and checks what
// reached the listener, the disk, the access log and the mounts. The fixture configures the
// service before a test body runs, and Update then issues one request and runs frames until the
// listener hears something. A package is a zip with one stored entry, so the entry's name shows
// which version is mounted. Settings such as Version and LocalPath are static: they stay in place
// when a test stops and restarts the service.
std::vector<std::uint8_t> Package(const std::string& marker) {
  native::zip::ZipWriter zip;
  zip.AddStored(marker, "servers");
  return zip.Finish();
}

// Keeps outcomes in arrival order, so comparing the whole vector also catches a second or
// unexpected callback.
struct Outcomes : kx::IServerlistListener {
  std::vector<std::string> got;
  void OnDownloadServerlistSuccess() override { got.push_back("success"); }
  void OnDownloadServerlistFailed(const std::string& error) override { got.push_back("failed " + error); }
  void OnDownloadServerlistNoUpdate() override { got.push_back("noupdate"); }
};

class ServerlistManagerTest : public kxtest::LaunchFolderTest {
 protected:
  // Under the served root; the address is "/" + this.
  static constexpr const char* kRemotePath = "version/kx_test/client/grp/1/server_list.zip";

  void SetUp() override {
    kxtest::LaunchFolderTest::SetUp();
    kx::AppConfig config;
    config.ProductCode = "kx_test";
    config.UseServerListUpdate = true;
    kx::AppConfig::SetInstance(&config);
    kx::AppConfigManager::InitCacheHome();
    kx::PhysFS::Initialize();
    ServerlistManager::Initialize();
    // These values must agree with kRemotePath: kx_test and grp are segments of that path, and
    // Version becomes the query, here ?v=7.
    ServerlistManager::RemoteUrl = nginx.Url("");
    ServerlistManager::Group = "grp";
    ServerlistManager::Version = "7";
    ServerlistManager::LocalPath = kx::AppConfigManager::BuildLocalServerlistZipPath();
    ServerlistManager::ServerlistListener = &outcomes;
  }

  // The service stops first, while the file system and configuration set up before it still exist.
  void TearDown() override {
    ServerlistManager::Deinitialize();
    kx::PhysFS::Deinitialize();
    kx::AppConfig::SetInstance(nullptr);
    kxtest::LaunchFolderTest::TearDown();
  }

  // Runs one request to its outcome.
  void Update(bool force = false) {
    // Counted before the call, so an outcome reported inside the call itself still ends the wait
    // below.
    const std::size_t before = outcomes.got.size();
    force ? ServerlistManager::ForceUpdateServerlist() : ServerlistManager::UpdateServerlist();
    // On a timeout the fatal assertion leaves only this helper, and the calling test carries on.
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return outcomes.got.size() > before; }));
  }

  // Counts over the whole test, failed requests included, so expected totals accumulate: 1, 2, 3.
  int Requests() const {
    const auto log = nginx.AccessLog();
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const std::string& line) {
      return line.find("/server_list.zip") != std::string::npos;
    }));
  }

  std::string Stored() const {
    const auto bytes = kxtest::ReadBytes(ServerlistManager::LocalPath);
    return std::string(bytes.begin(), bytes.end());
  }

  kxtest::NginxServer nginx;
  Outcomes outcomes;
};

TEST_F(ServerlistManagerTest, ANewVersionIsFetchedStoredAndCachedThenNotFetchedAgain) {
  nginx.WriteFile(kRemotePath, Package("v7.txt"));
  EXPECT_TRUE(ServerlistManager::CheckNeedUpdateServerlist());
  Update();
  EXPECT_EQ(outcomes.got, std::vector<std::string>{"success"});
  // The request line as received, its query included.
  EXPECT_NE(nginx.AccessLog().at(0).find(std::string("|GET /") + kRemotePath + "?v=7 HTTP/1.1"), std::string::npos);
  EXPECT_EQ(log.Count(engine::LogType::Info, "BuildRemoteServerlistZipUrl = " + nginx.Url("/") + kRemotePath + "?v=7"), 1);
  EXPECT_EQ(ServerlistManager::LocalServerlistVersion(), "7");
  // The line above checks the running service; this one checks the copy on disk, which a restarted
  // service depends on.
  EXPECT_EQ(kx::AppCacheConfig::Load()->LocalServerlistVersion, "7");
  ServerlistManager::MountPath();
  EXPECT_TRUE(kx::PhysFS::Exists("v7.txt"));
  EXPECT_EQ(log.Count(engine::LogType::Info, "servermanager:" + ServerlistManager::LocalPath), 1);

  // Same version, file present: no request. A fresh service reads the cached version from disk.
  ServerlistManager::Deinitialize();
  ServerlistManager::Initialize();
  Update();
  EXPECT_EQ(outcomes.got.back(), "noupdate");
  EXPECT_EQ(Requests(), 1);

  // Same version, file gone: fetched again.
  fs::remove(ServerlistManager::LocalPath);
  // Cached and wanted version are both still 7, so the missing file alone causes this request.
  Update();
  EXPECT_EQ(outcomes.got.back(), "success");
  EXPECT_EQ(Requests(), 2);

  // Forced: fetched whatever the versions.
  Update(true);
  EXPECT_EQ(outcomes.got.back(), "success");
  EXPECT_EQ(Requests(), 3);
}

TEST_F(ServerlistManagerTest, WithUpdatesOffNothingIsFetchedAndAMissingFileFailsToMount) {
  // No package is stored at this point, yet the outcome is "noupdate": the switch outweighs the
  // missing file.
  kx::AppConfig::Instance()->UseServerListUpdate = false;
  Update();
  EXPECT_EQ(outcomes.got, std::vector<std::string>{"noupdate"});
  EXPECT_EQ(Requests(), 0);
  ServerlistManager::MountPath();
  EXPECT_EQ(log.Count(engine::LogType::Error, "[ResourceManager] Failed to mount: " + ServerlistManager::LocalPath), 1);
}

TEST_F(ServerlistManagerTest, AFailedDownloadKeepsTheStoredPackageAndItsVersion) {
  const std::vector<std::uint8_t> good = Package("v6.txt");
  // Stored and cached version are 6 while the fixture asks for 7, so each case below really
  // attempts a download.
  kxtest::WriteBytes(ServerlistManager::LocalPath, good.data(), good.size());
  kx::AppCacheConfig cached;
  cached.LocalServerlistVersion = "6";
  cached.Save();
  const struct {
    const char* name;
    const char* body;  // null: nothing served (404)
    std::string error;
  } cases[] = {
      {"not found", nullptr, "HTTP/1.1 404 Not Found"},
      {"a captive portal's page", "<html>Sign in to the network</html>", ServerlistManager::kNotAPackageError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The unserved case has to come first, because a file written here stays on the server for
    // later rounds. The second case is answered with a page, so only a look at the content can
    // reject it.
    if (c.body != nullptr) nginx.WriteFile(kRemotePath, std::string_view(c.body));
    // A restart makes each round begin from the version on disk, which must still be 6.
    ServerlistManager::Deinitialize();
    ServerlistManager::Initialize();
    Update();
    EXPECT_EQ(outcomes.got.back(), "failed " + c.error);
    EXPECT_EQ(kxtest::ReadBytes(ServerlistManager::LocalPath), good);
    EXPECT_EQ(kx::AppCacheConfig::Load()->LocalServerlistVersion, "6");
  }
  // What the launcher does after any outcome: the earlier package is still there to mount.
  ServerlistManager::MountPath();
  EXPECT_TRUE(kx::PhysFS::Exists("v6.txt"));
}

TEST_F(ServerlistManagerTest, AMountedPackageIsReplacedWholeAndMountedAgainInFront) {
  nginx.WriteFile(kRemotePath, Package("v7.txt"));
  Update();
  ServerlistManager::MountPath();
  ASSERT_TRUE(kx::PhysFS::Exists("v7.txt"));

  nginx.WriteFile(kRemotePath, Package("v8.txt"));
  ServerlistManager::Version = "8";
  Update();
  EXPECT_EQ(outcomes.got.back(), "success");
  // MountPath is not called again after the second download, so the update itself must have
  // remounted the package.
  EXPECT_TRUE(kx::PhysFS::Exists("v8.txt"));
  EXPECT_FALSE(kx::PhysFS::Exists("v7.txt"));
  const std::vector<std::string> mounts = kx::PhysFS::GetSearchPath();
  ASSERT_FALSE(mounts.empty());
  EXPECT_EQ(mounts.front(), ServerlistManager::LocalPath);
  // One entry for the path shows that the old mount was removed rather than left behind the new
  // one.
  EXPECT_EQ(std::count(mounts.begin(), mounts.end(), ServerlistManager::LocalPath), 1);
}

TEST_F(ServerlistManagerTest, StoppingTheServiceMidDownloadTellsNobodyAndWritesNothing) {
  nginx.WriteFile(kRemotePath, Package("v7.txt"));
  ServerlistManager::UpdateServerlist();
  // No frame runs between the request and the stop. Settle then gives a leftover transfer the
  // chance to report or write, which makes the two empty checks meaningful.
  ServerlistManager::Deinitialize();
  kxtest::Settle();
  EXPECT_TRUE(outcomes.got.empty());
  EXPECT_FALSE(fs::exists(ServerlistManager::LocalPath));
}

TEST_F(ServerlistManagerTest, ARepairFetchesAgainAndTellsItsDelegateWhateverTheOutcome) {
  kx::AppRepair::Register();
  engine::GameObject* holder = engine::GameObject::Create("repair");
  kx::AppRepair* repair = holder->AddComponent<kx::AppRepair>();
  std::vector<std::string> told;
  repair->appRepairDelegate = [&](const std::string& name, bool ret, const std::string& info) {
    told.push_back(name + (ret ? " true " : " false ") + info);
  };
  const std::vector<std::uint8_t> stored = Package("v6.txt");
  kxtest::WriteBytes(ServerlistManager::LocalPath, stored.data(), stored.size());

  const struct {
    const char* name;
    bool serve;
    bool flag;
  } cases[] = {{"a failed download", false, false}, {"a new package", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.serve) nginx.WriteFile(kRemotePath, Package("v7.txt"));
    // Without this, the second round's wait would end at once on the first round's message.
    told.clear();
    // Preset to true so that the failed round proves the flag is lowered.
    kx::AppConfigManager::m_bServerListUpdateSuccess = true;
    // The first round leaves no service instance, so in the second round this call must start one
    // itself.
    kx::AppRepair::RepairServerlist();
    // The repair's component is the listener its caller sets.
    ServerlistManager::ServerlistListener = repair;
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return !told.empty(); }));
    kxtest::Settle();
    // The delegate hears true even after a failed download; only m_bServerListUpdateSuccess tells
    // the two apart. Exact equality after Settle also rules out a second message.
    EXPECT_EQ(told, std::vector<std::string>{"msg_repair_serverlist true "});
    EXPECT_EQ(kx::AppConfigManager::m_bServerListUpdateSuccess, c.flag);
    EXPECT_EQ(ServerlistManager::GetInstance(), nullptr);
    // The test never mounts anything here: the repair does, falling back to the stored v6 package
    // when the download fails.
    EXPECT_TRUE(kx::PhysFS::Exists(c.serve ? "v7.txt" : "v6.txt"));
  }
  // The listener is static and would otherwise still point at this test's component afterwards.
  ServerlistManager::ServerlistListener = nullptr;
}

}  // namespace
