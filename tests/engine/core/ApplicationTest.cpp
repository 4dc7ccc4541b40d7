/*
 * Exercises the process-wide Application settings: folders derived from a root path, the platform,
 * quit flags and a few plain values. The settings are static, so each test ends with
 * Application::Reset, without which one test's values would leak into the next. Tests that touch
 * the disk use a temporary root whose name holds the test name and process id, so parallel runs
 * don't share it. The fixture only picks and clears that path; creating it is left to the code
 * under test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "engine/core/Application.h"

namespace {

namespace fs = std::filesystem;
using engine::Application;
using engine::RuntimePlatform;

class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_root = fs::temp_directory_path() /
             ("kxrt-app-" + std::string(info->name()) + "-" + std::to_string(::getpid()));
    // Clears leftovers of an earlier run that had the same process id; the first test relies on
    // the root not existing yet.
    fs::remove_all(m_root);
  }
  void TearDown() override {
    Application::Reset();
    fs::remove_all(m_root);
  }
  fs::path m_root;
};

TEST_F(ApplicationTest, PathsLieUnderTheRootAndAreCreatedOnUse) {
  Application::SetRootPath(m_root.string());
  EXPECT_FALSE(fs::exists(m_root));  // setting the root creates nothing

  // The path getters share one signature, so a table of function pointers can put them through the
  // same steps.
  const struct {
    std::string (*path)();
    fs::path expected;
  } cases[] = {
      {&Application::DataPath, m_root / "data"},
      {&Application::PersistentDataPath, m_root / "persistent"},
      {&Application::TemporaryCachePath, m_root / "cache"},
      {&Application::StreamingAssetsPath, m_root / "data" / "streaming"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected.string());
    EXPECT_EQ(fs::path(c.path()), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
    fs::remove_all(c.expected);  // removed behind its back: the next request creates it again
    EXPECT_EQ(fs::path(c.path()), c.expected);
    EXPECT_TRUE(fs::is_directory(c.expected));
  }
}

TEST_F(ApplicationTest, RootDefaultsToAFolderInTheCurrentDirectoryAndRelativeRootsBecomeAbsolute) {
  EXPECT_EQ(fs::path(Application::RootPath()), fs::current_path() / "kxrt-data");

  // "relative/.." cancels out, leaving some/root below the current directory.
  Application::SetRootPath("some/relative/../root");
  EXPECT_EQ(fs::path(Application::RootPath()), fs::current_path() / "some" / "root");

  // A real root is set first, so the default seen afterwards must come from the empty path and not
  // from an untouched setting.
  Application::SetRootPath(m_root.string());
  Application::SetRootPath("");
  EXPECT_EQ(fs::path(Application::RootPath()), fs::current_path() / "kxrt-data");
}

TEST_F(ApplicationTest, PlatformFlag) {
  EXPECT_EQ(Application::Platform(), RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Application::IsMobilePlatform());
  Application::SetPlatform(RuntimePlatform::Android);
  EXPECT_TRUE(Application::IsMobilePlatform());
  // Going from Android to a desktop player must turn the answer back to false: it follows the
  // current platform and doesn't stick.
  Application::SetPlatform(RuntimePlatform::WindowsPlayer);
  EXPECT_FALSE(Application::IsMobilePlatform());
}

TEST_F(ApplicationTest, QuitOnlyRecordsTheRequest) {
  EXPECT_FALSE(Application::IsQuitRequested());
  Application::Quit();
  EXPECT_TRUE(Application::IsQuitRequested());
  EXPECT_FALSE(Application::IsQuitting());  // the engine sets that when it really shuts down
  Application::ClearQuitRequest();
  EXPECT_FALSE(Application::IsQuitRequested());

  // The quitting flag is separate from the request: it is set here while no request is pending.
  Application::SetQuitting(true);
  EXPECT_TRUE(Application::IsQuitting());
}

TEST_F(ApplicationTest, SettingsHaveTheirDefaultsAndResetRestoresThem) {
  EXPECT_EQ(Application::TargetFrameRate(), 30);
  EXPECT_EQ(Application::SleepTimeout(), Application::SystemSetting);
  EXPECT_EQ(Application::Version(), "1.0.0");
  EXPECT_TRUE(Application::IsPlaying());

  Application::SetRootPath(m_root.string());
  Application::SetTargetFrameRate(-1);
  Application::SetSleepTimeout(Application::NeverSleep);
  Application::SetVersion("2.3.4");
  Application::SetIdentifier("com.example.test");
  Application::SetPlatform(RuntimePlatform::Android);
  Application::Quit();
  EXPECT_EQ(Application::TargetFrameRate(), -1);
  // Compared with the plain number to pin the constant: NeverSleep is -1, and SystemSetting is -2
  // after the reset below.
  EXPECT_EQ(Application::SleepTimeout(), -1);
  EXPECT_EQ(Application::Version(), "2.3.4");
  EXPECT_EQ(Application::Identifier(), "com.example.test");

  Application::Reset();
  EXPECT_EQ(Application::TargetFrameRate(), 30);
  EXPECT_EQ(Application::SleepTimeout(), -2);
  EXPECT_EQ(Application::Version(), "1.0.0");
  // Only checks that the test's identifier is gone, without fixing what the default is.
  EXPECT_NE(Application::Identifier(), "com.example.test");
  EXPECT_EQ(Application::Platform(), RuntimePlatform::LinuxPlayer);
  EXPECT_FALSE(Application::IsQuitRequested());
  EXPECT_EQ(fs::path(Application::RootPath()), fs::current_path() / "kxrt-data");
}

}  // namespace
