// The remote client configuration against nginx on 127.0.0.1: the domain rotation with its
// reports, the record and its predicates, the cached package that only a readable one replaces,
// the report switches and the bulletin's date window.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "LaunchTestSupport.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Application.h"
#include "engine/core/Date.h"
#include "engine/core/Log.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/ClientConfig.h"
#include "launch/CollectionManager.h"
#include "native/zip/ZipWriter.h"
#include "platform/SDKProxyManager.h"
#include "support/LoopbackServer.h"
#include "support/NginxServer.h"
#include "vfs/PhysFS.h"

namespace {

namespace fs = std::filesystem;
using kx::AppConfigManager;
using kx::ClientConfig;

// Loads a packed JSON configuration through AppConfigManager from a list of domains and checks the
// record, the cached package, the listener's calls and the messages sent to the SDK proxy. The
// fixture sets up the process-wide state for this and takes it down again. For a download, a test
// puts a package on nginx and calls Load, which returns once the listener has been called. The
// tests of the predicates and of the bulletin hand a record straight to SetClientConfig instead.
// The record outlives a single load, so tests with several cases replace or drop it between them.
class RecordingSdk : public kx::ISDKProxy {
 public:
  bool InitializeHandler() override { return true; }
  void FinalizeHandler() override {}
  std::string Get(const std::string&) override { return ""; }
  void Set(const std::string&, const std::string&) override {}
  void Send(const std::string& json) override { sent.push_back(json); }
  // Counts messages that contain the part, not occurrences: a message that holds it twice adds
  // one.
  int Count(const std::string& part) const {
    return static_cast<int>(std::count_if(sent.begin(), sent.end(), [&](const std::string& s) { return s.find(part) != std::string::npos; }));
  }
  std::vector<std::string> sent;
};

struct Listener : kx::IClientConfigListener {
  std::vector<std::string> got;
  void OnLoadRemoteAppCfgFailed(const std::string& error) override { got.push_back("failed " + error); }
  void OnLoadRemoteAppCfgSuccess() override { got.push_back("success"); }
  void OnShowBulletin() override { got.push_back("show"); }
  void OnShowBulletinEnd() override { got.push_back("end"); }
};

// The same JSON has to give the same bytes, since a test compares the cached file with a package
// built afresh.
std::vector<std::uint8_t> Package(const std::string& json) {
  native::zip::ZipWriter zip;
  zip.AddStored("clientConf.json", json);
  return zip.Finish();
}

// A port nobody listens on.
int DeadPort() {
  // The probe is destroyed when the function returns, after its port has been read, so the number
  // outlives the server that held it.
  kxtest::LoopbackServer probe;
  return probe.Port();
}

class RemoteClientConfigTest : public kxtest::LaunchFolderTest {
 protected:
  // Has to agree with UseDomains: kx_test is the product code and ch1 the channel set there. If
  // one changes alone, nginx answers 404.
  static constexpr const char* kPath = "version/kx_test/client/ch1/1/clientConf.pkg";

  void SetUp() override {
    kxtest::LaunchFolderTest::SetUp();
    engine::Application::SetVersion("1.2.3");
    kx::SDKProxyManager::SetProxy(sdk);
    dead = "http://127.0.0.1:" + std::to_string(DeadPort());
    UseDomains({dead, nginx.Url("")});
    kx::PhysFS::Initialize();
    AppConfigManager::ClientListener = &listener;
  }

  // These are globals of the process. A fixed date source or a proxy left behind would carry over
  // into tests that run later.
  void TearDown() override {
    AppConfigManager::Deinitialize();
    kx::PhysFS::Deinitialize();
    kx::SDKProxyManager::SetProxy(nullptr);
    kx::AppConfig::SetInstance(nullptr);
    engine::Date::ResetSource();
    kxtest::LaunchFolderTest::TearDown();
  }

  // May be called again inside a test to replace the domain list. The channel is assigned after
  // Initialize, so it holds whatever Initialize leaves there.
  void UseDomains(std::vector<std::string> domains) {
    kx::AppConfig config;
    config.ProductCode = "kx_test";
    config.DomainList = std::move(domains);
    kx::AppConfig::SetInstance(&config);
    AppConfigManager::Initialize();
    AppConfigManager::m_sChannelCode = "ch1";
  }

  // Loads until the listener hears of it.
  void Load() {
    // Waits for growth rather than for a first entry, since got keeps the results of earlier
    // loads. A failed ASSERT leaves only this helper; the test itself goes on.
    const std::size_t before = listener.got.size();
    AppConfigManager::LoadRemoteClientConfig();
    ASSERT_TRUE(kxtest::PacedFramesUntil([&] { return listener.got.size() > before; }));
    kxtest::Settle();
  }

  std::string Cached() const {
    const auto bytes = kxtest::ReadBytes(AppConfigManager::BuildLocalClientConfigZipPath());
    return std::string(bytes.begin(), bytes.end());
  }

  kxtest::NginxServer nginx;
  std::string dead;
  std::shared_ptr<RecordingSdk> sdk = std::make_shared<RecordingSdk>();
  Listener listener;
};

TEST_F(RemoteClientConfigTest, ADeadFirstDomainIsReportedAndTheSecondServes) {
  const std::string json = R"({"res_url":"res/7","res_version":"7","open_https":"0","unknown":"x"})";
  nginx.WriteFile(kPath, Package(json));
  Load();
  EXPECT_EQ(listener.got, std::vector<std::string>{"success"});

  const std::shared_ptr<ClientConfig> record = AppConfigManager::GetClientConfig();
  ASSERT_TRUE(record);
  // The JSON key is res_url, the member res_path. An unknown key is ignored, and app_version,
  // which the JSON lacks, stays empty.
  EXPECT_EQ(record->res_path, "res/7");
  EXPECT_EQ(record->res_version, "7");
  EXPECT_EQ(record->content, json);
  EXPECT_EQ(record->app_version, "");

  // One network-error report naming the first address; each step once.
  ASSERT_EQ(sdk->Count("doNetworkError"), 1);
  EXPECT_EQ(sdk->Count("\"errorUrl\":\"GET:" + dead + "/version/kx_test/client/ch1/1/clientConf.pkg?v="), 1);
  // The quotes belong to the search text, so a longer number that contains 2000 does not count.
  for (const char* step : {"\"2000\"", "\"3000\"", "\"4000\""}) {
    EXPECT_EQ(sdk->Count(step), 1) << step;
  }
  // The package is cached and mounted in front.
  EXPECT_EQ(kxtest::ReadBytes(AppConfigManager::BuildLocalClientConfigZipPath()), Package(json));
  EXPECT_TRUE(kx::PhysFS::Exists("clientConf.json"));
  EXPECT_FALSE(fs::exists(AppConfigManager::BuildUserCacheHomePath() + "clientConf.pending.pkg"));
  EXPECT_EQ(log.Count(engine::LogType::Info, "[AppConfigManager] RemoteConfigUrl:" + dead), 1);
}

// The first domain refuses the connection and the second answers 404, so one load makes two
// reports but a single listener call, with the later error. The messages are not cleared, hence 4
// after the second load.
TEST_F(RemoteClientConfigTest, EveryDomainFailingEndsWithTheLastError) {
  Load();  // nothing served: 404 from the second domain
  EXPECT_EQ(listener.got, std::vector<std::string>{"failed HTTP/1.1 404 Not Found"});
  EXPECT_EQ(sdk->Count("doNetworkError"), 2);
  EXPECT_FALSE(AppConfigManager::GetClientConfig());
  // A retry goes on with the next domain, which after the last is the first.
  Load();
  EXPECT_EQ(sdk->Count("doNetworkError"), 4);
}

TEST_F(RemoteClientConfigTest, ABodyThatIsNoGoodPackageNeverReplacesTheCache) {
  const std::string good = R"({"res_version":"6"})";
  const struct {
    const char* name;
    std::vector<std::uint8_t> body;
  } cases[] = {
      {"a captive portal's page", {'<', 'h', 't', 'm', 'l', '>'}},
      {"a package without the file", [] {
         native::zip::ZipWriter zip;
         zip.AddStored("other.json", "{}");
         return zip.Finish();
       }()},
      {"a package whose JSON does not read", Package("{not json")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // With one domain the bad package comes from the last address to try, so no other domain can
    // cover up the outcome.
    UseDomains({nginx.Url("")});
    nginx.WriteFile(kPath, Package(good));
    Load();
    ASSERT_EQ(listener.got.back(), "success");
    const std::vector<std::uint8_t> cached = kxtest::ReadBytes(AppConfigManager::BuildLocalClientConfigZipPath());

    nginx.WriteFile(kPath, c.body);
    Load();
    EXPECT_EQ(kxtest::ReadBytes(AppConfigManager::BuildLocalClientConfigZipPath()), cached);
    EXPECT_FALSE(fs::exists(AppConfigManager::BuildUserCacheHomePath() + "clientConf.pending.pkg"));
    // name is a char pointer; without the std::string the comparison would be of addresses, not of
    // text.
    if (std::string(c.name) == "a package whose JSON does not read") {
      // The record is dropped: on the last domain the load fails.
      EXPECT_EQ(listener.got.back(), "failed Client Config invalid");
      EXPECT_FALSE(AppConfigManager::GetClientConfig());
    } else {
      // The record of earlier in the process stays in use.
      EXPECT_EQ(listener.got.back(), "success");
      ASSERT_TRUE(AppConfigManager::GetClientConfig());
      EXPECT_EQ(AppConfigManager::GetClientConfig()->res_version, "6");
    }
    AppConfigManager::SetClientConfig(nullptr);
  }
}

// nginx is addressed over plain HTTP here, so the test loads nothing after the switch and looks
// only at the addresses that would be used.
TEST_F(RemoteClientConfigTest, OpenHttpsMakesEveryLaterAddressHttps) {
  UseDomains({nginx.Url("")});
  nginx.WriteFile(kPath, Package(R"({"open_https":"1"})"));
  Load();
  ASSERT_EQ(listener.got.back(), "success");
  EXPECT_EQ(AppConfigManager::FixProtocol("http://cdn.test/a"), "https://cdn.test/a");
  EXPECT_EQ(AppConfigManager::BuildRemoteConfigUrl().rfind("https://127.0.0.1:", 0), 0u);
}

// A record that says nothing about page events leaves them on. report_start is "0", so the stored
// switch reads false even when asked with true, while bSwitch keeps the value it had before the
// load.
TEST_F(RemoteClientConfigTest, ReportSwitchesFollowTheRecord) {
  UseDomains({nginx.Url("")});
  nginx.WriteFile(kPath, Package(R"({"report_patch":"0","report_start":"0","report_exception":"1"})"));
  const bool startBefore = kx::CollectionManager::GetStartupCollection()->bSwitch;
  Load();
  EXPECT_FALSE(kx::CollectionManager::GetPatchCollection()->bSwitch);
  EXPECT_TRUE(kx::CollectionManager::GetExceptionCollection()->bSwitch);
  EXPECT_TRUE(kx::CollectionManager::GetPageEventCollection()->bSwitch);
  // The start-up switch is stored for the next process and not applied now.
  EXPECT_EQ(kx::CollectionManager::GetStartupCollection()->bSwitch, startBefore);
  EXPECT_FALSE(kx::CollectionManager::GetStartupCollection()->GetSwitchConf(true));
}

TEST(ClientConfigPredicatesTest, TheRecordAnswersThePredicates) {
  engine::Application::SetVersion("1.2.3");
  const auto with = [](const std::string& json) { AppConfigManager::SetClientConfig(ClientConfig::FromJson(json)); };
  const struct {
    // notify is in bytes while the JSON gives KiB: 2048 * 1024 = 2097152. 3000000 KiB make
    // 3072000000 bytes, more than a signed 32-bit number holds, so the product needs 64 bits. An
    // absent or unreadable number gives -1. Review is true here for status 1, a review_version
    // equal to the running 1.2.3 and the app_version 1.2.2.
    const char* json;
    std::int64_t notify;
    bool review;
  } cases[] = {
      {R"({"res_notify_size":"2048"})", 2097152, false},
      {R"({"res_notify_size":"not a number"})", -1, false},
      {R"({"res_notify_size":"3000000"})", std::int64_t{3000000} * 1024, false},
      {R"({"review_status":"1","review_version":"1.2.3","app_version":"1.2.2"})", -1, true},
      {R"({"review_status":"1","review_version":"1.2.3","app_version":"1.2.3"})", -1, false},
      {R"({"review_status":"1","review_version":"1.2.4","app_version":"1.2.2"})", -1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    with(c.json);
    EXPECT_EQ(AppConfigManager::GetResNotifySize(), c.notify);
    EXPECT_EQ(AppConfigManager::GetIsInReviewState(), c.review);
  }
  with(R"({"mainland_status":"0","pre_status":"1","review_open_state":"1"})");
  EXPECT_FALSE(AppConfigManager::GetIsMainLand());
  EXPECT_TRUE(AppConfigManager::IsPreStatus());
  EXPECT_TRUE(AppConfigManager::GetIsUseReviewUrl());
  EXPECT_TRUE(AppConfigManager::GetIsAllowReportStart());
  // An array is valid JSON but not an object, so no record comes of it.
  EXPECT_FALSE(ClientConfig::FromJson("[1, 2]"));
  AppConfigManager::SetClientConfig(nullptr);
  EXPECT_EQ(AppConfigManager::GetResNotifySize(), -1);
  EXPECT_TRUE(AppConfigManager::GetIsMainLand());
}

TEST_F(RemoteClientConfigTest, TheBulletinShowsOnlyInsideItsWindowAndNeverInReview) {
  // 2024-01-31 12:00:00 at UTC+8, as the device's local time.
  engine::Date::SetLocalOffsetMinutes(480);
  engine::Date::SetSource([] { return std::int64_t{1706673600000}; });
  // The window is start_end in local time with an exclusive end: one that closes at 12:00:00 is
  // already shut at noon. A value without the underscore, or an empty one, means no bulletin. The
  // order of the cases matters: the second sends step 5000, so the fifth, also open, expects none.
  const struct {
    const char* json;
    std::vector<std::string> got;
    bool can;
    int reports5000;
  } cases[] = {
      // In review: no bulletin and no step report.
      {R"({"bulletin_date":"2024-01-31 10:00:00_2024-02-01 10:00:00","review_status":"1","review_version":"1.2.3","app_version":"1.2.2"})",
       {"end"}, false, 0},
      // The step goes out once per application version.
      {R"({"bulletin_date":"2024-01-31 10:00:00_2024-02-01 10:00:00"})", {"show"}, true, 1},
      {R"({"bulletin_date":"2024-01-31 13:00:00_2024-02-01 10:00:00"})", {"end"}, false, 0},
      {R"({"bulletin_date":"2024-01-30 10:00:00_2024-01-31 12:00:00"})", {"end"}, false, 0},
      {R"({"bulletin_date":"2024/01/31 11:59_2024-01-31T12:30:00"})", {"show"}, true, 0},
      {R"({"bulletin_date":"2024-01-31"})", {"end"}, false, 0},
      {R"({"bulletin_date":""})", {"end"}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    listener.got.clear();
    sdk->sent.clear();
    AppConfigManager::SetClientConfig(ClientConfig::FromJson(c.json));
    AppConfigManager::ShowBulletin();
    EXPECT_EQ(listener.got, c.got);
    EXPECT_EQ(AppConfigManager::CanShowBulletin(), c.can);
    EXPECT_EQ(sdk->Count("\"5000\""), c.reports5000);
  }
  EXPECT_EQ(log.Count(engine::LogType::Info, "Inreview, skip bulletin"), 1);
  // Has the underscore, so it is read as two dates and throws, unlike a value without a separator,
  // which just shows nothing.
  AppConfigManager::SetClientConfig(ClientConfig::FromJson(R"({"bulletin_date":"soon_later"})"));
  EXPECT_THROW(AppConfigManager::DoShowBulletin(), engine::FormatException);
  // Asked for by its message, the handler is the edge: the error is logged with the value.
  AppConfigManager::ShowBulletin();
  EXPECT_EQ(log.Count(engine::LogType::Error, "bulletin_date \"soon_later\""), 1);
}

}  // namespace
