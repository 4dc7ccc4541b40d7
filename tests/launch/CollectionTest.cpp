// Telemetry reports: the switch table, the messages each collection sends, start-up steps once per
// application version and attribution events once per installation.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/PlayerPrefs.h"
#include "launch/CollectionContants.h"
#include "launch/CollectionManager.h"
#include "platform/SDKProxyManager.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::PlayerPrefs;
using kx::CollectionManager;

// Records what reaches the SDK.
class RecordingSdk : public kx::ISDKProxy {
 public:
  bool InitializeHandler() override { return true; }
  void FinalizeHandler() override {}
  std::string Get(const std::string&) override { return ""; }
  void Set(const std::string&, const std::string&) override {}
  // Keeps the JSON text in the order of the calls, so a test can compare whole reports and their
  // sequence at once.
  void Send(const std::string& json) override { sent.push_back(json); }
  std::vector<std::string> sent;
};

// Collections are shared instances whose switches and records live in PlayerPrefs. The fixture
// gives each test its own root folder, so those preferences start as on a fresh installation,
// fixes the version that the start-up record depends on, and puts a recording SDK where the
// reports go.
class CollectionTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = fs::path(::testing::TempDir()) /
           ("kx_collect_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(root);
    engine::Application::SetRootPath(root.string());
    engine::Application::SetVersion("1.2.3");
    kx::SDKProxyManager::SetProxy(sdk);
  }
  void TearDown() override {
    kx::SDKProxyManager::SetProxy(nullptr);
    EngineTest::TearDown();
    fs::remove_all(root);
  }
  // A new process on the same installation: the saved preferences stay, the collections and the
  // recorded steps are made again.
  void NewProcess(const std::string& version) {
    // Saving comes before the reload, which drops what is only in memory. The singletons are reset
    // in between, so collections made afterwards read the reloaded preferences. Pointers taken
    // before this call belong to the old process, which is why tests call the getters again.
    PlayerPrefs::Save();
    kx::SingletonRegistry::ResetAllForTests();
    PlayerPrefs::Reload();
    engine::Application::SetVersion(version);
    // The same recorder carries on, so reports of the earlier process stay in sent until a test
    // clears it.
    kx::SDKProxyManager::SetProxy(sdk);
  }
  fs::path root;
  std::shared_ptr<RecordingSdk> sdk = std::make_shared<RecordingSdk>();
};

TEST_F(CollectionTest, SwitchesFollowTheTableAndThePreferenceStore) {
  struct Row {
    const char* name;
    // A function rather than a stored reference, so that the same table can fetch the new
    // instances after NewProcess.
    std::function<kx::BaseCollection&()> get;
    const char* key;
    bool defaultOn;
    // Whether SetSwitch changes bSwitch in the running process, or only the stored preference for
    // the next one.
    bool immediate;
  };
  const Row rows[] = {
      {"startup", []() -> kx::BaseCollection& { return *CollectionManager::GetStartupCollection(); },
       "prefs_switch_report_startup", true, false},
      {"patch", []() -> kx::BaseCollection& { return *CollectionManager::GetPatchCollection(); },
       "prefs_switch_report_patch", false, true},
      {"exception", []() -> kx::BaseCollection& { return *CollectionManager::GetExceptionCollection(); },
       "prefs_switch_report_exception", true, true},
      {"page", []() -> kx::BaseCollection& { return *CollectionManager::GetPageEventCollection(); },
       "prefs_switch_report_pageevent", false, true},
      {"full", []() -> kx::BaseCollection& { return *CollectionManager::GetFullCollection(); },
       "prefs_switch_report_behaviour_full", false, true},
      {"af", []() -> kx::BaseCollection& { return *CollectionManager::GetGameAFCollection(); }, "prefs_af_collection",
       true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    kx::BaseCollection& fresh = row.get();
    EXPECT_EQ(&fresh, &row.get());  // one instance
    EXPECT_EQ(fresh.GetPrefKey(), row.key);
    EXPECT_EQ(fresh.bSwitch, row.defaultOn);  // a fresh installation
    EXPECT_EQ(fresh.bImmediateEffect, row.immediate);
    // Each switch is set to the opposite of its default. For startup, on by default and not
    // immediate, this stores 0 while bSwitch stays true; for patch, off by default and immediate,
    // it stores 1 and bSwitch turns true at once.
    fresh.SetSwitch(!row.defaultOn);
    // The fallback of 7 is neither stored value, so a key that was never written cannot pass.
    EXPECT_EQ(PlayerPrefs::GetInt(row.key, 7), row.defaultOn ? 0 : 1);
    EXPECT_EQ(fresh.bSwitch, row.immediate ? !row.defaultOn : row.defaultOn);
    // The default is passed as the fallback, so the opposite answer can only come from the store.
    // It is already visible here even for the collection whose bSwitch has not changed yet.
    EXPECT_EQ(fresh.GetSwitchConf(row.defaultOn), !row.defaultOn);
  }
  // The next process reads every stored switch.
  NewProcess("1.2.3");
  for (const Row& row : rows) EXPECT_EQ(row.get().bSwitch, !row.defaultOn) << row.name;
}

TEST_F(CollectionTest, AStartUpStepGoesOutOncePerApplicationVersion) {
  auto startup = CollectionManager::GetStartupCollection();
  startup->Report(kx::StartupContants::game_start);
  startup->Report(kx::StartupContants::game_start);
  startup->Report(kx::StartupContants::send_w001);
  EXPECT_EQ(sdk->sent, (std::vector<std::string>{R"({"eventName":"collectGameStart","eventData":{"eventId":"1000"}})",
                                                 R"({"eventName":"collectGameStart","eventData":{"eventId":"2000"}})"}));
  EXPECT_EQ(log.Count(engine::LogType::Info, "[CollectionManager] StartupCollection already sended, report skipped:1000"), 1);
  EXPECT_TRUE(log.Contains(R"([CollectionManager] {"eventName":"collectGameStart","eventData":{"eventId":"1000"}})"));
  // The record is the application version followed by the steps sent, joined with "|". The
  // repeated 1000 does not appear twice.
  EXPECT_EQ(PlayerPrefs::GetString("prefs_record_collection_step"), "1.2.3|1000|2000");

  // The same version in a later process: the record holds, nothing is sent again.
  NewProcess("1.2.3");
  sdk->sent.clear();
  CollectionManager::GetStartupCollection()->Report(1000);
  EXPECT_TRUE(sdk->sent.empty());
  EXPECT_TRUE(log.Contains("[CollectionManager] StartupCollection Recorded Events:1.2.3|1000|2000"));

  // After an application update every step goes out once more, and the record starts over.
  NewProcess("1.3.0");
  CollectionManager::GetStartupCollection()->Report(2000);
  CollectionManager::GetStartupCollection()->Report(1000);
  CollectionManager::GetStartupCollection()->Report(2000);
  EXPECT_EQ(sdk->sent.size(), 2u);
  EXPECT_EQ(PlayerPrefs::GetString("prefs_record_collection_step"), "1.3.0|2000|1000");
}

// Scripts may report steps of their own: the record stays bounded, and no step goes out twice.
TEST_F(CollectionTest, TheStepRecordIsBounded) {
  auto startup = CollectionManager::GetStartupCollection();
  const int max = static_cast<int>(kx::StartupCollection::MaxRecordedSteps);
  // Reports five distinct steps more than the record can hold. The first max steps are sent; the
  // last five are refused with a warning, because a step that cannot be recorded could go out
  // again later.
  for (int i = 0; i < max + 5; ++i) startup->Report(kx::StartupContants::game_defined_step_min + i);
  // This step is already in the full record. It must be reported as a duplicate and not as a sixth
  // refusal, so the check for duplicates comes before the check for space.
  startup->Report(kx::StartupContants::game_defined_step_min);
  EXPECT_EQ(sdk->sent.size(), static_cast<std::size_t>(max));
  EXPECT_EQ(log.Count(engine::LogType::Warning, "[CollectionManager] StartupCollection record full, report skipped:"), 5);
  EXPECT_EQ(log.Count(engine::LogType::Info, "already sended, report skipped:20000"), 1);
}

TEST_F(CollectionTest, ASwitchedOffStartUpReportIsDroppedAndNotRecorded) {
  CollectionManager::GetStartupCollection()->SetSwitch(false);
  CollectionManager::GetStartupCollection()->Report(1000);  // not immediate: still on in this process
  EXPECT_EQ(sdk->sent.size(), 1u);
  // The switch turned off above is read only now, when the collection is made again.
  NewProcess("1.2.3");
  sdk->sent.clear();
  CollectionManager::GetStartupCollection()->Report(3000);
  EXPECT_TRUE(sdk->sent.empty());
  EXPECT_TRUE(log.Contains("[CollectionManager] StartupCollection switch off, report skipped:3000"));
  // The dropped step 3000 is not in the record, so it is not used up and can still be sent once
  // the switch is on again.
  EXPECT_EQ(PlayerPrefs::GetString("prefs_record_collection_step"), "1.2.3|1000");
}

TEST_F(CollectionTest, EachCollectionSendsItsFieldsAndClearsWhatItSays) {
  auto patch = CollectionManager::GetPatchCollection();
  patch->Report(kx::PatchCollectionContants::patch_download_start);  // off on a fresh installation
  EXPECT_TRUE(sdk->sent.empty());
  EXPECT_TRUE(log.Contains("[CollectionManager] PatchCollection switch off, report skipped:1"));
  // This switch takes effect at once, so no new process is needed. The same holds for the page and
  // full switches below.
  patch->SetSwitch(true);
  patch->EventType = kx::PatchCollectionContants::type_event_main_pkg;
  patch->PatchId = "p7";
  patch->PatchUrl = "http://cdn/p7.zip";
  patch->ExtraParam = "retry=1";
  patch->Report(kx::PatchCollectionContants::patch_download_failed);
  // Sent without setting any field again, to show what a report clears: the extra parameter is
  // empty the second time, while type, patch and address are kept for the next state of the same
  // patch.
  patch->Report(kx::PatchCollectionContants::patch_download_retry);

  auto error = CollectionManager::GetExceptionCollection();
  error->ErrorUrl = "GET:http://a/b";
  error->ErrorCode = "404";
  error->ErrorInfo = "HTTP error";
  error->Report();
  // The second report is sent with nothing filled in, and its three empty fields show that the
  // first one cleared them all.
  error->Report();

  auto page = CollectionManager::GetPageEventCollection();
  page->SetSwitch(true);
  page->PageId = "shop";
  page->ButtonId = "buy";
  page->ExtraParam = "x";
  page->PPI = "326";
  page->Url = "u";
  page->Report();
  // Only page and button are set again. The extra parameter, PPI and address are expected to carry
  // over from the first report.
  page->PageId = "bag";
  page->ButtonId = "open";
  page->Report();

  auto full = CollectionManager::GetFullCollection();
  full->SetSwitch(true);
  full->ModuleId = "m";
  full->PageId = "p";
  full->ButtonId = "b";
  full->ExtraParam = "e";
  full->Report();
  full->Report();

  // Compared as exact text, so key names, key order and the string form of the numbers are all
  // part of what is checked.
  const std::vector<std::string> expected = {
      R"({"eventName":"collectGameDownload","eventData":{"eventType":"2","processState":"9","patchId":"p7","url":"http://cdn/p7.zip","extraParams":"retry=1"}})",
      R"({"eventName":"collectGameDownload","eventData":{"eventType":"2","processState":"8","patchId":"p7","url":"http://cdn/p7.zip","extraParams":""}})",
      R"({"eventName":"doNetworkError","eventData":{"errorCode":"404","errorInfo":"HTTP error","errorUrl":"GET:http://a/b"}})",
      R"({"eventName":"doNetworkError","eventData":{"errorCode":"","errorInfo":"","errorUrl":""}})",
      R"({"eventName":"doPageEvent","eventData":{"modleID":"game","pagesID":"shop","buttonID":"buy","extraParams":"x","ppi":"326","au":"u"}})",
      R"({"eventName":"doPageEvent","eventData":{"modleID":"game","pagesID":"bag","buttonID":"open","extraParams":"x","ppi":"326","au":"u"}})",
      R"({"eventName":"collectGameBehaviour","eventData":{"moduleId":"m","pageId":"p","buttonId":"b","extraParams":"e"}})",
      R"({"eventName":"collectGameBehaviour","eventData":{"moduleId":"","pageId":"","buttonId":"","extraParams":""}})",
  };
  EXPECT_EQ(sdk->sent, expected);
  EXPECT_EQ(page->PageId, "");

  sdk->sent.clear();
  // These three share only their base class, hence the list of base pointers. The patch collection
  // is left out because its switched-off path was checked at the start of this test.
  for (kx::BaseCollection* c : std::initializer_list<kx::BaseCollection*>{error.get(), page.get(), full.get()}) {
    c->SetSwitch(false);
  }
  error->Report();
  page->Report();
  full->Report();
  EXPECT_TRUE(sdk->sent.empty());
  for (const char* name : {"ExceptionCollection", "PageEventCollection", "FullCollection"}) {
    EXPECT_TRUE(log.Contains(std::string("[CollectionManager] ") + name + " switch off, report skipped")) << name;
  }
}

TEST_F(CollectionTest, AnAttributionEventGoesOutOncePerInstallationWhateverItsSwitch) {
  auto af = CollectionManager::GetGameAFCollection();
  // This switch is immediate, so it is already off for the reports below, and they must go out all
  // the same.
  af->SetSwitch(false);
  af->Report(kx::GameAFExceptionContants::event_name, kx::GameAFExceptionContants::type_event_1);
  af->Report(kx::GameAFExceptionContants::event_name, kx::GameAFExceptionContants::type_event_1);
  af->Report(kx::GameAFExceptionContants::event_name, kx::GameAFExceptionContants::type_event_2);
  NewProcess("2.0.0");  // an update does not make it new
  // The literals repeat the event reported in the first process. Its mark is in the preferences,
  // so nothing is added to sent, which still holds the two earlier reports.
  CollectionManager::GetGameAFCollection()->Report("doAppflyerTrackSelfDefine", "update_1");
  EXPECT_EQ(sdk->sent,
            (std::vector<std::string>{R"({"eventName":"doAppflyerTrackSelfDefine","eventData":{"selfEventName":"update_1"}})",
                                      R"({"eventName":"doAppflyerTrackSelfDefine","eventData":{"selfEventName":"update_2"}})"}));
  // The mark's key is the collection's preference key with the event name appended directly,
  // without a separator.
  EXPECT_EQ(PlayerPrefs::GetInt("prefs_af_collectionupdate_1"), 1);
}

TEST_F(CollectionTest, AReportThatCannotBeSerialisedIsDroppedWithAnError) {
  auto error = CollectionManager::GetExceptionCollection();
  // The bytes 0xff and 0xfe never occur in valid UTF-8, so the text cannot be written as JSON. The
  // space after the second escape is needed: a hex digit straight after it, such as the "b" of
  // "bytes", would be read as part of the escape.
  error->ErrorInfo = "bad \xff\xfe bytes";
  error->Report();
  EXPECT_TRUE(sdk->sent.empty());
  EXPECT_EQ(log.Count(engine::LogType::Error, "[CollectionManager] doNetworkError JSON Serialize error"), 1);
  // Control characters and quotes are escaped, not refused.
  error->ErrorInfo = "a\"b\n";
  // The same collection goes on working after a dropped report.
  error->Report();
  ASSERT_EQ(sdk->sent.size(), 1u);
  // In the raw string the backslashes are literal, so this looks for the escaped forms of the
  // quote and the line break inside the JSON text.
  EXPECT_NE(sdk->sent[0].find(R"("errorInfo":"a\"b\n")"), std::string::npos) << sdk->sent[0];
}

}  // namespace

namespace {

TEST_F(CollectionTest, AReportIsLoggedWithItsSecretsMaskedAndSentWhole) {
  auto& report = *kx::CollectionManager::GetExceptionCollection();
  // The token sits between two ordinary parameters, so the masking has to find it within the query
  // and stop at the next "&".
  report.ErrorUrl = "GET:https://acct.test/login?uid=7&token=s3cret&v=1";
  report.ErrorCode = "0";
  report.ErrorInfo = "timeout";
  report.Report();
  ASSERT_EQ(sdk->sent.size(), 1u);
  EXPECT_NE(sdk->sent[0].find("token=s3cret"), std::string::npos);  // the SDK gets the report as it is
  EXPECT_EQ(log.Count(engine::LogType::Info, "s3cret"), 0);
  // Finding the mask exactly once shows that the report was logged and masked. The count of zero
  // above would also hold if nothing had been logged.
  EXPECT_EQ(log.Count(engine::LogType::Info, "token=******"), 1);
}

}  // namespace
