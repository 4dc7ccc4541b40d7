/*
 * Checks the sound engine and its name hashing through return codes, out parameters, state queries
 * and the engine's own call log. Names become 32-bit ids, and those ids are then used to address
 * banks, events, parameters, switches and states. Most tests run on a fixture that has already
 * started an engine and emptied its log, while the life cycle tests build their own so that they
 * can see it before Init. Asynchronous bank loads follow a fixed order: start the load, wait for
 * the loader thread, then call RenderAudio, which runs the callbacks on the calling thread.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngine.h"

namespace {

using namespace native::sound;

// ---------------------------------------------------------------- ids and result names

TEST(ShortIDGeneratorTest, PinnedFnv1ValuesOfLowerCasedNames) {
  // Pairs a name with its expected id. The two spellings of the UI click event share one id, which
  // shows that case is folded before hashing.
  struct Case {
    const char* name;
    std::uint32_t id;
  };
  // "a" is the published FNV-1 32-bit vector; "" gives the offset basis untouched.
  const Case cases[] = {{"", 2166136261u},         {"a", 84696446u},
                        {"Init", 1355168291u},     {"Init.bnk", 3849858826u},
                        {"Play_UI_Click", 1749424733u}, {"PLAY_ui_click", 1749424733u}};
  for (const Case& c : cases) {
    // Compute must agree with Hash32 here, which holds only while the hash size is 32 bits. A test
    // that changes the size has to put it back.
    EXPECT_EQ(ShortIDGenerator::Hash32(c.name), c.id) << c.name;
    EXPECT_EQ(ShortIDGenerator::Compute(c.name), c.id) << c.name;
  }
}

// The hash size is static state shared by the whole process, so it is restored before the first
// check and no later test hashes with 30 bits. For the click event, h = 1749424733: h >> 30 is 1,
// the low 30 bits are 675682909, and their XOR is 675682908.
TEST(ShortIDGeneratorTest, SmallerHashSizeFoldsIntoThatManyBits) {
  ShortIDGenerator::SetHashSize(30);
  const std::uint32_t folded = ShortIDGenerator::Compute("Play_UI_Click");
  const std::uint32_t capitals = ShortIDGenerator::Compute("PLAY_UI_CLICK");
  ShortIDGenerator::SetHashSize(32);
  EXPECT_EQ(folded, 675682908u);  // (h >> 30) ^ (h & 0x3FFFFFFF)
  EXPECT_EQ(capitals, folded);
  EXPECT_LT(folded, 1u << 30);
  EXPECT_EQ(ShortIDGenerator::HashSize(), 32);
  // Hashing the same name again gives the full-width id, so the smaller size leaves nothing
  // behind.
  EXPECT_EQ(ShortIDGenerator::Compute("Play_UI_Click"), 1749424733u);
}

// Pins the numeric values as well as the names, so reordering the enumerators shows up here. A
// number without a name must give "Unknown" rather than fail.
TEST(SoundResultTest, NamesAndFixedNumbers) {
  EXPECT_EQ(static_cast<int>(Result::Success), 1);
  EXPECT_EQ(static_cast<int>(Result::BankAlreadyLoaded), 69);
  EXPECT_EQ(ResultName(Result::Success), "Success");
  EXPECT_EQ(ResultName(Result::BankAlreadyLoaded), "BankAlreadyLoaded");
  EXPECT_EQ(ResultName(Result::NotInitialized), "NotInitialized");
  EXPECT_EQ(ResultName(static_cast<Result>(12345)), "Unknown");
}

// ---------------------------------------------------------------- fixture

class SoundEngineTest : public ::testing::Test {
 protected:
  // A fatal failure here makes the test framework skip the test body, so fixture tests can rely on
  // a running engine. Clearing the log drops the record of Init itself.
  void SetUp() override {
    ASSERT_EQ(engine.Init(EngineSettings{}), Result::Success);
    engine.ClearCallLog();
  }

  // The last record of the log; the operation under test is the last call in these tests.
  CallRecord Last() const {
    // The local copy keeps the records alive while the last one is copied out. An empty log gives
    // a placeholder that fails the comparisons, because calling back() on an empty container is
    // undefined.
    auto log = engine.CallLog();
    return log.empty() ? CallRecord{Operation::Init, "<empty>", Result::Fail} : log.back();
  }

  // The framework builds a new fixture object for each test, so no engine state passes between
  // tests. The engine outlives the locals of a test body, so callbacks that capture locals by
  // reference must be delivered before the body ends.
  SoundEngine engine;
};

// ---------------------------------------------------------------- life cycle

TEST(SoundEngineLifeCycleTest, InitKeepsSettingsAndRefusesBadOnes) {
  // Built directly rather than through the fixture, whose SetUp would already have used up the
  // first successful Init.
  SoundEngine engine;
  EngineSettings bad;
  bad.memory.maxNumPools = 0;
  EXPECT_EQ(engine.Init(bad), Result::InvalidParameter);
  // Resets the pool count to its default, so the ratio is the only bad value in the next two
  // attempts.
  bad = {};
  bad.platform.lowerEngineDefaultPoolRatioThreshold = 1.5f;
  EXPECT_EQ(engine.Init(bad), Result::InvalidParameter);
  // NaN needs its own case: every ordered comparison with it is false, so a plain test for too
  // small or too large would let it through.
  bad.platform.lowerEngineDefaultPoolRatioThreshold = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(engine.Init(bad), Result::InvalidParameter);
  EXPECT_FALSE(engine.IsInitialized());

  EngineSettings s;
  s.init.defaultPoolSize = 2048u * 1024u;
  s.spatial.maxSoundPropagationDepth = 8;
  s.preparePoolSize = 5120u * 1024u;
  s.gameName = "kxrt";
  ASSERT_EQ(engine.Init(s), Result::Success);
  EXPECT_TRUE(engine.IsInitialized());
  EXPECT_EQ(engine.Settings().init.defaultPoolSize, 2048u * 1024u);
  EXPECT_EQ(engine.Settings().preparePoolSize, 5120u * 1024u);

  // Differs from the running settings in one field, so the check after the refused second Init can
  // tell whether anything was overwritten.
  EngineSettings other = s;
  other.init.defaultPoolSize = 1;
  EXPECT_EQ(engine.Init(other), Result::AlreadyInitialized);
  EXPECT_EQ(engine.Settings().init.defaultPoolSize, 2048u * 1024u);

  auto log = engine.CallLog();
  // Refused calls are logged too: three invalid attempts at indices 0 to 2, the success at 3 and
  // the repeated Init at 4. The queries in between add no records.
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3].op, Operation::Init);
  EXPECT_EQ(log[3].args, "game=kxrt");
  EXPECT_EQ(log[3].result, Result::Success);
  EXPECT_EQ(log[4].result, Result::AlreadyInitialized);
}

// Goes through the calls that need a started engine and expects the same refusal from each. A new
// operation should be added here, and the record count further down raised with it.
TEST(SoundEngineLifeCycleTest, EveryCallBeforeInitAnswersNotInitialized) {
  SoundEngine engine;
  BankID bank = 0;
  float value = 0;
  RtpcValueType type = RtpcValueType::Global;
  UniqueID state = 0;
  EXPECT_EQ(engine.Term(), Result::NotInitialized);
  EXPECT_EQ(engine.Suspend(), Result::NotInitialized);
  EXPECT_EQ(engine.WakeupFromSuspend(), Result::NotInitialized);
  EXPECT_EQ(engine.RenderAudio(), Result::NotInitialized);
  EXPECT_EQ(engine.LoadBank("Init.bnk", kDefaultPool, bank), Result::NotInitialized);
  // Shared by both callbacks handed over in this test. It must still be false at the end, since a
  // refused call may not keep its callback.
  bool called = false;
  EXPECT_EQ(engine.LoadBankAsync("Init.bnk", [&](BankID, const void*, Result, MemPoolID, void*) { called = true; },
                                 nullptr, kDefaultPool, bank),
            Result::NotInitialized);
  EXPECT_EQ(engine.UnloadBank("Init.bnk"), Result::NotInitialized);
  // PostEvent returns a playing id and not a result, so a refusal shows as the invalid id. The
  // loop over the log below confirms the reason.
  EXPECT_EQ(engine.PostEvent("Play", kInvalidGameObject), kInvalidPlayingID);
  EXPECT_EQ(engine.StopPlayingID(1), Result::NotInitialized);
  EXPECT_EQ(engine.StopAll(), Result::NotInitialized);
  EXPECT_EQ(engine.RegisterGameObj(7, "x"), Result::NotInitialized);
  EXPECT_EQ(engine.UnregisterGameObj(7), Result::NotInitialized);
  EXPECT_EQ(engine.UnregisterAllGameObj(), Result::NotInitialized);
  EXPECT_EQ(engine.SetPosition(7, {}), Result::NotInitialized);
  EXPECT_EQ(engine.AddDefaultListener(7), Result::NotInitialized);
  EXPECT_EQ(engine.RemoveDefaultListener(7), Result::NotInitialized);
  EXPECT_EQ(engine.SetRTPCValue(1u, 1.0f), Result::NotInitialized);
  EXPECT_EQ(engine.GetRTPCValue(1u, kInvalidGameObject, value, type), Result::NotInitialized);
  EXPECT_EQ(engine.ResetRTPCValue(1u), Result::NotInitialized);
  EXPECT_EQ(engine.SetSwitch(1u, 2u, 7), Result::NotInitialized);
  EXPECT_EQ(engine.GetSwitch(1u, 7, state), Result::NotInitialized);
  EXPECT_EQ(engine.SetState(1u, 2u), Result::NotInitialized);
  EXPECT_EQ(engine.GetState(1u, state), Result::NotInitialized);
  std::uint32_t package = 0;
  EXPECT_EQ(engine.SetCurrentLanguage("English(US)"), Result::NotInitialized);
  EXPECT_EQ(engine.SetBasePath("banks"), Result::NotInitialized);
  EXPECT_EQ(engine.AddBasePath("/data", "Audio/", 1), Result::NotInitialized);
  EXPECT_EQ(engine.LoadFilePackage("a.pck", kDefaultPool, package), Result::NotInitialized);
  EXPECT_EQ(engine.UnloadFilePackage(1), Result::NotInitialized);
  EXPECT_EQ(engine.UnloadAllFilePackages(), Result::NotInitialized);
  EXPECT_EQ(engine.LoadAndDecodeBank("a.bnk", true, kDefaultPool, bank), Result::NotInitialized);
  EXPECT_EQ(engine.PrepareBank(PreparationType::Load, "a.bnk"), Result::NotInitialized);
  EXPECT_EQ(engine.PrepareEvent(PreparationType::Load, {1u}), Result::NotInitialized);
  EXPECT_EQ(engine.ClearPreparedEvents(), Result::NotInitialized);
  EXPECT_EQ(engine.ExecuteActionOnEvent(1u, ActionOnEventType::Stop, 7, 0, 4), Result::NotInitialized);
  EXPECT_EQ(engine.SetMultiplePositions(7, {ObjectTransform{}}, MultiPositionType::MultiSources),
            Result::NotInitialized);
  EXPECT_EQ(engine.SetObjectObstructionAndOcclusion(7, 8, 0.5f, 0.5f), Result::NotInitialized);
  EXPECT_EQ(engine.SetVolumeThreshold(-40.0f), Result::NotInitialized);
  EXPECT_EQ(engine.PostEvent(1u, kInvalidGameObject, kEndOfEventFlag,
                             [&](CallbackType, const EventCallbackInfo&, void*) { called = true; }, nullptr),
            kInvalidPlayingID);
  EXPECT_EQ(engine.ClearBanks(), Result::NotInitialized);
  for (const CallRecord& r : engine.CallLog()) EXPECT_EQ(r.result, Result::NotInitialized) << OperationName(r.op);
  // One record for each call above, the getters included. Reading the log does not add to it.
  EXPECT_EQ(engine.CallLog().size(), 39u);
  // Gives a wrongly queued callback one more chance to run before the flag is checked.
  EXPECT_EQ(engine.RenderAudio(), Result::NotInitialized);
  EXPECT_FALSE(called);
}

// Covers suspending as well as the reset done by Term. Rendering while suspended still succeeds
// and still counts as a frame.
TEST_F(SoundEngineTest, SuspendWakeRenderAndTermForgetEverything) {
  EXPECT_EQ(engine.Suspend(), Result::Success);
  EXPECT_TRUE(engine.IsSuspended());
  EXPECT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(engine.WakeupFromSuspend(), Result::Success);
  EXPECT_FALSE(engine.IsSuspended());
  EXPECT_EQ(engine.RenderAudio(), Result::Success);
  // One frame was rendered while suspended and one after waking.
  EXPECT_EQ(engine.RenderedFrames(), 2u);

  BankID bank = 0;
  // From here one item of each kind is stored: a bank, an object, a state, a parameter and a
  // playing event. That gives Term something to forget in each of them.
  ASSERT_EQ(engine.LoadBank("Init.bnk", kDefaultPool, bank), Result::Success);
  ASSERT_EQ(engine.RegisterGameObj(5, "five"), Result::Success);
  ASSERT_EQ(engine.SetState(1u, 2u), Result::Success);
  ASSERT_EQ(engine.SetRTPCValue(3u, 0.5f), Result::Success);
  ASSERT_NE(engine.PostEvent("Play", 5), kInvalidPlayingID);

  EXPECT_EQ(engine.Term(), Result::Success);
  EXPECT_FALSE(engine.IsInitialized());
  EXPECT_EQ(engine.Term(), Result::NotInitialized);

  // A new start sees none of the old state.
  ASSERT_EQ(engine.Init(EngineSettings{}), Result::Success);
  UniqueID state = 0;
  float value = 0;
  RtpcValueType type = RtpcValueType::Global;
  EXPECT_FALSE(engine.IsBankLoaded(bank));
  EXPECT_FALSE(engine.IsRegistered(5));
  EXPECT_TRUE(engine.PlayingInstances().empty());
  EXPECT_EQ(engine.GetState(1u, state), Result::IdNotFound);
  // A forgotten parameter still answers Success and reports its type as Default, whereas a
  // forgotten state answers IdNotFound.
  EXPECT_EQ(engine.GetRTPCValue(3u, kInvalidGameObject, value, type), Result::Success);
  EXPECT_EQ(type, RtpcValueType::Default);
  EXPECT_EQ(engine.RenderedFrames(), 0u);
}

// ---------------------------------------------------------------- banks

TEST_F(SoundEngineTest, SynchronousBanksByName) {
  BankID id = 0;
  EXPECT_EQ(engine.LoadBank("Init.bnk", kDefaultPool, id), Result::Success);
  // The bank id is the hash of the whole name, extension included.
  EXPECT_EQ(id, ShortIDGenerator::Hash32("Init.bnk"));
  BankID again = 0;
  // Differs only in case, so it hashes to the same id. The refusal still writes that id to the out
  // parameter.
  EXPECT_EQ(engine.LoadBank("INIT.bnk", kDefaultPool, again), Result::BankAlreadyLoaded);
  EXPECT_EQ(again, id);
  EXPECT_EQ(engine.LoadedBanks(), std::vector<BankID>{id});
  // The log keeps the spelling the caller used, not the lower-cased form, and prints the default
  // pool as -1.
  EXPECT_EQ(Last().args, "name=INIT.bnk pool=-1");
  EXPECT_EQ(Last().result, Result::BankAlreadyLoaded);

  // One unload is enough after two load attempts, because the refused second load does not add a
  // reference.
  EXPECT_EQ(engine.UnloadBank("Init.bnk"), Result::Success);
  EXPECT_FALSE(engine.IsBankLoaded(id));
  EXPECT_EQ(engine.UnloadBank(id), Result::BankNotLoaded);
  EXPECT_EQ(Last().op, Operation::UnloadBank);
  EXPECT_EQ(Last().args, "id=" + std::to_string(id));

  // A marker value that shows the out parameter is left alone when the name itself is refused.
  BankID untouched = 77;
  EXPECT_EQ(engine.LoadBank("", kDefaultPool, untouched), Result::InvalidParameter);
  // One character over the limit, the shortest name that must be refused for its length.
  EXPECT_EQ(engine.LoadBank(std::string(SoundEngine::kMaxNameLength + 1, 'b'), kDefaultPool, untouched),
            Result::InvalidParameter);
  EXPECT_EQ(untouched, 77u);
}

TEST_F(SoundEngineTest, BankTotalIsBounded) {
  BankID id = 0;
  // Fills the bank table exactly to its limit. The names differ in their number, and each load
  // must succeed for the next checks to mean anything.
  for (std::size_t i = 0; i < SoundEngine::kMaxBanks; ++i)
    ASSERT_EQ(engine.LoadBank("bank" + std::to_string(i), kDefaultPool, id), Result::Success) << i;
  EXPECT_EQ(engine.LoadBank("one.more", kDefaultPool, id), Result::InsufficientMemory);
  // At full capacity a known bank is still reported as already loaded, so the duplicate check has
  // to come before the capacity check.
  EXPECT_EQ(engine.LoadBank("bank0", kDefaultPool, id), Result::BankAlreadyLoaded);
  ASSERT_EQ(engine.UnloadBank("bank0"), Result::Success);
  EXPECT_EQ(engine.LoadBank("one.more", kDefaultPool, id), Result::Success);
}

// What one callback received, plus the thread it ran on, kept so that the checks can be made after
// rendering.
struct Delivery {
  BankID id;
  Result result;
  MemPoolID pool;
  void* cookie;
  std::thread::id thread;
};

TEST_F(SoundEngineTest, AsyncBankCallbacksCompleteOnLoaderAndArriveInOrderAtRender) {
  std::vector<Delivery> got;
  // Appends without a lock, which is sound only because callbacks run inside RenderAudio on the
  // test's own thread. The memory pointer is expected to be null for banks loaded by name.
  auto callback = [&](BankID id, const void* memory, Result r, MemPoolID pool, void* cookie) {
    EXPECT_EQ(memory, nullptr);
    got.push_back({id, r, pool, cookie, std::this_thread::get_id()});
  };
  // Only the addresses matter: three distinct cookies show which request a delivery belongs to.
  int cookies[3] = {};
  BankID a = 0, b = 0, c = 0;
  ASSERT_EQ(engine.LoadBankAsync("Music.bnk", callback, &cookies[0], kDefaultPool, a), Result::Success);
  ASSERT_EQ(engine.LoadBankAsync("Sfx.bnk", callback, &cookies[1], 3, b), Result::Success);
  // Names the first bank again in different case. The call itself is accepted, and the duplicate
  // is found only when the loader completes it, so BankAlreadyLoaded arrives through the callback.
  ASSERT_EQ(engine.LoadBankAsync("music.BNK", callback, &cookies[2], kDefaultPool, c), Result::Success);
  EXPECT_EQ(a, ShortIDGenerator::Hash32("Music.bnk"));
  EXPECT_EQ(c, a);

  // Blocks until the loader has finished its work, which makes the following checks independent of
  // thread timing. It does not run callbacks.
  engine.WaitForPendingLoads();
  // Loaded by the loader thread, but nothing is delivered before the render step.
  EXPECT_TRUE(engine.IsBankLoaded(a));
  EXPECT_TRUE(engine.IsBankLoaded(b));
  EXPECT_TRUE(got.empty());

  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  ASSERT_EQ(got.size(), 3u);
  const std::thread::id main = std::this_thread::get_id();
  EXPECT_EQ(got[0].id, a);
  EXPECT_EQ(got[0].result, Result::Success);
  EXPECT_EQ(got[0].cookie, &cookies[0]);
  EXPECT_EQ(got[1].id, b);
  // The pool given with the request comes back unchanged in the callback.
  EXPECT_EQ(got[1].pool, 3);
  EXPECT_EQ(got[2].result, Result::BankAlreadyLoaded);
  EXPECT_EQ(got[2].cookie, &cookies[2]);
  for (const Delivery& d : got) EXPECT_EQ(d.thread, main);

  // The completions are logged where they happened, in order, before the render that delivered them.
  std::vector<std::string> completions;
  for (const CallRecord& r : engine.CallLog())
    if (r.op == Operation::BankLoadCompletion) completions.push_back(r.args + " " + std::string(ResultName(r.result)));
  EXPECT_EQ(completions, (std::vector<std::string>{"name=Music.bnk Success", "name=Sfx.bnk Success",
                                                   "name=music.BNK BankAlreadyLoaded"}));
  // The log ends with the render, so the completions were recorded while loading and not at
  // delivery.
  EXPECT_EQ(Last().op, Operation::RenderAudio);

  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(got.size(), 3u);  // each callback once
}

// Calls the engine from inside a callback that RenderAudio is running. Holding a non-recursive
// engine lock while delivering would deadlock here.
TEST_F(SoundEngineTest, CallbackMayCallBackIntoTheEngine) {
  std::vector<std::string> order;
  BankID id = 0;
  auto second = [&](BankID, const void*, Result r, MemPoolID, void*) { order.push_back("second " + std::string(ResultName(r))); };
  auto first = [&](BankID, const void*, Result r, MemPoolID, void*) {
    order.push_back("first " + std::string(ResultName(r)));
    BankID inner = 0;
    // Queued during delivery. The render in progress must not pick it up even if the loader
    // finishes it at once, otherwise the order checked below would depend on timing.
    EXPECT_EQ(engine.LoadBankAsync("Second.bnk", second, nullptr, kDefaultPool, inner), Result::Success);
    EXPECT_EQ(engine.UnloadBank("First.bnk"), Result::Success);
  };
  ASSERT_EQ(engine.LoadBankAsync("First.bnk", first, nullptr, kDefaultPool, id), Result::Success);
  engine.WaitForPendingLoads();
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(order, std::vector<std::string>{"first Success"});  // the inner load waits for the next frame
  engine.WaitForPendingLoads();
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(order, (std::vector<std::string>{"first Success", "second Success"}));
  // The first callback unloaded its own bank, and the later load and render did not bring it back.
  EXPECT_FALSE(engine.IsBankLoaded(id));
}

// Stops the engine while loads may still be running, without waiting first. How many complete
// depends on the loader's progress, so the test fixes the total and the allowed results but not
// the split between them.
TEST_F(SoundEngineTest, TermDeliversEveryQueuedCallbackOnce) {
  const std::thread::id main = std::this_thread::get_id();
  std::vector<Result> results;
  auto callback = [&](BankID, const void*, Result r, MemPoolID, void*) {
    // Term also delivers on the thread that called it, so the result list needs no lock here
    // either.
    EXPECT_EQ(std::this_thread::get_id(), main);
    results.push_back(r);
  };
  BankID id = 0;
  for (int i = 0; i < 50; ++i)
    ASSERT_EQ(engine.LoadBankAsync("b" + std::to_string(i), callback, nullptr, kDefaultPool, id), Result::Success);
  ASSERT_EQ(engine.Term(), Result::Success);
  // Each load either completed before the stop or was cancelled; none is lost or doubled.
  ASSERT_EQ(results.size(), 50u);
  for (Result r : results) EXPECT_TRUE(r == Result::Success || r == Result::Cancelled) << ResultName(r);
  engine.WaitForPendingLoads();  // returns at once: nothing is pending any more
}

// ---------------------------------------------------------------- events

TEST_F(SoundEngineTest, EventsPostedByNameOrIdGivePlayingIds) {
  ASSERT_EQ(engine.RegisterGameObj(10, "hero"), Result::Success);
  const PlayingID byName = engine.PostEvent("Play_UI_Click", 10);
  // The lower-case hash names the same event as the post above, yet each post gets its own playing
  // id.
  const PlayingID byId = engine.PostEvent(ShortIDGenerator::Hash32("play_ui_click"), 10);
  // Posts without a game object. The log writes this as "object=none".
  const PlayingID global = engine.PostEvent(42u, kInvalidGameObject);
  ASSERT_NE(byName, kInvalidPlayingID);
  ASSERT_NE(byId, kInvalidPlayingID);
  ASSERT_NE(global, kInvalidPlayingID);
  EXPECT_NE(byName, byId);
  auto playing = engine.PlayingInstances();
  ASSERT_EQ(playing.size(), 3u);
  EXPECT_EQ(playing[byName].eventID, 1749424733u);
  EXPECT_EQ(playing[byName].gameObject, 10u);
  EXPECT_EQ(playing[byId].eventID, 1749424733u);
  EXPECT_EQ(playing[global].gameObject, kInvalidGameObject);
  EXPECT_EQ(Last().args, "event=42 object=none playing=" + std::to_string(global));

  // Object 11 was never registered. The returned id is the same for each kind of refusal, so the
  // log is what tells an unknown object from a bad event.
  EXPECT_EQ(engine.PostEvent("Play", 11), kInvalidPlayingID);
  EXPECT_EQ(Last().result, Result::UnknownObject);
  EXPECT_EQ(engine.PostEvent(0u, 10), kInvalidPlayingID);
  EXPECT_EQ(Last().result, Result::InvalidParameter);
  EXPECT_EQ(engine.PostEvent("", 10), kInvalidPlayingID);
  EXPECT_EQ(Last().result, Result::InvalidParameter);

  EXPECT_EQ(engine.StopPlayingID(byName), Result::Success);
  EXPECT_FALSE(engine.IsPlaying(byName));
  // Stopping removes the instance, so a second stop no longer finds it.
  EXPECT_EQ(engine.StopPlayingID(byName), Result::IdNotFound);
  EXPECT_EQ(Last().args, "playing=" + std::to_string(byName));

  ASSERT_EQ(engine.RegisterGameObj(20), Result::Success);
  const PlayingID other = engine.PostEvent(7u, 20);
  // Stops only what plays on object 10. The instance on object 20 and the one without an object go
  // on.
  EXPECT_EQ(engine.StopAll(10), Result::Success);
  EXPECT_FALSE(engine.IsPlaying(byId));
  EXPECT_TRUE(engine.IsPlaying(other));
  EXPECT_TRUE(engine.IsPlaying(global));
  // Unregistering an object also ends what was playing on it.
  EXPECT_EQ(engine.UnregisterGameObj(20), Result::Success);
  EXPECT_FALSE(engine.IsPlaying(other));
  EXPECT_EQ(engine.StopAll(), Result::Success);
  EXPECT_TRUE(engine.PlayingInstances().empty());
}

// At the limit a new post succeeds and the oldest instance is dropped, unlike the bank table,
// which refuses new entries when full.
TEST_F(SoundEngineTest, PlayingInstancesAreBoundedOldestFirst) {
  const PlayingID first = engine.PostEvent(1u, kInvalidGameObject);
  PlayingID lastID = first;
  // Starts at 1 because the first instance is already posted, so the loop ends with the table
  // exactly full and nothing dropped yet.
  for (std::size_t i = 1; i < SoundEngine::kMaxPlayingInstances; ++i) lastID = engine.PostEvent(1u, kInvalidGameObject);
  EXPECT_TRUE(engine.IsPlaying(first));
  const PlayingID extra = engine.PostEvent(1u, kInvalidGameObject);
  EXPECT_NE(extra, kInvalidPlayingID);
  EXPECT_FALSE(engine.IsPlaying(first));
  EXPECT_TRUE(engine.IsPlaying(lastID));
  EXPECT_EQ(engine.PlayingInstances().size(), SoundEngine::kMaxPlayingInstances);
}

// ---------------------------------------------------------------- game objects and listeners

TEST_F(SoundEngineTest, GameObjectsNamesPositionsAndListeners) {
  // Equals 9223372036854775809, one more than 2^63. It does not fit a signed 64-bit integer, so
  // the logged text would differ if the id were printed as signed.
  constexpr GameObjectID kListener = (GameObjectID{1} << 63) + 1;
  ASSERT_EQ(engine.RegisterGameObj(kListener, "Kestrix.AudioManager"), Result::Success);
  EXPECT_EQ(Last().args, "object=9223372036854775809 name=Kestrix.AudioManager");
  ObjectTransform t;
  // These values have exact binary forms, so the stored floats can be compared with plain
  // equality. The log prints them without trailing zeros.
  t.position = {1.0f, 2.0f, 3.5f};
  t.forward = {1.0f, 0.0f, 0.0f};
  ASSERT_EQ(engine.SetPosition(kListener, t), Result::Success);
  EXPECT_EQ(Last().args, "object=9223372036854775809 position=1,2,3.5");

  // Registering again keeps the placement; a name given replaces the old one, none keeps it.
  ASSERT_EQ(engine.RegisterGameObj(kListener), Result::Success);
  EXPECT_EQ(engine.GameObject(kListener)->name, "Kestrix.AudioManager");
  ASSERT_EQ(engine.RegisterGameObj(kListener, "listener"), Result::Success);
  auto state = engine.GameObject(kListener);
  ASSERT_TRUE(state.has_value());
  EXPECT_EQ(state->name, "listener");
  EXPECT_EQ(state->transform.position.z, 3.5f);
  EXPECT_EQ(state->transform.forward.x, 1.0f);

  // Only one component of the up vector is not finite, yet the whole placement is refused and the
  // stored one stays as it was.
  ObjectTransform bad = t;
  bad.up.y = std::numeric_limits<float>::infinity();
  EXPECT_EQ(engine.SetPosition(kListener, bad), Result::InvalidParameter);
  EXPECT_EQ(engine.GameObject(kListener)->transform.up.y, 1.0f);
  EXPECT_EQ(engine.SetPosition(99, t), Result::UnknownObject);
  EXPECT_EQ(engine.RegisterGameObj(kInvalidGameObject), Result::InvalidParameter);

  // Only a registered object can become a default listener.
  EXPECT_EQ(engine.AddDefaultListener(99), Result::UnknownObject);
  EXPECT_EQ(engine.AddDefaultListener(kListener), Result::Success);
  EXPECT_EQ(engine.DefaultListeners(), std::set<GameObjectID>{kListener});
  EXPECT_EQ(engine.RemoveDefaultListener(kListener), Result::Success);
  EXPECT_EQ(engine.RemoveDefaultListener(kListener), Result::IdNotFound);
  // Takes the role again after the removal above, so that unregistering has a listener entry to
  // clear.
  ASSERT_EQ(engine.AddDefaultListener(kListener), Result::Success);

  // Unregistering takes the listener role with it.
  EXPECT_EQ(engine.UnregisterGameObj(kListener), Result::Success);
  EXPECT_TRUE(engine.DefaultListeners().empty());
  EXPECT_EQ(engine.UnregisterGameObj(kListener), Result::UnknownObject);

  ASSERT_EQ(engine.RegisterGameObj(1), Result::Success);
  ASSERT_EQ(engine.RegisterGameObj(2), Result::Success);
  EXPECT_EQ(engine.UnregisterAllGameObj(), Result::Success);
  EXPECT_FALSE(engine.IsRegistered(1));
  EXPECT_FALSE(engine.IsRegistered(2));
}

// ---------------------------------------------------------------- game parameters, switches, states

TEST_F(SoundEngineTest, GameParametersFallBackFromObjectToGlobalToDefault) {
  // The type argument of GetRTPCValue works both ways: the caller passes the scope to start from,
  // and the call overwrites it with the scope where the value was found. That is why it is set
  // again before the lookups below.
  ASSERT_EQ(engine.RegisterGameObj(3), Result::Success);
  const UniqueID volume = ShortIDGenerator::Hash32("Volume");
  // Starts at -1 so that the 0 expected for an unset parameter must have been written by the call.
  float value = -1.0f;
  RtpcValueType type = RtpcValueType::GameObject;
  ASSERT_EQ(engine.GetRTPCValue(volume, 3, value, type), Result::Success);
  EXPECT_EQ(type, RtpcValueType::Default);
  EXPECT_EQ(value, 0.0f);

  // Set by a lower-case name and read back through the hash of "Volume", which is the same id.
  ASSERT_EQ(engine.SetRTPCValue("volume", 0.25f), Result::Success);  // no object: global
  EXPECT_EQ(Last().args, "rtpc=" + std::to_string(volume) + " value=0.25 object=none");
  type = RtpcValueType::GameObject;
  ASSERT_EQ(engine.GetRTPCValue(volume, 3, value, type), Result::Success);
  EXPECT_EQ(type, RtpcValueType::Global);
  EXPECT_EQ(value, 0.25f);

  // Hides the global 0.25 for object 3 only. A lookup in global scope still returns 0.25.
  ASSERT_EQ(engine.SetRTPCValue(volume, 0.75f, 3), Result::Success);
  type = RtpcValueType::GameObject;
  ASSERT_EQ(engine.GetRTPCValue(volume, 3, value, type), Result::Success);
  EXPECT_EQ(type, RtpcValueType::GameObject);
  EXPECT_EQ(value, 0.75f);
  type = RtpcValueType::Global;
  ASSERT_EQ(engine.GetRTPCValue(volume, kInvalidGameObject, value, type), Result::Success);
  EXPECT_EQ(value, 0.25f);

  // Removes just the object's own value, so the lookup falls back to the global one. Resetting
  // without an object then leaves only the default.
  ASSERT_EQ(engine.ResetRTPCValue(volume, 3), Result::Success);
  type = RtpcValueType::GameObject;
  ASSERT_EQ(engine.GetRTPCValue(volume, 3, value, type), Result::Success);
  EXPECT_EQ(type, RtpcValueType::Global);
  ASSERT_EQ(engine.ResetRTPCValue(volume), Result::Success);
  type = RtpcValueType::Global;
  ASSERT_EQ(engine.GetRTPCValue(volume, kInvalidGameObject, value, type), Result::Success);
  EXPECT_EQ(type, RtpcValueType::Default);

  // Default is an answer and not a scope that can be asked for.
  type = RtpcValueType::Default;
  EXPECT_EQ(engine.GetRTPCValue(volume, 3, value, type), Result::InvalidParameter);
  // Object scope needs an object, so asking for it without one is a bad parameter and not a
  // fallback to global.
  type = RtpcValueType::GameObject;
  EXPECT_EQ(engine.GetRTPCValue(volume, kInvalidGameObject, value, type), Result::InvalidParameter);
  EXPECT_EQ(engine.GetRTPCValue(volume, 4, value, type), Result::UnknownObject);
  EXPECT_EQ(engine.SetRTPCValue(volume, 1.0f, 4), Result::UnknownObject);
  EXPECT_EQ(engine.ResetRTPCValue(volume, 4), Result::UnknownObject);
  EXPECT_EQ(engine.SetRTPCValue(volume, std::nanf("")), Result::InvalidParameter);
}

TEST_F(SoundEngineTest, SwitchesPerObjectAndGlobalStatesByNameOrId) {
  ASSERT_EQ(engine.RegisterGameObj(8), Result::Success);
  ASSERT_EQ(engine.RegisterGameObj(9), Result::Success);
  ASSERT_EQ(engine.SetSwitch("Surface", "Grass", 8), Result::Success);
  UniqueID state = 0;
  ASSERT_EQ(engine.GetSwitch(ShortIDGenerator::Hash32("surface"), 8, state), Result::Success);
  EXPECT_EQ(state, ShortIDGenerator::Hash32("grass"));
  // Object 9 is registered but has no value for this switch group, which is a different answer
  // from the UnknownObject given for object 77 below.
  EXPECT_EQ(engine.GetSwitch(ShortIDGenerator::Hash32("surface"), 9, state), Result::IdNotFound);
  // Sets the same group again by id. The newer value replaces the older, whichever overload stored
  // it.
  ASSERT_EQ(engine.SetSwitch(ShortIDGenerator::Hash32("surface"), 5u, 8), Result::Success);
  ASSERT_EQ(engine.GetSwitch(ShortIDGenerator::Hash32("surface"), 8, state), Result::Success);
  EXPECT_EQ(state, 5u);
  EXPECT_EQ(engine.SetSwitch(1u, 2u, 77), Result::UnknownObject);
  EXPECT_EQ(engine.GetSwitch(1u, 77, state), Result::UnknownObject);

  ASSERT_EQ(engine.SetState("Music", "Battle"), Result::Success);
  EXPECT_EQ(Last().args, "group=3991942870 state=" + std::to_string(ShortIDGenerator::Hash32("battle")));
  ASSERT_EQ(engine.GetState(ShortIDGenerator::Hash32("MUSIC"), state), Result::Success);
  EXPECT_EQ(state, ShortIDGenerator::Hash32("Battle"));
  EXPECT_EQ(engine.GetState(123u, state), Result::IdNotFound);
}

// Parameters, switches and states draw on one shared budget. Replacing a value costs nothing, and
// removing one gives its room back.
TEST_F(SoundEngineTest, StoredValuesAreBoundedInTotalAndFreedWithTheirObject) {
  ASSERT_EQ(engine.RegisterGameObj(1), Result::Success);
  // Half the budget on one object, the other half global.
  for (std::size_t i = 0; i < SoundEngine::kMaxStoredValues / 2; ++i)
    ASSERT_EQ(engine.SetRTPCValue(static_cast<UniqueID>(i), 1.0f, 1), Result::Success) << i;
  // State groups are kept apart from parameter ids, so reusing the same numbers still takes new
  // room and brings the total to the limit.
  for (std::size_t i = 0; i < SoundEngine::kMaxStoredValues / 2; ++i)
    ASSERT_EQ(engine.SetState(static_cast<UniqueID>(i), 1u), Result::Success) << i;
  EXPECT_EQ(engine.SetRTPCValue(999999u, 1.0f), Result::InsufficientMemory);
  // Being registered and already holding values does not help object 1: a new switch group needs a
  // new entry.
  EXPECT_EQ(engine.SetSwitch(1u, 1u, 1), Result::InsufficientMemory);
  EXPECT_EQ(engine.SetState(999999u, 1u), Result::InsufficientMemory);
  EXPECT_EQ(engine.SetState(0u, 2u), Result::Success);  // changing a held value needs no room
  EXPECT_EQ(engine.SetRTPCValue(0u, 2.0f, 1), Result::Success);

  // Frees the half of the budget held by this object, which makes room for the global value that
  // was refused above.
  ASSERT_EQ(engine.UnregisterGameObj(1), Result::Success);
  EXPECT_EQ(engine.SetRTPCValue(999999u, 1.0f), Result::Success);
  ASSERT_EQ(engine.ResetRTPCValue(999999u), Result::Success);
  EXPECT_EQ(engine.SetState(999999u, 1u), Result::Success);
}

// ---------------------------------------------------------------- injected results and the log

TEST_F(SoundEngineTest, InjectedResultsAnswerWithoutChangingState) {
  ASSERT_EQ(engine.RegisterGameObj(4), Result::Success);
  BankID id = 0;

  // Without a count, an injected result answers one call and is then used up. The real operation
  // is not carried out, so the bank stays unloaded.
  engine.InjectResult(Operation::LoadBank, Result::InsufficientMemory);
  EXPECT_EQ(engine.LoadBank("Init.bnk", kDefaultPool, id), Result::InsufficientMemory);
  EXPECT_FALSE(engine.IsBankLoaded(ShortIDGenerator::Hash32("Init.bnk")));
  EXPECT_EQ(Last().result, Result::InsufficientMemory);
  EXPECT_EQ(engine.LoadBank("Init.bnk", kDefaultPool, id), Result::Success);  // once only

  engine.InjectResult(Operation::PostEvent, Result::Fail);
  EXPECT_EQ(engine.PostEvent("Play", 4), kInvalidPlayingID);
  EXPECT_EQ(Last().result, Result::Fail);
  EXPECT_TRUE(engine.PlayingInstances().empty());

  // A count of -1 keeps the result in force until the injections are cleared.
  engine.InjectResult(Operation::SetState, Result::Fail, -1);
  EXPECT_EQ(engine.SetState(1u, 1u), Result::Fail);
  EXPECT_EQ(engine.SetState(1u, 1u), Result::Fail);
  UniqueID state = 0;
  EXPECT_EQ(engine.GetState(1u, state), Result::IdNotFound);
  engine.ClearInjectedResults();
  EXPECT_EQ(engine.SetState(1u, 1u), Result::Success);

  // A failed Term must leave the engine running, since the rest of the test goes on using it.
  engine.InjectResult(Operation::Term, Result::Fail);
  EXPECT_EQ(engine.Term(), Result::Fail);
  EXPECT_TRUE(engine.IsInitialized());

  engine.InjectResult(Operation::UnregisterGameObj, Result::Fail);
  EXPECT_EQ(engine.UnregisterGameObj(4), Result::Fail);
  EXPECT_TRUE(engine.IsRegistered(4));
}

TEST_F(SoundEngineTest, InjectedAsyncFailuresReachTheCallback) {
  std::vector<Result> results;
  auto callback = [&](BankID, const void*, Result r, MemPoolID, void*) { results.push_back(r); };
  BankID id = 0;
  // Fails the call itself, before anything is queued, so there is no callback to expect.
  engine.InjectResult(Operation::LoadBankAsync, Result::InsufficientMemory);
  EXPECT_EQ(engine.LoadBankAsync("A.bnk", callback, nullptr, kDefaultPool, id), Result::InsufficientMemory);

  // Fails the loader's completion instead. The request is accepted and the failure arrives through
  // the callback. Loads complete in request order, so A.bnk uses up the injected result and B.bnk
  // succeeds.
  engine.InjectResult(Operation::BankLoadCompletion, Result::Fail);
  ASSERT_EQ(engine.LoadBankAsync("A.bnk", callback, nullptr, kDefaultPool, id), Result::Success);
  ASSERT_EQ(engine.LoadBankAsync("B.bnk", callback, nullptr, kDefaultPool, id), Result::Success);
  engine.WaitForPendingLoads();
  ASSERT_EQ(engine.RenderAudio(), Result::Success);
  // The refused immediate call never calls back; the injected completion fails the first load only.
  EXPECT_EQ(results, (std::vector<Result>{Result::Fail, Result::Success}));
  EXPECT_FALSE(engine.IsBankLoaded(ShortIDGenerator::Hash32("A.bnk")));
  EXPECT_TRUE(engine.IsBankLoaded(ShortIDGenerator::Hash32("B.bnk")));

  // The finished load has to stay queued when rendering fails, or its callback would be lost.
  engine.InjectResult(Operation::RenderAudio, Result::Fail);
  ASSERT_EQ(engine.LoadBankAsync("C.bnk", callback, nullptr, kDefaultPool, id), Result::Success);
  engine.WaitForPendingLoads();
  EXPECT_EQ(engine.RenderAudio(), Result::Fail);
  EXPECT_EQ(results.size(), 2u);  // a failed render delivers nothing ...
  EXPECT_EQ(engine.RenderAudio(), Result::Success);
  EXPECT_EQ(results.size(), 3u);  // ... the next one does
}

TEST_F(SoundEngineTest, CallLogKeepsTheNewestRecords) {
  // These ids are not playing, but refused calls are logged as well, so this is a cheap way to
  // overfill the log. With five records too many, ids 0 to 4 drop out and the oldest one left is
  // 5.
  for (std::size_t i = 0; i < SoundEngine::kMaxCallLog + 5; ++i) engine.StopPlayingID(static_cast<PlayingID>(i));
  auto log = engine.CallLog();
  ASSERT_EQ(log.size(), SoundEngine::kMaxCallLog);
  EXPECT_EQ(log.front().args, "playing=5");
  EXPECT_EQ(log.back().args, "playing=" + std::to_string(SoundEngine::kMaxCallLog + 4));
  EXPECT_EQ(OperationName(log.back().op), "StopPlayingID");
  // Clearing is itself not logged, so the log is really empty afterwards.
  engine.ClearCallLog();
  EXPECT_TRUE(engine.CallLog().empty());
}

}  // namespace
