#include <gtest/gtest.h>

#include <stdexcept>

#include "app/ClientOptions.h"

namespace {

using kxapp::ParseClientOptions;

TEST(ClientOptionsTest, DefaultsAndFlags) {
  auto o = ParseClientOptions({});
  EXPECT_EQ(o.frameRate, 30);
  EXPECT_FALSE(o.frames.has_value());
  EXPECT_FALSE(o.fast);

  EXPECT_FALSE(o.content.has_value());

  o = ParseClientOptions(
      {"--frames", "90", "--fast", "--fps", "60", "--root", "/tmp/x", "--content", "pkg/main.zip", "--quiet"});
  EXPECT_EQ(o.frames, 90);
  EXPECT_TRUE(o.fast);
  EXPECT_EQ(o.frameRate, 60);
  EXPECT_EQ(o.root, "/tmp/x");
  EXPECT_TRUE(o.quiet);
  EXPECT_EQ(o.content, "pkg/main.zip");
}

TEST(ClientOptionsTest, BadArgumentsAreRefusedWithTheirName) {
  const std::vector<std::vector<std::string>> bad = {
      {"--frames"}, {"--frames", "-1"}, {"--frames", "12x"}, {"--fps", "0"}, {"--root", ""}, {"--content"}, {"--content", ""}, {"--bogus"},
  };
  for (const auto& args : bad) {
    try {
      ParseClientOptions(args);
      ADD_FAILURE() << "accepted " << args[0];
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(args[0]), std::string::npos) << e.what();
    }
  }
}

}  // namespace
