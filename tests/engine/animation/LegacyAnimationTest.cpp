// The legacy animation component: states by name, play, stop, cross-fade, wrap modes, events.

#include <gtest/gtest.h>

#include "AnimTestSupport.h"
#include "engine/animation/Animation.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"

namespace {

using engine::Animation;
using engine::AnimationClip;
using engine::GameObject;
using engine::WrapMode;
using kxtest::Event;
using kxtest::MakeClip;

// A quarter second is exact in binary, so adding frames up brings no rounding error, and four
// frames make exactly the one second that both clips last.
constexpr float kDt = 0.25f;

class LegacyAnimationTest : public kxtest::EngineTest {
 protected:
  // The two clips drive different axes, so X() and Y() tell which of them is at work. Automatic
  // play goes off before the clips are added, which leaves each test to start its own. Over its
  // one second enter takes x from 0 to 4, so one frame moves x by 1.
  void SetUp() override {
    EngineTest::SetUp();
    root = GameObject::Create("camera");
    enter = MakeClip("enter", {{"", "Transform", "localPosition.x", 0, 0, 1, 4}});
    spin = MakeClip("spin", {{"", "Transform", "localPosition.y", 0, 0, 1, 1}}, WrapMode::Loop);
    animation = root->AddComponent<Animation>();
    animation->SetPlayAutomatically(false);
    animation->AddClip(enter, "enter");
    animation->AddClip(spin, "spin");
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(kDt);
  }
  float X() const { return root->GetTransform()->GetLocalPosition().x; }
  float Y() const { return root->GetTransform()->GetLocalPosition().y; }

  GameObject* root = nullptr;
  AnimationClip* enter = nullptr;
  AnimationClip* spin = nullptr;
  Animation* animation = nullptr;
};

TEST_F(LegacyAnimationTest, PlayOnceEndsOnItsLastFrameThenStopsAndRewinds) {
  EXPECT_FALSE(animation->IsPlaying());
  ASSERT_TRUE(animation->Play("enter"));
  EXPECT_TRUE(animation->IsPlaying("enter"));
  Frames(2);
  EXPECT_FLOAT_EQ(X(), 2.0f);
  // Time over length: two frames are 0.5 s of a 1 s clip.
  EXPECT_FLOAT_EQ((*animation)["enter"]->GetNormalizedTime(), 0.5f);
  Frames(3);
  EXPECT_FLOAT_EQ(X(), 4.0f);  // the end pose, not a wrapped one
  EXPECT_FALSE(animation->IsPlaying());
  // The rewind concerns the state's clock only. The object keeps x at 4, the pose of the last
  // frame.
  EXPECT_FLOAT_EQ((*animation)["enter"]->GetTime(), 0.0f);
  EXPECT_FALSE(animation->Play("missing"));
  EXPECT_EQ((*animation)["missing"], nullptr);
}

TEST_F(LegacyAnimationTest, WrapModesOfTheStateTheClipAndTheComponent) {
  struct Case {
    WrapMode state;
    WrapMode component;
    int frames;
    float x;
    bool playing;
  };
  // The frame counts run past the 1 s length so that each mode shows its own answer. PingPong
  // folds 1.5 s back to 2 - 1.5 = 0.5 s, where x is 2. ClampForever holds the end pose at 2 s and,
  // unlike Once, still counts as playing.
  const Case cases[] = {
      {WrapMode::Default, WrapMode::Default, 6, 4.0f, false},  // Once
      {WrapMode::Loop, WrapMode::Default, 5, 1.0f, true},      // 1.25 s wraps to 0.25 s
      {WrapMode::PingPong, WrapMode::Default, 6, 2.0f, true},  // 1.5 s comes back to 0.5 s
      {WrapMode::ClampForever, WrapMode::Default, 8, 4.0f, true},
      {WrapMode::Default, WrapMode::Loop, 5, 1.0f, true},  // the component's mode as the fallback
  };
  for (const Case& c : cases) {
    // The looping and clamped cases leave enter playing, and Play on a playing state goes on from
    // where it is. Stopping first makes each case start at time zero.
    animation->Stop();
    animation->SetWrapMode(c.component);
    (*animation)["enter"]->SetWrapMode(c.state);
    animation->Play("enter");
    Frames(c.frames);
    EXPECT_FLOAT_EQ(X(), c.x) << static_cast<int>(c.state) << "/" << static_cast<int>(c.component);
    EXPECT_EQ(animation->IsPlaying(), c.playing) << static_cast<int>(c.state);
  }
}

TEST_F(LegacyAnimationTest, PlayStopsTheOthersAndBackwardsPlayRunsToTheStart) {
  animation->Play("spin");
  Frames(1);
  animation->Play("enter");
  EXPECT_FALSE(animation->IsPlaying("spin"));
  EXPECT_FLOAT_EQ((*animation)["spin"]->GetTime(), 0.0f);  // stopped and rewound
  Frames(1);
  animation->Play("enter");  // already playing: goes on
  EXPECT_FLOAT_EQ((*animation)["enter"]->GetTime(), 0.25f);

  // Backwards from the end, as a camera leaving a scene does.
  animation->Stop();
  auto state = animation->GetState("enter");
  // At speed -1 the clip has to start from its end, and Stop has left the state rewound, so the
  // time is set after it. Play keeps that time: two frames lead from 1 s to 0.5 s with x at 2, and
  // two more reach 0, which ends a Once clip just as its end does when it runs forwards.
  state->SetSpeed(-1.0f);
  state->SetTime(state->GetLength());
  animation->Play("enter");
  Frames(2);
  EXPECT_FLOAT_EQ(X(), 2.0f);
  Frames(2);
  EXPECT_FLOAT_EQ(X(), 0.0f);
  EXPECT_FALSE(animation->IsPlaying());

  animation->Play("spin");
  animation->Stop("spin");
  EXPECT_FALSE(animation->IsPlaying());
}

TEST_F(LegacyAnimationTest, CrossFadeMovesTheWeights) {
  animation->Play("spin");
  Frames(2);  // spin at 0.5 s
  // The fade of 0.5 s takes two frames, so enter's weight goes 0, 0.5, 1 while spin's falls by the
  // same steps.
  animation->CrossFade("enter", 0.5f);
  EXPECT_FLOAT_EQ((*animation)["enter"]->GetWeight(), 0.0f);
  Frames(1);
  EXPECT_FLOAT_EQ((*animation)["enter"]->GetWeight(), 0.5f);
  EXPECT_FLOAT_EQ((*animation)["spin"]->GetWeight(), 0.5f);
  // Enter is at 0.25 s, where its curve gives 1. The weight of 0.5 doesn't halve that, because no
  // other clip shares the property.
  EXPECT_FLOAT_EQ(X(), 1.0f);  // only enter drives x
  Frames(1);
  // Spin loops and would never end by itself: the finished fade stops it.
  EXPECT_FALSE(animation->IsPlaying("spin"));
  EXPECT_TRUE(animation->IsPlaying("enter"));
  EXPECT_FLOAT_EQ((*animation)["enter"]->GetWeight(), 1.0f);
}

TEST_F(LegacyAnimationTest, DefaultClipPlaysAutomaticallyAndEventsFireOncePerPass) {
  spin->AddEvent(Event(0.5f, "Tick", 5.0f));
  GameObject* other = GameObject::Create("other");
  auto* probe = other->AddComponent<kxtest::MessageProbe>();
  probe->m_methods = {"Tick"};
  auto* auto_ = other->AddComponent<Animation>();  // enabled at once: plays its default clip
  EXPECT_FALSE(auto_->IsPlaying());  // no clip yet
  // The default clip starts when the component is enabled, so the clip is set while it is off and
  // enabling it then starts the play.
  auto_->SetEnabled(false);
  auto_->SetClip(spin);
  auto_->SetEnabled(true);
  EXPECT_TRUE(auto_->IsPlaying("spin"));  // a state made for the default clip, by its name
  const int start = engine::Time::FrameCount();
  Frames(8);
  // The event sits at 0.5 s of a looping 1 s clip. Eight frames cover 2 s, so it is due at 0.5 s
  // and 1.5 s, the second and the sixth frame after start.
  EXPECT_EQ(probe->FramesOf("Tick"), (std::vector<int>{start + 2, start + 6}));
  EXPECT_FLOAT_EQ(probe->m_calls.at(0).floatValue, 5.0f);

  // A copy has its own states.
  GameObject* clone = engine::Object::Instantiate(other);
  auto* copy = clone->GetComponent<Animation>();
  copy->Stop();
  EXPECT_TRUE(auto_->IsPlaying("spin"));
  EXPECT_NE(copy->GetState("spin"), auto_->GetState("spin"));
}

}  // namespace
