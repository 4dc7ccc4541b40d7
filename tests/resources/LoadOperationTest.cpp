// Asynchronous loads: reads completing over frames, the load operations and their states, the
// per-frame callback budget on a fake clock, scene loads; an operation whose bundle cannot be read
// completes with no asset on the next frame instead of waiting for ever, and a bundle that arrives
// while it is already registered is not registered twice.

#include "resources/LoadAssetOperation.h"
#include "resources/LoadLevelOperation.h"
#include "resources/LoadTask.h"
#include "resources/ResourceManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ResourceTestSupport.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/AssetBundleFile.h"
#include "engine/core/GameObject.h"
#include "engine/assets/SceneManager.h"
#include "engine/core/Task.h"
#include "engine/assets/TextAsset.h"
#include "engine/core/Time.h"
#include "support/ZipPatch.h"

namespace {

using engine::AssetBundle;
using engine::AssetType;
using engine::LogType;
using engine::TextAsset;
using kx::LoadState;
using kx::ResourceManager;

const AssetType kText = AssetType::Of<TextAsset>();

std::string TextOf(engine::Object* asset) {
  auto* text = dynamic_cast<TextAsset*>(asset);
  return text != nullptr ? text->GetText() : "<none>";
}

// Asks the engine's own list rather than the manager's, so a bundle that was loaded twice or never
// unloaded is seen. IsAlive is tested first, which keeps GetName from being called on a destroyed
// object.
int EngineBundlesNamed(const std::string& name) {
  int n = 0;
  for (AssetBundle* b : AssetBundle::GetAllLoadedAssetBundles()) n += engine::Object::IsAlive(b) && b->GetName() == name;
  return n;
}

// What callbacks received, in order.
struct Calls {
  std::vector<std::string> texts;
  // The callback holds a pointer to this object, so a Calls must stay in place and outlive the
  // operations that may still call it.
  kx::LoadOperation::Callback Record() {
    return [this](engine::Object* asset) { texts.push_back(TextOf(asset)); };
  }
};

// Loads synchronously in its Update, which runs after the engine completed a read and before the
// manager's step registered it.
class Loader : public engine::Component {
  KX_COMPONENT(Loader)

 public:
  int GetExecutionOrder() const override { return -100; }
  void Update() override {
    if (!done) text = TextOf(ResourceManager::LoadAsset("ui/common.bundle", "ui/b.txt", kText));
    done = true;
  }
  // Starts as true so that the component does nothing until a test clears it; the next Update then
  // does one load and sets it again.
  bool done = true;
  std::string text;
};

class Waiter : public engine::Component {
  KX_COMPONENT(Waiter)

 public:
  // The operation is taken by value: the coroutine frame then owns a reference that keeps it alive
  // while the task is suspended.
  engine::Task Run(std::shared_ptr<kx::LoadAssetOperation> op) {
    co_await op->Wait();
    resumedAt = engine::Time::FrameCount();
    text = TextOf(op->Asset());
  }
  // -1 means that the task has not passed its wait yet.
  int resumedAt = -1;
  std::string text;
};

class LoadOperationTest : public kxtest::ResourceTest {
 protected:
  // An asset's text equals its own name, so a test can tell from the text which asset arrived. The
  // hero bundle is the one with a dependency, so loading it takes two reads.
  void AddStandardBundles() {
    AddTextBundle("ui/common.bundle", {"ui/a.txt", "ui/b.txt", "ui/c.txt", "ui/d.txt"});
    AddTextBundle("shared/d1.bundle", {"shared/d1.txt"});
    AddTextBundle("heroes/hero.bundle", {"heroes/hero.txt"}, {"shared/d1.bundle"});
  }
};

// ---- completion over frames ----

TEST_F(LoadOperationTest, AnAsyncLoadReadsTheBundleThenTheAssetOnLaterFrames) {
  AddStandardBundles();
  Start();
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("heroes/hero.bundle", "heroes/hero.txt", kText, calls.Record());
  EXPECT_EQ(op->State(), LoadState::WaitAssetBundle);
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 2u);  // the dependency and the bundle
  EXPECT_EQ(ResourceManager::LoadingBundles(), (std::set<std::string>{"heroes/hero.bundle", "shared/d1.bundle"}));
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
  // MoveNext answers true while there is still something to wait for, and false once the main
  // asset is in.
  EXPECT_TRUE(op->MoveNext());

  Frames();  // the reads arrive and are registered; the asset is asked for
  EXPECT_TRUE(ResourceManager::IsLoaded("heroes/hero.bundle"));
  EXPECT_TRUE(ResourceManager::IsLoaded("shared/d1.bundle"));
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);
  EXPECT_EQ(op->State(), LoadState::WaitMainAsset);
  EXPECT_TRUE(calls.texts.empty());

  Frames();
  EXPECT_EQ(calls.texts, std::vector<std::string>{"heroes/hero.txt"});
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_FALSE(op->MoveNext());
  EXPECT_EQ(op->Current(), nullptr);
  EXPECT_EQ(TextOf(op->GetAsset<TextAsset>()), "heroes/hero.txt");
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);
  EXPECT_FALSE(log.Contains("[Async]"));  // stored entries: nothing to say

  // Held until released, with the recorded dependency.
  EXPECT_EQ(ResourceManager::ActiveOperationCount(), 1u);
  // The finished operation is still active and holds the hero bundle, whose record holds
  // shared/d1.bundle, so this collection frees neither. Unload alone merely drops the hold; the
  // next GC does the unloading.
  ResourceManager::GC();
  EXPECT_EQ(ResourceManager::LoadedAssetBundles().size(), 2u);
  op->Unload();
  op->Unload();  // not in the set any more: nothing
  ResourceManager::GC();
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
  Frames(3);
  EXPECT_EQ(calls.texts.size(), 1u);  // once only
}

TEST_F(LoadOperationTest, ARegisteredBundleCompletesInOneStepOnceTheAssetIsThere) {
  AddStandardBundles();
  Start();
  // A synchronous load registers the bundle beforehand, so the asynchronous one has no read to
  // start and goes straight to asking for the asset.
  ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", kText), nullptr);
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/b.txt", kText, calls.Record());
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);
  Frames();  // asks for the asset
  EXPECT_EQ(op->State(), LoadState::WaitMainAsset);
  Frames();  // the engine's request is done before the step: one step finishes it
  EXPECT_EQ(calls.texts, std::vector<std::string>{"ui/b.txt"});
}

TEST_F(LoadOperationTest, TwoLoadsFromOneBundleShareOneRead) {
  AddStandardBundles();
  Start();
  Calls calls;
  auto a = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/a.txt", kText, calls.Record());
  auto b = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/b.txt", kText, calls.Record());
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 1u);
  // The request line is logged once per load, even though the second load joins the read that the
  // first one started.
  EXPECT_EQ(Lines(LogType::Info, "LoadAssetBundleFromVFS: ui/common.bundle").size(), 2u);
  Frames(2);
  EXPECT_EQ(calls.texts, (std::vector<std::string>{"ui/a.txt", "ui/b.txt"}));
  EXPECT_EQ(EngineBundlesNamed("ui/common.bundle"), 1);
}

TEST_F(LoadOperationTest, TheOnePathFormAndAMissingAsset) {
  // The one-path form uses the path as both bundle name and asset name, so the bundle has to be
  // named after its asset.
  AddTextBundle("config/items.xml", {"config/items.xml"});
  AddStandardBundles();
  Start();
  Calls calls;
  auto path = ResourceManager::LoadAssetAsync("config/items.xml", kText, calls.Record());
  // Here the bundle is read without trouble and just the asset is missing. The operation takes the
  // usual two frames and ends with a null asset.
  auto missing = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/none.txt", kText, calls.Record());
  EXPECT_EQ(path->BundleName(), "config/items.xml");
  EXPECT_EQ(path->AssetName(), "config/items.xml");
  Frames(2);
  EXPECT_EQ(calls.texts, (std::vector<std::string>{"config/items.xml", "<none>"}));
  EXPECT_TRUE(missing->IsAllDone());
  EXPECT_EQ(missing->Asset(), nullptr);
}

TEST_F(LoadOperationTest, ACompressedBundleIsReadThroughTheSharedBufferWhenItFits) {
  // Inflating a megabyte can outlast the frame's callback budget on a busy machine; the clock
  // stands still so both loads end within the frames counted below.
  kxtest::FakeTicks ticks;
  // Bundles of exactly 1 MiB and one byte more, both deflated in the package.
  auto sized = [](const std::string& name, std::size_t total) {
    // The table of contents grows with the digits of the payload size: settle the size in a few steps.
    std::size_t payload = total - 200;
    // The size error is added to the payload until it is gone. With 124 bytes of overhead, a
    // payload of 1048376 builds 1048500 bytes, 76 short of 1048576; the next try with 1048452 hits
    // it. Adding total before subtracting size keeps the unsigned sum from wrapping when the build
    // is too large.
    for (;;) {
      engine::AssetBundleBuilder b(name);
      b.AddBytes("blob.bin", std::vector<std::uint8_t>(payload, 7));
      const std::size_t size = b.Build().size();
      if (size == total) return b;
      payload = payload + total - size;
    }
  };
  const engine::AssetBundleBuilder fits = sized("big/fits.bundle", 1048576);
  const engine::AssetBundleBuilder over = sized("big/over.bundle", 1048577);
  // The limit lies between these two sizes, so the rest of the test means nothing unless both are
  // exact to the byte.
  ASSERT_EQ(fits.Build().size(), 1048576u);
  ASSERT_EQ(over.Build().size(), 1048577u);
  AddBundle(fits, {}, /*deflated=*/true);
  AddBundle(over, {}, /*deflated=*/true);
  Start();

  std::vector<std::uint8_t>& shared = kx::LoadTask::BUFFER();
  ASSERT_EQ(shared.size(), 1048576u);
  // A zeroed buffer makes any use visible: the blob is made of sevens, so a bundle inflated into
  // it would leave non-zero bytes.
  std::fill(shared.begin(), shared.end(), 0);
  Calls calls;
  // One byte too large for the shared buffer, this bundle must be inflated elsewhere and leave the
  // zeros alone.
  ResourceManager::LoadAssetAsync("big/over.bundle", "blob.bin", kText, calls.Record());
  EXPECT_TRUE(std::all_of(shared.begin(), shared.end(), [](std::uint8_t b) { return b == 0; }));
  ResourceManager::LoadAssetAsync("big/fits.bundle", "blob.bin", kText, calls.Record());
  EXPECT_TRUE(std::equal(shared.begin(), shared.end(), fits.Build().begin()));
  // The engine copied what it needed: the buffer may be reused before the reads complete.
  std::fill(shared.begin(), shared.end(), 0xEE);

  EXPECT_EQ(Lines(LogType::Warning, "will load from memory"),
            (std::vector<std::string>{"[Async]big/over.bundle will load from memory",
                                      "[Async]big/fits.bundle will load from memory"}));
  Frames(2);
  ASSERT_EQ(calls.texts.size(), 2u);
  EXPECT_EQ(calls.texts[0].size(), calls.texts[1].size() + 1);  // over, then fits
  EXPECT_TRUE(ResourceManager::IsLoaded("big/fits.bundle"));
  EXPECT_TRUE(ResourceManager::IsLoaded("big/over.bundle"));
}

// The engine gets the bytes of this entry only, never what earlier reads left in the shared buffer.
TEST_F(LoadOperationTest, AnEmptyOrShortCompressedEntryIsNotMadeUpFromAnEarlierRead) {
  engine::AssetBundleBuilder whole("ui/whole.bundle");
  whole.AddText("ui/whole.txt", std::string(4000, 'w'));
  const kxtest::Bytes wholeBytes = whole.Build();
  AddBundle(whole, {}, /*deflated=*/true);
  AddEntry("ui/empty.bundle", {}, /*deflated=*/true);
  // The first half of a valid bundle. If the engine were handed more of the shared buffer than was
  // read, the second half left there by the whole bundle would complete it and the load would
  // wrongly succeed.
  AddEntry("ui/cut.bundle", kxtest::Bytes(wholeBytes.begin(), wholeBytes.begin() + static_cast<std::ptrdiff_t>(wholeBytes.size() / 2)),
           /*deflated=*/true);
  AddTextBundle("ui/over.bundle", {"ui/over.txt"}, {}, /*deflated=*/true);
  engine::AssetBundleBuilder noise("ui/noise.bundle");
  noise.AddBytes("ui/noise.bin", kxtest::Noise(1000000));
  AddBundle(noise, {}, /*deflated=*/true);
  // Builds the same bundle again just to learn its true length, which the patched header and the
  // expected error text both need.
  const std::size_t overLength = engine::AssetBundleBuilder("ui/over.bundle").AddText("ui/over.txt", "ui/over.txt").Build().size();
  kxtest::Bytes package = PackageBytes();
  kxtest::DeclareUncompressedSize(package, "ui/over.bundle", static_cast<std::uint32_t>(overLength + 10));
  // Noise hardly compresses, so the entry stays near 1 MB. A ratio of 600 to 1 is within what
  // deflate can reach, so it is the size cap that has to refuse the entry.
  kxtest::DeclareUncompressedSize(package, "ui/noise.bundle", 600000000u);  // 1 MB could inflate to it
  WriteFile(DataFile("main.zip"), package);
  // Initialize is called directly because the patched package has just been written to disk here.
  ResourceManager::Initialize();

  // The whole bundle passes through the shared buffer and is unloaded again: its bytes stay there.
  Calls calls;
  auto first = ResourceManager::LoadAssetAsync("ui/whole.bundle", "ui/whole.txt", kText, calls.Record());
  Frames(2);
  ASSERT_EQ(calls.texts, std::vector<std::string>{std::string(4000, 'w')});
  first->Unload();
  ResourceManager::Clear(true);
  // Must be zero before the loop, which takes any engine bundle of this name as a sign that
  // leftover bytes were used.
  ASSERT_EQ(EngineBundlesNamed("ui/whole.bundle"), 0);

  for (const char* name : {"ui/empty.bundle", "ui/cut.bundle"}) {
    SCOPED_TRACE(name);
    calls.texts.clear();
    auto op = ResourceManager::LoadAssetAsync(name, "ui/whole.txt", kText, calls.Record());
    Frames(2);
    EXPECT_TRUE(op->IsAllDone());
    EXPECT_EQ(calls.texts, std::vector<std::string>{"<none>"});
    EXPECT_FALSE(ResourceManager::IsLoaded(name));
    // The cut entry comes from the whole bundle, so one completed from old bytes would turn up
    // under the whole bundle's name, not its own.
    EXPECT_EQ(EngineBundlesNamed("ui/whole.bundle"), 0);
  }

  // A read that falls short of the declared size, and a declared size above the cap.
  calls.texts.clear();
  ResourceManager::LoadAssetAsync("ui/over.bundle", "ui/over.txt", kText, calls.Record());
  ResourceManager::LoadAssetAsync("ui/noise.bundle", "ui/noise.bin", kText, calls.Record());
  EXPECT_EQ(Lines(LogType::Error, "Error reading "),
            std::vector<std::string>{"Error reading ui/over.bundle " + std::to_string(overLength) + " readed, " +
                                     std::to_string(overLength + 10) + " expected"});
  EXPECT_EQ(Lines(LogType::Error, "Exception too large: ui/noise.bundle declares 600000000 bytes, above the limit of 536870912")
                .size(),
            1u);
  // Both loads are refused inside the call, so no read is pending and a single frame is enough to
  // deliver the callbacks.
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);
  Frames();
  EXPECT_EQ(calls.texts, (std::vector<std::string>{"<none>", "<none>"}));
}

// ---- failures never hang ----

TEST_F(LoadOperationTest, AnUnreadableBundleCompletesTheOperationWithNone) {
  AddStandardBundles();
  Start();
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("ui/missing.bundle", "x.txt", kText, calls.Record());
  EXPECT_TRUE(log.Contains("[Async]ui/missing.bundle file not exists"));
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);
  EXPECT_TRUE(calls.texts.empty());  // never from inside the call
  Frames();
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_EQ(calls.texts, std::vector<std::string>{"<none>"});
  // The failure is reported once, not again on each frame that the manager steps its operations.
  EXPECT_EQ(Lines(LogType::Error, "[Async]ui/missing.bundle failed to load").size(), 1u);
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);

  // A level load of a missing bundle finishes too.
  auto level = ResourceManager::LoadLevelAsync("scenes/none.bundle", false, calls.Record());
  Frames();
  EXPECT_TRUE(level->IsAllDone());
  // Progress reaches 1 even though the load failed, so a loading screen that waits for it does not
  // get stuck.
  EXPECT_EQ(level->progress(), 1.0f);
  EXPECT_EQ(calls.texts.size(), 2u);
}

// An empty name can name no bundle: every form fails as an unreadable bundle does, its callback on
// the next frame rather than never.
TEST_F(LoadOperationTest, AnEmptyNameFailsAtOnceAndItsCallbackRunsOnTheNextFrame) {
  AddStandardBundles();
  Start();
  Calls calls;
  // Held through the base type, so the asset and level operations can be checked in one loop.
  const std::vector<std::shared_ptr<kx::LoadOperation>> ops = {
      ResourceManager::LoadAssetAsync("", "x.txt", kText, calls.Record()),
      ResourceManager::LoadAssetAsync("", kText, calls.Record()),
      ResourceManager::LoadLevelAsync("", false, calls.Record()),
  };
  EXPECT_TRUE(calls.texts.empty());
  Frames();
  for (const auto& op : ops) EXPECT_TRUE(op->IsAllDone());
  EXPECT_EQ(calls.texts, (std::vector<std::string>{"<none>", "<none>", "<none>"}));
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);
}

TEST_F(LoadOperationTest, AReadThatEndsWithoutABundleCompletesAndMayBeTriedAgain) {
  // A stored entry that exists starts a real read, unlike a missing file; the failure appears only
  // when that read ends.
  AddEntry("ui/damaged.bundle", kxtest::Bytes(80, 0x42));  // stored, but not a bundle
  AddStandardBundles();
  Start();
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("ui/damaged.bundle", "x.txt", kText, calls.Record());
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 1u);
  // One frame is enough: the step that finds no bundle also completes the operation, since there
  // is no asset left to ask for.
  Frames();
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_EQ(calls.texts, std::vector<std::string>{"<none>"});
  EXPECT_TRUE(log.Contains("[Async]ui/damaged.bundle finished with no bundle"));
  // The name must leave the loading set after a failure; otherwise the second request would wait
  // for a read that is no longer running.
  EXPECT_TRUE(ResourceManager::LoadingBundles().empty());
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);

  ResourceManager::LoadAssetAsync("ui/damaged.bundle", "x.txt", kText, calls.Record());
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 1u);  // read again
  Frames();
  EXPECT_EQ(calls.texts.size(), 2u);
}

TEST_F(LoadOperationTest, AnUnreadableDependencyIsSkipped) {
  AddTextBundle("heroes/hero.bundle", {"heroes/hero.txt"}, {"shared/gone.bundle"});
  Start();
  Calls calls;
  ResourceManager::LoadAssetAsync("heroes/hero.bundle", "heroes/hero.txt", kText, calls.Record());
  EXPECT_TRUE(log.Contains("[Async]shared/gone.bundle file not exists"));
  // The same two frames as a normal load: the missing dependency is logged, then adds no wait.
  Frames(2);
  EXPECT_EQ(calls.texts, std::vector<std::string>{"heroes/hero.txt"});
}

// ---- the callback budget ----

TEST_F(LoadOperationTest, CallbacksStopForTheFrameOnceTheyPassTenMilliseconds) {
  AddStandardBundles();
  Start();
  ASSERT_NE(ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", kText), nullptr);
  kxtest::FakeTicks ticks;
  Calls calls;
  // The clock moves only inside the callbacks, 4 ms each: 4 and 8 stay within the 10 ms budget, 12
  // passes it. The check follows a callback, so the third still runs and the fourth waits for the
  // next frame.
  for (const char* asset : {"ui/a.txt", "ui/b.txt", "ui/c.txt", "ui/d.txt"}) {
    ResourceManager::LoadAssetAsync("ui/common.bundle", asset, kText, [&](engine::Object* o) {
      calls.texts.push_back(TextOf(o));
      ticks.AdvanceMs(4.0);
    });
  }
  Frames(2);
  EXPECT_EQ(calls.texts, (std::vector<std::string>{"ui/a.txt", "ui/b.txt", "ui/c.txt"}));
  // The logged time is that of the single callback, not the running total.
  EXPECT_EQ(Lines(LogType::Warning, "FireCallback "),
            std::vector<std::string>(3, "FireCallback 4ms \tui/common.bundle"));
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 1u);
  Frames();
  EXPECT_EQ(calls.texts.back(), "ui/d.txt");
  EXPECT_EQ(Lines(LogType::Warning, "FireCallback ").size(), 4u);
}

TEST_F(LoadOperationTest, ShortCallbacksAreNotReportedAndDoNotStopTheStep) {
  AddStandardBundles();
  Start();
  ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", kText);
  kxtest::FakeTicks ticks;
  Calls calls;
  for (const char* asset : {"ui/a.txt", "ui/b.txt", "ui/c.txt", "ui/d.txt"}) {
    ResourceManager::LoadAssetAsync("ui/common.bundle", asset, kText, [&](engine::Object* o) {
      calls.texts.push_back(TextOf(o));
      ticks.AdvanceMs(2.5);  // 10 ms in all: not above the budget
    });
  }
  Frames(2);
  EXPECT_EQ(calls.texts.size(), 4u);
  // Callbacks of 2.5 ms go unreported, whereas those of 4 ms in the test above got a line each.
  EXPECT_EQ(log.Count(LogType::Warning, "FireCallback"), 0);
}

TEST_F(LoadOperationTest, ACallbackThatThrowsRunsOnceAndTheRestGoOnNextFrame) {
  AddStandardBundles();
  Start();
  ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", kText);
  int thrown = 0;
  Calls calls;
  // Requested first, so its exception strikes before the second operation has had its turn in the
  // same step.
  auto bad = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/a.txt", kText, [&](engine::Object*) {
    ++thrown;
    throw std::runtime_error("callback failed");
  });
  bad->SetLoadPriorityAssets(true);  // stays in the list after its callback
  ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/b.txt", kText, calls.Record());
  // The exception ends the step for this frame. It is logged, and the second operation keeps its
  // place in the list instead of being lost.
  Frames(2);
  EXPECT_EQ(thrown, 1);
  EXPECT_TRUE(log.Contains("callback failed"));
  EXPECT_TRUE(calls.texts.empty());
  Frames();
  EXPECT_EQ(calls.texts, std::vector<std::string>{"ui/b.txt"});
  // Leaves room for the three priority passes of the failing operation. The step meets it again on
  // these frames, so its callback must count as spent although it threw.
  Frames(4);
  EXPECT_TRUE(bad->IsAllDone());
  EXPECT_EQ(thrown, 1);
}

// ---- priority passes of an asynchronous load ----

TEST_F(LoadOperationTest, WithPriorityAssetsTheCallbackComesWithTheMainAssetAndThePassesFollow) {
  AddStandardBundles();
  Start();
  ResourceManager::LoadAsset("ui/common.bundle", "ui/a.txt", kText);
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/b.txt", kText, calls.Record());
  // Set after the request but before the first frame, so the operation sees the flag by the time
  // its main asset is done.
  op->SetLoadPriorityAssets(true);
  Frames(2);
  EXPECT_EQ(calls.texts, std::vector<std::string>{"ui/b.txt"});
  EXPECT_TRUE(op->IsMainAssetDone());
  EXPECT_FALSE(op->IsAllDone());
  // Waiting ends with the main asset. Code that needs the priority assets too has to look at
  // IsAllDone instead.
  EXPECT_FALSE(op->MoveNext());
  EXPECT_EQ(op->State(), LoadState::WaitPriority1Asset);
  // Each pass takes one frame here, and the operation stays in the manager's list until the third
  // has ended.
  Frames();
  EXPECT_EQ(op->State(), LoadState::WaitPriority2Asset);
  Frames();
  EXPECT_EQ(op->State(), LoadState::WaitPriority3Asset);
  Frames();
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_EQ(calls.texts.size(), 1u);
  EXPECT_EQ(ResourceManager::LoadingOperationCount(), 0u);
}

TEST_F(LoadOperationTest, AFinishedOperationAndOneAroundARunningSceneLoad) {
  engine::TextAsset* text = engine::Object::New<engine::TextAsset>("given");
  // Wraps an asset that is already there, so the operation is complete from the start and has no
  // bundle name.
  kx::LoadAssetOperation done(text);
  EXPECT_TRUE(done.IsAllDone());
  EXPECT_EQ(done.Asset(), text);
  EXPECT_TRUE(done.BundleName().empty());

  engine::SceneManager::RegisterBuiltInScene("Lobby", [] { engine::GameObject::Create("LobbyRoot"); });
  // With a scene load already running there is no bundle to wait for, so the state begins at the
  // main asset. The test steps this operation by hand through Update(), which returns true once it
  // has finished.
  kx::LoadLevelOperation around(engine::SceneManager::LoadSceneAsync("Lobby"));
  EXPECT_EQ(around.State(), LoadState::WaitMainAsset);
  EXPECT_FALSE(around.Update());
  Frames(2);
  EXPECT_TRUE(around.Update());
  EXPECT_TRUE(around.IsAllDone());
  EXPECT_EQ(around.progress(), 1.0f);
  EXPECT_NE(engine::GameObject::Find("LobbyRoot"), nullptr);
}

// ---- scenes ----

class LevelLoadTest : public LoadOperationTest {
 protected:
  void SetUp() override {
    LoadOperationTest::SetUp();
    // Two scenes in a fixed order let the tests show that only the first one is opened.
    engine::AssetBundleBuilder scenes("scenes/arena.bundle");
    scenes.AddScene("scenes/Arena.scene", R"({"roots": [{"name": "ArenaRoot"}]})")
        .AddScene("scenes/Hud.scene", R"({"roots": [{"name": "HudRoot"}]})");
    AddBundle(scenes, {"shared/d1.bundle"});
    AddTextBundle("shared/d1.bundle", {"shared/d1.txt"});
    engine::AssetBundleBuilder empty("scenes/empty.bundle");
    empty.AddText("readme.txt", "no scenes here");
    AddBundle(empty);
    // Bundles are added before Start(), and the tests of this fixture do not call it again.
    Start();
  }
};

TEST_F(LevelLoadTest, TheFirstSceneOfTheBundleReplacesTheOpenScenes) {
  engine::GameObject::Create("OldRoot");
  int called = 0;
  auto op = ResourceManager::LoadLevelAsync("scenes/arena.bundle", false, [&](engine::Object* asset) {
    ++called;
    // A scene load has no asset object to hand over, so null here does not mean failure.
    EXPECT_EQ(asset, nullptr);
  });
  EXPECT_EQ(op->progress(), 0.0f);
  EXPECT_FALSE(op->IsAdditive());
  Frames();  // bundle registered, scene load started
  EXPECT_EQ(op->State(), LoadState::WaitMainAsset);
  EXPECT_EQ(op->progress(), 0.0f);
  Frames();
  // 0.9 is not the end: the scene is still to be opened, MoveNext stays true, and the operation
  // finishes one frame later.
  EXPECT_FLOAT_EQ(op->progress(), 0.9f);
  EXPECT_TRUE(op->MoveNext());
  Frames();
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_EQ(op->progress(), 1.0f);
  EXPECT_EQ(called, 1);
  EXPECT_NE(engine::GameObject::Find("ArenaRoot"), nullptr);
  EXPECT_EQ(engine::GameObject::Find("HudRoot"), nullptr);  // only the first scene
  EXPECT_EQ(engine::GameObject::Find("OldRoot"), nullptr);
  EXPECT_TRUE(ResourceManager::IsInitialized());  // the holder survives the scene change

  // The level switch's routine: release the operation, then clear.
  op->Unload();
  // The bundle goes while the scene made from it stays open; ArenaRoot has to survive the unload.
  ResourceManager::Clear();
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
  EXPECT_NE(engine::GameObject::Find("ArenaRoot"), nullptr);
}

TEST_F(LevelLoadTest, AnAdditiveLoadKeepsTheOpenScenes) {
  engine::GameObject::Create("OldRoot");
  // No callback is passed; the operation finishes just the same.
  auto op = ResourceManager::LoadLevelAsync("scenes/arena.bundle", true);
  Frames(3);
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_NE(engine::GameObject::Find("ArenaRoot"), nullptr);
  EXPECT_NE(engine::GameObject::Find("OldRoot"), nullptr);
}

TEST_F(LevelLoadTest, ABundleWithoutScenesFinishesWithAnError) {
  int called = 0;
  auto op = ResourceManager::LoadLevelAsync("scenes/empty.bundle", false, [&](engine::Object*) { ++called; });
  // The step that registers the bundle also finds no scene in it and completes the operation at
  // once, callback included.
  Frames();
  EXPECT_TRUE(op->IsAllDone());
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(log.Contains("[Async]scenes/empty.bundle holds no scene"));
}

// ---- GC and clears while reads are under way ----

TEST_F(LoadOperationTest, GcDuringARunningReadIgnoresTheName) {
  AddStandardBundles();
  Start();
  auto op = ResourceManager::LoadAssetAsync("heroes/hero.bundle", "heroes/hero.txt", kText);
  // Both names are in use by the operation but not registered yet. The collection must pass over
  // them without logging an error and without dropping their reads.
  ResourceManager::GC();
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 2u);
  EXPECT_EQ(log.Count(LogType::Error), 0);
  Frames();
  ResourceManager::GC();  // registered now, and in use with its dependency
  EXPECT_EQ(ResourceManager::LoadedAssetBundles().size(), 2u);
  Frames();
  EXPECT_TRUE(op->IsAllDone());
}

TEST_F(LoadOperationTest, ClearDuringAReadUnloadsTheLateBundle) {
  AddStandardBundles();
  Start();
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/a.txt", kText, calls.Record());
  // The clear forgets the operation, but the read goes on. Its bundle turns up later with nobody
  // to use it and has to be unloaded on arrival, or the engine would keep it.
  ResourceManager::Clear();
  Frames(3);
  EXPECT_EQ(EngineBundlesNamed("ui/common.bundle"), 0);
  EXPECT_TRUE(ResourceManager::LoadedAssetBundles().empty());
  EXPECT_TRUE(log.Contains("[Unload]ui/common.bundle"));
  // The dropped operation stays in this state and its callback does not run, so a clear abandons
  // pending loads rather than failing them.
  EXPECT_EQ(op->State(), LoadState::WaitAssetBundle);  // dropped by the clear
  EXPECT_TRUE(calls.texts.empty());

  // After the late bundle is gone the name loads as usual.
  EXPECT_EQ(TextOf(ResourceManager::LoadAsset("ui/common.bundle", "ui/b.txt", kText)), "ui/b.txt");
}

TEST_F(LoadOperationTest, ALoadAfterAClearTakesOverTheRunningRead) {
  AddStandardBundles();
  Start();
  ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/a.txt", kText);
  ResourceManager::Clear();
  Calls calls;
  ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/b.txt", kText, calls.Record());
  // The read left over from before the clear is picked up by the new request, so its bundle is now
  // wanted and must not be unloaded on arrival.
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 1u);
  Frames(2);
  EXPECT_EQ(calls.texts, std::vector<std::string>{"ui/b.txt"});
  EXPECT_EQ(log.Count(LogType::Error), 0);
  EXPECT_EQ(EngineBundlesNamed("ui/common.bundle"), 1);
}

TEST_F(LoadOperationTest, ASyncLoadDuringAReadRegistersTheNameOnce) {
  AddStandardBundles();
  Start();
  Calls calls;
  auto op = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/a.txt", kText, calls.Record());
  // The synchronous load cannot wait for frames, so it finishes the bundle within this call and
  // takes the name out of the loading set.
  engine::Object* b = ResourceManager::LoadAsset("ui/common.bundle", "ui/b.txt", kText);
  EXPECT_EQ(TextOf(b), "ui/b.txt");
  EXPECT_TRUE(ResourceManager::LoadingBundles().empty());
  // Kept to compare identity later: when the first read ends, it must not replace this entry,
  // which may already be in use.
  const kx::LoadedAssetBundle* registered = ResourceManager::LoadedAssetBundles().at("ui/common.bundle").get();
  Frames(3);
  EXPECT_EQ(ResourceManager::LoadedAssetBundles().size(), 1u);
  EXPECT_EQ(ResourceManager::LoadedAssetBundles().at("ui/common.bundle").get(), registered);
  EXPECT_EQ(EngineBundlesNamed("ui/common.bundle"), 1);
  // The asynchronous operation still completes, using the bundle that the synchronous load
  // registered.
  EXPECT_EQ(calls.texts, std::vector<std::string>{"ui/a.txt"});
}

TEST_F(LoadOperationTest, ASyncLoadTakesAReadThatHasArrived) {
  AddStandardBundles();
  Start();
  Loader* loader = engine::GameObject::Create("Loader")->AddComponent<Loader>();
  ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/a.txt", kText);
  // Armed just before the frame, so the load falls in the gap where the read has ended but its
  // bundle is not registered.
  loader->done = false;
  Frames();
  EXPECT_EQ(loader->text, "ui/b.txt");
  // A "[Sync]" line would mean that the bundle had been read from the package again instead of
  // being taken from the finished read.
  EXPECT_FALSE(log.Contains("[Sync]ui/common.bundle"));  // not read a second time
  EXPECT_EQ(log.Count(LogType::Error), 0);
  EXPECT_EQ(ResourceManager::LoadingTaskCount(), 0u);
}

// ---- tasks wait on operations ----

TEST_F(LoadOperationTest, ATaskWaitsForTheMainAsset) {
  AddStandardBundles();
  Start();
  Waiter* waiter = engine::GameObject::Create("Waiter")->AddComponent<Waiter>();
  auto op = ResourceManager::LoadAssetAsync("ui/common.bundle", "ui/c.txt", kText);
  waiter->StartCoroutine(waiter->Run(op));
  Frames();
  // The first frame only brings in the bundle, so the task must still be waiting.
  EXPECT_EQ(waiter->resumedAt, -1);
  Frames();
  EXPECT_EQ(waiter->text, "ui/c.txt");
  EXPECT_EQ(waiter->resumedAt, engine::Time::FrameCount());  // the task phase after the step
}

}  // namespace
