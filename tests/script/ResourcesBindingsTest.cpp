// The resource manager, the virtual file system, the compressed-body reader and the engine's asset
// classes driven from Lua, over the host fixture's package (bundles built in code into main.zip).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "HostTestSupport.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/math/Color32.h"
#include "engine/core/GameObject.h"
#include "engine/math/Rect.h"
#include "net/PbComPress.h"
#include "net/QuickLZ.h"
#include "resources/ResourceManager.h"
#include "vfs/PhysFSException.h"
#include "vfs/PhysFSFileStream.h"

namespace {

using hosttest::HostTest;
using kx::ResourceManager;
using Bytes = std::vector<std::uint8_t>;
using namespace std::string_literals;

// Drives loading, releasing and reading of packaged assets through Lua snippets, then checks the
// outcome both in Lua and in the C++ state behind it. The fixture fills the package and starts the
// host, after which each test runs script text with Run, Eval or ErrorOf. Asynchronous work
// advances only as the tests run frames, so those tests start an operation, wait with FramesUntil
// and then read what the callback left in a Lua global. ResourceManager keeps its counts and
// settings in static state, which is why settings changed by a test are put back. Several error
// tests take the message from C++ first and expect the same text in Lua.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Reads how many synchronous loads are held under a bundle name, with 0 for a name that has no
// entry. Using find leaves the map unchanged, so asking about a missing bundle does not add it.
// Both calls to ActiveSyncBundles must refer to the same map, because iterators of different maps
// cannot be compared.
int Count(const std::string& name) {
  const auto it = ResourceManager::ActiveSyncBundles().find(name);
  return it == ResourceManager::ActiveSyncBundles().end() ? 0 : it->second;
}

// The package is the same for every test here, so the expected texts and counts below can be read
// against the entries added in SetUp.
class ResourcesBindingsTest : public HostTest {
 protected:
  // The base fixture is set up first and StartHost comes last, once the bundles and loose files
  // have been added. An entry that a test needs in the package belongs before StartHost.
  void SetUp() override {
    HostTest::SetUp();
    AddTextBundle("ui/common.bundle", {"ui/title.txt", "ui/help.txt"});
    AddTextBundle("shared/d1.bundle", {"shared/d1.txt"});
    // The one bundle with a dependency: loading it must also bring in shared/d1.bundle, and the
    // tests on counts and preservation watch the two separately.
    AddTextBundle("heroes/hero.bundle", {"heroes/hero.txt"}, {"shared/d1.bundle"}, /*deflated=*/true);
    // Bundle and asset share one name, which is what the short form of LoadAsset, with a single
    // path and no asset name, relies on.
    AddTextBundle("lua/one.txt", {"lua/one.txt"});
    engine::AssetBundleBuilder scenes("scenes/town.bundle");
    // The root object's name is what the level test searches for after the load.
    scenes.AddScene("scenes/Town.scene", R"({"roots": [{"name": "TownRoot"}]})");
    AddBundle(scenes);
    // One file is stored plainly and one is deflated, since the file system can point directly
    // into the archive only for the first.
    AddEntry("files/stored.txt", BytesOf("stored text"));
    AddEntry("files/packed.txt", BytesOf("packed text, packed text, packed text"), /*deflated=*/true);
    StartHost();
  }

  // Runs frames until the Lua condition holds (at most a few).
  bool FramesUntil(const std::string& condition) {
    // The condition is tested before each frame, so one that already holds costs no frame. After
    // ten frames it is evaluated once more, so a condition that becomes true in the last frame
    // still counts. A false result means the wait ran out.
    for (int i = 0; i < 10; ++i) {
      if (Eval<bool>(condition)) return true;
      Frames();
    }
    return Eval<bool>(condition);
  }
};

// The asset type may be a class, its name as a string or nil, and the trailing arguments may be
// left out. A failed lookup gives nil instead of an error.
TEST_F(ResourcesBindingsTest, SynchronousLoadsTakeEveryFormScriptsWrite) {
  struct Case {
    const char* expression;
    const char* expected;
  };
  // Four rows name ui/common.bundle: two find their asset, one asks for a missing asset and one
  // asks for a text as a Sprite. The last two return nil, yet they count as well because the
  // bundle itself was found, which gives the 4 expected below. The two lua/one.txt rows give 2.
  const Case cases[] = {
      {"ResourceManager.LoadAsset('ui/common.bundle', 'ui/title.txt', TextAsset).text", "ui/title.txt"},
      {"ResourceManager.LoadAsset('ui/common.bundle', 'ui/help.txt', 'TextAsset').text", "ui/help.txt"},
      {"ResourceManager.LoadAsset('heroes/hero.bundle', 'heroes/hero.txt', nil, false, nil).text", "heroes/hero.txt"},
      {"ResourceManager.LoadAsset('lua/one.txt', TextAsset).text", "lua/one.txt"},
      {"ResourceManager.LoadAsset('lua/one.txt', TextAsset, false).name", "one"},
      {"tostring(ResourceManager.LoadAsset('ui/common.bundle', 'ui/none.txt', TextAsset))", "nil"},
      {"tostring(ResourceManager.LoadAsset('ui/common.bundle', 'ui/title.txt', Sprite))", "nil"},
      {"tostring(ResourceManager.LoadAsset('missing.bundle', 'x', TextAsset))", "nil"},
  };
  // The expression is added to the failure text because the rows share one assertion.
  for (const Case& c : cases) {
    EXPECT_EQ(Eval<std::string>(c.expression), c.expected) << c.expression;
  }
  // Each load that found its bundle counted it, under the name as given.
  EXPECT_EQ(Count("ui/common.bundle"), 4);
  EXPECT_EQ(Count("lua/one.txt"), 2);
  // A bundle that is not found leaves no count behind, so a script has nothing to release after
  // such a nil.
  EXPECT_EQ(Count("missing.bundle"), 0);
  EXPECT_TRUE(ResourceManager::IsLoaded("shared/d1.bundle"));  // the dependency came along
}

// A type that is no asset class is a mistake in the script and raises an error, unlike an asset
// class that merely does not match, which yields nil.
TEST_F(ResourcesBindingsTest, AssetTypesThatBundlesCannotHoldAreErrors) {
  // Transform is a known class but not an asset, while Nonsense below is no class at all; both
  // give the same wording with the name filled in.
  EXPECT_EQ(ErrorOf("ResourceManager.LoadAsset('ui/common.bundle', 'ui/title.txt', Transform)"),
            "bad argument #3 to 'ResourceManager.LoadAsset' (not an asset class: Transform)");
  EXPECT_EQ(ErrorOf("ResourceManager.LoadAsset('ui/common.bundle', 'ui/title.txt', 'Nonsense')"),
            "bad argument #3 to 'ResourceManager.LoadAsset' (not an asset class: Nonsense)");
  // Only the presence of an error is checked here, since ErrorOf gives an empty text when the
  // statements succeed.
  EXPECT_NE(ErrorOf("ResourceManager.LoadAsset(1)"), "");
  // The type is rejected before the bundle is counted, so a failed call leaves nothing to unload.
  EXPECT_EQ(Count("ui/common.bundle"), 0);
}

// A bundle stays loaded while its count is above zero or it is preserved, and GC removes the rest.
TEST_F(ResourcesBindingsTest, CountsPreservationAndClearsFromScripts) {
  Run(R"(
    ResourceManager.LoadAsset('ui/common.bundle', 'ui/title.txt', TextAsset)
    ResourceManager.LoadAsset('ui/common.bundle', 'ui/help.txt', TextAsset)
    ResourceManager.LoadAsset('heroes/hero.bundle', 'heroes/hero.txt', TextAsset)
  )");
  // Two loads of different assets from one bundle add up, as the count belongs to the bundle and
  // not to the asset.
  EXPECT_EQ(Count("ui/common.bundle"), 2);
  // The first release takes the count from 2 to 1, so GC must keep the bundle.
  Run("ResourceManager.UnloadSyncLoadedBundle('ui/common.bundle') ResourceManager.GC()");
  EXPECT_TRUE(ResourceManager::IsLoaded("ui/common.bundle"));
  // The second release takes the count from 1 to 0, and this GC may drop the bundle.
  Run("ResourceManager.UnloadSyncLoadedBundle('ui/common.bundle') ResourceManager.GC()");
  EXPECT_FALSE(ResourceManager::IsLoaded("ui/common.bundle"));

  // Preserved alone: its dependency goes with the next GC.
  Run("ResourceManager.UnloadSyncLoadedBundle('heroes/hero.bundle') ResourceManager.Preserve('heroes/hero.bundle')");
  // The hero bundle's only load has been released, so preservation alone holds it through this
  // collection.
  Run("ResourceManager.GC()");
  EXPECT_TRUE(ResourceManager::IsLoaded("heroes/hero.bundle"));
  EXPECT_FALSE(ResourceManager::IsLoaded("shared/d1.bundle"));
  // A plain Clear respects preservation; passing true drops preserved bundles as well and empties
  // the list of them, as the last check shows.
  Run("ResourceManager.Clear()");
  EXPECT_TRUE(ResourceManager::IsLoaded("heroes/hero.bundle"));
  Run("ResourceManager.Clear(true)");
  EXPECT_FALSE(ResourceManager::IsLoaded("heroes/hero.bundle"));
  EXPECT_TRUE(ResourceManager::PreservedBundles().empty());
}

// Covers the life of an operation from its start, through its callback and results, to its
// release, and then the delayed callback of a synchronous load.
TEST_F(ResourcesBindingsTest, AnAsynchronousLoadCallsTheScriptAndIsReleasedByIt) {
  Run(R"(
    op = ResourceManager.LoadAssetAsync('ui/common.bundle', 'ui/title.txt', TextAsset,
                                        function(asset) got = asset.text end)
    other = ResourceManager.LoadAssetAsync('lua/one.txt', TextAsset)
  )");
  // Nothing completes inside the starting call, so a script can store the operation before its
  // callback runs.
  EXPECT_FALSE(Eval<bool>("op:IsAllDone()"));
  EXPECT_EQ(Eval<std::string>("op.BundleName"), "ui/common.bundle");
  EXPECT_EQ(ResourceManager::ActiveOperationCount(), 2u);
  // An assertion that stops the test, because the reads below make sense only once both operations
  // have finished.
  ASSERT_TRUE(FramesUntil("op:IsAllDone() and other:IsAllDone()"));
  EXPECT_EQ(Eval<std::string>("got"), "ui/title.txt");
  // MoveNext returns false once all is done, which is how a loop or coroutine stepping the
  // operation learns to stop.
  EXPECT_EQ(Eval<bool>("op.state == LoadState.AllDone and not op:MoveNext()"), true);
  EXPECT_EQ(Eval<std::string>("op:GetAsset(TextAsset).text"), "ui/title.txt");
  // Asking a finished operation for another type gives nil and leaves the operation usable.
  EXPECT_EQ(Eval<bool>("op:GetAsset(Sprite) == nil"), true);
  EXPECT_EQ(Eval<std::string>("other.asset.text"), "lua/one.txt");

  // An operation can be released by its own method or by handing it to the manager. Finishing does
  // not release it: both stay active until this line takes the number from 2 to 0.
  Run("op:Unload() ResourceManager.UnloadAsyncLoadedBundle(other)");
  EXPECT_EQ(ResourceManager::ActiveOperationCount(), 0u);

  // A synchronous load with the priority passes calls back once they are done, with no asset.
  EXPECT_EQ(Eval<std::string>("ResourceManager.LoadAsset('ui/common.bundle', 'ui/help.txt', TextAsset, true, "
                              "function(asset) passes = (passes or 0) + 1 noAsset = (asset == nil) end).text"),
            "ui/help.txt");
  // The asset is returned at once, but the callback must not have run within the call itself.
  EXPECT_EQ(Eval<bool>("passes == nil"), true);
  ASSERT_TRUE(FramesUntil("passes ~= nil"));
  // Three further frames give a wrongly repeated callback the chance to show up as a passes value
  // above 1.
  Frames(3);
  EXPECT_EQ(Eval<bool>("passes == 1 and noAsset"), true);
}

// The script hands the operation's Wait to YieldAndCallback, and the function given there runs
// once that wait has ended.
TEST_F(ResourcesBindingsTest, AScriptWaitsForAnOperationThroughYieldAndCallback) {
  Run(R"(
    op = ResourceManager.LoadAssetAsync('heroes/hero.bundle', 'heroes/hero.txt', TextAsset)
    LuaExtension.YieldAndCallback(LuaManager.instance, op:Wait(), function() seen = op:IsMainAssetDone() end)
  )");
  EXPECT_EQ(Eval<bool>("seen == nil"), true);
  // Waiting for a value other than nil, not for true, lets a callback that saw false end the wait
  // at once and fail on the next check.
  ASSERT_TRUE(FramesUntil("seen ~= nil"));
  EXPECT_EQ(Eval<bool>("seen"), true);
  EXPECT_EQ(Eval<std::string>("op.asset.text"), "heroes/hero.txt");
}

// The second argument makes the load additive. The callback receives nil, since a level has no
// main asset to pass on.
TEST_F(ResourcesBindingsTest, ALevelLoadReportsProgressAndCallsBack) {
  Run(R"(
    level = ResourceManager.LoadLevelAsync('scenes/town.bundle', true, function(asset) loaded = (asset == nil) end)
    first = level.progress
  )");
  // The script stored this value in the same chunk that started the load, before any frame could
  // move it; it reaches 1.0 only at the end.
  EXPECT_EQ(Eval<double>("first"), 0.0);
  EXPECT_EQ(Eval<bool>("level.isAdditive"), true);
  ASSERT_TRUE(FramesUntil("level:IsAllDone()"));
  EXPECT_EQ(Eval<bool>("loaded"), true);
  EXPECT_EQ(Eval<double>("level.progress"), 1.0);
  // The object exists only if the scene's contents were really built, so this checks more than the
  // operation's own report.
  EXPECT_NE(engine::GameObject::Find("TownRoot"), nullptr);
  // The Lua manager must outlive the load, as the scripts being tested run through it.
  EXPECT_NE(kx::LuaManager::GetInstance(), nullptr);
}

// Assigns each static setting from Lua and reads it back, then checks how a bundle substitution
// changes a load.
TEST_F(ResourcesBindingsTest, SettingsRoundTripAndSubstitutionsApply) {
  struct Case {
    const char* assign;
    const char* read;
    const char* expected;
  };
  // Values are compared as text so one table serves them all. The callback row compares inside Lua
  // instead, where == on functions holds only for the very same function; it shows that reading
  // the property returns the function that was assigned.
  const Case cases[] = {
      {"ResourceManager.logMode = LogMode.JustErrors", "tostring(ResourceManager.logMode)", "1"},
      {"ResourceManager.m_FileName = 'scratch'", "ResourceManager.m_FileName", "scratch"},
      {"ResourceManager.PackagePath = '/elsewhere/main.zip'", "ResourceManager.PackagePath", "/elsewhere/main.zip"},
      {"ResourceManager.PackagePath = nil", "tostring(ResourceManager.PackagePath)", "nil"},
      {"check = function(name) end ResourceManager.CheckNameCallback = check",
       "tostring(ResourceManager.CheckNameCallback == check)", "true"},
  };
  for (const Case& c : cases) {
    Run(c.assign);
    EXPECT_EQ(Eval<std::string>(c.read), c.expected) << c.assign;
  }
  // The enum is also read from C++, to show that the script changed the real setting. Then the log
  // mode and the callback are reset, because they are static and the callback refers to a Lua
  // function.
  EXPECT_EQ(ResourceManager::logMode(), kx::LogMode::JustErrors);
  ResourceManager::SetLogMode(kx::LogMode::All);
  ResourceManager::SetCheckNameCallback({});

  // Requests for the first bundle now go to the second. The asset asked for next exists only in
  // the hero bundle, so finding it proves the redirection.
  Run("ResourceManager.Globalization('ui/common.bundle', 'heroes/hero.bundle')");
  EXPECT_EQ(Eval<std::string>("ResourceManager.LoadAsset('ui/common.bundle', 'heroes/hero.txt', TextAsset).text"),
            "heroes/hero.txt");
  // The count goes to the bundle really loaded, not to the name the script wrote; the original
  // bundle is not loaded at all.
  EXPECT_EQ(Count("heroes/hero.bundle"), 1);
  EXPECT_EQ(ResourceManager::LoadedAssetBundles().count("ui/common.bundle"), 0u);
  EXPECT_EQ(ResourceManager::LoadedAssetBundles().count("heroes/hero.bundle"), 1u);
}

// Queries the mounted package by path: how a file can be accessed, whether it exists, and where it
// comes from.
TEST_F(ResourcesBindingsTest, TheFileSystemAnswersScripts) {
  struct Case {
    const char* name;
    int state;
    bool hasRealFile;
  };
  // Only the stored file has bytes that can be read straight from the archive, so only it comes
  // with a real file name and a positive third result. The deflated file exists too, but has its
  // own state, -2, apart from -1 for a missing one.
  const Case cases[] = {
      {"files/stored.txt", 0, true},
      {"files/packed.txt", -2, false},
      {"files/none.txt", -1, false},
  };
  for (const Case& c : cases) {
    const auto results = Run(std::string("return PhysFS.GetDirectFile('") + c.name + "')");
    // All three results come back even for a missing file; the test stops here otherwise, as the
    // indexing below needs them.
    ASSERT_EQ(results.size(), 3u) << c.name;
    EXPECT_EQ(results[0].Get<std::int64_t>(), c.state) << c.name;
    EXPECT_EQ(!results[1].Get<std::string>().empty(), c.hasRealFile) << c.name;
    if (c.hasRealFile) {
      EXPECT_GT(results[2].Get<std::int64_t>(), 0) << c.name;
    }
  }
  EXPECT_EQ(Eval<bool>("PhysFS.Exists('files/stored.txt') and not PhysFS.Exists('files/none.txt')"), true);
  EXPECT_EQ(Eval<bool>("PhysFS.IsDirectory('files') and not PhysFS.IsDirectory('files/stored.txt')"), true);
  // The names are sorted in Lua, so the check does not depend on the order in which the archive
  // lists them.
  EXPECT_EQ(Run("local t = PhysFS.EnumerateFiles('files') table.sort(t) return table.concat(t, ',')").at(0).Get<std::string>(),
            "packed.txt,stored.txt");
  // The real directory of a packaged file is the archive that holds it, the same path that stands
  // first in the search path.
  EXPECT_EQ(Eval<std::string>("PhysFS.GetRealDir('files/stored.txt')"), DataFile("main.zip"));
  EXPECT_EQ(Eval<std::string>("PhysFS.GetSearchPath()[1]"), DataFile("main.zip"));
  EXPECT_EQ(Eval<bool>("PhysFS.GetRealDir('files/none.txt') == nil"), true);
}

// Reads must behave alike for stored and deflated files, and failures must carry the C++ message
// into Lua.
TEST_F(ResourcesBindingsTest, AFileStreamReadsWholeFilesAndFailsAsInCpp) {
  // Lua strings cannot be changed in place, so Read takes a string as the buffer and returns the
  // count together with a new string. The second read starts at the end and gives 0. Setting
  // Position to 7 then goes back to the t of text in both files, as "stored " and "packed " are
  // seven characters each.
  for (const char* name : {"files/stored.txt", "files/packed.txt"}) {
    const auto results = Run(std::string(R"(
      local s = PhysFSFileStream(')") + name + R"(', PhysFSFileMode.Read)
      local length = s.Length
      local n, buffer = s:Read(string.rep('\0', length), 0, length)
      local again = s:Read(buffer, 0, length)
      s.Position = 7
      local tail = s:ReadByte()
      s:Dispose()
      return n == length, buffer, again, tail
    )");
    ASSERT_EQ(results.size(), 4u) << name;
    EXPECT_TRUE(results[0].Get<bool>()) << name;
    // Both phrases are 11 characters long; the packed file repeats its phrase, so only its start
    // is compared.
    EXPECT_EQ(results[1].Get<std::string>().substr(0, 11), std::string(name) == "files/stored.txt" ? "stored text" : "packed text");
    EXPECT_EQ(results[2].Get<std::int64_t>(), 0) << name;
    EXPECT_EQ(results[3].Get<std::int64_t>(), 't') << name;
  }

  std::string openError;
  try {
    kx::PhysFSFileStream missing("files/none.txt", kx::PhysFSFileMode::Read);
  } catch (const kx::PhysFSException& e) {
    openError = e.what();
  }
  // Without this check, an empty C++ message would match the empty text that ErrorOf gives for no
  // error, and the comparison would pass for the wrong reason.
  ASSERT_FALSE(openError.empty());
  EXPECT_EQ(ErrorOf("PhysFSFileStream('files/none.txt', PhysFSFileMode.Read)"), openError);
  EXPECT_EQ(ErrorOf("PhysFSFileStream('files/stored.txt', 7)"), "Invalid FileMode specified");
  // The pcall keeps the error so that the stream can be closed before it is raised again. Level 0
  // stops Lua from putting a source position in front, so the text can be compared exactly.
  EXPECT_EQ(ErrorOf("local s = PhysFSFileStream('files/stored.txt', PhysFSFileMode.Read) "
                    "local ok, e = pcall(s.Seek, s, 10, SeekOrigin.Current) s:Close() error(e, 0)"),
            "Only seek origin of \"Begin\" is supported");
}

// The same body, sent plain and compressed at levels 1 and 3, must give identical streams in Lua.
TEST_F(ResourcesBindingsTest, CompressedBodiesReachScriptsAsStreams) {
  // The s suffix keeps the text after the zero byte: the body is 58 bytes, where construction from
  // a plain C string would stop at 46. A binding that treats the body as a C string would fail the
  // length check.
  const std::string text = "a message body, a message body, a message body\0with a zero"s;
  const Bytes body(text.begin(), text.end());
  Env().SetGlobal("plain", body);
  Env().SetGlobal("level1", kx::QuickLZ::Compress(body, 1));
  Env().SetGlobal("level3", kx::QuickLZ::Compress(body, 3));
  for (const char* call : {"PbComPress.ReadRecBuf(plain, false)", "PbComPress.ReadRecBuf(level1, true)",
                           "PbComPress.ReadRecBuf(level3, true)"}) {
    // Reading 8 bytes moves Position to 8, while ToArray still returns the whole body, as it does
    // not depend on the position.
    const auto results = Run(std::string("local s = ") + call + R"(
      local n, head = s:Read('12345678', 0, 8)
      return s.Length, s.Position, s:ToArray(), n, head
    )");
    ASSERT_EQ(results.size(), 5u) << call;
    EXPECT_EQ(results[0].Get<std::int64_t>(), static_cast<std::int64_t>(body.size())) << call;
    EXPECT_EQ(results[1].Get<std::int64_t>(), 8) << call;
    EXPECT_EQ(results[2].Get<std::string>(), text) << call;
    EXPECT_EQ(results[3].Get<std::int64_t>(), 8) << call;
    EXPECT_EQ(results[4].Get<std::string>(), "a messag") << call;
  }
  // A block cut short fails in the script as it fails in C++.
  Bytes cut = kx::QuickLZ::Compress(body, 1);
  // One byte less than the compressor wrote is enough to make the block invalid.
  cut.pop_back();
  std::string cppError;
  try {
    kx::PbComPress::ReadRecBuf(cut, true);
  } catch (const kx::FormatException& e) {
    cppError = e.what();
  }
  // An empty message here would make the comparison with ErrorOf meaningless.
  ASSERT_FALSE(cppError.empty());
  Env().SetGlobal("cut", cut);
  EXPECT_EQ(ErrorOf("PbComPress.ReadRecBuf(cut, true)"), cppError);
  // The buffer has 3 bytes, but offset 2 plus count 5 reaches 7, so the read is refused.
  EXPECT_EQ(ErrorOf("local s = PbComPress.ReadRecBuf(plain, false) s:Read('abc', 2, 5)"),
            "offset and count must lie within the buffer");
}

// Builds a bundle in memory, without the package, and follows its assets until they are unloaded;
// then creates a texture and a sprite directly from Lua.
TEST_F(ResourcesBindingsTest, BundlesTexturesAndSpritesFromScripts) {
  engine::AssetBundleBuilder icons("icons.bundle");
  // The list holds one colour per pixel, 32 for the 8 by 4 texture added below.
  const std::vector<engine::Color32> pixels(8 * 4, engine::Color32(255, 0, 0, 255));
  icons.AddText("ui/title.txt", "Title")
      .AddText("ui/help.txt", "Help")
      .AddTexture("icons/atlas.png", 8, 4, pixels)
      .AddSprite("icons/coin", "icons/atlas.png", engine::Rect(0, 0, 4, 4), {0.0f, 0.0f});
  Env().SetGlobal("bundleBytes", icons.Build());

  // Assets are found by full path or by bare name, so coin finds icons/coin and help finds
  // ui/help.txt. The summary is built before Unload(true), because that call also destroys the
  // assets already loaded from the bundle; afterwards both title and b report IsNull.
  const auto results = Run(R"(
    local b = AssetBundle.LoadFromMemory(bundleBytes)
    local title = b:LoadAsset('ui/title.txt', TextAsset)
    local coin = b:LoadAsset('coin', Sprite)
    local texts = b:LoadAllAssets(TextAsset)
    local names = table.concat(b:GetAllAssetNames(), ',')
    local summary = string.format('%s %d %s %s %d %d %g', title.text, #texts, tostring(b:Contains('help')),
      tostring(b.isStreamedSceneAssetBundle), math.floor(coin.rect.width), coin.texture.width, coin.pivot.x)
    b:Unload(true)
    return summary, names, title:IsNull(), b:IsNull()
  )");
  ASSERT_EQ(results.size(), 4u);
  // Two texts are found, and the sprite is 4 wide although its texture is 8 wide, since rect
  // describes only its part of the atlas.
  EXPECT_EQ(results[0].Get<std::string>(), "Title 2 true false 4 8 0");
  // Names come back in the order in which the assets were added to the builder.
  EXPECT_EQ(results[1].Get<std::string>(), "ui/title.txt,ui/help.txt,icons/atlas.png,icons/coin");
  EXPECT_TRUE(results[2].Get<bool>());
  EXPECT_TRUE(results[3].Get<bool>());

  // Only pixel (1, 1) is written, so the alpha of 0 at (0, 0) shows that a new texture starts out
  // transparent. The texture comparison checks that the sprite refers to the same texture and not
  // to a copy.
  const auto made = Run(R"(
    local t = Texture2D.New(4, 2)
    t:SetPixel(1, 1, Color(1, 0, 0, 1))
    t:Apply()
    local s = Sprite.Create(t, Rect(0, 0, 4, 2), Vector2(0, 0))
    return t:GetPixel(1, 1).r, t:GetPixel(0, 0).a, s.rect.height, s.texture == t, s.pixelsPerUnit
  )");
  ASSERT_EQ(made.size(), 5u);
  EXPECT_EQ(made[0].Get<double>(), 1.0);
  EXPECT_EQ(made[1].Get<double>(), 0.0);
  EXPECT_EQ(made[2].Get<double>(), 2.0);
  EXPECT_TRUE(made[3].Get<bool>());
  // Sprite.Create was given no scale, so this is the default number of pixels per unit.
  EXPECT_EQ(made[4].Get<double>(), 100.0);
  // An 8 by 8 rectangle does not fit a 2 by 2 texture; only the presence of an error is checked,
  // not its text.
  EXPECT_NE(ErrorOf("Sprite.Create(Texture2D.New(2, 2), Rect(0, 0, 8, 8))"), "");
}

}  // namespace
