// The demo package that the build packs: its tables load through the manager and its built-in
// texts through Strings.

#include <gtest/gtest.h>

#include <filesystem>

#include "ConfigTestSupport.h"
#include "config/ConfigManager.h"
#include "config/Strings.h"
#include "config/TrajectoryCfgLoader.h"

namespace {

// Starts the resource manager over a data directory that holds only what the build packed, so the
// tests below read the real package rather than tables written inside the test.
class DemoContentTest : public kxtest::ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
#ifndef KX_DEMO_CONTENT_ZIP
    // A skip raised in SetUp also keeps the test body from running, so without the package the
    // tests count as skipped, not failed.
    GTEST_SKIP() << "the demo package is built with the tools (KX_BUILD_APP)";
#else
    const std::filesystem::path zip = KX_DEMO_CONTENT_ZIP;
    ASSERT_TRUE(std::filesystem::is_regular_file(zip)) << zip;
    // copy_file does not create missing parent directories, so the data directory has to exist
    // first.
    std::filesystem::create_directories(m_root / "data");
    std::filesystem::copy_file(zip, DataFile("main.zip"), std::filesystem::copy_options::overwrite_existing);
    // Runs last so that main.zip is already in place when the manager starts.
    kx::ResourceManager::Initialize();
#endif
  }
};

// Reads the demo's record table.
class LevelLoader : public kx::ConfigLoaderBase {
 public:
  static constexpr std::string_view StaticClassName = "LevelLoader";
  std::map<std::string, std::vector<std::vector<std::string>>> levels;

 protected:
  void OnLoad() override {
    // Each record arrives as an id with a list of string lists and is stored under that id; a
    // repeated id would replace the earlier record.
    const bool ok = ReadRecordConfig(
        "Exported/level_cfg.xml",
        [this](const std::string& id, std::vector<std::vector<std::string>> lists) { levels[id] = std::move(lists); },
        "config.bundle");
    SetLoaded(ok);
  }
  void OnUnload() override { SetLoaded(false); }
};

TEST_F(DemoContentTest, TheDemoTablesLoadOneLoaderPerFrame) {
  kx::ConfigManager::RegisterSystemLoaders();
  kx::ConfigManager::RegisterLoader<LevelLoader>();
  kx::ConfigManager::LoadAllConfigAsync();
  // No frame has run yet, so half of the work must already be counted when LoadAllConfigAsync
  // returns.
  EXPECT_EQ(kx::ConfigManager::progress(), 0.5f);
  ASSERT_TRUE(kxtest::FramesUntil([] { return kx::ConfigManager::isDone(); }));
  // The streamed message is evaluated only when the expectation fails, so front() is not called on
  // an empty list.
  EXPECT_TRUE(Errors().empty()) << Errors().front();

  auto* trajectories = kx::ConfigManager::Get<kx::TrajectoryCfgLoader>();
  ASSERT_NE(trajectories, nullptr);
  ASSERT_NE(trajectories->GetConfig(1), nullptr);
  EXPECT_EQ(trajectories->GetConfig(1)->trajectoryLineParameters->Speed, 12.0f);
  EXPECT_EQ(trajectories->GetConfig(2)->trajectoryParabolaParameters->VAcceleration, -10.0f);
  const auto bezier = trajectories->GetConfig(3);
  ASSERT_NE(bezier, nullptr);
  ASSERT_EQ(bezier->trajectoryType, kx::TrajectoryTypes::Bezier);
  EXPECT_TRUE(engine::Vector3(bezier->trajectoryBezierParameters->p3).Equals({0, 0, 10}));

  auto* levels = kx::ConfigManager::Get<LevelLoader>();
  ASSERT_NE(levels, nullptr);
  // The size is checked before operator[] is used, because operator[] would insert an empty entry
  // for an absent id.
  ASSERT_EQ(levels->levels.size(), 2u);
  EXPECT_EQ(levels->levels["arena"], (std::vector<std::vector<std::string>>{{"arena", "64", "64"}, {"4", "4", "60", "60"}}));
}

TEST_F(DemoContentTest, TheDemoStringsAreTheBuiltInTexts) {
  kx::Strings* strings = kx::Strings::Instance();
  ASSERT_NE(strings, nullptr);
  EXPECT_EQ(strings->Get("demo_title"), "kxrt demo");
  EXPECT_EQ(strings->Get("battle_start"), "Battle!");
  EXPECT_EQ(strings->Get("not_a_key"), "not_a_key");
  // A missing strings asset logs a warning, so a count of zero shows that the texts came from a
  // table that was found.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
}

}  // namespace
