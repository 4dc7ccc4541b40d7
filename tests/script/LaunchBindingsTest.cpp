// The app configuration as scripts see it: none before the start-up set it, then its fields.

#include <gtest/gtest.h>

#include "ApiTestSupport.h"
#include "launch/AppConfig.h"

namespace {

class LaunchBindingsTest : public apitest::ApiScriptTest {};

TEST_F(LaunchBindingsTest, ScriptsReadAndWriteTheLoadedConfiguration) {
  EXPECT_TRUE(Eval<bool>("AppConfig.Instance == nil"));
  kx::AppConfig loaded;
  loaded.Locale = "zh_CN";
  loaded.DomainList = {"a.example", "b.example"};
  kx::AppConfig::SetInstance(&loaded);
  EXPECT_EQ(Eval<std::string>("AppConfig.Instance.Locale"), "zh_CN");
  EXPECT_EQ(Eval<std::string>("AppConfig.Instance.ResDebugServer"), "http://127.0.0.1:8081");
  EXPECT_FALSE(Eval<bool>("AppConfig.Instance.ResDebugAssets"));
  EXPECT_EQ(Eval<std::string>("AppConfig.Instance.DomainList[2]"), "b.example");
  Run("AppConfig.Instance.ResDebugVFS = true AppConfig.Instance:SetLocale('en_US')");
  EXPECT_TRUE(kx::AppConfig::Instance()->ResDebugVFS);
  EXPECT_EQ(kx::AppConfig::Instance()->Locale, "en_US");
}

}  // namespace
