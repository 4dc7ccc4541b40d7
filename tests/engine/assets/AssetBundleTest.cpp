/*
 * Tests how asset bundles are built, loaded, searched, unloaded and refused. Many tests load the
 * bytes of BuildUi from memory, from a file or through an async request, then ask the bundle for
 * assets by path, short name and type. Two bundles of one name can't be loaded together, so a test
 * that loads the same bytes twice unloads in between. A failed load returns null, and the error
 * log tells why. Async requests finish when a frame is run. The tests of damaged input write their
 * tables as text and wrap them with ComposeBundle, which lets them break one thing at a time.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/Component.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/FieldTable.h"
#include "engine/render/Sprite.h"
#include "engine/core/Task.h"
#include "engine/assets/TextAsset.h"
#include "engine/render/Texture2D.h"
#include "engine/core/Time.h"
#include "support/TestSupport.h"
#include "BundleTestSupport.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleBuilder;
using engine::AssetType;
using engine::Color32;
using engine::DataAsset;
using engine::Engine;
using engine::LogType;
using engine::Object;
using engine::Ref;
using engine::Sprite;
using engine::TextAsset;
using engine::Texture2D;
using kxtest::ComposeBundle;
using Bytes = std::vector<std::uint8_t>;

// A plain struct filled from a data record by way of its field table. The record in BuildUi also
// has a key "unknown" that the table doesn't list, and reading the record passes over it.
struct Reward {
  std::string m_name;
  int m_count = 0;
  static const engine::FieldTable<Reward>& Fields() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const auto table = engine::FieldTable<Reward>().Add("m_name", &Reward::m_name).Add("m_count", &Reward::m_count);
    return table;
  }
};

// Two sibling data classes: loading all of one must not create (and awake) the other.
class WaveAsset : public DataAsset {
  KX_DATA_ASSET(WaveAsset, engine::DataAsset)

 public:
  // One counter for the whole family, since the derived classes inherit this function and its
  // static. It outlives a test, which is why SetUp sets it to zero.
  static int& Awakes() {
    static int n = 0;
    return n;
  }
  Object* m_carried = nullptr;

 protected:
  void Awake() override {
    // Runs once for each object created, not for each request: a second load that returns the same
    // object leaves the count alone.
    ++Awakes();
    m_carried = GetReference("asset");
  }
};

// Adds nothing of its own, so only its class tells it from SecondWave, and its objects count in
// the same Awakes.
class FirstWave : public WaveAsset {
  KX_DATA_ASSET(FirstWave, WaveAsset)
};

class SecondWave : public WaveAsset {
  KX_DATA_ASSET(SecondWave, WaveAsset)
};

// Pixel (x, y) of the 2 by 2 texture is at x + 2 * y. So (1, 0) is the green one and (1, 1) the
// last, the only one with alpha 0.
const std::vector<Color32> kPixels = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {9, 9, 9, 0}};

// The order of the entries matters: the texture comes before the text that shares its short name
// "coin", so a request without a type gets the texture. The sprite names its texture by path, and
// the two waves refer to their assets by path or short name together with a type. The tests count
// on seven entries, of which two are texts and three are data.
Bytes BuildUi() {
  AssetBundleBuilder b("ui/common.bundle");
  b.AddText("ui/Strings.txt", "hello")
      .AddTexture("ui/icons/coin.png", 2, 2, kPixels)
      .AddText("ui/text/coin.txt", "a text sharing the texture's short name")
      .AddSprite("ui/icons/coin_sprite", "ui/icons/coin.png", {1, 0, 1, 2}, {0.5f, 0.25f}, 32.0f)
      .AddData("ui/rewards/gold.json", R"({"m_name": "gold", "m_count": 3, "unknown": true})")
      .AddData("ui/waves/one.asset", R"({"asset": {"$asset": "ui/icons/coin_sprite", "type": "Sprite"}})", "FirstWave")
      .AddData("ui/waves/two.asset", R"({"asset": {"$asset": "coin", "type": "Texture2D"}})", "SecondWave");
  return b.Build();
}

// Something to run a coroutine on. The frame stays -1 until the coroutine gets past its wait.
struct Waiter : engine::Component {
  KX_COMPONENT(Waiter)
  int resumedFrame = -1;
};

class AssetBundleTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The table names a data class by a string, so the classes are registered before a bundle that
    // uses them is loaded.
    DataAsset::RegisterClass<WaveAsset>();
    DataAsset::RegisterClass<FirstWave>();
    DataAsset::RegisterClass<SecondWave>();
    WaveAsset::Awakes() = 0;
  }
  kxtest::ScratchDir dir;
};

TEST_F(AssetBundleTest, AssetsByPathOrShortNameAndType) {
  const Bytes bytes = BuildUi();
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->GetName(), "ui/common.bundle");
  EXPECT_FALSE(bundle->IsStreamedSceneAssetBundle());
  EXPECT_TRUE(bundle->GetAllScenePaths().empty());
  EXPECT_EQ(bundle->GetAllAssetNames(),
            (std::vector<std::string>{"ui/Strings.txt", "ui/icons/coin.png", "ui/text/coin.txt", "ui/icons/coin_sprite",
                                      "ui/rewards/gold.json", "ui/waves/one.asset", "ui/waves/two.asset"}));

  auto* text = bundle->LoadAsset<TextAsset>("UI/strings.TXT");  // full path, any case
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->GetText(), "hello");
  EXPECT_EQ(text->GetName(), "Strings");
  EXPECT_EQ(text->GetBytes(), (Bytes{'h', 'e', 'l', 'l', 'o'}));
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("strings"), text);  // short name; the same object again

  // One short name, two types: the type picks.
  auto* texture = bundle->LoadAsset<Texture2D>("coin");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("coin")->GetText(), "a text sharing the texture's short name");
  EXPECT_EQ(bundle->LoadAsset("coin"), texture);  // any type: the first in table order
  // A short name has to match as a whole: "coin" doesn't find "coin_sprite", the only sprite here.
  EXPECT_EQ(bundle->LoadAsset<Sprite>("coin"), nullptr);
  EXPECT_EQ(bundle->LoadAsset("nothing"), nullptr);
  EXPECT_TRUE(bundle->Contains("COIN_SPRITE"));
  EXPECT_FALSE(bundle->Contains("nothing"));
  // An empty name is the caller's mistake and throws, while a name that isn't there just gives
  // null.
  EXPECT_THROW(bundle->LoadAsset(""), engine::ArgumentException);

  EXPECT_EQ(bundle->LoadAllAssets<TextAsset>().size(), 2u);
  EXPECT_EQ(bundle->LoadAllAssets().size(), 7u);
  // The misses above are ordinary answers and log nothing.
  EXPECT_EQ(log.Count(LogType::Error), 0);
}

// Thousands of assets sharing one short name: each full path and path without extension finds its
// own asset in any case, the short name finds the first in table order, and no short name shadows a
// path, whichever comes first in the table.
TEST_F(AssetBundleTest, ManyAssetsOfOneShortNameAndAPathThatIsAnothersShortName) {
  constexpr int kCount = 3000;
  engine::AssetBundleBuilder b("ui/many.bundle");
  for (int i = 0; i < kCount; ++i) b.AddText("Folder" + std::to_string(i) + "/Item.txt", std::to_string(i));
  // This whole path equals the short name of the 3000 assets before it. As a path it has to win,
  // although it comes after them in the table.
  b.AddText("item", "the path");
  // Its short name equals the name of a folder above. That folder is only part of a path, so it
  // must not get in the way.
  b.AddText("other/folder7.txt", "stem folder7");
  const Bytes bytes = b.Build();
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("ITEM")->GetText(), "the path");
  // Every seventh is enough to sample the table from end to end, and it includes 7, the folder
  // whose name is also a short name.
  for (int i = 0; i < kCount; i += 7) {
    SCOPED_TRACE(i);
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("folder" + std::to_string(i) + "/item.TXT")->GetText(), std::to_string(i));
    EXPECT_EQ(bundle->LoadAsset<TextAsset>("FOLDER" + std::to_string(i) + "/item")->GetText(), std::to_string(i));
  }
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("folder7")->GetText(), "stem folder7");  // a short name, no path
  // The folders end at 2999. The path must not fall back to the short name "item", which would
  // find something.
  EXPECT_EQ(bundle->LoadAsset<TextAsset>("folder3000/item"), nullptr);
  EXPECT_FALSE(bundle->Contains("folder3000/item"));
  EXPECT_TRUE(bundle->Contains("Folder2999/ITEM.txt"));
  bundle->Unload(true);

  // Without the asset named by the path, the short name finds the first of its kind.
  engine::AssetBundleBuilder c("ui/few.bundle");
  for (int i = 0; i < 3; ++i) c.AddText("f" + std::to_string(i) + "/item.txt", std::to_string(i));
  AssetBundle* few = AssetBundle::LoadFromMemory(c.Build());
  ASSERT_NE(few, nullptr);
  EXPECT_EQ(few->LoadAsset<TextAsset>("item")->GetText(), "0");
}

TEST_F(AssetBundleTest, TexturesSpritesAndDataRecords) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(BuildUi());
  ASSERT_NE(bundle, nullptr);
  auto* texture = bundle->LoadAsset<Texture2D>("ui/icons/coin.png");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->GetWidth(), 2);
  EXPECT_EQ(texture->GetHeight(), 2);
  EXPECT_EQ(texture->GetPixels32(), kPixels);
  const Color32 topRight = texture->GetPixel32(1, 1);
  EXPECT_EQ(topRight.a, 0);
  EXPECT_EQ(texture->GetPixel32(5, -3).g, 255);  // clamped to (1, 0)
  EXPECT_FLOAT_EQ(texture->GetPixel(0, 0).r, 1.0f);

  auto* sprite = bundle->LoadAsset<Sprite>("coin_sprite");
  ASSERT_NE(sprite, nullptr);
  // The very object loaded above: a sprite's texture comes from the same bundle and is not loaded
  // a second time.
  EXPECT_EQ(sprite->GetTexture(), texture);
  EXPECT_FLOAT_EQ(sprite->GetRect().x, 1.0f);
  EXPECT_FLOAT_EQ(sprite->GetRect().height, 2.0f);
  EXPECT_FLOAT_EQ(sprite->GetNormalizedPivot().y, 0.25f);
  // The normalized pivot times the size of the rect in pixels: 0.25 * 2 = 0.5.
  EXPECT_FLOAT_EQ(sprite->GetPivot().y, 0.5f);
  EXPECT_FLOAT_EQ(sprite->GetPixelsPerUnit(), 32.0f);

  auto* gold = bundle->LoadAsset<DataAsset>("gold");
  ASSERT_NE(gold, nullptr);
  const Reward reward = gold->Get<Reward>();
  EXPECT_EQ(reward.m_name, "gold");
  EXPECT_EQ(reward.m_count, 3);

  // A sibling class's entries are skipped before they are loaded: only FirstWave awakes.
  const std::vector<FirstWave*> first = bundle->LoadAllAssets<FirstWave>();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(WaveAsset::Awakes(), 1);
  EXPECT_EQ(first[0]->m_carried, sprite);  // its reference was resolved before Awake
  EXPECT_EQ(first[0]->GetClassName(), "FirstWave");
  const std::vector<WaveAsset*> all = bundle->LoadAllAssets<WaveAsset>();
  // Asking for the base class takes in both derived ones. The first wave was loaded already and is
  // returned again, so the count of awakes rises by one, not two.
  EXPECT_EQ(all.size(), 2u);
  EXPECT_EQ(WaveAsset::Awakes(), 2);
  // The type can also be picked at run time by its registered name. The line after asks for the
  // common base, which adds the gold record to the two waves.
  EXPECT_EQ(bundle->LoadAllAssets(*AssetType::ByName("SecondWave")).size(), 1u);
  EXPECT_EQ(bundle->LoadAllAssets<DataAsset>().size(), 3u);
}

TEST_F(AssetBundleTest, LoadsFromAFileAtAnOffsetAndFromALongerBuffer) {
  const Bytes bundleBytes = BuildUi();
  // The bytes before and after the bundle are filler with values of their own, so a read from the
  // wrong place meets no bundle header.
  Bytes file(1000 + bundleBytes.size() + 500, 0xCD);  // the bundle sits inside a larger file
  std::fill(file.begin(), file.begin() + 1000, 0xAB);
  std::copy(bundleBytes.begin(), bundleBytes.end(), file.begin() + 1000);
  const std::string path = dir.Write("package.bin", file);

  // The 0 in the middle is the CRC, and zero asks for no check.
  AssetBundle* fromFile = AssetBundle::LoadFromFile(path, 0, 1000);
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(fromFile->LoadAsset<TextAsset>("strings")->GetText(), "hello");
  EXPECT_EQ(fromFile->GetSource(), "file '" + path + "' at offset 1000");
  // Frees the name, or the load from memory below would be refused.
  fromFile->Unload(false);

  Bytes buffer = bundleBytes;
  // The header states the bundle's size, so the bytes after it are ignored.
  buffer.insert(buffer.end(), 4096, 0xEE);  // a shared buffer longer than the bundle
  AssetBundle* fromMemory = AssetBundle::LoadFromMemory(buffer);
  ASSERT_NE(fromMemory, nullptr);
  std::fill(buffer.begin(), buffer.end(), 0);  // the bundle took its own copy
  EXPECT_EQ(fromMemory->LoadAsset<TextAsset>("strings")->GetText(), "hello");

  // Wrong offset: names the file.
  fromMemory->Unload(true);
  // One byte too early, so the header would begin with filler. The error has to give both the file
  // and the offset, since one file can hold several bundles.
  EXPECT_EQ(AssetBundle::LoadFromFile(path, 0, 999), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "file '" + path + "' at offset 999"), 1);
  // An offset of 1 MiB lies past the end of this small file. It has to fail like other bad input,
  // with null.
  EXPECT_EQ(AssetBundle::LoadFromFile(path, 0, 1u << 20), nullptr);
  EXPECT_EQ(AssetBundle::LoadFromFile(dir.File("missing.bin")), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "missing.bin"), 1);
}

TEST_F(AssetBundleTest, CrcIsCheckedWhenGiven) {
  const Bytes bytes = BuildUi();
  const std::uint32_t crc = engine::AssetBundleFile::Crc32(bytes);
  // The well-known check value of CRC-32 for the digits 1 to 9. It ties the function to the
  // standard checksum, which a test against its own output could not do.
  EXPECT_EQ(engine::AssetBundleFile::Crc32(Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}), 0xCBF43926u);
  // The refused load must not leave the name taken, or the load with the right CRC below would
  // fail as well.
  EXPECT_EQ(AssetBundle::LoadFromMemory(bytes, crc + 1), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "CRC mismatch"), 1);
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes, crc);
  ASSERT_NE(bundle, nullptr);
}

TEST_F(AssetBundleTest, ASecondBundleOfTheSameNameIsRefusedWhileTheFirstIsLoaded) {
  const Bytes bytes = BuildUi();
  AssetBundle* first = AssetBundle::LoadFromMemory(bytes);
  ASSERT_NE(first, nullptr);
  const std::string path = dir.Write("ui.bundle", bytes);
  // The file has a different name from the bundle. What counts is the name stored inside, and it
  // is the same.
  EXPECT_EQ(AssetBundle::LoadFromFile(path), nullptr);
  // The message gives both sources, the refused one and the one already loaded, so that the clash
  // can be traced.
  EXPECT_TRUE(log.Contains("The asset bundle 'ui/common.bundle' from file '" + path +
                           "' at offset 0 can't be loaded because another asset bundle with the same name is "
                           "already loaded (from memory)."));
  EXPECT_EQ(AssetBundle::GetAllLoadedAssetBundles(), std::vector<AssetBundle*>{first});
  // Unload(false) gives the name free even though objects loaded from the bundle may live on.
  first->Unload(false);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_NE(AssetBundle::LoadFromFile(path), nullptr);
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysTheLoadedObjects) {
  const Bytes bytes = BuildUi();
  for (const bool unloadAll : {false, true}) {
    SCOPED_TRACE(unloadAll);
    // Held by Ref because the checks ask whether the objects still exist. A raw pointer could not
    // tell that after they are destroyed.
    Ref<AssetBundle> bundle = AssetBundle::LoadFromMemory(bytes);
    ASSERT_TRUE(bundle);
    Ref<TextAsset> text = bundle->LoadAsset<TextAsset>("strings");
    Ref<Sprite> sprite = bundle->LoadAsset<Sprite>("coin_sprite");
    bundle->Unload(unloadAll);
    EXPECT_FALSE(bundle);
    EXPECT_EQ(static_cast<bool>(text), !unloadAll);
    EXPECT_EQ(static_cast<bool>(sprite), !unloadAll);
    if (!unloadAll) {
      EXPECT_EQ(text->GetText(), "hello");
      // The test never asked for the texture. It was loaded for the sprite, and it has to be kept
      // along with it.
      EXPECT_TRUE(sprite->GetTexture() != nullptr);
      // The kept objects are independent of a reload: a fresh load makes fresh objects.
      AssetBundle* again = AssetBundle::LoadFromMemory(bytes);
      ASSERT_NE(again, nullptr);
      EXPECT_NE(again->LoadAsset<TextAsset>("strings"), text.Get());
      // Destroys the objects of this second load only. The text kept from the first belongs to no
      // loaded bundle any more and stays.
      again->Unload(true);
      EXPECT_TRUE(text);
    }
  }
  // A destroyed asset is loaded afresh on the next request.
  AssetBundle* bundle = AssetBundle::LoadFromMemory(bytes);
  TextAsset* text = bundle->LoadAsset<TextAsset>("strings");
  // The bundle remembers what it has loaded. It has to notice that this object is gone, or the
  // next request would return a dangling pointer.
  Object::DestroyImmediate(text);
  TextAsset* fresh = bundle->LoadAsset<TextAsset>("strings");
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(fresh->GetText(), "hello");

  // Destroying the bundle object unregisters it like Unload(false).
  Object::Destroy(bundle);
  Engine::RunFrame(0.016f);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  EXPECT_NE(AssetBundle::LoadFromMemory(bytes), nullptr);
  AssetBundle::UnloadAllAssetBundles(true);
  EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
}

TEST_F(AssetBundleTest, AsyncLoadsCompleteOnTheNextFrame) {
  const Bytes bytes = BuildUi();
  const std::string path = dir.Write("ui.bundle", bytes);
  auto fromFile = AssetBundle::LoadFromFileAsync(path);
  Bytes buffer = bytes;
  // Longer than the bundle, as in the test from a longer buffer above.
  buffer.resize(bytes.size() + 64, 0x11);
  auto fromMemory = AssetBundle::LoadFromMemoryAsync(buffer);
  std::fill(buffer.begin(), buffer.end(), 0);  // reused at once, as the shared read buffer is
  auto missing = AssetBundle::LoadFromFileAsync(dir.File("gone.bundle"));
  int callbacks = 0;
  missing->AddCompletedCallback([&](engine::AsyncOperation&) { ++callbacks; });

  // Nothing is finished before the frame, not even the request whose file doesn't exist. Asking
  // early gives null and doesn't force the load.
  EXPECT_FALSE(fromFile->IsDone());
  EXPECT_FALSE(fromMemory->IsDone());
  EXPECT_FALSE(missing->IsDone());
  EXPECT_EQ(fromFile->GetAssetBundle(), nullptr);

  Engine::RunFrame(0.016f);
  ASSERT_TRUE(fromFile->IsDone());
  ASSERT_TRUE(fromMemory->IsDone());
  ASSERT_TRUE(missing->IsDone());
  // A request that fails completes too, and calls back exactly once. Code waiting for it would
  // otherwise hang.
  EXPECT_EQ(callbacks, 1);
  EXPECT_EQ(missing->GetAssetBundle(), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "gone.bundle"), 1);
  // Both name the same bundle: the file loaded first, the memory copy is refused.
  ASSERT_NE(fromFile->GetAssetBundle(), nullptr);
  EXPECT_EQ(fromMemory->GetAssetBundle(), nullptr);
  EXPECT_EQ(log.Count(LogType::Error, "already loaded"), 1);
  fromFile->GetAssetBundle()->Unload(false);
  // The request doesn't hold on to a dead bundle: after the unload it answers null.
  EXPECT_EQ(fromFile->GetAssetBundle(), nullptr);

  // A memory copy whose caller reused the buffer still loads.
  buffer = bytes;
  // The first request from memory was refused for its name, so it proved nothing about its copy of
  // the bytes. With the name free, this one does.
  auto again = AssetBundle::LoadFromMemoryAsync(buffer);
  buffer.assign(buffer.size(), 0);
  Engine::RunFrame(0.016f);
  ASSERT_NE(again->GetAssetBundle(), nullptr);
  EXPECT_EQ(again->GetAssetBundle()->LoadAsset<TextAsset>("strings")->GetText(), "hello");
}

TEST_F(AssetBundleTest, AsyncAssetRequestsAndAwaitingTasks) {
  AssetBundle* bundle = AssetBundle::LoadFromMemory(BuildUi());
  ASSERT_NE(bundle, nullptr);
  auto one = bundle->LoadAssetAsync<Sprite>("coin_sprite");
  auto all = bundle->LoadAllAssetsAsync(AssetType::Of<TextAsset>());
  // An unknown name is no error: the request completes with no asset. An empty name, next, throws
  // at the call instead of failing a frame later.
  auto none = bundle->LoadAssetAsync("nothing");
  EXPECT_THROW(bundle->LoadAssetAsync(""), engine::ArgumentException);
  EXPECT_FALSE(one->IsDone());

  // A task waits on a request like on any operation.
  Waiter* waiter = engine::GameObject::Create("waiter")->AddComponent<Waiter>();
  auto request = one;
  // The waiter and the request are passed as parameters and not captured. Parameters are copied
  // into the coroutine's frame, while the lambda itself is a temporary that is gone by the time
  // the coroutine resumes. The shared pointer also keeps the request alive during the wait.
  waiter->StartCoroutine([](Waiter* w, std::shared_ptr<engine::AssetBundleRequest> r) -> engine::Task {
    co_await *r;
    w->resumedFrame = engine::Time::FrameCount();
  }(waiter, request));

  Engine::RunFrame(0.016f);
  ASSERT_TRUE(one->IsDone());
  // The request and a direct load give the same object.
  EXPECT_EQ(one->GetAsset<Sprite>(), bundle->LoadAsset<Sprite>("coin_sprite"));
  EXPECT_EQ(all->GetAllAssets().size(), 2u);
  EXPECT_TRUE(none->IsDone());
  EXPECT_EQ(none->GetAsset(), nullptr);
  // The waiting coroutine resumes within the frame that completes the request, not one later.
  EXPECT_EQ(waiter->resumedFrame, engine::Time::FrameCount());

  // The bundle goes away before the request runs: it completes with none.
  auto late = bundle->LoadAssetAsync("strings");
  // Destroys the bundle while the request is pending, so the request has to check that it still
  // exists before using it.
  bundle->Unload(true);
  Engine::RunFrame(0.016f);
  EXPECT_TRUE(late->IsDone());
  EXPECT_EQ(late->GetAsset(), nullptr);
}

TEST_F(AssetBundleTest, RequestsStillCompleteAfterAnEngineReset) {
  const Bytes bytes = BuildUi();
  auto before = AssetBundle::LoadFromMemoryAsync(bytes);
  Engine::Reset();  // forgets the frame handlers and every object
  // The reset removed whatever drove the requests. This one has to hook into the frame loop again;
  // relying on the first hook would leave it waiting for ever.
  auto after = AssetBundle::LoadFromMemoryAsync(bytes);
  Engine::RunFrame(0.016f);
  ASSERT_TRUE(after->IsDone());
  EXPECT_NE(after->GetAssetBundle(), nullptr);
  EXPECT_FALSE(before->IsDone());  // dropped with the engine state it belonged to
}

// ---- damaged input ----

void SetTotal(engine::AssetBundleFile::Header& h) { h.totalSize = 1u << 30; }
// The table starts after the header, so a table as long as the whole bundle ends beyond it.
void SetTocOutside(engine::AssetBundleFile::Header& h) { h.tocSize = h.totalSize; }
// Within the bundle, but on top of the header's own fields.
void SetTocInHeader(engine::AssetBundleFile::Header& h) { h.tocOffset = 8; }
void SetVersion(engine::AssetBundleFile::Header& h) { h.version = 2; }
// The size is 2^64 - 9, so in 64 bits offset + size comes out as offset - 9. A bounds check that
// adds the two would let it through; it has to compare the size with the space left.
void SetHugeToc(engine::AssetBundleFile::Header& h) {
  h.tocSize = ~std::uint64_t{0} - 8;  // offset + size overflows
}
// The total covers the header as well, so it can never be smaller than the header.
void SetTotalBelowHeader(engine::AssetBundleFile::Header& h) { h.totalSize = 16; }

TEST_F(AssetBundleTest, DamagedBundlesFailCleanly) {
  const std::string goodAsset = R"({"path": "a.txt", "type": "TextAsset", "offset": %OFF%, "size": 4})";
  auto toc = [](std::string text) {
    // Every %OFF% becomes the first payload byte's offset; tables here are short enough that the
    // offset has three digits, as many as the placeholder "OFF" it replaces.
    for (std::size_t at; (at = text.find("%OFF%")) != std::string::npos;) text.replace(at, 5, "OFF");
    // The offset depends on the text's length, so it is measured only once the placeholders are as
    // long as the final digits. A text of 120 characters stays at 120 when three letters become
    // three digits. The search is case-sensitive and leaves the key "offset" alone.
    const std::string offset = std::to_string(engine::AssetBundleFile::kHeaderSize + text.size());
    for (std::size_t at; (at = text.find("OFF")) != std::string::npos;) text.replace(at, 3, offset);
    return text;
  };
  struct Case {
    const char* what;
    Bytes bytes;
    const char* message;
  };
  const Bytes good = ComposeBundle(toc(R"({"name": "x", "assets": [)" + goodAsset + "]}"), "data");
  // The undamaged form has to load. Only then does a failure below come from the damage and not
  // from the way the bytes are put together.
  ASSERT_NE(AssetBundle::LoadFromMemory(good), nullptr);
  // The cases use the name "x" too. With this bundle still loaded, a damaged one could be refused
  // for its name, and the list checked after each case would not be empty.
  AssetBundle::UnloadAllAssetBundles(true);

  Bytes badMagic = good;
  badMagic[0] = 'Z';
  // Each row spoils one thing and names part of the message it must cause. The payload "data" has
  // 4 bytes, so a size of 5 is one too many. The size 18446744073709551615 is 2^64 - 1, which
  // wraps offset + size to offset - 1. "A.TXT" repeats "a.txt" because paths are compared without
  // case.
  std::vector<Case> cases = {
      {"empty", {}, "truncated header"},
      {"truncated header", Bytes(good.begin(), good.begin() + 20), "truncated header"},
      {"truncated table", Bytes(good.begin(), good.begin() + 40), "truncated"},
      {"truncated payload", Bytes(good.begin(), good.end() - 1), "truncated"},
      {"bad magic", badMagic, "bad magic"},
      {"version", ComposeBundle(R"({"name": "x"})", "", &SetVersion), "unsupported version 2"},
      {"total beyond the input", ComposeBundle(R"({"name": "x"})", "", &SetTotal), "truncated"},
      {"total below the header", ComposeBundle(R"({"name": "x"})", "", &SetTotalBelowHeader), "below the header"},
      {"table outside", ComposeBundle(R"({"name": "x"})", "", &SetTocOutside), "outside the bundle"},
      {"table inside the header", ComposeBundle(R"({"name": "x"})", "", &SetTocInHeader), "outside the bundle"},
      {"table size overflows", ComposeBundle(R"({"name": "x"})", "", &SetHugeToc), "outside the bundle"},
      {"not JSON", ComposeBundle(R"({"name": "x", )"), "not JSON"},
      {"not an object", ComposeBundle(R"(["x"])"), "not a JSON object"},
      {"no name", ComposeBundle(R"({"assets": []})"), "\"name\" must be a string"},
      {"assets not a list", ComposeBundle(R"({"name": "x", "assets": {}})"), "must be an array"},
      {"unknown type", ComposeBundle(toc(R"({"name": "x", "assets": [{"path": "a", "type": "Mesh", "offset": %OFF%, "size": 0}]})")),
       "unknown type 'Mesh'"},
      {"negative offset", ComposeBundle(R"({"name": "x", "assets": [{"path": "a", "type": "TextAsset", "offset": -1, "size": 0}]})"),
       "non-negative integer"},
      {"payload past the end", ComposeBundle(toc(R"({"name": "x", "assets": [{"path": "a", "type": "TextAsset", "offset": %OFF%, "size": 5}]})"), "data"),
       "outside the payload area"},
      {"payload in the table", ComposeBundle(R"({"name": "x", "assets": [{"path": "a", "type": "TextAsset", "offset": 32, "size": 1}]})"),
       "outside the payload area"},
      {"size overflows", ComposeBundle(toc(R"({"name": "x", "assets": [{"path": "a", "type": "TextAsset", "offset": %OFF%, "size": 18446744073709551615}]})"), "data"),
       "outside the payload area"},
      {"repeated path", ComposeBundle(toc(R"({"name": "x", "assets": [)" + goodAsset + R"(, {"path": "A.TXT", "type": "TextAsset", "offset": %OFF%, "size": 0}]})"), "data"),
       "appears twice"},
      {"scenes and assets", ComposeBundle(toc(R"({"name": "x", "assets": [)" + goodAsset + R"(], "scenes": [{"path": "s", "offset": %OFF%, "size": 0}]})"), "data"),
       "scenes or assets"},
      {"bad manifest", ComposeBundle(R"({"name": "main", "manifest": [{"bundle": "a", "dependencies": [1]}]})"), "not a bundle name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared for each case, so the counts below are about this load alone.
    log.Clear();
    EXPECT_EQ(AssetBundle::LoadFromMemory(c.bytes), nullptr);
    // Exactly one error, with both the source and the reason in it. The general count would show a
    // second message that the other two might miss.
    EXPECT_EQ(log.Count(LogType::Error), 1);
    EXPECT_EQ(log.Count(LogType::Error, "Failed to read the asset bundle from memory: "), 1);
    EXPECT_EQ(log.Count(LogType::Error, c.message), 1) << (log.Entries().empty() ? "" : log.Entries().back().message);
    // A bundle that fails halfway must not stay registered, or its name would be blocked.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  }
  // The asynchronous form fails the same way, on the next frame.
  auto request = AssetBundle::LoadFromMemoryAsync(badMagic);
  Engine::RunFrame(0.016f);
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->GetAssetBundle(), nullptr);
}

// The table is sound, so the bundle as a whole loads. Payloads are read when an asset is asked
// for, and each bad one fails alone.
TEST_F(AssetBundleTest, DamagedPayloadsFailOnlyTheirAsset) {
  // Payloads whose table entries are sound but whose bytes are not.
  std::string payloads;
  // Appends the bytes and returns where they start, counted from the first payload. The table adds
  // the base later.
  auto add = [&](const std::string& bytes) {
    const std::size_t at = payloads.size();
    payloads += bytes;
    return at;
  };
  struct Entry {
    const char* path;
    const char* type;
    std::string bytes;
  };
  // The texture payloads give their length because they contain zero bytes. A string made from the
  // bare literal would end at the first of them.
  const std::vector<Entry> entries = {
      {"short_texture", "Texture2D", std::string("\x02\x00\x00", 3)},
      {"big_texture", "Texture2D", std::string("\x00\x00\x01\x00\x01\x00\x00\x00", 8)},
      {"wrong_pixels", "Texture2D", std::string("\x01\x00\x00\x00\x01\x00\x00\x00\xFF", 9)},
      {"sprite_json", "Sprite", "{nope"},
      {"sprite_no_texture", "Sprite", R"({"texture": "missing", "rect": [0, 0, 1, 1]})"},
      {"template_json", "GameObject", R"({"children": 3})"},
      {"data_json", "DataAsset", "[1, 2]"},
      {"fine", "TextAsset", "ok"},
  };
  std::vector<std::size_t> at;
  for (const Entry& e : entries) at.push_back(add(e.bytes));
  // Offsets count from the bundle's start, so they depend on the table's own length.
  auto makeToc = [&](std::size_t base) {
    std::string toc = R"({"name": "damaged", "assets": [)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
      toc += std::string(i > 0 ? "," : "") + R"({"path": ")" + entries[i].path + R"(", "type": ")" + entries[i].type +
             R"(", "offset": )" + std::to_string(base + at[i]) + R"(, "size": )" +
             std::to_string(entries[i].bytes.size()) + "}";
    }
    return toc + "]}";
  };
  // The offsets are part of the table, and their digits change its length, which in turn moves the
  // offsets. A first table with base 0 gives a length to start from.
  std::string toc = makeToc(0);
  // Builds the table again with the base that its last length implies, until the length stays the
  // same. A larger base never needs fewer digits, so the length only grows and soon settles.
  for (std::string next; (next = makeToc(engine::AssetBundleFile::kHeaderSize + toc.size())).size() != toc.size();) {
    toc = next;
  }
  // The loop ends without keeping the last text, so toc has the right length but may still hold
  // older offsets. Building it once more with that length makes the two agree.
  toc = makeToc(engine::AssetBundleFile::kHeaderSize + toc.size());
  AssetBundle* bundle = AssetBundle::LoadFromMemory(ComposeBundle(toc, payloads));
  ASSERT_NE(bundle, nullptr);
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.path);
    log.Clear();
    Object* asset = bundle->LoadAsset(e.path);
    // The path is a plain character pointer, and comparing it directly would compare addresses.
    // This entry comes last, so it also shows that the seven failures before it did the bundle no
    // harm.
    if (std::string(e.path) == "fine") {
      EXPECT_NE(asset, nullptr);
    } else {
      EXPECT_EQ(asset, nullptr);
      // One message for each failed asset, with its path, also where the cause is another asset,
      // as with the sprite whose texture is missing.
      EXPECT_EQ(log.Count(LogType::Error, std::string("Failed to load the asset '") + e.path + "'"), 1);
    }
  }
}

// The builder applies the loader's rules when something is added, so a mistake shows up at the
// call that made it and not when the bundle is loaded.
TEST_F(AssetBundleTest, BuilderRefusesWhatWouldNotLoad) {
  AssetBundleBuilder b("b");
  b.AddText("a/x.txt", "x");
  // Differs in case only, which is the same path to a bundle.
  EXPECT_THROW(b.AddText("A/X.TXT", "again"), engine::ArgumentException);
  // A 2 by 2 texture needs 4 pixels, and 3 are given.
  EXPECT_THROW(b.AddTexture("t", 2, 2, std::vector<Color32>(3)), engine::ArgumentException);
  EXPECT_THROW(b.AddTexture("t", 0, 1, {}), engine::ArgumentException);
  EXPECT_THROW(b.AddTemplate("tpl", R"({"components": [{"fields": {}}]})"), engine::ArgumentException);
  EXPECT_THROW(b.AddData("d", "[1]"), engine::ArgumentException);
  // The scene itself is not at fault. The builder already holds an asset, and a bundle has either
  // scenes or assets, hence the other exception type.
  EXPECT_THROW(b.AddScene("s", R"({"roots": []})"), engine::InvalidOperationException);
  // The last argument is the pixels per unit, which can't be zero.
  EXPECT_THROW(b.AddSprite("s", "t", {0, 0, 1, 1}, {0.5f, 0.5f}, 0.0f), engine::ArgumentException);
  // The refused calls left nothing behind: only the first text counts.
  EXPECT_EQ(b.AssetCount(), 1u);
  EXPECT_THROW(AssetBundleBuilder(""), engine::ArgumentException);
  // Writing doesn't create missing folders.
  EXPECT_THROW(b.WriteToFile(dir.File("no/such/folder/b.bundle")), engine::IOException);
}

}  // namespace
