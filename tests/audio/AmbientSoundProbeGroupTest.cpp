// Probe rays over the engine's colliders across frames: the shared budget, groups taking turns,
// each result in its own slot, and the obstruction and occlusion rules.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "AudioTestSupport.h"
#include "audio/AmbientSoundProbeGroup.h"
#include "audio/AudioManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/JobHandle.h"
#include "engine/core/Time.h"
#include "engine/math/Mathf.h"
#include "engine/physics/BoxCollider.h"

namespace {

using kx::AmbientSoundProbeGroup;
using kx::AmbientSoundProbeType;
using kx::AudioManager;
using engine::Vector3;

// Casts probe rays from a listener past small walls, one engine frame at a time, and checks what
// each probe group makes of the hits. A frame casts at most six rays, and one group holds the turn
// until all its probes are done. Its visible count becomes a visible share, the share becomes
// obstruction or occlusion levels, and these ease towards their targets before they reach the
// group's audio sources. The turn and the most visible group are static, so they are shared by all
// groups and reset around each test.
constexpr float kFrame = 1.0f / 30.0f;

class ProbeGroupTest : public kxtest::AudioTest {
 protected:
  // Clears the static probe state before the manager starts, so no group sees a turn or record
  // from elsewhere. The listener stays at the origin, which the wall positions in MakeGroup rely
  // on.
  void SetUp() override {
    AudioTest::SetUp();
    AmbientSoundProbeGroup::ResetForTests();
    StartManager();
    listener = engine::GameObject::Create("listener");
    AudioManager::SetListenerTransform(listener->GetTransform());
  }
  void TearDown() override {
    AudioTest::TearDown();
    AmbientSoundProbeGroup::ResetForTests();
  }

  // Probes on the line z = 10 at x = 0, 1, 2, ...; a ray from the origin to probe i crosses z = 5 at
  // x = i / 2, where a small thin box blocks exactly that probe.
  AmbientSoundProbeGroup* MakeGroup(int probes, std::vector<int> blocked, float lineX = 0.0f,
                                    AmbientSoundProbeType type = AmbientSoundProbeType::Obstruction,
                                    int threshold = -1) {
    engine::GameObject* go = engine::GameObject::Create("probes");
    // Kept inactive while the fields are filled in, because enabling fixes the visible count
    // threshold from the number of probes.
    go->SetActive(false);
    auto* group = go->AddComponent<AmbientSoundProbeGroup>();
    for (int i = 0; i < probes; ++i) group->probePositions.push_back(Vector3(lineX + float(i), 0, 10));
    group->probeType = type;
    // A negative value asks for the default: on enable it becomes the number of probes, so the
    // share reaches 1 only when all are seen.
    group->fullVisibleCountThreshold = threshold;
    go->SetActive(true);
    for (int i : blocked) {
      engine::GameObject* wall = engine::GameObject::Create("wall");
      // For example, probe 1 on a line starting at 40 stands at x = 41, so its wall goes to x =
      // 20.5. Lines at 0 and 40 are far enough apart that neither group's walls touch the other's
      // rays.
      wall->GetTransform()->SetPosition(Vector3((lineX + float(i)) / 2.0f, 0, 5));
      // At z = 5 neighbouring rays are 0.5 apart and the wall reaches only 0.1 to each side, so it
      // cannot block a second probe.
      wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.2f, 0.2f, 0.01f));
    }
    return group;
  }

  engine::GameObject* listener = nullptr;
};

TEST_F(ProbeGroupTest, FourteenProbesAreCastSixAtATimeIntoTheirOwnSlots) {
  // One wall falls into each batch (0-5, 6-11 and 12-13), so a result written to the wrong slot
  // would show in every frame.
  AmbientSoundProbeGroup* group = MakeGroup(14, {1, 7, 12});
  EXPECT_EQ(group->fullVisibleCountThreshold, 14);  // fixed on enable
  ASSERT_EQ(group->Visibilities().size(), 14u);

  engine::Engine::RunFrame(kFrame);
  // The index names the next probe to cast, and the group keeps the turn while probes are left.
  EXPECT_EQ(group->RaycastIndex(), 6);
  EXPECT_EQ(AmbientSoundProbeGroup::GroupDoingRaycast(), group);
  std::vector<bool> expected(14, false);
  // Probe 1 is behind a wall; slots 6 to 13 are still false because they have not been cast yet.
  for (int i : {0, 2, 3, 4, 5}) expected[std::size_t(i)] = true;
  EXPECT_EQ(group->Visibilities(), expected);
  // The share is taken over the threshold of 14, not over the six rays cast so far, so it starts
  // low and grows during the first pass.
  EXPECT_FLOAT_EQ(group->VisibilePercent(), 5.0f / 14.0f);
  EXPECT_FALSE(group->JobData().hasScheduledJob());
  EXPECT_FALSE(group->JobData().commands.IsCreated());  // freed in the frame that made it

  engine::Engine::RunFrame(kFrame);
  for (int i : {6, 8, 9, 10, 11}) expected[std::size_t(i)] = true;
  EXPECT_EQ(group->Visibilities(), expected);
  EXPECT_EQ(group->RaycastIndex(), 12);

  engine::Engine::RunFrame(kFrame);
  expected[13] = true;
  EXPECT_EQ(group->Visibilities(), expected);
  // After the last probe the index wraps to 0 and the turn is released, so that another group can
  // take it.
  EXPECT_EQ(group->RaycastIndex(), 0);
  EXPECT_EQ(AmbientSoundProbeGroup::GroupDoingRaycast(), nullptr);
  // Five visible probes from each of the first two batches and one from the last make 11.
  EXPECT_FLOAT_EQ(group->VisibilePercent(), 11.0f / 14.0f);

  // The next pass starts over from probe 0.
  engine::Engine::RunFrame(kFrame);
  EXPECT_EQ(group->RaycastIndex(), 6);
}

TEST_F(ProbeGroupTest, GroupsTakeTurnsWithinOneBudget) {
  AmbientSoundProbeGroup* first = MakeGroup(8, {});
  // Placed 40 units along the line, away from the first group's probes. Three probes fit in one
  // batch, so its pass needs a single frame.
  AmbientSoundProbeGroup* second = MakeGroup(3, {}, 40.0f);
  engine::Engine::RunFrame(kFrame);  // first: 0-5
  EXPECT_EQ(first->RaycastIndex(), 6);
  EXPECT_EQ(second->Visibilities(), std::vector<bool>(3, false));
  engine::Engine::RunFrame(kFrame);  // first: 6-7 and done; second takes the turn for the next frame
  EXPECT_EQ(first->Visibilities(), std::vector<bool>(8, true));
  EXPECT_EQ(AmbientSoundProbeGroup::GroupDoingRaycast(), second);
  EXPECT_EQ(second->Visibilities(), std::vector<bool>(3, false));
  engine::Engine::RunFrame(kFrame);  // second: 0-2
  EXPECT_EQ(second->Visibilities(), std::vector<bool>(3, true));
  EXPECT_EQ(AmbientSoundProbeGroup::GroupDoingRaycast(), nullptr);
  EXPECT_EQ(AmbientSoundProbeGroup::LastRaycastFrame(), engine::Time::FrameCount());
  // With the second group done, the turn goes back to the first. Its eight probes need two frames,
  // so it still holds the turn when this one ends.
  engine::Engine::RunFrame(kFrame);
  EXPECT_EQ(AmbientSoundProbeGroup::GroupDoingRaycast(), first);

  // A group without probes never takes the turn.
  AmbientSoundProbeGroup::ResetForTests();
  AmbientSoundProbeGroup* empty = MakeGroup(0, {});
  // The threshold is raised to 1 even without probes; at 0 the visible share would have nothing to
  // divide by.
  EXPECT_EQ(empty->fullVisibleCountThreshold, 1);
  EXPECT_NE(AmbientSoundProbeGroup::GroupDoingRaycast(), empty);
}

TEST_F(ProbeGroupTest, MostVisibleObstructionGroupObstructsTheOthers) {
  AmbientSoundProbeGroup* seeing = MakeGroup(10, {3});                  // 9 of 10
  AmbientSoundProbeGroup* hidden = MakeGroup(10, {0, 1, 2, 3, 4, 5, 6, 7}, 40.0f);  // 2 of 10
  // Ten probes take two frames (6 + 4), so two groups need four frames for a full pass each.
  for (int i = 0; i < 4; ++i) engine::Engine::RunFrame(kFrame);
  EXPECT_FLOAT_EQ(seeing->VisibilePercent(), 0.9f);
  EXPECT_FLOAT_EQ(hidden->VisibilePercent(), 0.2f);
  EXPECT_EQ(AmbientSoundProbeGroup::HighestVisibilityGroup(), seeing);
  // Takes the most visible group's share, 0.9, in place of its own 1 - 0.2 = 0.8. The most visible
  // group itself uses its own share, giving 0.1.
  EXPECT_FLOAT_EQ(hidden->ObstructionLevel(), 0.9f);
  EXPECT_FLOAT_EQ(seeing->ObstructionLevel(), 1.0f - 0.9f);
  EXPECT_FLOAT_EQ(seeing->OcclusionLevel(), 0.0f);

  // At or below the threshold the others keep their own share.
  AmbientSoundProbeGroup::globalObstructionThreshold = 0.9f;
  engine::Engine::RunFrame(kFrame);
  EXPECT_FLOAT_EQ(hidden->ObstructionLevel(), 1.0f - 0.2f);

  // Disabling the most visible group clears the shared record.
  seeing->SetEnabled(false);
  EXPECT_EQ(AmbientSoundProbeGroup::HighestVisibilityGroup(), nullptr);
}

TEST_F(ProbeGroupTest, OcclusionGroupAndVisibleCountThreshold) {
  // Eight probes with the first two blocked, and an explicit threshold of 4: half of the probes
  // being visible already counts as fully visible.
  AmbientSoundProbeGroup* group = MakeGroup(8, {0, 1}, 0.0f, AmbientSoundProbeType::Occlusion, 4);
  engine::Engine::RunFrame(kFrame);  // 0-5: 4 visible
  EXPECT_FLOAT_EQ(group->VisibilePercent(), 1.0f);
  engine::Engine::RunFrame(kFrame);  // 6 of 8 visible, over a threshold of 4
  // 6 / 4 would be 1.5; the share is capped at 1, which also keeps the occlusion level from going
  // below 0.
  EXPECT_FLOAT_EQ(group->VisibilePercent(), 1.0f);
  EXPECT_FLOAT_EQ(group->OcclusionLevel(), 0.0f);
  // No obstruction group seen yet: obstruction 0.
  EXPECT_EQ(AmbientSoundProbeGroup::HighestVisibilityGroup(), nullptr);
  EXPECT_FLOAT_EQ(group->ObstructionLevel(), 0.0f);

  AmbientSoundProbeGroup* dark = MakeGroup(2, {0, 1}, 40.0f, AmbientSoundProbeType::Occlusion);
  // Three frames leave room for a full pass of the first group (6 + 2) before the dark one gets
  // its turn.
  for (int i = 0; i < 3; ++i) engine::Engine::RunFrame(kFrame);
  EXPECT_FLOAT_EQ(dark->VisibilePercent(), 0.0f);
  EXPECT_FLOAT_EQ(dark->OcclusionLevel(), 1.0f);
}

TEST_F(ProbeGroupTest, LevelsEaseAtTheInterpolationSpeed) {
  AmbientSoundProbeGroup* group = MakeGroup(2, {0, 1});  // nothing visible: obstruction target 1
  engine::Engine::RunFrame(kFrame);
  EXPECT_FLOAT_EQ(group->ObstructionLevel(), 1.0f);
  // The eased level starts at 0 and moves by at most speed times smoothed frame time, here with a
  // speed of 1. The target itself jumps to 1 at once.
  float expected = engine::Mathf::MoveTowards(0.0f, 1.0f, engine::Time::SmoothDeltaTime());
  EXPECT_FLOAT_EQ(group->LerpedObstructionLevel(), expected);
  AmbientSoundProbeGroup::maxInterpolateSpeed = 2.0f;
  engine::Engine::RunFrame(kFrame);
  // Continues from the level of the last frame with twice the step. With a smoothed frame time of
  // 1/30, the level would go from about 0.033 to 0.1.
  expected = engine::Mathf::MoveTowards(expected, 1.0f, engine::Time::SmoothDeltaTime() * 2.0f);
  EXPECT_FLOAT_EQ(group->LerpedObstructionLevel(), expected);
}

TEST_F(ProbeGroupTest, EasedLevelsReachItsSourcesUntilTheyAreRemoved) {
  AmbientSoundProbeGroup* group = MakeGroup(2, {0}, 0.0f, AmbientSoundProbeType::Occlusion);
  std::vector<kx::AudioSourceRef> sources{
      AudioManager::CreateAudioSourceAt(Vector3(0, 0, 10), engine::Quaternion::Identity()),
      AudioManager::CreateAudioSourceAt(Vector3(1, 0, 10), engine::Quaternion::Identity())};
  group->AddAudioSources(sources);
  // Adding the same sources again, or an empty list, must change nothing; a duplicate would make
  // the size 4.
  group->AddAudioSources(sources);  // a set: once each
  group->AddAudioSources({});
  EXPECT_EQ(group->AudioSources().size(), 2u);
  for (int i = 0; i < 3; ++i) engine::Engine::RunFrame(kFrame);
  // One of two probes is blocked, so the target is 1 - 1/2.
  EXPECT_FLOAT_EQ(group->OcclusionLevel(), 0.5f);
  for (const kx::AudioSourceRef& source : sources) {
    const auto levels = Sound().GameObject(source->ID())->obstruction.at(kxtest::kVirtual + 1);
    // Compared with the eased level, not with the target of 0.5, because the sources are given the
    // value that is still moving.
    EXPECT_FLOAT_EQ(levels.occlusion, group->LerpedOcclusionLevel());
    EXPECT_FLOAT_EQ(levels.obstruction, group->LerpedObstructionLevel());
    EXPECT_GT(levels.occlusion, 0.0f);
  }
  // Removal must set the source's levels back to 0 at once, with no frame in between. The group no
  // longer updates it, so it would otherwise keep its last levels.
  group->RemoveAudioSources({sources[0]});
  EXPECT_EQ(group->AudioSources(), std::vector<kx::AudioSourceRef>{sources[1]});
  const auto cleared = Sound().GameObject(sources[0]->ID())->obstruction.at(kxtest::kVirtual + 1);
  EXPECT_EQ(cleared.obstruction, 0.0f);
  EXPECT_EQ(cleared.occlusion, 0.0f);
}

TEST_F(ProbeGroupTest, WithoutListenerNoRayIsCastButLevelsMoveOn) {
  // Without a listener a ray has no starting point, so no batch may be scheduled and no job may be
  // left pending.
  AudioManager::SetListenerTransform(nullptr);
  AmbientSoundProbeGroup* group = MakeGroup(3, {});
  engine::Engine::RunFrame(kFrame);
  EXPECT_EQ(group->Visibilities(), std::vector<bool>(3, false));
  EXPECT_EQ(engine::JobHandle::PendingCount(), 0);
  EXPECT_GT(group->LerpedObstructionLevel(), 0.0f);  // 1 - 0 visible, eased
}

// Disables a probe group in the frame's step after the group scheduled its batch.
class Disabler : public engine::Component {
  KX_COMPONENT(Disabler)
 public:
  // A higher order than the group's makes this Update run after the group has scheduled its rays
  // and before the results are collected.
  int GetExecutionOrder() const override { return 10; }
  // Reads the job flag before disabling, since disabling completes the batch and clears it. The
  // target is then dropped, so this acts only once.
  void Update() override {
    if (target != nullptr) {
      seenScheduled = target->JobData().hasScheduledJob();
      target->SetEnabled(false);
      target = nullptr;
    }
  }
  // Not owned; set by the test, and null again once the group has been disabled.
  AmbientSoundProbeGroup* target = nullptr;
  bool seenScheduled = false;
};

TEST_F(ProbeGroupTest, DisablingWithABatchInFlightCompletesAndFreesIt) {
  AmbientSoundProbeGroup* group = MakeGroup(4, {});
  auto* disabler = engine::GameObject::Create("d")->AddComponent<Disabler>();
  disabler->target = group;
  engine::Engine::RunFrame(kFrame);
  // Proves the batch really was in flight; without this the checks below would also pass for a
  // group that had never cast a ray.
  EXPECT_TRUE(disabler->seenScheduled);
  EXPECT_FALSE(group->JobData().hasScheduledJob());
  EXPECT_FALSE(group->JobData().results.IsCreated());
  EXPECT_EQ(group->JobData().count(), 0);
  // Disabling must also give up the turn and restart the index, or the other groups would wait for
  // one that no longer casts.
  EXPECT_EQ(AmbientSoundProbeGroup::GroupDoingRaycast(), nullptr);
  EXPECT_EQ(group->RaycastIndex(), 0);
  EXPECT_EQ(engine::JobHandle::PendingCount(), 0);
}

TEST_F(ProbeGroupTest, CheckAudioSourcesNamesTheFirstMissingElement) {
  EXPECT_THROW(AmbientSoundProbeGroup::CheckAudioSources(nullptr), engine::ArgumentNullException);
  // Two elements are missing, at 1 and 2; the error must name index 1, so the check stops at the
  // first.
  std::vector<kx::AudioSourceRef> sources{AudioManager::CreateAudioSourceAt(Vector3::Zero(), engine::Quaternion::Identity()),
                                          nullptr, nullptr};
  try {
    AmbientSoundProbeGroup::CheckAudioSources(&sources);
    FAIL() << "no error";
  } catch (const engine::ArgumentException& e) {
    EXPECT_STREQ(e.what(), "Audio Source Object [1] == NULL");
    // The parameter name is the element's index as text, not the name of the list.
    EXPECT_EQ(e.ParamName(), "1");
  }
}

}  // namespace
