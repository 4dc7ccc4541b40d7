/*
 * Drives the engine frame by frame and checks the exact order in which components, coroutines and
 * phase handlers are called. RecordingComponent writes each callback into one static journal as
 * "tag:Callback", and a test alternates between an action and Take(), which returns the lines
 * since the last call and empties the journal. Awake and OnEnable come at once when a component is
 * added to an active object, while Start waits for the next frame. Destroy only marks an object as
 * dead and leaves the teardown to the end of a frame; DestroyImmediate does it on the spot.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Task.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"
#include "RecordingComponent.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Object;
using kxtest::RecordingComponent;
using Lines = std::vector<std::string>;

// The journal is static and outlives a single test, so it has to be emptied before each one.
class LifeCycleTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    // The base set-up runs first, so lines that it might cause are cleared along with those of the
    // previous test.
    EngineTest::SetUp();
    Journal().clear();
  }
  static Lines& Journal() { return RecordingComponent::Journal(); }
  // Copies before clearing, so each expectation sees only what happened since the previous Take().
  static Lines Take() {
    Lines out = Journal();
    Journal().clear();
    return out;
  }
};

TEST_F(LifeCycleTest, FullOrderFromAddToDestroy) {
  GameObject* go = GameObject::Create("go");
  go->AddComponent<RecordingComponent>("a");
  EXPECT_EQ(Take(), (Lines{"a:Awake", "a:OnEnable"}));  // inside AddComponent

  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"a:Start", "a:Update", "a:LateUpdate"}));
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"a:Update", "a:LateUpdate"}));

  Object::Destroy(go);
  EXPECT_TRUE(Take().empty());  // torn down at the end of the next frame, and no longer updated
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"a:OnDisable", "a:OnDestroy"}));
}

// The handlers are registered in a scrambled order on purpose: the phase decides when one runs,
// not the order of registration.
TEST_F(LifeCycleTest, FrameRunsItsPhasesInOrder) {
  GameObject* go = GameObject::Create("go");
  auto* a = go->AddComponent<RecordingComponent>("a");
  Engine::RunFrame(0.1f);  // started
  Take();
  // The inner lambda keeps just the pointer, which is fine for string literals because they live
  // as long as the program.
  auto note = [](const char* s) { return [s] { RecordingComponent::Journal().push_back(s); }; };
  Engine::AddPhaseHandler(engine::FramePhase::CanvasRebuild, note("canvas"));
  Engine::AddPhaseHandler(engine::FramePhase::Input, note("input"));
  Engine::AddPhaseHandler(engine::FramePhase::JobCompletion, note("jobs"));
  Engine::AddPhaseHandler(engine::FramePhase::EndOfFrame, note("end"));
  Engine::AddPhaseHandler(engine::FramePhase::EarlyUpdate, note("early"));
  // Has no captures, because a coroutine's captures stay in the lambda object and would dangle
  // once that is gone. The bool is a parameter and is copied into the coroutine's own frame.
  auto task = [](bool endOfFrame) -> engine::Task {
    for (;;) {
      if (endOfFrame) {
        co_await engine::WaitForEndOfFrame();
        RecordingComponent::Journal().push_back("task:endOfFrame");
      } else {
        co_await engine::WaitForNextFrame();
        RecordingComponent::Journal().push_back("task:frame");
      }
    }
  };
  a->StartCoroutine(task(false));
  a->StartCoroutine(task(true));
  // The object is dead from here on, so a gets no LateUpdate this frame. Its coroutines still run
  // in their phases, and teardown follows after the end-of-frame handlers.
  a->onUpdate = [](RecordingComponent& self) { Object::Destroy(self.GetGameObject()); };
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"input", "early", "a:Update", "task:frame", "jobs", "canvas", "task:endOfFrame",
                           "end", "a:OnDisable", "a:OnDestroy"}));
  EXPECT_EQ(engine::TaskScheduler::ActiveCount(), 0u);  // the owner's tasks died with it
}

TEST_F(LifeCycleTest, ComponentAddedDuringUpdateStartsNextFrame) {
  GameObject* go = GameObject::Create("go");
  auto* a = go->AddComponent<RecordingComponent>("a");
  Engine::RunFrame(0.1f);
  Take();
  a->onUpdate = [](RecordingComponent& self) {
    self.GetGameObject()->AddComponent<RecordingComponent>("b");
    // Without this, each further Update would add another b.
    self.onUpdate = nullptr;
  };
  Engine::RunFrame(0.1f);
  // b awakes inside the Update of a, but gets neither Start nor LateUpdate in this frame.
  EXPECT_EQ(Take(), (Lines{"a:Update", "b:Awake", "b:OnEnable", "a:LateUpdate"}));
  Engine::RunFrame(0.1f);
  // Start calls come before the first Update of the frame, so b starts before even the older a
  // updates.
  EXPECT_EQ(Take(), (Lines{"b:Start", "a:Update", "b:Update", "a:LateUpdate", "b:LateUpdate"}));
}

TEST_F(LifeCycleTest, InactiveObjectAwakesWhenFirstActivated) {
  GameObject* parent = GameObject::Create("parent");
  GameObject* child = GameObject::Create("child");
  child->GetTransform()->SetParent(parent->GetTransform());
  parent->SetActive(false);
  child->AddComponent<RecordingComponent>("c");
  // A child's own flag is untouched by its parent; only the combined state turns false, and that
  // one decides whether callbacks run.
  EXPECT_FALSE(child->IsActiveInHierarchy());
  EXPECT_TRUE(child->IsActiveSelf());
  Engine::RunFrame(0.1f);
  EXPECT_TRUE(Take().empty());

  parent->SetActive(true);
  // Activation delivers the postponed Awake before SetActive returns, as adding to an active
  // object would have done.
  EXPECT_EQ(Take(), (Lines{"c:Awake", "c:OnEnable"}));
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"c:Start", "c:Update", "c:LateUpdate"}));

  parent->SetActive(false);
  EXPECT_EQ(Take(), (Lines{"c:OnDisable"}));
  Engine::RunFrame(0.1f);
  EXPECT_TRUE(Take().empty());
  parent->SetActive(true);
  EXPECT_EQ(Take(), (Lines{"c:OnEnable"}));  // Awake and Start only once
}

TEST_F(LifeCycleTest, NeverAwokenComponentGetsNoOnDestroy) {
  GameObject* go = GameObject::Create("go");
  go->SetActive(false);
  go->AddComponent<RecordingComponent>("a");
  // The component was added to an inactive object and never had its Awake, so there is nothing for
  // OnDestroy to pair with.
  Object::DestroyImmediate(go);
  EXPECT_TRUE(Take().empty());
}

TEST_F(LifeCycleTest, DisabledComponentIsNotStartedOrUpdated) {
  GameObject* go = GameObject::Create("go");
  auto* a = go->AddComponent<RecordingComponent>("a");
  a->SetEnabled(false);
  // The component was enabled when it was added, so disabling it afterwards still produces the
  // full pair.
  EXPECT_EQ(Take(), (Lines{"a:Awake", "a:OnEnable", "a:OnDisable"}));
  Engine::RunFrame(0.1f);
  EXPECT_TRUE(Take().empty());
  EXPECT_FALSE(a->IsActiveAndEnabled());
  a->SetEnabled(true);
  Engine::RunFrame(0.1f);
  // Start was only postponed: it comes in the first frame that finds the component enabled.
  EXPECT_EQ(Take(), (Lines{"a:OnEnable", "a:Start", "a:Update", "a:LateUpdate"}));
}

TEST_F(LifeCycleTest, UpdatesFollowExecutionOrderThenCreationOrder) {
  GameObject* go = GameObject::Create("go");
  go->AddComponent<RecordingComponent>("first0", 0);
  go->AddComponent<RecordingComponent>("audio", -200);
  GameObject::Create("other")->AddComponent<RecordingComponent>("second0", 0);
  go->AddComponent<RecordingComponent>("late", 100);
  // This frame carries the Awake, OnEnable and Start lines; dropping them leaves the next one with
  // only updates and late updates.
  Engine::RunFrame(0.1f);
  Take();
  Engine::RunFrame(0.1f);
  const Lines lines = Take();
  // All Update calls of a frame precede the LateUpdate calls, so with four components the first
  // four lines are the updates. They sort by order value, -200, 0, 0, 100, and the tie at 0 goes
  // to the one created first, even across objects.
  const Lines updates(lines.begin(), lines.begin() + 4);
  EXPECT_EQ(updates, (Lines{"audio:Update", "first0:Update", "second0:Update", "late:Update"}));
}

TEST_F(LifeCycleTest, ThrowingUpdateIsLoggedAndTheFrameGoesOn) {
  GameObject* go = GameObject::Create("go");
  auto* bad = go->AddComponent<RecordingComponent>("bad");
  go->AddComponent<RecordingComponent>("good");
  bad->onUpdate = [](RecordingComponent&) { throw std::runtime_error("boom in update"); };
  Engine::RunFrame(0.1f);
  EXPECT_EQ(log.Count(engine::LogType::Exception, "boom in update"), 1);
  const Lines lines = Take();
  // The exception costs bad only the rest of that one Update: good still runs, and bad itself gets
  // its LateUpdate in the same frame.
  EXPECT_EQ(lines, (Lines{"bad:Awake", "bad:OnEnable", "good:Awake", "good:OnEnable", "bad:Start", "good:Start",
                          "bad:Update", "good:Update", "bad:LateUpdate", "good:LateUpdate"}));
}

// Fails in the callback that runs inside AddComponent, where an escaping exception would reach the
// caller.
class ThrowingAwake : public engine::Component {
  KX_COMPONENT(ThrowingAwake)
  void Awake() override { throw std::runtime_error("boom in awake"); }
};

TEST_F(LifeCycleTest, ThrowingAwakeStillAttachesAndEnables) {
  using Bad = ThrowingAwake;
  GameObject* go = GameObject::Create("go");
  Bad* bad = go->AddComponent<Bad>();
  ASSERT_NE(bad, nullptr);
  // Awake counts as done even though it threw, and the exception appears in the log instead of
  // coming out of AddComponent.
  EXPECT_TRUE(bad->HasAwoken());
  EXPECT_EQ(log.Count(engine::LogType::Exception, "boom in awake"), 1);
}

TEST_F(LifeCycleTest, DestroyAndAddDuringTheUpdatePassAreSafe) {
  GameObject* go = GameObject::Create("go");
  auto* a = go->AddComponent<RecordingComponent>("a");
  auto* b = go->AddComponent<RecordingComponent>("b");
  auto* c = go->AddComponent<RecordingComponent>("c");
  Engine::RunFrame(0.1f);
  Take();
  // Covers three changes to the list being walked: b vanishes at once with its callbacks nested in
  // this Update, c is only marked and is torn down at the end of the frame, and d joins but does
  // not update yet.
  a->onUpdate = [b, c](RecordingComponent& self) {
    Object::DestroyImmediate(b);  // later in this very pass
    Object::Destroy(c);
    self.GetGameObject()->AddComponent<RecordingComponent>("d");
    self.onUpdate = nullptr;
  };
  Engine::RunFrame(0.1f);
  EXPECT_EQ(Take(), (Lines{"a:Update", "b:OnDisable", "b:OnDestroy", "d:Awake", "d:OnEnable", "a:LateUpdate",
                           "c:OnDisable", "c:OnDestroy"}));
  // Those left are a and d.
  EXPECT_EQ(go->GetComponents<RecordingComponent>().size(), 2u);
}

TEST_F(LifeCycleTest, DeactivationStopsTasksButDisablingDoesNot) {
  GameObject* go = GameObject::Create("go");
  auto* a = go->AddComponent<RecordingComponent>("a");
  auto forever = []() -> engine::Task {
    for (;;) co_await engine::WaitForNextFrame();
  };
  a->StartCoroutine(forever());
  a->SetEnabled(false);
  // Disabling the component leaves its coroutine running; only deactivating the object ends it.
  EXPECT_EQ(engine::TaskScheduler::ActiveCount(), 1u);
  go->SetActive(false);
  EXPECT_EQ(engine::TaskScheduler::ActiveCount(), 0u);
  EXPECT_TRUE(a->StartCoroutine(forever()).IsNull());  // inactive objects cannot start tasks
  EXPECT_EQ(log.Count(engine::LogType::Error, "Coroutine couldn't be started"), 1);
}

TEST_F(LifeCycleTest, ApplicationMessagesReachActiveComponents) {
  GameObject::Create("on")->AddComponent<RecordingComponent>("on");
  GameObject* off = GameObject::Create("off");
  off->AddComponent<RecordingComponent>("off");
  off->SetActive(false);
  // Drops the set-up lines, among them the OnDisable of "off", which explains why that component
  // has none when the engine quits.
  Take();
  Engine::SendApplicationFocus(false);
  Engine::SendApplicationPause(true);
  EXPECT_EQ(Take(), (Lines{"on:Focus(0)", "on:Pause(1)"}));
  Engine::Quit();
  // Quit also reaches inactive objects, unlike focus and pause. "off" had awoken before it was
  // deactivated, so it still gets OnDestroy.
  EXPECT_EQ(Take(), (Lines{"on:Quit", "off:Quit", "on:OnDisable", "on:OnDestroy", "off:OnDestroy"}));
  EXPECT_TRUE(Engine::IsQuitting());
}

TEST_F(LifeCycleTest, PhaseHandlersMayThrowOrRemoveThemselves) {
  int calls = 0;
  int selfRemoving = 0;
  Engine::AddPhaseHandler(engine::FramePhase::Input, [] { throw std::runtime_error("handler boom"); });
  // Captures selfRemoving by reference because the id is not known until AddPhaseHandler returns.
  // The handler first runs in a later frame, when the variable has its value.
  selfRemoving = Engine::AddPhaseHandler(engine::FramePhase::Input, [&] {
    ++calls;
    Engine::RemovePhaseHandler(selfRemoving);
  });
  Engine::RunFrame(0.1f);
  Engine::RunFrame(0.1f);
  EXPECT_EQ(calls, 1);
  // Once per frame: a handler that throws stays registered and does not keep the next one from
  // running.
  EXPECT_EQ(log.Count(engine::LogType::Exception, "handler boom"), 2);
}

TEST_F(LifeCycleTest, PhaseHandlerChangesDuringARunApplyToLaterHandlersOfThatRunOnlyByRemoval) {
  std::vector<std::string> calls;
  int victim = 0;
  Engine::AddPhaseHandler(engine::FramePhase::EndOfFrame, [&] {
    calls.push_back("first");
    // The second handler is already due in this run, so removal has to take effect at once and not
    // only from the next run on.
    if (victim != 0) Engine::RemovePhaseHandler(victim);  // a later handler of this very run
    victim = 0;
    // Runs every time "first" does, so each frame registers one more handler. The second frame
    // calls just the one added in the first; its own addition waits for the third.
    Engine::AddPhaseHandler(engine::FramePhase::EndOfFrame, [&] { calls.push_back("added"); });
  });
  victim = Engine::AddPhaseHandler(engine::FramePhase::EndOfFrame, [&] { calls.push_back("victim"); });
  Engine::RunFrame(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first"}));  // the victim is skipped, the new one waits
  calls.clear();
  Engine::RunFrame(0.1f);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "added"}));
}

TEST_F(LifeCycleTest, MainThreadIsTheOneThatResetTheEngine) {
  EXPECT_TRUE(Engine::IsMainThread());
  // Starts as true, so the test fails if the thread never stores its answer. The join makes that
  // store visible before the check.
  bool other = true;
  std::thread([&] { other = Engine::IsMainThread(); }).join();
  EXPECT_FALSE(other);
}

}  // namespace
