/*
 * Checks that a manifest outlives the bundle it came from and that it flattens dependencies
 * correctly. BuildMain packs a small dependency graph into a bundle in memory, and two tests load
 * it and take the manifest out as an asset. The last test constructs a manifest directly from
 * pairs of names and dependencies, because it needs a far longer chain.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/AssetBundleManifest.h"
#include "support/TestSupport.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleManifest;
using engine::Ref;
using Names = std::vector<std::string>;

class AssetBundleManifestTest : public kxtest::EngineTest {
 protected:
  static std::vector<std::uint8_t> BuildMain() {
    engine::AssetBundleBuilder b("main");
    // Both b and c need d, which shows whether a shared dependency is listed twice.
    b.AddManifestEntry("a", {"b", "c"})
        .AddManifestEntry("b", {"d"})
        .AddManifestEntry("c", {"d", "a"})  // a cycle back to a
        .AddManifestEntry("d", {})
        .AddManifestEntry("e", {"e", "ghost"});  // itself, and a bundle the manifest does not list
    return b.Build();
  }
};

TEST_F(AssetBundleManifestTest, LoadedFromMainAndKeptAfterItsBundleIsUnloaded) {
  AssetBundle* main = AssetBundle::LoadFromMemory(BuildMain());
  ASSERT_NE(main, nullptr);
  EXPECT_EQ(main->GetAllAssetNames(), Names{"AssetBundleManifest"});
  Ref<AssetBundleManifest> manifest = main->LoadAsset<AssetBundleManifest>("AssetBundleManifest");
  ASSERT_TRUE(manifest);
  EXPECT_EQ(main->LoadAllAssets<AssetBundleManifest>(), std::vector<AssetBundleManifest*>{manifest.Get()});
  // Unloading with false keeps loaded objects alive. A Ref turns false once its object is
  // destroyed, so the check after this would notice.
  main->Unload(false);
  ASSERT_TRUE(manifest);
  EXPECT_EQ(manifest->GetAllAssetBundles(), (Names{"a", "b", "c", "d", "e"}));
}

TEST_F(AssetBundleManifestTest, DependenciesAreFlattenedDepthFirstOnceEach) {
  AssetBundle* main = AssetBundle::LoadFromMemory(BuildMain());
  ASSERT_NE(main, nullptr);
  const AssetBundleManifest* manifest = main->LoadAsset<AssetBundleManifest>("assetbundlemanifest");
  ASSERT_NE(manifest, nullptr);
  struct Case {
    const char* bundle;
    Names direct;
    Names all;
  };
  // For a, the walk enters b, which needs d first: d, b. Then c finds d already listed and a as
  // the start, so only c is added. For e, its own name is dropped but ghost stays, listed or not.
  const std::vector<Case> cases = {
      {"a", {"b", "c"}, {"d", "b", "c"}},  // each after its own dependencies; d once
      {"c", {"d", "a"}, {"d", "b", "a"}},  // the cycle closes at c itself, which is left out
      {"d", {}, {}},
      {"e", {"e", "ghost"}, {"ghost"}},
      {"unknown", {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bundle);
    EXPECT_EQ(manifest->GetDirectDependencies(c.bundle), c.direct);
    EXPECT_EQ(manifest->GetAllDependencies(c.bundle), c.all);
  }
}

TEST_F(AssetBundleManifestTest, LongChainsDoNotRunTheStackOut) {
  std::vector<std::pair<std::string, std::vector<std::string>>> chain;
  constexpr int kLength = 100000;
  // Each name depends on the next, up to 100000, which has no entry of its own. A walk that called
  // itself for each link would go that many calls deep.
  for (int i = 0; i < kLength; ++i) chain.push_back({std::to_string(i), {std::to_string(i + 1)}});
  const AssetBundleManifest manifest(std::move(chain));
  const Names all = manifest.GetAllDependencies("0");
  ASSERT_EQ(all.size(), static_cast<std::size_t>(kLength));
  EXPECT_EQ(all.front(), std::to_string(kLength));  // the deepest first
  EXPECT_EQ(all.back(), "1");
}

}  // namespace
