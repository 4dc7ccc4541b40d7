#include <gtest/gtest.h>

#include <filesystem>

#include "app/ClientApp.h"
#include "engine/core/Application.h"
#include "engine/core/Time.h"
#include "support/TestSupport.h"

namespace {

class ClientAppTest : public kxtest::EngineTest {
 protected:
  std::string root = (std::filesystem::temp_directory_path() / "kxclient-app-test").string();
  void TearDown() override {
    std::filesystem::remove_all(root);
    kxtest::EngineTest::TearDown();
  }
};

TEST_F(ClientAppTest, FastRunStepsTheEngineClockByTheFrameRateAndStopsAtTheLimit) {
  kxapp::ClientOptions options;
  options.frames = 12;
  options.fast = true;
  options.root = root;
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  EXPECT_EQ(engine::Time::FrameCount(), 12);
  EXPECT_NEAR(engine::Time::GetTime(), 12.0 / 30.0, 1e-6);
  EXPECT_TRUE(log.Contains("kxclient: starting (frame rate 30, fast"));
  EXPECT_TRUE(log.Contains("kxclient: core managers ready"));
  EXPECT_TRUE(log.Contains("kxclient: stopped after 12 frames, 0.40 s of engine time"));
  EXPECT_TRUE(engine::Application::IsQuitting());
}

TEST_F(ClientAppTest, AQuitRequestStopsTheLoop) {
  kxapp::ClientOptions options;
  options.fast = true;
  options.root = root;
  engine::Application::Quit();
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  EXPECT_EQ(engine::Time::FrameCount(), 0);
  EXPECT_TRUE(log.Contains("kxclient: stopped after 0 frames"));
}

// A start that cannot begin its session ends at once with the usage code and its reason.
TEST_F(ClientAppTest, AnUnreadablePasswordFileEndsTheRunBeforeAnyFrame) {
  kxapp::ClientOptions options;
  options.fast = true;
  options.root = root;
  options.content = "main.zip";
  options.server = kxapp::ServerAddress{"127.0.0.1", 1};
  options.passwordFile = root + "/no-such-password";
  kxapp::ClientApp app(options);
  EXPECT_EQ(app.Run(), kxapp::kExitUsage);
  EXPECT_EQ(engine::Time::FrameCount(), 0);
  ASSERT_TRUE(app.Outcome().has_value());
  EXPECT_TRUE(log.Contains("kxclient: road failed (exit code 2): --password-file: cannot read '" + root +
                           "/no-such-password'"));
}

#ifdef KX_DEMO_CONTENT_ZIP
// The demo package: mounted at start, its tables loaded over the first frames, its built-in strings
// in the start's lines.
TEST_F(ClientAppTest, TheDemoContentStartsWithItsTablesAndStrings) {
  kxapp::ClientOptions options;
  options.frames = 10;
  options.fast = true;
  options.root = root;
  options.content = KX_DEMO_CONTENT_ZIP;
  EXPECT_EQ(kxapp::ClientApp(options).Run(), 0);
  EXPECT_TRUE(log.Contains("kxclient: Loading tables..."));
  EXPECT_TRUE(log.Contains("kxclient: configuration tables loaded (1) by frame 1; kxrt demo"));
  EXPECT_EQ(log.Count(engine::LogType::Error), 0);
}
#endif

}  // namespace
