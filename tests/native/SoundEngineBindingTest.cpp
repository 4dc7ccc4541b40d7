// The sound engine's engine binding: the callback queue, the reference-counted bank table, scene
// objects and their ids, the listener component, the render and term steps, the logger.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "native/sound/ShortIDGenerator.h"
#include "native/sound/SoundEngineBinding.h"
#include "native/sound/SoundGameObject.h"
#include "native/sound/SoundListener.h"
#include "support/TestSupport.h"

namespace {

using namespace native::sound;
using Binding = SoundEngineBinding;

class SoundBindingTest : public kxtest::EngineTest {
 protected:
  // The engine is reached through static calls and shared by the tests, so whatever an earlier one
  // left is shut down before a new Init. The call log is cleared last, so the tests count just the
  // calls they cause themselves.
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    Binding::Shutdown();
    ASSERT_EQ(Engine().Init(EngineSettings{}), Result::Success);
    Engine().ClearCallLog();
  }
  void TearDown() override {
    Binding::Shutdown();
    kxtest::EngineTest::TearDown();
  }
  static SoundEngine& Engine() { return Binding::Engine(); }
};

TEST(SoundCallbackQueueTest, RunsOnTheCallingThreadInOrderQueuedMeanwhileWaits) {
  SoundCallbackQueue queue;
  std::vector<int> ran;
  std::thread producer([&] {
    for (int i = 0; i < 3; ++i) queue.Enqueue([&ran, i] { ran.push_back(i); });
  });
  // Joined before the next Enqueue, which fixes 0, 1 and 2 ahead of 3. The thread only queues, so
  // ran is touched by the testing thread alone and needs no lock.
  producer.join();
  queue.Enqueue([&] {
    ran.push_back(3);
    queue.Enqueue([&] { ran.push_back(4); });
  });
  queue.Enqueue([] { throw std::runtime_error("callback failed"); });
  queue.Enqueue([&] { ran.push_back(5); });
  engine::LogCapture log;
  // Six callbacks were waiting: three from the thread, then 3, the throwing one and 5. The failed
  // one counts as run, its message goes to the log, and the one after it still runs. The callback
  // queued during the run stays for the next Execute, so a callback that queues itself again
  // cannot keep one Execute going.
  EXPECT_EQ(queue.Execute(), 6u);
  EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 5}));
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_EQ(log.Entries()[0].message, "callback failed");
  EXPECT_EQ(queue.Size(), 1u);
  EXPECT_EQ(queue.Execute(), 1u);
  EXPECT_EQ(ran.back(), 4);
}

TEST_F(SoundBindingTest, BankTableCountsReferencesAndUnloadsOnTheLast) {
  SoundBankTable& banks = Binding::Banks();
  const BankID id = ShortIDGenerator::Hash32("Ui.bnk");
  EXPECT_EQ(banks.LoadBank("Ui.bnk"), Result::Success);
  EXPECT_EQ(banks.LoadBank("Ui.bnk"), Result::Success);
  EXPECT_EQ(banks.RefCount("Ui.bnk"), 2);
  // Counted in the engine's call log, since both LoadBank calls answer Success and the results
  // alone would not show a second load.
  std::size_t loads = 0;
  for (const CallRecord& r : Engine().CallLog()) loads += r.op == Operation::LoadBank ? 1 : 0;
  EXPECT_EQ(loads, 1u);  // the second reference is counted only

  // Takes the count from 2 to 1, so the engine keeps the bank; the next one reaches 0 and unloads
  // it, and a third finds no entry.
  EXPECT_EQ(banks.UnloadBank("Ui.bnk"), Result::Success);
  EXPECT_TRUE(Engine().IsBankLoaded(id));
  EXPECT_EQ(banks.UnloadBank("Ui.bnk"), Result::Success);
  EXPECT_FALSE(Engine().IsBankLoaded(id));
  EXPECT_EQ(banks.RefCount("Ui.bnk"), 0);
  EXPECT_EQ(banks.UnloadBank("Ui.bnk"), Result::IdNotFound);

  // A bank loaded in the engine directly is not the table's to release...
  BankID direct = 0;
  ASSERT_EQ(Engine().LoadBank("Direct.bnk", kDefaultPool, direct), Result::Success);
  EXPECT_EQ(banks.UnloadBank("Direct.bnk"), Result::IdNotFound);
  EXPECT_TRUE(Engine().IsBankLoaded(direct));
  // ...but a reference taken on it (69) is counted, and its last release unloads it.
  EXPECT_EQ(banks.LoadBank("Direct.bnk"), Result::BankAlreadyLoaded);
  EXPECT_EQ(banks.RefCount("Direct.bnk"), 1);

  // A failed load enters nothing.
  Engine().InjectResult(Operation::LoadBank, Result::InsufficientMemory);
  EXPECT_EQ(banks.LoadBank("Fails.bnk"), Result::InsufficientMemory);
  EXPECT_EQ(banks.RefCount("Fails.bnk"), 0);
  EXPECT_EQ(banks.Entries(), (std::map<std::string, int>{{"Direct.bnk", 1}}));

  // Terminating through the binding forgets the table with the engine's banks.
  EXPECT_EQ(Binding::Term(), Result::Success);
  EXPECT_TRUE(banks.Entries().empty());
}

TEST_F(SoundBindingTest, SceneObjectsGetIdsThroughTheHookAndAreRegisteredOnFirstUse) {
  engine::GameObject* go = engine::GameObject::Create("Speaker");
  go->GetTransform()->SetPosition({1.0f, 2.0f, 3.0f});
  // Cast through 32 unsigned bits, so a negative instance id would give its bit pattern, -2
  // becoming 4294967294, without sign extension into a wider id.
  const GameObjectID plain = static_cast<std::uint32_t>(go->GetInstanceID());
  EXPECT_EQ(Binding::GetGameObjectID(go), plain);
  EXPECT_EQ(Binding::GetGameObjectID(nullptr), kInvalidGameObject);

  // The offset of 1000 sets the hook's ids apart from the plain ones, so the checks below show
  // which was used. Answering kInvalidGameObject is how the hook says that an object has no id.
  Binding::SetGameObjectHash([](const engine::GameObject* o) {
    return o->GetName() == "Asset" ? kInvalidGameObject : GameObjectID{1000} + static_cast<GameObjectID>(o->GetInstanceID());
  });
  const GameObjectID id = 1000 + static_cast<GameObjectID>(go->GetInstanceID());
  // The first use of an object does the set-up: besides posting the event, it registers the object
  // under its name with its current position and gives it a SoundGameObject.
  const PlayingID playing = Binding::PostEvent("Play_Hit", go);
  ASSERT_NE(playing, kInvalidPlayingID);
  EXPECT_EQ(Engine().PlayingInstances().at(playing).gameObject, id);
  EXPECT_EQ(Engine().PlayingInstances().at(playing).eventID, ShortIDGenerator::Hash32("Play_Hit"));
  auto state = Engine().GameObject(id);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->name, "Speaker");
  EXPECT_TRUE(state->transform.position.Equals({1.0f, 2.0f, 3.0f}));
  ASSERT_NE(go->GetComponent<SoundGameObject>(), nullptr);

  // Used again, it is neither registered nor given a component twice.
  EXPECT_EQ(Binding::SetSwitch("Surface", "Stone", go), Result::Success);
  EXPECT_EQ(Binding::SetRTPCValue("Speed", 3.0f, go), Result::Success);
  EXPECT_EQ(Binding::SetRTPCValue("Speed", 1.0f, nullptr), Result::Success);  // none: global
  std::size_t registrations = 0;
  for (const CallRecord& r : Engine().CallLog()) registrations += r.op == Operation::RegisterGameObj ? 1 : 0;
  EXPECT_EQ(registrations, 1u);
  EXPECT_EQ(go->GetComponents<SoundGameObject>().size(), 1u);
  // The global value 1, set later, did not replace the object's own 3.
  EXPECT_EQ(Engine().GameObject(id)->rtpcs.at(ShortIDGenerator::Hash32("Speed")), 3.0f);

  // The placement follows the object each frame, sent only when it changed.
  kxtest::Frame();
  // The first frame may still send the placement; with the log cleared after it, the second shows
  // that an unmoved object causes no engine call.
  Engine().ClearCallLog();
  kxtest::Frame();
  EXPECT_TRUE(Engine().CallLog().empty());
  go->GetTransform()->SetPosition({4.0f, 0.0f, 0.0f});
  kxtest::Frame();
  EXPECT_TRUE(Engine().GameObject(id)->transform.position.Equals({4.0f, 0.0f, 0.0f}));

  // An object the hook gives no id posts nothing.
  engine::GameObject* asset = engine::GameObject::Create("Asset");
  EXPECT_EQ(Binding::PostEvent("Play_Hit", asset), kInvalidPlayingID);
  EXPECT_EQ(Binding::SetSwitch("Surface", "Stone", asset), Result::UnknownObject);
  EXPECT_EQ(asset->GetComponent<SoundGameObject>(), nullptr);

  // Destroying the object unregisters it and ends what it plays.
  engine::Object::Destroy(go);
  kxtest::Frame();
  EXPECT_FALSE(Engine().IsRegistered(id));
  EXPECT_FALSE(Engine().IsPlaying(playing));
}

TEST_F(SoundBindingTest, ListenerComponentJoinsTheDefaultListenersWhileEnabled) {
  engine::GameObject* go = engine::GameObject::Create("Listener");
  // With the engine running, the component joins at once, with no frame in between.
  auto* listener = go->AddComponent<SoundListener>();
  const GameObjectID id = Binding::GetGameObjectID(go);
  EXPECT_TRUE(listener->IsListening());
  EXPECT_EQ(Engine().DefaultListeners(), std::set<GameObjectID>{id});
  listener->SetEnabled(false);
  EXPECT_TRUE(Engine().DefaultListeners().empty());
  listener->SetEnabled(true);
  EXPECT_EQ(Engine().DefaultListeners(), std::set<GameObjectID>{id});

  // Added while the engine is stopped, it joins in the first frame the engine runs.
  ASSERT_EQ(Binding::Term(), Result::Success);
  engine::GameObject* early = engine::GameObject::Create("Early");
  auto* waiting = early->AddComponent<SoundListener>();
  // The frame gives the waiting listener its chance to join; with the engine stopped it must stay
  // out. After Init another frame is enough, and nothing has to be called on the component.
  kxtest::Frame();
  EXPECT_FALSE(waiting->IsListening());
  ASSERT_EQ(Engine().Init(EngineSettings{}), Result::Success);
  kxtest::Frame();
  EXPECT_TRUE(waiting->IsListening());
  // Looks for the one id instead of comparing the whole set, as the first listener is still in the
  // scene.
  EXPECT_EQ(Engine().DefaultListeners().count(Binding::GetGameObjectID(early)), 1u);
}

TEST_F(SoundBindingTest, RenderRunsTheQueueAfterTheEnginesCallbacksAndTermFlushesIt) {
  std::vector<std::string> order;
  BankID id = 0;
  // An engine callback that hands its work on through the queue, as the audio layer's do.
  ASSERT_EQ(Engine().LoadBankAsync(
                "Music.bnk",
                [&](BankID, const void*, Result r, MemPoolID, void*) {
                  order.push_back("engine " + std::string(ResultName(r)));
                  Binding::Callbacks().Enqueue([&] { order.push_back("queued"); });
                },
                nullptr, kDefaultPool, id),
            Result::Success);
  // Makes sure the load has finished, so its callback is due at the next render and the order
  // below does not hang on timing.
  Engine().WaitForPendingLoads();
  std::thread other([] { Binding::Callbacks().Enqueue([] {}); });
  other.join();
  // The engine's callbacks run first and the binding's queue after them, so work handed on by an
  // engine callback is done in the same render and not one later.
  EXPECT_EQ(Binding::RenderAudio(), Result::Success);
  EXPECT_EQ(order, (std::vector<std::string>{"engine Success", "queued"}));
  EXPECT_EQ(Binding::Callbacks().Size(), 0u);

  Binding::Callbacks().Enqueue([&] { order.push_back("at term"); });
  // Term runs what is still queued, so the callback is not lost with the engine.
  EXPECT_EQ(Binding::Term(), Result::Success);
  EXPECT_EQ(order.back(), "at term");
  // With the engine stopped the render answers so, and the queue still runs.
  Binding::Callbacks().Enqueue([&] { order.push_back("stopped"); });
  EXPECT_EQ(Binding::RenderAudio(), Result::NotInitialized);
  EXPECT_EQ(order.back(), "stopped");
}

TEST_F(SoundBindingTest, LoggerWritesTheEnginesNoticesOnlyWhenOn) {
  // The <= posts one event more than the engine lets play at once, and that is what draws a
  // notice. The first call leaves the engine full, so in the second every post goes over the
  // bound.
  auto fill = [] {
    for (std::size_t i = 0; i <= SoundEngine::kMaxPlayingInstances; ++i) Engine().PostEvent(1u, kInvalidGameObject);
  };
  fill();
  EXPECT_TRUE(log.Entries().empty());
  Binding::SetupLogger(true);
  EXPECT_TRUE(Binding::IsLogging());
  fill();
  ASSERT_FALSE(log.Entries().empty());
  EXPECT_EQ(log.Entries()[0].type, engine::LogType::Warning);
  // rfind with start 0 tests how the text begins; the playing id after it is left open.
  EXPECT_EQ(log.Entries()[0].message.rfind("Sound engine: too many playing instances: playing id ", 0), 0u);
  EXPECT_EQ(Binding::AddBasePath("/data", "Audio/", 1), Result::Success);
  EXPECT_EQ(Engine().BasePaths().at(0).path, "/data");
}

}  // namespace
