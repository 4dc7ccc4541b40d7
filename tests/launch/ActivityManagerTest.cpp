// The activity package against nginx on 127.0.0.1: the address and the local file per server, the
// outcome told to subscribers, the stored package replaced whole or kept, and one download at a time.

#include "launch/ActivityManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LaunchTestSupport.h"
#include "engine/core/Log.h"
#include "launch/AppConfigManager.h"
#include "native/zip/ZipWriter.h"
#include "support/NginxServer.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kx::ActivityManager;

// Runs the activity download end to end against a local nginx. A test serves a file or leaves it
// out, calls the static ActivityManager and pumps frames until the subscriber hears "true" or
// "false", then compares the stored bytes and what PhysFS finds. Address, server and version are
// static fields, so SetUp fills them before a download starts. Package builds a zip with one entry
// whose name acts as a marker: the name that PhysFS finds tells which package is mounted.
std::vector<std::uint8_t> Package(const std::string& marker, std::size_t padding = 0) {
  native::zip::ZipWriter zip;
  zip.AddStored(marker, std::string(padding, 'p'));
  return zip.Finish();
}

class ActivityManagerTest : public kxtest::LaunchFolderTest {
 protected:
  void SetUp() override {
    kxtest::LaunchFolderTest::SetUp();
    kx::PhysFS::Initialize();
    ActivityManager::Register();
    ActivityManager::CurCdn = nginx.Url("");
    ActivityManager::CurServerID = 7;
    ActivityManager::CurRemoteVersion = 12;
    subscription = ActivityManager::SubscribeOnMsgFromActivity([this](const std::string& m) { got.push_back(m); });
  }
  // Unsubscribes first, because the callback captures this and must not outlive the fixture.
  // PhysFS goes down only after the manager that mounts into it.
  void TearDown() override {
    ActivityManager::UnsubscribeOnMsgFromActivity(subscription);
    ActivityManager::Deinitialize();
    kx::PhysFS::Deinitialize();
    kxtest::LaunchFolderTest::TearDown();
  }
  // Waits for a message beyond those already received, so it also works for a second download in
  // the same test. Settle then leaves time for a surplus message to show up.
  void Download() {
    const std::size_t before = got.size();
    ActivityManager::Initialize();
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return got.size() > before; }));
    kxtest::Settle();
  }

  kxtest::NginxServer nginx;
  std::vector<std::string> got;
  int subscription = 0;
};

TEST_F(ActivityManagerTest, ThePackageOfOneServerIsFetchedStoredMountedAndTold) {
  EXPECT_EQ(ActivityManager::BuildRemoteActivitylistZipUrl(), nginx.Url("/dynData/7/ploy.pkg?v=12"));
  // The 4096 bytes of padding make this package longer than the next one, so a leftover tail would
  // fail the byte comparison after the replacement.
  nginx.WriteFile("dynData/7/ploy.pkg", Package("event.txt", 4096));
  Download();
  EXPECT_EQ(got, std::vector<std::string>{"true"});
  EXPECT_EQ(ActivityManager::LocalPath, (persistent / "gamecache/activecache/7/ployMenu.zip").string());
  EXPECT_EQ(kxtest::ReadBytes(ActivityManager::LocalPath), Package("event.txt", 4096));
  EXPECT_TRUE(kx::PhysFS::Exists("event.txt"));
  EXPECT_FALSE(ActivityManager::IsDownloading());
  EXPECT_EQ(ActivityManager::GetInstance(), nullptr);

  // A shorter package replaces the stored one entirely, though it is mounted.
  nginx.WriteFile("dynData/7/ploy.pkg", Package("short.txt"));
  Download();
  EXPECT_EQ(got.back(), "true");
  EXPECT_EQ(kxtest::ReadBytes(ActivityManager::LocalPath), Package("short.txt"));
  EXPECT_TRUE(kx::PhysFS::Exists("short.txt"));
  EXPECT_FALSE(kx::PhysFS::Exists("event.txt"));
}

TEST_F(ActivityManagerTest, AFailedDownloadStillMountsTheStoredPackageAndSaysFalse) {
  const std::vector<std::uint8_t> stored = Package("earlier.txt");
  kxtest::WriteBytes(ActivityManager::BuildLocalPath(7), stored.data(), stored.size());
  const struct {
    const char* name;
    const char* body;  // null: nothing served (404)
  } cases[] = {{"not found", nullptr}, {"a captive portal's page", "<html>log in first</html>"}};
  // The order matters: once the second case has written its file nginx keeps serving it, so the
  // case without a file has to come first.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Here the transfer succeeds and only the content is no package, so the outcome must depend on
    // more than the HTTP status.
    if (c.body != nullptr) nginx.WriteFile("dynData/7/ploy.pkg", std::string_view(c.body));
    Download();
    EXPECT_EQ(got.back(), "false");
    EXPECT_EQ(kxtest::ReadBytes(ActivityManager::LocalPath), stored);
    EXPECT_TRUE(kx::PhysFS::Exists("earlier.txt"));
  }
}

TEST_F(ActivityManagerTest, WithNothingStoredAFailureStoresNothing) {
  Download();
  EXPECT_EQ(got, std::vector<std::string>{"false"});
  EXPECT_FALSE(fs::exists(ActivityManager::LocalPath));
}

TEST_F(ActivityManagerTest, OneDownloadAtATimeAndSubscribersFromAnyThread) {
  nginx.WriteFile("dynData/7/ploy.pkg", Package("event.txt"));
  std::vector<std::string> other;
  int id = 0;
  // Joined at once, so that the subscription and id are in place before the download starts.
  std::thread([&] { id = ActivityManager::SubscribeOnMsgFromActivity([&](const std::string& m) { other.push_back(m); }); }).join();
  ActivityManager::Initialize();
  ASSERT_TRUE(ActivityManager::IsDownloading());
  // Another server ID would give another address and local path, so a second download would leave
  // a trace to check for.
  ActivityManager::CurServerID = 8;
  ActivityManager::Initialize();  // ignored: the first download runs
  ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return !got.empty(); }));
  kxtest::Settle();
  EXPECT_EQ(got, std::vector<std::string>{"true"});
  EXPECT_EQ(other, std::vector<std::string>{"true"});
  EXPECT_EQ(ActivityManager::LocalPath, ActivityManager::BuildLocalPath(7));
  EXPECT_FALSE(fs::exists(ActivityManager::BuildLocalPath(8)));
  // The callback refers to the local vector, so it has to go before the test returns.
  ActivityManager::UnsubscribeOnMsgFromActivity(id);
}

}  // namespace
