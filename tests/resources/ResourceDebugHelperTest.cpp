// The resource-debug service's set-up: nothing with both switches off; the two cache folders, the
// platform and the server address otherwise; a cache folder that cannot be had is logged and leaves
// the service off.

#include "resources/ResourceDebugHelper.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ResourceTestSupport.h"
#include "engine/core/Application.h"

namespace {

namespace fs = std::filesystem;
using kx::ResourceDebugHelper;

class ResourceDebugHelperTest : public kxtest::ResourceTest {};

TEST_F(ResourceDebugHelperTest, BothSwitchesOffChangeNothing) {
  ResourceDebugHelper::Initialize("127.0.0.1:8081", false, false);
  EXPECT_EQ(ResourceDebugHelper::Server(), "");
  EXPECT_EQ(ResourceDebugHelper::CacheDirAssets(), "");
  EXPECT_EQ(ResourceDebugHelper::CacheDirVFS(), "");
  EXPECT_EQ(ResourceDebugHelper::Platform(), "");
  EXPECT_FALSE(ResourceDebugHelper::DebugVFS());
  EXPECT_FALSE(ResourceDebugHelper::DebugAssets());
  EXPECT_FALSE(fs::exists(m_root / "cache"));
  EXPECT_EQ(ResourceDebugHelper::MaxRetry, 5);
}

TEST_F(ResourceDebugHelperTest, EitherSwitchPreparesTheCacheFoldersAndTheServerAddress) {
  const struct {
    bool vfs, assets;
    engine::RuntimePlatform platform;
    const char* name;
  } cases[] = {
      {true, false, engine::RuntimePlatform::LinuxPlayer, "PC"},
      {false, true, engine::RuntimePlatform::Android, "Android"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    engine::Application::SetPlatform(c.platform);
    ResourceDebugHelper::Initialize("10.0.0.7:8081", c.vfs, c.assets);
    const fs::path cache = m_root / "cache";
    EXPECT_TRUE(fs::is_directory(cache / "DebugCacheAssets"));
    EXPECT_TRUE(fs::is_directory(cache / "DebugCacheVFS"));
    EXPECT_EQ(ResourceDebugHelper::CacheDirAssets(), (cache / "DebugCacheAssets").string());
    EXPECT_EQ(ResourceDebugHelper::VFSCacheDir(), (cache / "DebugCacheVFS").string() + "/" + c.name + "/main");
    EXPECT_EQ(ResourceDebugHelper::Server(), "http://10.0.0.7:8081/");
    EXPECT_EQ(ResourceDebugHelper::DebugVFS(), c.vfs);
    EXPECT_EQ(ResourceDebugHelper::DebugAssets(), c.assets);
  }
}

TEST_F(ResourceDebugHelperTest, ACacheFolderThatCannotBeMadeLeavesTheServiceOff) {
  std::ofstream(m_root / "cache") << "a file where the folder should be";
  ResourceDebugHelper::Initialize("127.0.0.1:8081", true, true);
  EXPECT_EQ(log.Count(engine::LogType::Error, "[ResourceDebugHelper] Application.temporaryCachePath not exists"), 1);
  EXPECT_FALSE(ResourceDebugHelper::DebugVFS());
  EXPECT_FALSE(ResourceDebugHelper::DebugAssets());
  EXPECT_EQ(ResourceDebugHelper::Server(), "");
}

}  // namespace
