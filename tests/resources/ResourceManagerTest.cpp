// The resource manager's service, mounts, synchronous loads, counts, preservation, GC and clears,
// over real PhysicsFS and a main.zip written by the fixture.

#include "resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/GameObject.h"
#include "engine/assets/TextAsset.h"
#include "support/ZipPatch.h"
#include "vfs/PhysFS.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;
using engine::LogType;
using engine::TextAsset;
using kx::ResourceManager;

const AssetType kText = AssetType::Of<TextAsset>();

std::string TextOf(engine::Object* asset) {
  auto* text = dynamic_cast<TextAsset*>(asset);
  return text != nullptr ? text->GetText() : "<none>";
}

// Asks the engine's own list, not the manager's table, so a test can tell a bundle that was really
// unloaded from one merely forgotten. IsAlive is tested first so that GetName is called on live
// bundles only.
bool EngineHasBundle(const std::string& name) {
  for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles()) {
    if (engine::Object::IsAlive(b) && b->GetName() == name) return true;
  }
  return false;
}

// Bundles must be added before Start, because Start writes main.zip from the entries collected so
// far. A bundle added later reaches the manager only through another package that the test writes
// and mounts itself.
class ResourceManagerTest : public kxtest::ResourceTest {
 protected:
  // ui/common.bundle (no dependencies), heroes/hero.bundle with shared/d1 and shared/d2.
  void AddStandardBundles() {
    AddTextBundle("ui/common.bundle", {"ui/title.txt", "ui/help.txt"});
    AddTextBundle("shared/d1.bundle", {"shared/d1.txt"});
    AddTextBundle("shared/d2.bundle", {"shared/d2.txt"});
    // The order of the two dependencies matters: the load-order test expects d1, then d2, then the
    // hero bundle in the log.
    AddTextBundle("heroes/hero.bundle", {"heroes/hero.txt"}, {"shared/d1.bundle", "shared/d2.bundle"});
  }

  // Names come out in the table's iteration order, and the expected lists rely on that being name
  // order, not load order: the hero bundle is read last of its three, yet it is listed before
  // shared/d1 and shared/d2.
  static std::vector<std::string> Registered() {
    std::vector<std::string> names;
    for (const auto& [name, bundle] : ResourceManager::LoadedAssetBundles()) names.push_back(name);
    return names;
  }
  // Looks up with find, so asking never adds an entry. A missing entry and a stored zero both read
  // as 0; a test that needs the entry itself to be gone asks the table directly.
  static int Count(const std::string& name) {
    auto it = ResourceManager::ActiveSyncBundles().find(name);
    return it == ResourceManager::ActiveSyncBundles().end() ? 0 : it->second;
  }
};

// ---- start and stop ----

TEST_F(ResourceManagerTest, InitializeMountsThePackageOnceAndDeinitializeUndoesIt) {
  ResourceManager::Deinitialize();  // before Initialize: nothing
  EXPECT_FALSE(ResourceManager::IsInitialized());

  AddStandardBundles();
  Start();
  ASSERT_TRUE(ResourceManager::IsInitialized());
  engine::GameObject* holder = engine::GameObject::Find("ResourceManager");
  ASSERT_NE(holder, nullptr);
  EXPECT_NE(holder->GetComponent<ResourceManager>(), nullptr);
  EXPECT_EQ(ResourceManager::PackagePath(), DataFile("main.zip"));
  EXPECT_EQ(kx::PhysFS::GetSearchPath(), std::vector<std::string>{DataFile("main.zip")});

  ResourceManager::Initialize();  // started already: no second holder, no second mount
  EXPECT_EQ(kx::PhysFS::GetSearchPath().size(), 1u);
  EXPECT_EQ(holder->GetScene().GetName(), "DontDestroyOnLoad");

  // Gives Deinitialize something to undo: a registered bundle, a preserved name, the manifest read
  // along the way and the mount. Each is checked as empty below.
  ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText), nullptr);
  ResourceManager::Preserve("ui/common.bundle");
  ResourceManager::Deinitialize();
  EXPECT_FALSE(ResourceManager::IsInitialized());
  EXPECT_FALSE(ResourceManager::PackagePath().has_value());
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
  EXPECT_TRUE(ResourceManager::PreservedBundles().empty());
  EXPECT_EQ(ResourceManager::GetManifest(), nullptr);
  EXPECT_FALSE(EngineHasBundle("ui/common.bundle"));
  EXPECT_TRUE(kx::PhysFS::GetSearchPath().empty());
  Frames();  // the holder goes at the end of the frame
  EXPECT_EQ(engine::GameObject::Find("ResourceManager"), nullptr);

  ResourceManager::Initialize();  // a soft restart looks the package up again
  EXPECT_EQ(ResourceManager::PackagePath(), DataFile("main.zip"));
  EXPECT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText), nullptr);
}

TEST_F(ResourceManagerTest, DestroyingTheHolderStopsTheService) {
  AddStandardBundles();
  Start();
  ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText), nullptr);
  // DestroyImmediate takes effect without a frame, so the service has to be down by the next line.
  // Deinitialize is not called here: losing the holder alone must empty the table and unload the
  // engine's bundles.
  engine::Object::DestroyImmediate(engine::GameObject::Find("ResourceManager"));
  EXPECT_FALSE(ResourceManager::IsInitialized());
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
  EXPECT_FALSE(EngineHasBundle("ui/common.bundle"));
}

TEST_F(ResourceManagerTest, AFailedMountIsLoggedAndTheServiceStartsAllTheSame) {
  // Comparing the whole list of lines pins down one mount error carrying the full path. With
  // nothing mounted, the load that follows fails as an ordinary missing file.
  ResourceManager::Initialize();  // no main.zip written
  EXPECT_TRUE(ResourceManager::IsInitialized());
  EXPECT_EQ(Lines(LogType::Error, "[ResourceManager] Failed to mount: "),
            std::vector<std::string>{"[ResourceManager] Failed to mount: " + DataFile("main.zip")});
  EXPECT_EQ(ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText), nullptr);
  EXPECT_TRUE(log.Contains("[Sync]ui/common.bundle file not exists"));
}

TEST_F(ResourceManagerTest, AnExplicitPackagePathIsUsedAndMoreCanBeMounted) {
  AddStandardBundles();
  const kxtest::Bytes package = PackageBytes();
  WriteFile(RootFile("expansion.obb"), package);
  // The path is set before Initialize, which does the mounting. No data/main.zip exists in this
  // test, so the search path holding only expansion.obb shows that the explicit path replaces the
  // default one.
  ResourceManager::SetPackagePath(RootFile("expansion.obb"));
  ResourceManager::Initialize();
  EXPECT_EQ(kx::PhysFS::GetSearchPath(), std::vector<std::string>{RootFile("expansion.obb")});
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("ui/common.bundle", "ui/help.txt", kText)), "ui/help.txt");

  // A patch package stored inside a larger file, mounted in front of the base package.
  m_entries.clear();
  // Clearing the entries leaves m_manifest as it was, so the "main" inside the patch still carries
  // the dependencies of all the standard bundles, while the patch itself holds just this one
  // bundle beside it.
  engine::AssetBundleBuilder patched("ui/common.bundle");
  patched.AddText("ui/help.txt", "patched help");
  AddBundle(patched);
  const kxtest::Bytes patch = PackageBytes();
  // The package sits at offset 100 with 37 filler bytes behind it, so the file is patch.size() +
  // 137 bytes long. A zip is read from the directory at its end, so both the offset and the size
  // given to Mount have to be honoured for the archive to be found.
  kxtest::Bytes file(100 + patch.size() + 37, 0x5A);
  std::copy(patch.begin(), patch.end(), file.begin() + 100);
  WriteFile(RootFile("patch.bin"), file);
  ASSERT_TRUE(ResourceManager::Mount(RootFile("patch.bin"), 100, static_cast<std::uint32_t>(patch.size()), "patch"));
  // The base package's ui/common.bundle is still registered from the load above, and a registered
  // bundle is reused without reading the file again. It has to be dropped before the patched copy
  // can be seen.
  ResourceManager::Clear(true);
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("ui/common.bundle", "ui/help.txt", kText)), "patched help");
  // The first call removes the mount; the second finds nothing under that path and returns false.
  EXPECT_TRUE(ResourceManager::Unmount(RootFile("patch.bin"), "patch"));
  EXPECT_FALSE(ResourceManager::Unmount(RootFile("patch.bin"), "patch"));
  EXPECT_FALSE(ResourceManager::Mount(RootFile("none.zip"), 0, 0, "none"));
  EXPECT_TRUE(log.Contains("[ResourceManager] Failed to mount: " + RootFile("none.zip")));
}

TEST_F(ResourceManagerTest, OnAndroidThePackageIsTheStoredEntryOfTheApplicationPackage) {
  AddStandardBundles();
  const kxtest::Bytes package = PackageBytes();
  native::zip::ZipWriter apk;
  // An entry placed ahead of main.zip pushes its data away from the start of the file, which gives
  // the offset check below something to prove. main.zip is stored, not deflated, so its bytes lie
  // in the outer file unchanged and can be mounted by offset and size alone.
  apk.AddDeflated("classes.dex", std::string(3000, 'x'));
  apk.AddStored("main.zip", package);
  // The data path names a folder in the other tests. Here a file must take that name, so whatever
  // is there goes first.
  std::filesystem::remove_all(m_root / "data");
  WriteFile((m_root / "data").string(), apk.Finish());  // the engine's data path is the package file
  // Set before Initialize, because that call looks for the package and the platform decides where.
  engine::Application::SetPlatform(engine::RuntimePlatform::Android);

  ResourceManager::Initialize();
  EXPECT_EQ(ResourceManager::PackagePath(), (m_root / "data").string());
  EXPECT_GT(ResourceManager::PackageOffset(), 0u);
  EXPECT_EQ(ResourceManager::PackageSize(), package.size());
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText)), "heroes/hero.txt");
  EXPECT_TRUE(log.Contains("[Sync]heroes/hero.bundle use direct file"));
}

// ---- reading bundles ----

TEST_F(ResourceManagerTest, AStoredBundleIsReadDirectlyAndTheManifestBundleIsNotRegistered) {
  AddStandardBundles();
  Start();
  engine::Object* asset = ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText);
  EXPECT_EQ(TextOf(asset), "ui/title.txt");
  EXPECT_EQ(Lines(LogType::Info, "ui/common.bundle"),
            (std::vector<std::string>{"LoadAssetBundleFromVFS: ui/common.bundle", "[Sync]ui/common.bundle use direct file"}));
  EXPECT_TRUE(log.Contains("[Sync]main use direct file"));
  EXPECT_NE(ResourceManager::GetManifest(), nullptr);
  EXPECT_EQ(Registered(), std::vector<std::string>{"ui/common.bundle"});
  // The manifest object is still there while its bundle is gone from the engine: the bundle is
  // closed once the manifest has been taken out of it.
  EXPECT_FALSE(EngineHasBundle("main"));
  EXPECT_EQ(Count("ui/common.bundle"), 1);
  EXPECT_EQ(log.Count(LogType::Warning) + log.Count(LogType::Error), 0);
}

TEST_F(ResourceManagerTest, ACompressedBundleIsReadThroughMemory) {
  AddTextBundle("ui/packed.bundle", {"ui/packed.txt"}, {}, /*deflated=*/true);
  Start();
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("ui/packed.bundle", "ui/packed.txt", kText)), "ui/packed.txt");
  // The list covers every warning of the test, so it also shows that the stored "main" bundle is
  // not read through memory.
  EXPECT_EQ(Lines(LogType::Warning), std::vector<std::string>{"[Sync]ui/packed.bundle will load from memory"});
}

TEST_F(ResourceManagerTest, ReadFailuresAreLoggedAndCountNothing) {
  AddTextBundle("ui/short.bundle", {"ui/short.txt"}, {}, /*deflated=*/true);
  // Goes in through AddEntry, so it has no manifest entry. The 64 equal bytes are found and read
  // without trouble; only the engine can tell that they are no bundle.
  AddEntry("ui/garbage.bundle", kxtest::Bytes(64, 0x11));
  engine::AssetBundleBuilder noise("ui/noise.bundle");
  // Noise hardly shrinks, so the entry stays near 3,000,000 bytes. Deflate can expand by roughly
  // 1032 to 1, or about 3.1 billion bytes, so the claim of 3,000,000,000 is not impossible by
  // ratio and only a fixed limit turns it down.
  noise.AddBytes("ui/noise.bin", kxtest::Noise(3000000));
  AddBundle(noise, {}, /*deflated=*/true);
  // Builds the same bundle a second time just to learn its true size, which the error text must
  // report as the bytes read. This relies on equal input giving a bundle of equal size.
  const std::int64_t length = static_cast<std::int64_t>(engine::AssetBundleBuilder("ui/short.bundle").AddText("ui/short.txt", "ui/short.txt").Build().size());
  kxtest::Bytes package = PackageBytes();
  // Declared sizes: a little more than the entry holds, and more than any whole read should take
  // (past the 32-bit count too), though 3 MB of deflated data could inflate to it.
  kxtest::DeclareUncompressedSize(package, "ui/short.bundle", static_cast<std::uint32_t>(length + 10));
  kxtest::DeclareUncompressedSize(package, "ui/noise.bundle", 3000000000u);
  // Written by hand instead of through Start, which would build the package afresh and lose the
  // altered sizes.
  WriteFile(DataFile("main.zip"), package);
  ResourceManager::Initialize();

  EXPECT_EQ(ResourceManager::LoadAsset("ui/missing.bundle", "x", kText), nullptr);
  EXPECT_TRUE(log.Contains("[Sync]ui/missing.bundle file not exists"));

  // Refused before a buffer is sized by the claim, with the file system's text.
  EXPECT_EQ(ResourceManager::LoadAsset("ui/noise.bundle", "ui/noise.bin", kText), nullptr);
  EXPECT_EQ(Lines(LogType::Error, "PhysFSException "),
            std::vector<std::string>{"PhysFSException too large: ui/noise.bundle declares 3000000000 bytes, above the "
                                     "limit of 536870912"});
  // No line about a short read means that the refusal came before any reading was tried. The limit
  // in the text above, 536870912, is 512 MiB.
  EXPECT_TRUE(Lines(LogType::Error, "Error reading ").empty());

  // This claim is small enough to pass the limit, so the read goes ahead and ends 10 bytes early.
  // A short result must count as a failure and not be handed to the engine.
  EXPECT_EQ(ResourceManager::LoadAsset("ui/short.bundle", "ui/short.txt", kText), nullptr);
  EXPECT_EQ(Lines(LogType::Error, "Error reading "),
            std::vector<std::string>{"Error reading ui/short.bundle " + std::to_string(length) + " readed, " +
                                     std::to_string(length + 10) + " expected"});

  EXPECT_EQ(ResourceManager::LoadAsset("ui/garbage.bundle", "x", kText), nullptr);  // the engine refuses it
  // Four loads have failed in four ways: missing, too large, short and malformed. A count is taken
  // only when the bundle is there, so none of them leaves an entry that a caller would have to
  // release.
  EXPECT_TRUE(ResourceManager::ActiveSyncBundles().empty());
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
}

TEST_F(ResourceManagerTest, PathsOutsideTheVirtualTreeAreRefused) {
  Start();
  // A real bundle beside the mounted folder: reachable by ".." or an absolute path on disk only.
  engine::AssetBundleBuilder outside("outside.bundle");
  outside.AddText("secret.txt", "secret");
  // The file is a valid bundle one level above the mounted "content" folder, so a path that
  // escaped would load it. The nulls below therefore come from the path being refused, not from a
  // bad file.
  outside.WriteToFile(RootFile("outside.bundle"));
  std::filesystem::create_directories(m_root / "content");
  ASSERT_TRUE(ResourceManager::Mount((m_root / "content").string(), 0, 0, "dev"));

  for (const std::string& name : {std::string("../outside.bundle"), RootFile("outside.bundle"),
                                  std::string("ui/../../outside.bundle")}) {
    SCOPED_TRACE(name);
    // Cleared for each path, since the comparison below expects exactly one error line, with the
    // name as it was passed in.
    log.Clear();
    EXPECT_EQ(ResourceManager::LoadAsset(name, "secret.txt", kText), nullptr);
    EXPECT_EQ(Lines(LogType::Error, "file not exists"), std::vector<std::string>{"[Sync]" + name + " file not exists"});
    EXPECT_FALSE(EngineHasBundle("outside.bundle"));
  }
  EXPECT_TRUE(ResourceManager::ActiveSyncBundles().empty());
}

TEST_F(ResourceManagerTest, WithoutAManifestBundlesLoadWithoutDependencies) {
  AddStandardBundles();
  Start(/*withManifest=*/false);
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText)), "heroes/hero.txt");
  EXPECT_TRUE(log.Contains("[Sync]main file not exists"));
  // The package does hold shared/d1 and shared/d2, but without the manifest nothing links them to
  // the hero bundle, so they are not loaded.
  EXPECT_EQ(Registered(), std::vector<std::string>{"heroes/hero.bundle"});
  EXPECT_EQ(ResourceManager::GetManifest(), nullptr);
  log.Clear();
  ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText);
  EXPECT_FALSE(log.Contains("[Sync]main file not exists"));  // not read again while the mounts stay

  // A mount may bring the manifest: it is read again then.
  AddTextBundle("patch.bundle", {"patch.txt"});
  const std::string patch = RootFile("patch.zip");
  // PackageBytes includes the manifest by default, so patch.zip brings the "main" that the base
  // package lacks, along with the earlier bundles and patch.bundle.
  WriteFile(patch, PackageBytes());
  ASSERT_TRUE(ResourceManager::Mount(patch, 0, 0, "patch"));
  ResourceManager::LoadAsset("patch.bundle", "patch.txt", kText);
  EXPECT_NE(ResourceManager::GetManifest(), nullptr);
}

// A manifest bundle that cannot be read is reported once, with the reason the read gave, however
// many loads follow; the bundles still load, without dependencies.
TEST_F(ResourceManagerTest, ADamagedManifestBundleIsReportedOnceWithItsCause) {
  AddStandardBundles();
  kxtest::Bytes damaged = engine::AssetBundleBuilder("main").AddText("x.txt", "x").Build();
  damaged.resize(damaged.size() / 2);
  AddEntry("main", damaged);
  // The damaged entry already has the name "main"; leaving the manifest out keeps the fixture from
  // adding a second entry of that name.
  Start(/*withManifest=*/false);
  for (const char* asset : {"ui/title.txt", "ui/help.txt"}) {
    EXPECT_NE(ResourceManager::LoadAsset("ui/common.bundle", asset, kText), nullptr) << asset;
  }
  // Two synchronous loads came first; this one takes the asynchronous path, and the frames let it
  // run. All three together must leave a single error.
  ResourceManager::LoadAssetAsync("heroes/hero.bundle", "heroes/hero.txt", kText);
  Frames(3);
  const std::vector<std::string> errors = Lines(LogType::Error);
  ASSERT_EQ(errors.size(), 1u) << errors.back();
  EXPECT_NE(errors[0].find("main"), std::string::npos) << errors[0];
  EXPECT_EQ(ResourceManager::GetManifest(), nullptr);
}

TEST_F(ResourceManagerTest, AManifestBundleWithoutAManifestIsReported) {
  AddStandardBundles();
  engine::AssetBundleBuilder plain("main");
  plain.AddText("readme.txt", "not a manifest");
  AddEntry("main", plain.Build());
  Start(/*withManifest=*/false);
  // The "main" bundle opens without trouble here but has only a text asset in it. The load still
  // succeeds, and the bundle is closed again even though no manifest came out of it.
  EXPECT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText), nullptr);
  EXPECT_EQ(Lines(LogType::Error, "AssetBundleManifest").size(), 1u);
  EXPECT_EQ(ResourceManager::GetManifest(), nullptr);
  EXPECT_FALSE(EngineHasBundle("main"));
}

// ---- counts, dependencies, GC ----

TEST_F(ResourceManagerTest, SyncLoadsAreCountedAndGcUnloadsOnlyReleasedBundles) {
  AddStandardBundles();
  Start();
  const engine::Ref<engine::Object> title = ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText);
  ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/help.txt", kText), nullptr);
  // The count belongs to the bundle, not the asset: two different assets from one bundle make 2.
  // The releases below take it from 2 to 1, where GC keeps the bundle, and then to nothing, where
  // GC may unload it.
  EXPECT_EQ(Count("ui/common.bundle"), 2);

  ResourceManager::UnloadSyncLoadedBundle("ui/common.bundle");
  EXPECT_EQ(Count("ui/common.bundle"), 1);
  ResourceManager::GC();
  EXPECT_TRUE(ResourceManager::IsLoaded("ui/common.bundle"));

  ResourceManager::UnloadSyncLoadedBundle("ui/common.bundle");
  // Asks the table itself, because Count would also give 0 for an entry left behind with a zero in
  // it.
  EXPECT_EQ(ResourceManager::ActiveSyncBundles().count("ui/common.bundle"), 0u);
  ResourceManager::UnloadSyncLoadedBundle("ui/common.bundle");  // never counted now: nothing
  ResourceManager::UnloadSyncLoadedBundle("never/counted.bundle");
  EXPECT_TRUE(ResourceManager::ActiveSyncBundles().empty());

  ResourceManager::GC();
  EXPECT_EQ(Lines(LogType::Info, "[Unload]"), std::vector<std::string>{"[Unload]ui/common.bundle"});
  EXPECT_TRUE(Registered().empty());
  EXPECT_FALSE(EngineHasBundle("ui/common.bundle"));
  EXPECT_TRUE(title);  // loaded objects are kept
}

TEST_F(ResourceManagerTest, DependenciesAreLoadedFirstAndKeptWhileTheBundleIsCounted) {
  AddStandardBundles();
  Start();
  ASSERT_NE(ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText), nullptr);
  EXPECT_EQ(Lines(LogType::Info, "LoadAssetBundleFromVFS: "),
            (std::vector<std::string>{"LoadAssetBundleFromVFS: shared/d1.bundle", "LoadAssetBundleFromVFS: shared/d2.bundle",
                                      "LoadAssetBundleFromVFS: heroes/hero.bundle"}));
  EXPECT_EQ(ResourceManager::Dependencies().at("heroes/hero.bundle"),
            (std::vector<std::string>{"shared/d1.bundle", "shared/d2.bundle"}));
  // With a count of 0, shared/d1 is kept by the GC below only because the counted hero bundle
  // lists it as a dependency.
  EXPECT_EQ(Count("shared/d1.bundle"), 0);  // dependencies are not counted themselves

  ResourceManager::GC();
  EXPECT_EQ(Registered(), (std::vector<std::string>{"heroes/hero.bundle", "shared/d1.bundle", "shared/d2.bundle"}));
  ResourceManager::UnloadSyncLoadedBundle("heroes/hero.bundle");
  ResourceManager::GC();
  // One GC is enough for all three: once the hero bundle is released, its dependencies are no
  // longer held and go in the same pass.
  EXPECT_TRUE(Registered().empty());
  EXPECT_EQ(Lines(LogType::Info, "[Unload]").size(), 3u);
}

TEST_F(ResourceManagerTest, AMissingDependencyIsSkippedAndTheBundleStillLoads) {
  // The manifest names shared/gone.bundle, but the package has no such entry. The failure is
  // logged and the hero bundle is read regardless.
  AddTextBundle("heroes/hero.bundle", {"heroes/hero.txt"}, {"shared/gone.bundle"});
  Start();
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText)), "heroes/hero.txt");
  EXPECT_TRUE(log.Contains("[Sync]shared/gone.bundle file not exists"));
  EXPECT_EQ(Registered(), std::vector<std::string>{"heroes/hero.bundle"});
}

TEST_F(ResourceManagerTest, ADependencyCollectedByGcIsLoadedAgainForARegisteredBundle) {
  AddStandardBundles();
  Start();
  ASSERT_NE(ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText), nullptr);
  ResourceManager::Preserve("heroes/hero.bundle");
  ResourceManager::UnloadSyncLoadedBundle("heroes/hero.bundle");
  ResourceManager::GC();  // preservation does not cover the dependencies
  EXPECT_EQ(Registered(), std::vector<std::string>{"heroes/hero.bundle"});

  log.Clear();
  ASSERT_NE(ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText), nullptr);
  EXPECT_EQ(Registered(), (std::vector<std::string>{"heroes/hero.bundle", "shared/d1.bundle", "shared/d2.bundle"}));
  // Two reads, not three: the hero bundle is still registered and is reused, but its dependencies
  // are checked again on each load and the missing ones are read.
  EXPECT_EQ(Lines(LogType::Info, "LoadAssetBundleFromVFS: ").size(), 2u);
  ResourceManager::GC();  // counted again: the dependencies stay
  EXPECT_EQ(Registered().size(), 3u);
}

TEST_F(ResourceManagerTest, PreservedBundlesSurviveGcAndClearButNotAFullClear) {
  AddStandardBundles();
  Start();
  // Left counted on purpose, so the plain Clear below is shown to drop a bundle that is in use.
  ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText);
  const engine::Ref<engine::Object> title = ResourceManager::LoadAsset("ui/common.bundle", "ui/title.txt", kText);
  ResourceManager::Preserve("ui/common.bundle");
  ResourceManager::UnloadSyncLoadedBundle("ui/common.bundle");
  ResourceManager::GC();
  EXPECT_TRUE(ResourceManager::IsLoaded("ui/common.bundle"));

  ResourceManager::Clear();  // in use or not, everything but the preserved bundle goes
  EXPECT_EQ(Registered(), std::vector<std::string>{"ui/common.bundle"});
  ResourceManager::Clear(false);
  EXPECT_EQ(Registered(), std::vector<std::string>{"ui/common.bundle"});

  ResourceManager::Clear(true);
  EXPECT_TRUE(Registered().empty());
  EXPECT_TRUE(ResourceManager::PreservedBundles().empty());
  EXPECT_FALSE(title);  // a full clear takes the loaded objects too
}

TEST_F(ResourceManagerTest, ClearEmptiesTheTablesAndTheNextLoadReadsAgain) {
  AddStandardBundles();
  Start();
  const engine::Ref<engine::Object> hero = ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText);
  // No frame runs between this call and Clear, so the operation is still pending. The zero counts
  // below show that Clear abandons work in progress as well as finished loads.
  ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/title.txt", kText);
  ResourceManager::Clear();
  EXPECT_TRUE(Registered().empty());
  EXPECT_TRUE(ResourceManager::ActiveSyncBundles().empty());
  EXPECT_TRUE(ResourceManager::Dependencies().empty());
  EXPECT_EQ(ResourceManager::ActiveOperationCount(), 0u);
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);
  EXPECT_TRUE(ResourceManager::LoadingBundles().empty());
  EXPECT_TRUE(hero);
  EXPECT_NE(ResourceManager::GetManifest(), nullptr);  // the manifest stays

  log.Clear();
  // The first asset is still held through hero, so its address cannot have been reused. A
  // different pointer here really means a different object.
  engine::Object* again = ResourceManager::LoadAsset("heroes/hero.bundle", "heroes/hero.txt", kText);
  EXPECT_TRUE(log.Contains("[Sync]heroes/hero.bundle use direct file"));
  EXPECT_NE(again, hero.Get());  // a new bundle makes a new asset
}

TEST_F(ResourceManagerTest, ASubstitutedBundleIsLoadedAndCountedInsteadOfTheOriginal) {
  AddTextBundle("lang/en.bundle", {"lang/hello.txt"});
  engine::AssetBundleBuilder fr("lang/fr.bundle");
  // Both bundles hold an asset with the same path but another text, so the text alone tells which
  // bundle served the load.
  fr.AddText("lang/hello.txt", "bonjour");
  AddBundle(fr);
  Start();
  ResourceManager::Globalization("lang/en.bundle", "lang/fr.bundle");
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("lang/en.bundle", "lang/hello.txt", kText)), "bonjour");
  EXPECT_EQ(Registered(), std::vector<std::string>{"lang/fr.bundle"});
  EXPECT_EQ(Count("lang/fr.bundle"), 1);
  EXPECT_EQ(Count("lang/en.bundle"), 0);
  EXPECT_FALSE(log.Contains("lang/en.bundle"));

  // The one-path form counts the path as given; the count still protects the substituted bundle.
  ResourceManager::UnloadSyncLoadedBundle("lang/fr.bundle");
  // The path serves as bundle and asset name at once. The bundle resolves to lang/fr.bundle and
  // loads, but has no asset called lang/en.bundle. The result is null, yet the count is taken,
  // since the bundle itself was loaded. The count on lang/fr.bundle was released just before, so
  // this is the only one left to hold it through GC.
  EXPECT_EQ(ResourceManager::LoadAsset("lang/en.bundle", kText), nullptr);  // no asset of that name
  EXPECT_EQ(Count("lang/en.bundle"), 1);
  ResourceManager::GC();
  EXPECT_TRUE(ResourceManager::IsLoaded("lang/fr.bundle"));
}

TEST_F(ResourceManagerTest, TheOnePathFormUsesThePathAsBundleAndAsset) {
  AddTextBundle("config/items.xml", {"config/items.xml"});
  Start();
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("config/items.xml", kText)), "config/items.xml");
  // Each successful call adds one under the path, the typed form with a second argument included:
  // 1 here, 2 after it.
  EXPECT_EQ(Count("config/items.xml"), 1);
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset<TextAsset>("config/items.xml", "items")), "config/items.xml");
  EXPECT_EQ(Count("config/items.xml"), 2);
}

TEST_F(ResourceManagerTest, SettingsAreKeptAsScriptsSetThem) {
  EXPECT_EQ(ResourceManager::logMode(), kx::LogMode::All);
  ResourceManager::SetLogMode(kx::LogMode::JustErrors);
  EXPECT_EQ(ResourceManager::logMode(), kx::LogMode::JustErrors);
  EXPECT_FALSE(ResourceManager::CheckNameCallback());
  // An empty callback is enough, as the test only checks that one is set; no load runs here.
  ResourceManager::SetCheckNameCallback([](const std::string&) {});
  EXPECT_TRUE(ResourceManager::CheckNameCallback());
  // At least 256 and not exactly, because a string may reserve more than it was asked for.
  EXPECT_GE(ResourceManager::FileName().capacity(), 256u);
}

}  // namespace
