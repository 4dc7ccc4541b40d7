// The app configuration as scripts see it: none before the start-up set it, then its fields.

#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "engine/core/PlayerPrefs.h"
#include "launch/AppConfig.h"
#include "launch/CollectionManager.h"

namespace {

// Checks that scripts and C++ share one configuration object and one set of collections. Values
// set on one side are read back on the other, and the reports are judged by what they leave in the
// collection objects and in PlayerPrefs.
class LaunchBindingsTest : public apitest::ApiScriptTest {};

TEST_F(LaunchBindingsTest, ScriptsReadAndWriteTheLoadedConfiguration) {
  EXPECT_TRUE(Eval<bool>("AppConfig.Instance == nil"));
  kx::AppConfig loaded;
  loaded.Locale = "zh_CN";
  loaded.DomainList = {"a.example", "b.example"};
  kx::AppConfig::SetInstance(&loaded);
  EXPECT_EQ(Eval<std::string>("AppConfig.Instance.Locale"), "zh_CN");
  // Not set on loaded, so this is the field's own default.
  EXPECT_EQ(Eval<std::string>("AppConfig.Instance.ResDebugServer"), "http://127.0.0.1:8081");
  EXPECT_FALSE(Eval<bool>("AppConfig.Instance.ResDebugAssets"));
  // Lists count from 1 in scripts, so index 2 is the second domain.
  EXPECT_EQ(Eval<std::string>("AppConfig.Instance.DomainList[2]"), "b.example");
  Run("AppConfig.Instance.ResDebugVFS = true AppConfig.Instance:SetLocale('en_US')");
  EXPECT_TRUE(kx::AppConfig::Instance()->ResDebugVFS);
  EXPECT_EQ(kx::AppConfig::Instance()->Locale, "en_US");
}

// Scripts reach the telemetry through CollectionManager and the configuration service's helpers.
TEST_F(LaunchBindingsTest, ScriptsReportThroughTheCollectionsAndUseTheServiceHelpers) {
  Run(R"(
    local page = CollectionManager.PageEventCollection
    page:SetSwitch(true)
    page.PageId = "shop"
    page.PPI = "326"
    page:Report()
    CollectionManager.StartupCollection:Report(StartupContants.game_defined_step_min + 1)
  )");
  // Reporting clears PageId but keeps PPI for the next page event.
  EXPECT_EQ(kx::CollectionManager::GetPageEventCollection()->PageId, "");
  EXPECT_EQ(kx::CollectionManager::GetPageEventCollection()->PPI, "326");
  EXPECT_EQ(engine::PlayerPrefs::GetInt("prefs_switch_report_pageevent"), 1);
  EXPECT_NE(engine::PlayerPrefs::GetString("prefs_record_collection_step").find("|20001"), std::string::npos);
  // Parts compare as numbers, 10 above 9; a plain text comparison would put 1.10.0 below 1.9.9.
  EXPECT_EQ(Eval<int>("AppConfigManager.CheckVersion('1.10.0', '1.9.9')"), 1);
  Run("AppConfigManager.UseHttps = true");
  // UseHttps was switched on just before, and the http address comes back as https.
  EXPECT_EQ(Eval<std::string>("AppConfigManager.FixProtocol('http://a/b')"), "https://a/b");
  EXPECT_EQ(Eval<std::string>("GameAFExceptionContants.type_event_1"), "update_1");
  EXPECT_TRUE(Eval<bool>("Startup.b_IsLaunch"));
}

}  // namespace
