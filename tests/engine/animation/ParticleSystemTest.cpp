// Particle systems: play, pause, stop, clear, alive, children, the emission model and the start colour.

#include <gtest/gtest.h>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::MinMaxGradient;
using engine::ParticleSystem;
using engine::ParticleSystemStopBehavior;

// With the rate of 4 per second from SetUp, one frame is worth exactly one particle, and a
// lifetime of 1 s is four frames. The particle counts in the tests follow from these two.
constexpr float kDt = 0.25f;

class ParticleSystemTest : public kxtest::EngineTest {
 protected:
  // Sparks hangs below root, so a call on ps that includes children reaches it too. Both systems
  // have already begun to play when they are set up. Each is stopped and cleared by itself, hence
  // the false, so that tests start with no particles and choose what plays.
  void SetUp() override {
    EngineTest::SetUp();
    root = GameObject::Create("fx");
    child = GameObject::Create("sparks");
    child->GetTransform()->SetParent(root->GetTransform());
    ps = root->AddComponent<ParticleSystem>();
    sparks = child->AddComponent<ParticleSystem>();
    for (ParticleSystem* p : {ps, sparks}) {
      p->Stop(false, ParticleSystemStopBehavior::StopEmittingAndClear);  // they played on awake
      p->GetEmission().SetRateOverTime(4.0f);  // one particle per frame of 0.25 s
      p->GetMain().SetStartLifetime(1.0f);
    }
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(kDt);
  }

  GameObject* root = nullptr;
  GameObject* child = nullptr;
  ParticleSystem* ps = nullptr;
  ParticleSystem* sparks = nullptr;
};

TEST_F(ParticleSystemTest, EmitsAtItsRateAndAgesParticlesOut) {
  ps->Play(false);
  EXPECT_TRUE(ps->IsPlaying());
  EXPECT_FALSE(sparks->IsPlaying());
  Frames(3);
  EXPECT_EQ(ps->GetParticleCount(), 3);
  Frames(3);  // a lifetime of 1 s: four live at a time
  // Six have been emitted, and those of the first two frames have reached their 1 s and gone.
  EXPECT_EQ(ps->GetParticleCount(), 4);
  EXPECT_FLOAT_EQ(ps->GetTime(), 1.5f);

  // Half the simulation speed: one particle every other frame.
  ps->Clear(false);
  ps->SetSimulationSpeed(0.5f);
  Frames(4);
  EXPECT_EQ(ps->GetParticleCount(), 2);

  // The maximum caps the count.
  ps->SetSimulationSpeed(1.0f);
  ps->GetMain().SetMaxParticles(3);
  // Without the cap four would be alive by now, as above.
  Frames(4);
  EXPECT_EQ(ps->GetParticleCount(), 3);
}

TEST_F(ParticleSystemTest, PauseFreezesStopEndsEmissionAndTheLastParticleEndsTheLife) {
  ps->Play();
  Frames(2);
  ps->Pause();
  EXPECT_TRUE(ps->IsPaused());
  EXPECT_TRUE(sparks->IsPaused());  // with children by default
  // Eight frames are 2 s, twice the lifetime, so any ageing during the pause would have emptied
  // the system.
  Frames(8);
  EXPECT_EQ(ps->GetParticleCount(), 2);  // neither emitted nor aged
  ps->Play();  // resumes where it was
  EXPECT_FLOAT_EQ(ps->GetTime(), 0.5f);

  ps->Stop();  // stops emitting; particles live out their lifetime
  EXPECT_TRUE(ps->IsStopped());
  EXPECT_TRUE(ps->IsAlive());
  // The two particles were born one frame apart. Three more frames bring the older to its full
  // second and leave the younger one frame to live.
  Frames(3);
  EXPECT_EQ(ps->GetParticleCount(), 1);
  Frames(1);
  EXPECT_EQ(ps->GetParticleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());

  ps->Play();
  Frames(2);
  ps->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(ps->GetParticleCount(), 0);
  EXPECT_EQ(sparks->GetParticleCount(), 0);
  EXPECT_FALSE(ps->IsAlive());
  // Stopping and clearing leaves the clock where it was, at the 0.5 s of the two frames since the
  // last Play. The next Play from a stop is what sets it back to zero, whereas Play after a pause
  // keeps it.
  EXPECT_FLOAT_EQ(ps->GetTime(), 0.5f);
  ps->Play(false);  // from a stop: the cycle starts over
  EXPECT_FLOAT_EQ(ps->GetTime(), 0.0f);
}

TEST_F(ParticleSystemTest, ASystemThatDoesNotLoopStopsAfterItsDurationAndParticles) {
  ps->GetMain().SetLoop(false);
  ps->GetMain().SetDuration(1.0f);
  ps->Play(false);
  // Four frames use up the duration of 1 s. All four particles are still alive, so emission is
  // over while the system still plays.
  Frames(4);
  EXPECT_EQ(ps->GetParticleCount(), 4);
  EXPECT_FALSE(ps->IsEmitting());
  EXPECT_TRUE(ps->IsPlaying());  // until its particles are gone
  Frames(3);
  EXPECT_EQ(ps->GetParticleCount(), 1);
  Frames(1);
  // No one called Stop: the system ends itself when its last particle goes.
  EXPECT_TRUE(ps->IsStopped());
  EXPECT_FALSE(ps->IsAlive(false));
  EXPECT_THROW(ps->GetMain().SetDuration(0.0f), engine::ArgumentOutOfRangeException);

  // Alive with children: the child still has particles.
  sparks->Play(false);
  Frames(1);
  // Without children only the system's own particles count, and it has none left. With children
  // the one that sparks has just emitted keeps the answer true.
  EXPECT_FALSE(ps->IsAlive(false));
  EXPECT_TRUE(ps->IsAlive(true));
}

TEST_F(ParticleSystemTest, DelayUnscaledTimeAndPlayOnAwake) {
  ps->GetMain().SetStartDelay(0.5f);
  ps->Play(false);
  // These two frames use up the delay of 0.5 s, so the first particle comes with the third.
  Frames(2);
  EXPECT_EQ(ps->GetParticleCount(), 0);
  Frames(1);
  EXPECT_EQ(ps->GetParticleCount(), 1);

  engine::Time::SetTimeScale(0.0f);
  // At time scale 0 frames still run but scaled time stands still, so nothing is emitted or aged.
  // With unscaled time the next two frames emit again and the count goes from 1 to 3.
  Frames(2);
  EXPECT_EQ(ps->GetParticleCount(), 1);
  ps->SetUseUnscaledTime(true);
  Frames(2);
  EXPECT_EQ(ps->GetParticleCount(), 3);
  engine::Time::SetTimeScale(1.0f);

  // A system on an object that becomes active plays when it asks to, and not otherwise.
  GameObject* later = GameObject::Create("later");
  // The object is made inactive before the components are added. On an active one they would play
  // at once, before quiet could be told not to.
  later->SetActive(false);
  auto* awake = later->AddComponent<ParticleSystem>();
  auto* quiet = later->AddComponent<ParticleSystem>();
  quiet->GetMain().SetPlayOnAwake(false);
  EXPECT_TRUE(awake->IsStopped());
  later->SetActive(true);
  EXPECT_TRUE(awake->IsPlaying());
  EXPECT_TRUE(quiet->IsStopped());
}

TEST_F(ParticleSystemTest, StartColourModesAndRegisteredFields) {
  engine::Gradient fade;
  fade.SetKeys({{Color(1, 0, 0), 0.0f}, {Color(0, 0, 1), 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}});
  struct Case {
    MinMaxGradient setting;
    float time;
    float lerp;
    Color expected;
  };
  // Each row shows which input its mode reads. A single colour ignores both numbers, two colours
  // are mixed by lerp alone, and the gradient is read at time: halfway from red to blue is (0.5,
  // 0, 0.5).
  const Case cases[] = {
      {MinMaxGradient(Color(0.2f, 0.4f, 0.6f, 1)), 0.9f, 0.9f, Color(0.2f, 0.4f, 0.6f, 1)},
      {MinMaxGradient(Color(0, 0, 0, 1), Color(1, 1, 1, 1)), 0.0f, 0.25f, Color(0.25f, 0.25f, 0.25f, 1)},
      {MinMaxGradient(fade), 0.5f, 0.0f, Color(0.5f, 0, 0.5f, 1)},
  };
  for (const Case& c : cases) {
    ps->GetMain().SetStartColor(c.setting);
    EXPECT_EQ(ps->GetStartColor().Evaluate(c.time, c.lerp), c.expected) << static_cast<int>(c.setting.mode);
  }

  // The last case left a gradient in place. Setting four plain numbers has to replace the colour
  // and switch the mode back to a single colour as well.
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*ps, "startColor", std::vector<float>{1, 0.5f, 0, 1}));
  EXPECT_EQ(ps->GetStartColor().mode, engine::ParticleSystemGradientMode::Color);
  EXPECT_EQ(ps->GetStartColor().color, Color(1, 0.5f, 0, 1));
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*ps, "loop", false));
  EXPECT_FALSE(ps->GetLoop());

  auto* renderer = root->AddComponent<engine::ParticleSystemRenderer>();
  // The field is an integer, and the number given as a double is converted to it.
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*renderer, "sortingOrder", 12.0));
  EXPECT_EQ(renderer->GetSortingOrder(), 12);
  // The search includes root itself, so its own system counts beside the child's.
  EXPECT_EQ(root->GetComponentsInChildren<ParticleSystem>(true).size(), 2u);
}

}  // namespace
