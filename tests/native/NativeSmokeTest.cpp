#include <gtest/gtest.h>

#include <filesystem>

// The reference vectors the native tests read must be where the build says.
TEST(NativeSmokeTest, SharedFormatsAreReachable) {
  EXPECT_TRUE(std::filesystem::is_directory(KX_SHARED_FORMATS_DIR)) << KX_SHARED_FORMATS_DIR;
}
