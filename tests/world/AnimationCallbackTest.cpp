// Timeline callbacks on animation clips: one clip event per position shared by every callback and
// object, the receiver's registrations, the animator's layer and controller lookups, the legacy
// animation's, every warning, and callbacks fired frame by frame by playing clips, from C++ and Lua.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/Animation.h"
#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "world/AnimationClipExtensions.h"
#include "world/AnimationEventReceiver.h"
#include "world/AnimationExtensions.h"
#include "world/AnimatorExtensions.h"

namespace {

using engine::AnimationClip;
using engine::GameObject;
using engine::LogType;
using engine::WrapMode;
using kx::AnimationClipExtensions;
using kx::AnimationEventReceiver;
using kx::AnimationExtensions;
using kx::AnimationTimelineCallback;
using kx::AnimatorExtensions;

// The function name carried by clip events that belong to timeline callbacks. TimelineEvents
// filters on it, so events with another name do not count.
constexpr const char* kMethod = "OnTimelineEventRaised";

// The single curve rises from 0 to 1 over `length` seconds. Nothing else here sets a duration, so
// its last key is what makes the clip that long and places its end callbacks.
AnimationClip* MakeClip(const char* name, float length, WrapMode wrap) {
  auto* clip = engine::Object::New<AnimationClip>(name);
  clip->SetCurve("", "Transform", "localPosition.x", engine::AnimationCurve::Linear(0, 0, length, 1));
  clip->SetWrapMode(wrap);
  return clip;
}

// A C++ callback that counts its calls (and the frame of each); copies of Callback() are equal, so
// any of them unbinds another.
struct Counter {
  // The callback's identity is this shared function object, not the code in it: two Counters have
  // the same lambda but different bodies, so one cannot unbind the other.
  std::shared_ptr<std::function<void()>> body;
  std::vector<int> frames;
  Counter() : body(std::make_shared<std::function<void()>>()) {
    *body = [this] { frames.push_back(engine::Time::FrameCount()); };
  }
  // The body captures `this`. A copied Counter would share the body but have its own `frames`, and
  // calls would still be recorded in the original.
  Counter(const Counter&) = delete;
  AnimationTimelineCallback Callback() const { return AnimationTimelineCallback::FromShared(body); }
  int Calls() const { return static_cast<int>(frames.size()); }
};

class AnimationCallbackTest : public kxtest::EngineTest {
 protected:
  // The base set-up comes first because the clips and the object are engine objects. The wrap
  // modes matter to the played tests: `attack` runs through once and stops, while `idle` starts
  // over each second and reaches its positions again.
  void SetUp() override {
    EngineTest::SetUp();
    attack = MakeClip("attack", 1.0f, WrapMode::Once);
    idle = MakeClip("idle", 1.0f, WrapMode::Loop);
    hero = GameObject::Create("hero");
  }

  // The clip's timeline events, as (float argument, time) pairs.
  static std::vector<std::pair<float, float>> TimelineEvents(const AnimationClip* clip) {
    // Both halves of a pair should be the same position, since the receiver finds its callbacks by
    // the float argument while the clip fires by the time. A binding at 0.5 therefore shows as
    // {0.5, 0.5}.
    std::vector<std::pair<float, float>> out;
    for (const engine::AnimationEvent& e : clip->GetEvents()) {
      if (e.functionName == kMethod) out.emplace_back(e.floatParameter, e.time);
    }
    return out;
  }
  // The warnings logged since the last call, in order.
  std::vector<std::string> Warnings() {
    std::vector<std::string> out;
    for (const engine::LogEntry& e : log.Entries()) {
      if (e.type == LogType::Warning) out.push_back(e.message);
    }
    // This empties the whole log, not just the warnings, so a test that counts logged exceptions
    // has to do so before it calls Warnings() again.
    log.Clear();
    return out;
  }
  // Gives null until a first successful binding has put a receiver on the object, which the tests
  // use to see whether a refused call left one behind.
  AnimationEventReceiver* Receiver(GameObject* go) const { return go->GetComponent<AnimationEventReceiver>(); }

  // One layer, index 0, with both clips as states but only `idle` as the default. `attack` is thus
  // known to the controller without being current in the layer, which is the difference between
  // the two families of lookups.
  engine::Animator* MakeAnimator(GameObject* go) {
    auto* controller = engine::Object::New<engine::RuntimeAnimatorController>("hero");
    engine::AnimatorControllerLayer layer;
    layer.defaultState = "idle";
    layer.states = {{"idle", idle, 1.0f, {}, ""}, {"attack", attack, 1.0f, {}, ""}};
    controller->AddLayer(layer);
    auto* animator = go->AddComponent<engine::Animator>();
    animator->SetRuntimeAnimatorController(controller);
    return animator;
  }
  // Each animation made here gets the same `attack` clip, so an event added through one object is
  // seen by the others. Automatic play is off so that a test decides on which frame play begins.
  engine::Animation* MakeAnimation(GameObject* go) {
    auto* animation = go->AddComponent<engine::Animation>();
    animation->SetPlayAutomatically(false);
    animation->AddClip(attack, "attack");
    return animation;
  }

  AnimationClip* attack = nullptr;
  AnimationClip* idle = nullptr;
  GameObject* hero = nullptr;
};

using Events = std::vector<std::pair<float, float>>;

TEST_F(AnimationCallbackTest, CallbacksAtOnePositionShareOneClipEventUntilTheLastIsUnbound) {
  Counter a, b;
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, a.Callback());
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, b.Callback());
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.5f, 0.5f}}));
  ASSERT_NE(Receiver(hero), nullptr);
  EXPECT_EQ(Receiver(hero)->animationTimelineCallbacks().at(0.5f).size(), 2u);

  // One of two callbacks leaves, so the event has to stay for the other. Raising the position by
  // hand then shows that the right one was removed: `a` stays at 0 calls and `b` gets 1.
  AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, a.Callback());
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.5f, 0.5f}}));
  Receiver(hero)->OnTimelineEventRaised(0.5f);
  EXPECT_EQ(a.Calls(), 0);
  EXPECT_EQ(b.Calls(), 1);

  // With the last callback gone, both sides are emptied: the clip loses its event and the receiver
  // drops the position's entry altogether instead of keeping an empty list.
  AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, b.Callback());
  EXPECT_TRUE(TimelineEvents(attack).empty());
  EXPECT_TRUE(Receiver(hero)->animationTimelineCallbacks().empty());
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(AnimationCallbackTest, PositionsFromZeroToTheLengthAreInsideTheTimeline) {
  struct Case {
    float at;
    bool accepted;
  };
  // Both ends are inclusive. The third case is the next float above 1, about 1.0000001, so the
  // check has no tolerance. NaN compares false with either bound and must still be refused, which
  // a test written as "below 0 or above the length" would miss.
  const Case cases[] = {
      {0.0f, true},
      {1.0f, true},  // exactly the length
      {std::nextafter(1.0f, 2.0f), false},
      {1.001f, false},
      {-0.001f, false},
      {std::numeric_limits<float>::quiet_NaN(), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.at);
    Counter f;
    AnimationClipExtensions::BindCallback(*attack, hero, c.at, f.Callback());
    if (c.accepted) {
      EXPECT_EQ(TimelineEvents(attack), (Events{{c.at, c.at}}));
      EXPECT_TRUE(Warnings().empty());
      // The cases share one clip and one object, so an accepted binding is taken off again before
      // the next case expects an empty timeline.
      AnimationClipExtensions::UnbindCallback(*attack, hero, c.at, f.Callback());
      EXPECT_TRUE(TimelineEvents(attack).empty());
    } else {
      EXPECT_TRUE(TimelineEvents(attack).empty());
      EXPECT_EQ(Warnings(), std::vector<std::string>{"Trying to register callback for position outside of clip timeline"});
      // Unbinding checks the range too, with its own text, before it gets as far as looking for a
      // registration.
      AnimationClipExtensions::UnbindCallback(*attack, hero, c.at, f.Callback());
      EXPECT_EQ(Warnings(),
                std::vector<std::string>{"Trying to unregister callback for position outside of clip timeline"});
    }
  }
}

// Registrations form a list, not a set. Two bindings give two entries and 2 calls per firing; one
// unbinding removes one entry, so the next firing adds a single call and the total is 3. The clip
// event stays because an entry is left.
TEST_F(AnimationCallbackTest, TheSameCallbackTwiceRunsTwiceAndUnbindsOnceAtATime) {
  Counter f;
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, f.Callback());
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, f.Callback());
  Receiver(hero)->OnTimelineEventRaised(0.5f);
  EXPECT_EQ(f.Calls(), 2);

  AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, f.Callback());
  EXPECT_EQ(Receiver(hero)->animationTimelineCallbacks().at(0.5f).size(), 1u);
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.5f, 0.5f}}));
  Receiver(hero)->OnTimelineEventRaised(0.5f);
  EXPECT_EQ(f.Calls(), 3);
}

TEST_F(AnimationCallbackTest, AFiringRunsOverItsListAsItStoodEvenWhenCallbacksUnbindOrThrow) {
  Counter later;
  std::vector<std::string> ran;
  AnimationTimelineCallback self;
  // `self` is captured by reference because it can only be filled in once this body exists. By the
  // time the body runs, `self` holds the callback made from it, so the callback unbinds itself in
  // the middle of a firing.
  auto selfBody = std::make_shared<std::function<void()>>([&] {
    ran.push_back("self");
    AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, self);
  });
  self = AnimationTimelineCallback::FromShared(selfBody);
  // The exception must end up in the log and go no further: `last` and `later` come after this one
  // in the list and still have to run.
  auto raising = std::make_shared<std::function<void()>>([&] {
    ran.push_back("raising");
    throw std::runtime_error("boom in timeline callback");
  });
  auto last = std::make_shared<std::function<void()>>([&] {
    ran.push_back("last");
    // Unbinding one that is still to run this time does not stop it now.
    AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, later.Callback());
  });
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, self);
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, AnimationTimelineCallback::FromShared(raising));
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, AnimationTimelineCallback::FromShared(last));
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, later.Callback());

  // The four run in binding order. `self` removes itself without making the firing skip its
  // neighbour, and `later` runs although `last` has just unbound it, so the loop cannot be walking
  // the live list.
  Receiver(hero)->OnTimelineEventRaised(0.5f);
  EXPECT_EQ(ran, (std::vector<std::string>{"self", "raising", "last"}));
  EXPECT_EQ(later.Calls(), 1);
  EXPECT_EQ(log.Count(LogType::Exception, "boom in timeline callback"), 1);

  ran.clear();
  // The second firing sees the changes made during the first: `self` and `later` are gone. `last`
  // asks once more to unbind `later`, which is no longer registered, and the call count stays at
  // 1.
  Receiver(hero)->OnTimelineEventRaised(0.5f);
  EXPECT_EQ(ran, (std::vector<std::string>{"raising", "last"}));
  EXPECT_EQ(later.Calls(), 1);
}

TEST_F(AnimationCallbackTest, LayerFormsFindOnlyCurrentClipsAndCallBackFormsSearchTheController) {
  auto* animator = MakeAnimator(hero);  // plays "idle"
  Counter f;
  EXPECT_EQ(AnimatorExtensions::GetAnimationClip(*animator, 0, "idle"), idle);
  // The layer form looks only among the clips the layer is playing, and `attack` is not one of
  // them. The lookup logs the first warning and the calling function the second. It stops before
  // any binding, so the clip gets no event and the object no receiver.
  AnimatorExtensions::AddClipCallback(*animator, 0, "attack", 0.25f, f.Callback());
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Clip with name attack not found in layer with index 0",
                                                  "Failed to get animation clip for Animator component"}));
  EXPECT_TRUE(TimelineEvents(attack).empty());
  EXPECT_EQ(Receiver(hero), nullptr);

  // These forms look the clip up by name in the controller, so `attack` is found although it is
  // not playing. The end form takes the clip's length, 1.0, as its position.
  AnimatorExtensions::AddClipEndCallBack(*animator, "attack", f.Callback());
  AnimatorExtensions::AddClipCallBackWithLength(*animator, "attack", 0.25f, f.Callback());
  // The event at 0.25 was added after the one at 1.0 and yet comes first: the clip lists its
  // events by time, not by order of binding.
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.25f, 0.25f}, {1.0f, 1.0f}}));
  AnimatorExtensions::RemoveClipEndCallBack(*animator, "attack", f.Callback());
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.25f, 0.25f}}));
  EXPECT_TRUE(Warnings().empty());

  // A failed search of the controller gives one warning per call, unlike the layer form, which
  // gives two.
  AnimatorExtensions::AddClipEndCallBack(*animator, "missing", f.Callback());
  AnimatorExtensions::AddClipCallBackWithLength(*animator, "missing", 0.25f, f.Callback());
  EXPECT_EQ(Warnings(), (std::vector<std::string>{"Failed to get animation clip for Animator component by clipName",
                                                  "Failed to get animation clip for Animator component by clipName"}));

  // Start and end are plain positions, 0 and the clip's length, so the matching Remove calls find
  // the same callback there and leave the clip empty.
  AnimatorExtensions::AddClipStartCallback(*animator, 0, "idle", f.Callback());
  AnimatorExtensions::AddClipEndCallback(*animator, 0, "idle", f.Callback());
  EXPECT_EQ(TimelineEvents(idle), (Events{{0.0f, 0.0f}, {1.0f, 1.0f}}));
  AnimatorExtensions::RemoveClipStartCallback(*animator, 0, "idle", f.Callback());
  AnimatorExtensions::RemoveClipEndCallback(*animator, 0, "idle", f.Callback());
  EXPECT_TRUE(TimelineEvents(idle).empty());
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(AnimationCallbackTest, AnEndCallbackCreatesTheReceiverAndUnbindingWithoutOneWarns) {
  auto* animation = MakeAnimation(hero);
  Counter f;
  EXPECT_EQ(Receiver(hero), nullptr);
  AnimationExtensions::AddClipEndCallback(*animation, "attack", f.Callback());
  ASSERT_NE(Receiver(hero), nullptr);
  EXPECT_EQ(TimelineEvents(attack), (Events{{1.0f, 1.0f}}));

  GameObject* bare = GameObject::Create("bare");
  auto* other = MakeAnimation(bare);
  // Unbinding does not create a receiver as binding does. It also must not touch the clip's event
  // at 1.0, which belongs to the binding on `hero`, because both objects share the clip.
  AnimationExtensions::RemoveClipEndCallback(*other, "attack", f.Callback());
  EXPECT_EQ(Warnings(),
            std::vector<std::string>{"Trying to unregister callback for game object without AnimationEventReceiver component"});
  EXPECT_EQ(Receiver(bare), nullptr);
  EXPECT_EQ(TimelineEvents(attack), (Events{{1.0f, 1.0f}}));
}

TEST_F(AnimationCallbackTest, EveryRefusalWarnsWithItsTextAndChangesNothing) {
  auto* animation = MakeAnimation(hero);
  Counter f, g;
  // One good binding at 0.5 is the state that each case must leave as it is: one event on the clip
  // and one callback on the receiver. `g` is never bound, so it serves as the unknown callback.
  AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, f.Callback());
  AnimationEventReceiver* receiver = Receiver(hero);
  Warnings();
  struct Case {
    const char* what;
    std::function<void()> act;
    const char* warning;
  };
  // An empty `{}` makes a null callback. The null texts differ by level: the clip functions refuse
  // before they reach the receiver, so the receiver's own checks are called directly. The refusals
  // with a position print it as written, 0.25 or 0.75.
  const Case cases[] = {
      {"bind on no object", [&] { AnimationClipExtensions::BindCallback(*attack, nullptr, 0.5f, g.Callback()); },
       "Trying to register callback for null animation event receiver game object"},
      {"unbind on no object", [&] { AnimationClipExtensions::UnbindCallback(*attack, nullptr, 0.5f, f.Callback()); },
       "Trying to unregister callback for null animation event receiver game object"},
      {"bind no callback", [&] { AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, {}); },
       "Trying to register null callback for animation clip"},
      {"unbind no callback", [&] { AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, {}); },
       "Trying to unregister null callback for animation clip"},
      {"register no callback", [&] { receiver->RegisterTimelineCallback(0.5f, {}); },
       "Trying to register null animation timeline callback"},
      {"unregister no callback", [&] { receiver->UnregisterTimelineCallback(0.5f, {}); },
       "Trying to unregister null animation timeline callback"},
      {"unbind at an empty position", [&] { AnimationClipExtensions::UnbindCallback(*attack, hero, 0.25f, f.Callback()); },
       "Trying to unregister animation timeline callback not registered at timeline position 0.25"},
      {"unbind one never bound", [&] { AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, g.Callback()); },
       "Failed to unregister animation timeline callback since it was not registered"},
      {"an event without callbacks", [&] { receiver->OnTimelineEventRaised(0.75f); },
       "Callbacks not registered for timeline position 0.75"},
      {"remove a missing event", [&] { AnimationClipExtensions::RemoveEvent(*attack, kMethod, 0.75f, 0.75f); },
       "Failed to remove animation event for clip attack"},
      {"an animation clip that is not there", [&] { AnimationExtensions::AddClipCallback(*animation, "missing", 0.5f, g.Callback()); },
       "Failed to get animation clip for Animation component"},
      {"an animation clip that is not there, unbinding",
       [&] { AnimationExtensions::RemoveClipStartCallback(*animation, "missing", f.Callback()); },
       "Failed to get animation clip for Animation component"},
      {"a layer that is not there", [&] { AnimatorExtensions::GetAnimationClip(*MakeAnimator(GameObject::Create("x")), 3, "idle"); },
       "Clip with name idle not found in layer with index 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.act();
    const std::vector<std::string> warnings = Warnings();
    ASSERT_FALSE(warnings.empty());
    // Only the last warning is compared, because a failed lookup may be reported by more than one
    // level.
    EXPECT_EQ(warnings.back(), c.warning);
    EXPECT_EQ(TimelineEvents(attack), (Events{{0.5f, 0.5f}}));
    EXPECT_EQ(receiver->CallbackCount(), 1u);
  }
  EXPECT_EQ(log.Count(LogType::Error), 0);
  // The only position raised by hand is 0.75, where nothing is bound, so neither counter may have
  // moved.
  EXPECT_EQ(f.Calls() + g.Calls(), 0);
}

TEST_F(AnimationCallbackTest, AddEventIfNotExistsComparesNameArgumentAndTimeExactly) {
  // The third argument is the event's float argument and the fourth its time. Of the four calls
  // the second is an exact repeat and adds nothing. The third differs by one float step in the
  // argument, about 0.50000006, and the fourth by name, so three events remain.
  AnimationClipExtensions::AddEventIfNotExists(*attack, kMethod, 0.5f, 0.5f);
  AnimationClipExtensions::AddEventIfNotExists(*attack, kMethod, 0.5f, 0.5f);
  AnimationClipExtensions::AddEventIfNotExists(*attack, kMethod, std::nextafter(0.5f, 1.0f), 0.5f);
  AnimationClipExtensions::AddEventIfNotExists(*attack, "Other", 0.5f, 0.5f);
  EXPECT_EQ(attack->GetEvents().size(), 3u);
  // Removal is just as exact: the near neighbour and the event with another name both survive, in
  // the order they were added.
  AnimationClipExtensions::RemoveEvent(*attack, kMethod, 0.5f, 0.5f);
  ASSERT_EQ(attack->GetEvents().size(), 2u);
  EXPECT_EQ(attack->GetEvents()[0].floatParameter, std::nextafter(0.5f, 1.0f));
  EXPECT_EQ(attack->GetEvents()[1].functionName, "Other");
}

TEST_F(AnimationCallbackTest, TheReceiverHoldsABoundedNumberOfCallbacks) {
  Counter f;
  // The same callback can fill the receiver because repeated registrations each count. The limit
  // is 4096, as the warning's text shows.
  for (std::size_t i = 0; i < AnimationEventReceiver::kMaxTimelineCallbacks; ++i) {
    AnimationClipExtensions::BindCallback(*attack, hero, 0.5f, f.Callback());
  }
  EXPECT_TRUE(Warnings().empty());
  // Nothing is bound at 0.25 yet, so the refusal shows that the limit is for the whole receiver,
  // not for one position. Registration has to be tried before the event is added, or a refusal
  // would leave an event with no callback behind it.
  AnimationClipExtensions::BindCallback(*attack, hero, 0.25f, f.Callback());
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Trying to register more than 4096 animation timeline callbacks on one object"});
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.5f, 0.5f}}));  // no event for the refused one
  // Removing one registration at 0.5 makes room for exactly one more, and that one may be at
  // another position.
  AnimationClipExtensions::UnbindCallback(*attack, hero, 0.5f, f.Callback());
  AnimationClipExtensions::BindCallback(*attack, hero, 0.25f, f.Callback());
  EXPECT_TRUE(Warnings().empty());
}

// Kept as the callbacks' design has it: the event is on the shared clip, so the last unbinding at a
// position on one object takes it away from every object that plays the clip.
TEST_F(AnimationCallbackTest, UnbindingTheLastCallbackOnOneObjectSilencesThatPositionOnEveryObject) {
  GameObject* other = GameObject::Create("other");
  auto* heroAnimation = MakeAnimation(hero);
  auto* otherAnimation = MakeAnimation(other);
  Counter mine, theirs;
  AnimationExtensions::AddClipCallback(*heroAnimation, "attack", 0.5f, mine.Callback());
  AnimationExtensions::AddClipCallback(*otherAnimation, "attack", 0.5f, theirs.Callback());
  // Two receivers, each with its own registration, but a single event: the second binding found an
  // equal one already on the clip.
  EXPECT_EQ(TimelineEvents(attack), (Events{{0.5f, 0.5f}}));
  otherAnimation->Play("attack");
  // Forty frames of 1/30 second are about 1.33 seconds, enough to carry the one-second clip past
  // 0.5 and to its end.
  for (int i = 0; i < 40; ++i) kxtest::Frame();
  EXPECT_EQ(theirs.Calls(), 1);
  EXPECT_EQ(mine.Calls(), 0);  // the hero's animation does not play

  // Only the receiver of `hero` is consulted. Its list at 0.5 becomes empty, so the shared event
  // goes, whatever other objects still have registered there.
  AnimationExtensions::RemoveClipCallback(*heroAnimation, "attack", 0.5f, mine.Callback());
  EXPECT_TRUE(TimelineEvents(attack).empty());
  EXPECT_EQ(Receiver(other)->CallbackCount(), 1u);  // still registered, but nothing raises it
  otherAnimation->Play("attack");
  for (int i = 0; i < 40; ++i) kxtest::Frame();
  EXPECT_EQ(theirs.Calls(), 1);
}

// The frame of a run of frames (from the first played one, 1) at which play first reaches `at`, by
// the engine's own sums of its frame time.
int FrameReaching(double at) {
  // The frame time is a float slightly above 1/30, added up in double. After 14 frames the sum is
  // about 0.467 and after 15 it is just over 0.5, so 0.5 gives 15; in the same way 1.0 gives 30
  // and 1.5 gives 45. A position of 0 gives 0, so callers do not use it for start callbacks.
  double t = 0.0;
  int frame = 0;
  while (t < at) {
    t += static_cast<double>(1.0f / 30);
    ++frame;
  }
  return frame;
}

TEST_F(AnimationCallbackTest, ALegacyAnimationPlayedFrameByFrameFiresEachPositionOnItsFrame) {
  auto* animation = MakeAnimation(hero);
  Counter start, middle, end;
  AnimationExtensions::AddClipStartCallback(*animation, "attack", start.Callback());
  AnimationExtensions::AddClipCallback(*animation, "attack", 0.5f, middle.Callback());
  AnimationExtensions::AddClipEndCallback(*animation, "attack", end.Callback());
  kxtest::Frame();
  ASSERT_TRUE(animation->Play("attack"));
  // Play() itself fires nothing: the first played frame is the next one, and the start callback
  // belongs to it. As FrameReaching counts that frame as 1, the expected frames are `first` + 14
  // for the middle and `first` + 29 for the end.
  const int first = engine::Time::FrameCount() + 1;
  // 45 frames are 1.5 seconds, half a second past the end, which shows that the clip has stopped
  // and that no callback fires a second time.
  for (int i = 0; i < 45; ++i) kxtest::Frame();
  EXPECT_EQ(start.frames, std::vector<int>{first});
  EXPECT_EQ(middle.frames, std::vector<int>{first + FrameReaching(0.5) - 1});
  EXPECT_EQ(end.frames, std::vector<int>{first + FrameReaching(1.0) - 1});
  EXPECT_FALSE(animation->IsPlaying());
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(AnimationCallbackTest, AnAnimatorPlayedFrameByFrameFiresItsPositionsOncePerPass) {
  auto* animator = MakeAnimator(hero);
  Counter middle, attackEnd;
  // `idle` is already current as the layer's default state, so the layer form finds it before any
  // frame has run. `attack` is not, and so needs the controller form on the next line.
  AnimatorExtensions::AddClipCallback(*animator, 0, "idle", 0.5f, middle.Callback());
  AnimatorExtensions::AddClipEndCallBack(*animator, "attack", attackEnd.Callback());
  const int first = engine::Time::FrameCount() + 1;
  for (int i = 0; i < 60; ++i) kxtest::Frame();  // two passes of the looping idle
  // Play time runs on across the loop, so the second pass reaches 0.5 when the total is 1.5:
  // frames 15 and 45 of the run, `first` + 14 and `first` + 44.
  EXPECT_EQ(middle.frames, (std::vector<int>{first + FrameReaching(0.5) - 1, first + FrameReaching(1.5) - 1}));

  animator->Play("attack");
  const int attackFirst = engine::Time::FrameCount() + 1;
  for (int i = 0; i < 40; ++i) kxtest::Frame();
  // The clip is timed from its own start, not from the animator's, so its end comes 30 frames
  // after Play(). `idle` has been replaced, and its callback count stays at 2 even in the ten
  // frames after `attack` has ended.
  EXPECT_EQ(attackEnd.frames, std::vector<int>{attackFirst + FrameReaching(1.0) - 1});
  EXPECT_EQ(middle.Calls(), 2);
  EXPECT_TRUE(Warnings().empty());
}

TEST_F(AnimationCallbackTest, ScriptsBindFunctionsAndUnbindThemByTheFunctionItself) {
  kx::lua::LuaEnv env;
  auto* animator = MakeAnimator(hero);
  GameObject* legacy = GameObject::Create("legacy");
  auto* animation = MakeAnimation(legacy);
  env.SetGlobal("animator", animator);
  env.SetGlobal("animation", animation);
  // Method calls on the component and calls through the extensions table reach the same functions,
  // and both are used here. `onRaise` notes its hit before it raises, so the list shows that it
  // ran. The nil end callback is refused as a null callback, not as a script error.
  env.DoString(R"(
    hits = {}
    function onHalf() hits[#hits + 1] = "half" end
    function onRaise() hits[#hits + 1] = "raise"; error("boom in a script callback") end
    function onStart() hits[#hits + 1] = "start" end
    animator:AddClipCallback(0, "idle", 0.5, onHalf)
    AnimatorExtensions.AddClipCallback(animator, 0, "idle", 0.5, onRaise)
    AnimatorExtensions.AddClipCallback(animator, 0, "idle", 0.5, function() hits[#hits + 1] = "after" end)
    AnimationExtensions.AddClipStartCallback(animation, "attack", onStart)
    animation:AddClipEndCallback("attack", nil)
  )");
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Trying to register null callback for animation clip"});
  // Two named functions and one anonymous one on `hero`; `onStart` went to the receiver of
  // `legacy`.
  EXPECT_EQ(Receiver(hero)->CallbackCount(), 3u);
  // Twenty frames are about 0.67 seconds, so `idle` passes 0.5 once. The hits come in binding
  // order, and "after" shows that the script error did not stop the functions behind it.
  for (int i = 0; i < 20; ++i) kxtest::Frame();
  EXPECT_EQ(env.DoString("return table.concat(hits, ',')")[0].ToString(), "half,raise,after");
  EXPECT_EQ(log.Count(LogType::Exception, "boom in a script callback"), 1);

  // A fresh closure of the same text is another function: only the very one that was bound unbinds.
  env.DoString(R"(
    hits = {}
    animator:RemoveClipCallback(0, "idle", 0.5, function() end)
    AnimatorExtensions.RemoveClipCallback(animator, 0, "idle", 0.5, onRaise)
    animator:RemoveClipCallback(0, "idle", 0.5, onHalf)
    animation:Play("attack")
  )");
  // The single warning is for the fresh closure. `onRaise` and `onHalf` are found, each through a
  // different calling style from the one that bound it, which leaves the anonymous function alone
  // on `hero`.
  EXPECT_EQ(Warnings(), std::vector<std::string>{"Failed to unregister animation timeline callback since it was not registered"});
  EXPECT_EQ(Receiver(hero)->CallbackCount(), 1u);
  // These are frames 21 to 50 of `idle`, and its second pass reaches 0.5 at frame 45. The start
  // callback of `attack` fires on the first of them, so "start" comes before "after".
  for (int i = 0; i < 30; ++i) kxtest::Frame();
  EXPECT_EQ(env.DoString("return table.concat(hits, ',')")[0].ToString(), "start,after");
  // A value that is neither a function nor nil is a wrong argument type and raises in the script,
  // whereas nil only gives a warning.
  EXPECT_THROW(env.DoString("animator:AddClipStartCallback(0, 'idle', 42)"), kx::LuaException);
}

}  // namespace
