// The app configuration: chosen by product code from the built-in resources (else by region), the
// cache folders and paths, the domain rotation, the protocol fix, version comparison and the user
// cache record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "config/ExtraConfig.h"
#include "core/Exceptions.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Application.h"
#include "engine/core/GameObject.h"
#include "launch/AppCacheConfig.h"
#include "launch/AppConfig.h"
#include "launch/AppConfigManager.h"
#include "launch/ClientConfig.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using kx::AppConfig;
using kx::AppConfigManager;

// Checks how the app configuration is chosen, held and used, with JSON records registered as
// built-in resources in place of shipped ones. Most tests register a record or install an
// AppConfig with SetInstance, run Initialize, and then read the static state of AppConfig and
// AppConfigManager. That state outlasts a single call, so a test that needs a fresh choice clears
// the instance first. Each test works in a temporary folder named after it, which serves as the
// application's root, so cache files do not mix between tests.
class AppConfigTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    root = fs::path(::testing::TempDir()) /
           ("kx_appconfig_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Files left by an aborted earlier run would otherwise be read as this run's cache.
    fs::remove_all(root);
    engine::Application::SetRootPath(root.string());
    ClearBuiltins();
  }
  void TearDown() override {
    ClearBuiltins();
    EngineTest::TearDown();
    fs::remove_all(root);
  }
  static void ClearBuiltins() {
    for (const char* name : {"vek_cn_cn", "vek_us_cn", "kx_product", "extraconfig"}) engine::BuiltinResources::Remove(name);
  }
  static void AddConfig(const std::string& name, const std::string& json) {
    engine::BuiltinResources::AddData(name, "DataAsset", json);
  }
  static std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  fs::path root;
};

TEST_F(AppConfigTest, InitializeTakesTheProductsRecordOnceAsACopy) {
  AddConfig("kx_product", R"({"ProductCode": "kx_product", "UseLog": false, "DomainList": ["a", "b"]})");
  AppConfig::Initialize("kx_product");
  AppConfig* config = AppConfig::Instance();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->ProductCode, "kx_product");
  EXPECT_FALSE(config->UseLog);
  EXPECT_EQ(config->DomainList, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(config->UseAppUpdate);  // left out: the default
  EXPECT_EQ(config->ResDebugServer, "http://127.0.0.1:8081");
  EXPECT_TRUE(log.Contains("~~~~~~~~~~~~~~~~~~~~~Initialize"));
  // The fallback logs "not found", so its absence shows that the record was matched by the product
  // code itself.
  EXPECT_FALSE(log.Contains("not found"));

  // A script's change stays in the copy; a second Initialize (a soft restart) keeps it.
  config->ProductID = "changed";
  AddConfig("vek_cn_cn", R"({"ProductCode": "vek_cn_cn"})");
  AppConfig::Initialize("vek_cn_cn");
  // A record for the second code exists, so the unchanged pointer proves that Initialize leaves an
  // existing instance alone rather than failing to find another.
  EXPECT_EQ(AppConfig::Instance(), config);
  EXPECT_EQ(AppConfig::Instance()->ProductID, "changed");
  // Clearing the instance is what makes Initialize read the resource again. The empty ProductID
  // then shows that the earlier change never reached the resource.
  AppConfig::SetInstance(nullptr);
  AppConfig::Initialize("kx_product");
  EXPECT_EQ(AppConfig::Instance()->ProductID, "");
}

TEST_F(AppConfigTest, AnUnknownProductFallsBackByRegion) {
  AddConfig("vek_cn_cn", R"({"ProductCode": "vek_cn_cn"})");
  AddConfig("vek_us_cn", R"({"ProductCode": "vek_us_cn"})");
  const struct {
    kx::ExtraConfig::AppConfigEnum region;
    const char* expected;
  } cases[] = {{kx::ExtraConfig::AppConfigEnum::Chinese, "vek_cn_cn"}, {kx::ExtraConfig::AppConfigEnum::Overseas, "vek_us_cn"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    kx::ExtraConfig::AddBuiltin(c.region);
    // An ExtraConfig held from the previous case would still answer with the old region, so it is
    // destroyed and the newly added one is read.
    if (kx::ExtraConfig* held = kx::ExtraConfig::Instance()) engine::Object::DestroyImmediate(held);
    // Without this the second case would keep the first case's record, since Initialize does not
    // replace an instance.
    AppConfig::SetInstance(nullptr);
    log.Clear();
    AppConfig::Initialize("no_such_product");
    ASSERT_NE(AppConfig::Instance(), nullptr);
    EXPECT_EQ(AppConfig::Instance()->ProductCode, c.expected);
    EXPECT_TRUE(log.Contains("[AppConfig] Initialize no_such_product not found, fallback to use appconfig"));
  }
}

TEST_F(AppConfigTest, WithoutAnyRecordTheStartFailsWithAnError) {
  EXPECT_THROW(AppConfig::Initialize("vek_x"), kx::InvalidOperationException);  // no regional record either
  kx::ExtraConfig::AddBuiltin(kx::ExtraConfig::AppConfigEnum::Overseas);
  // Caught by hand because the message matters too: it must name the regional record that was
  // looked for, vek_us_cn for Overseas.
  try {
    AppConfig::Initialize("vek_x");
    FAIL() << "no exception";
  } catch (const kx::InvalidOperationException& e) {
    EXPECT_NE(std::string(e.what()).find("vek_us_cn"), std::string::npos) << e.what();
  }
  EXPECT_EQ(AppConfig::Instance(), nullptr);
  // Now the product's record is found but cannot be parsed. That gives a different exception type
  // from a missing record, and again no instance is left behind.
  AddConfig("vek_x", "{not json");
  EXPECT_THROW(AppConfig::Initialize("vek_x"), kx::ArgumentException);
  EXPECT_EQ(AppConfig::Instance(), nullptr);
}

TEST_F(AppConfigTest, FixProtocolReplacesOnlyALowerCasePrefix) {
  const struct {
    bool https;
    const char* in;
    const char* out;
  } cases[] = {
      {false, "https://a/b", "http://a/b"},     {true, "a/b", "https://a/b"},
      {true, "http://a/b", "https://a/b"},      {false, "http://a/b", "http://a/b"},
      {true, "HTTPS://a/b", "https://HTTPS://a/b"}, {false, "https://http://a", "http://a"},
      {true, "", "https://"},
  };
  for (const auto& c : cases) {
    AppConfigManager::m_bUseHttps = c.https;
    EXPECT_EQ(AppConfigManager::FixProtocol(c.in), c.out) << c.in << " https " << c.https;
  }
}

TEST_F(AppConfigTest, TheBulletinAddressJoinsTheRecordProductChannelAndLanguage) {
  AppConfig config;
  config.ProductCode = "kx_product";
  config.DefaultLanguage = "en";
  AppConfig::SetInstance(&config);
  // Has to run before the flag is set by hand below, since Initialize takes m_bUseHttps from the
  // record's UseHttps.
  AppConfigManager::Initialize();
  AppConfigManager::m_sChannelCode = "ch1";
  const struct {
    bool https;
    const char* domain;
    const char* url;
  } cases[] = {
      {false, "https://dyn.test", "http://dyn.test/GameConfig/kx_product/bulletin/ch1_en.html?v=7"},
      {true, "dyn.test", "https://dyn.test/GameConfig/kx_product/bulletin/ch1_en.html?v=7"},
  };
  for (const auto& c : cases) {
    AppConfigManager::m_bUseHttps = c.https;
    AppConfigManager::SetClientConfig(kx::ClientConfig::FromJson(std::string(R"({"domain_dyn_conf":")") + c.domain +
                                                                 R"(","version_bulletin":"7"})"));
    EXPECT_EQ(AppConfigManager::BuildBulletinUrl(), c.url) << c.domain;
  }
  // Before any client configuration the record's parts are empty.
  AppConfigManager::SetClientConfig(nullptr);
  EXPECT_EQ(AppConfigManager::BuildBulletinUrl(), "https:///GameConfig/kx_product/bulletin/ch1_en.html?v=");
  AppConfig::SetInstance(nullptr);
}

TEST_F(AppConfigTest, DomainsRotateFromNoneThroughEachInTurn) {
  AppConfig three;
  three.DomainList = {"d0", "d1", "d2"};
  three.UseHttps = true;
  AppConfig::SetInstance(&three);
  AppConfigManager::Initialize();
  EXPECT_TRUE(AppConfigManager::IsUseHttps());
  // Initialize selects no domain; the first GetNextDomain call does.
  EXPECT_EQ(AppConfigManager::GetCurDomain(), "");
  std::vector<std::string> got;
  // Five calls over three domains show the wrap: the fourth call returns to d0 and the fifth gives
  // d1, which then stays the current one.
  for (int i = 0; i < 5; ++i) got.push_back(AppConfigManager::GetNextDomain());
  EXPECT_EQ(got, (std::vector<std::string>{"d0", "d1", "d2", "d0", "d1"}));
  EXPECT_EQ(AppConfigManager::GetCurDomain(), "d1");
  // A new Initialize starts again from none.
  AppConfigManager::Initialize();
  EXPECT_EQ(AppConfigManager::GetCurDomain(), "");
  EXPECT_EQ(AppConfigManager::GetNextDomain(), "d0");

  // An empty list has nothing to rotate through and must give an empty string, also on a repeated
  // call. The https flag falls back to off here, so Initialize overwrites the value taken from the
  // earlier record.
  AppConfig none;
  AppConfig::SetInstance(&none);
  AppConfigManager::Initialize();
  EXPECT_FALSE(AppConfigManager::IsUseHttps());
  EXPECT_EQ(AppConfigManager::GetNextDomain(), "");
  EXPECT_EQ(AppConfigManager::GetNextDomain(), "");
}

TEST_F(AppConfigTest, CheckVersionComparesThreeNumbers) {
  const struct {
    const char* a;
    const char* b;
    int result;
  } cases[] = {
      {"1.10.0", "1.9.9", 1}, {"1.9.9", "1.10.0", -1}, {"1.0", "1.0.0", 0}, {"1.2.3", "1.2.3", 0},
      {"2.0.0", "10.0.0", -1}, {"1.2.3.4", "0.0.0", 0}, {"0.0.1", "0.0.0", 1},
  };
  for (const auto& c : cases) EXPECT_EQ(AppConfigManager::CheckVersion(c.a, c.b), c.result) << c.a << " vs " << c.b;
  // The first parts are equal in these three calls, so the second part has to be read. A letter or
  // an empty part is a format error, while 99999999999 is a number too large for a 32-bit int and
  // so an overflow.
  EXPECT_THROW(AppConfigManager::CheckVersion("1.x.0", "1.0.0"), kx::FormatException);
  EXPECT_THROW(AppConfigManager::CheckVersion("1..0", "1.0.0"), kx::FormatException);
  EXPECT_THROW(AppConfigManager::CheckVersion("1.99999999999.0", "1.0.0"), kx::OverflowException);
  // The first position that differs decides; later ones are not read.
  EXPECT_EQ(AppConfigManager::CheckVersion("2.x.0", "1.0.0"), 1);
}

TEST_F(AppConfigTest, TheCacheFoldersAndPathsUnderThePersistentFolder) {
  // The version becomes a folder name in the patch paths below, and the locale becomes the prefix
  // of the cache JSON file.
  engine::Application::SetVersion("1.2.3");
  AppConfig config;
  config.Locale = "en_US";
  AppConfig::SetInstance(&config);
  AppConfigManager::Initialize();
  AppConfigManager::Initialize();  // one object still
  ASSERT_NE(AppConfigManager::GetInstance(), nullptr);
  EXPECT_EQ(AppConfigManager::GetInstance()->GetGameObject()->GetName(), "AppConfigManager");
  const std::string p = engine::Application::PersistentDataPath();
  // Every folder path ends in a slash, so callers append a file name directly. The locale path
  // equals the version path: the locale adds no folder of its own.
  const struct {
    std::string got;
    std::string expected;
  } paths[] = {
      {AppConfigManager::BuildAppCacheHomePath(), p + "/appcache/"},
      {AppConfigManager::BuildUserCacheHomePath(), p + "/appcache/usercache/"},
      {AppConfigManager::BuildPatchesCacheHomePath(), p + "/appcache/patches/"},
      {AppConfigManager::BuildGameCacheHomePath(), p + "/gamecache/"},
      {AppConfigManager::BuildActiveCacheHome(), p + "/gamecache/activecache/"},
      {AppConfigManager::BuildLocalServerlistZipPath(), p + "/appcache/usercache/server_list.pkg"},
      {AppConfigManager::BuildLocalClientConfigZipPath(), p + "/appcache/usercache/clientConf.pkg"},
      {AppConfigManager::BuildPatchesCacheCacheJsonPath(), p + "/appcache/patches/en_US_cache.json"},
      {AppConfigManager::BuildPatchesCacheAppVersionHomePath(), p + "/appcache/patches/1.2.3/"},
      {AppConfigManager::BuildPatchesCacheLocaleHomePath(), p + "/appcache/patches/1.2.3/"},
      {AppConfigManager::BuildPatchesCachePatchJsonPath(), p + "/appcache/patches/1.2.3/Patches.json"},
      {AppConfigManager::BuildPatchesCachePathesHomePath(), p + "/appcache/patches/1.2.3/patches/"},
      {AppConfigManager::BuildPatchesCacheMainPkgsHomePath(), p + "/appcache/patches/1.2.3/mainpkgs/"},
  };
  for (const auto& path : paths) EXPECT_EQ(path.got, path.expected);
  // Only the innermost folders are checked, since appcache and gamecache must exist for these to
  // exist.
  for (const char* folder : {"appcache/usercache", "appcache/patches", "gamecache/activecache"}) {
    EXPECT_TRUE(fs::is_directory(fs::path(p) / folder)) << folder;
  }
  AppConfigManager::Deinitialize();
  // The object is looked for only after a frame has run, so Deinitialize may leave its destruction
  // to the engine's frame.
  kxtest::Frame();
  EXPECT_EQ(AppConfigManager::GetInstance(), nullptr);
  EXPECT_EQ(engine::GameObject::Find("AppConfigManager"), nullptr);

  // A file where the patches folder goes: the error is logged and the later folders are not made.
  fs::remove_all(p);
  fs::create_directories(fs::path(p) / "appcache");
  std::ofstream(fs::path(p) / "appcache" / "patches") << "x";
  AppConfigManager::InitCacheHome();
  // Together these checks fix the order of creation: usercache comes before the blocked patches
  // folder, gamecache after it.
  EXPECT_TRUE(fs::is_directory(fs::path(p) / "appcache/usercache"));
  EXPECT_FALSE(fs::exists(fs::path(p) / "gamecache"));
  EXPECT_EQ(log.Count(engine::LogType::Error, "patches"), 1);
}

TEST_F(AppConfigTest, TheUserCacheRecordLoadsOverDefaultsAndSavesWhole) {
  // Save needs the usercache folder to exist, and this creates it without making the manager
  // object.
  AppConfigManager::InitCacheHome();
  const fs::path file = AppConfigManager::BuildUserCacheHomePath() + "cache.json";
  auto fresh = kx::AppCacheConfig::Load();  // no file
  // A missing file gives a record of defaults. Null is reserved for a file that exists but cannot
  // be parsed, as checked at the end, so callers can tell the two apart.
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->LocalServerlistVersion, "");
  fresh->LocalServerlistVersion = "12";
  fresh->Save();
  // No temporary file may stay beside the record once Save has returned.
  EXPECT_FALSE(fs::exists(file.string() + ".tmp"));
  auto back = kx::AppCacheConfig::Load();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->LocalServerlistVersion, "12");

  // Valid JSON without the known field still loads: the unknown key is ignored and the version
  // keeps its default.
  std::ofstream(file, std::ios::trunc) << R"({"Other": 1})";
  back = kx::AppCacheConfig::Load();
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->LocalServerlistVersion, "");

  std::ofstream(file, std::ios::trunc) << "{bad";
  log.Clear();
  // Malformed text does not throw to the caller. It gives null and leaves two log entries, an
  // error quoting the text and the exception itself.
  EXPECT_EQ(kx::AppCacheConfig::Load(), nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Error, "[AppConfigManager] AppCacheConfig FromJsonOverwrite:{bad"), 1);
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1);
}

}  // namespace
