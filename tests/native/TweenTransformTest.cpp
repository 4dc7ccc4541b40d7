/*
 * Drives the transform tween shortcuts through engine frames and compares the transform with
 * values worked out by hand. The fixture hangs a node under a moved and scaled parent, so world
 * and local results differ and a mix-up between them shows. A test starts tweens, advances time
 * with Frames, then reads the transform or the tween handle. Where a midpoint is checked the
 * easing is linear, so the share of time passed is the share of distance covered.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "native/tween/TransformTweens.h"
#include "native/tween/TweenManager.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using engine::Quaternion;
using engine::Transform;
using engine::Vector3;
using namespace native::tween;  // NOLINT: the shortcuts read best unqualified here

// A quarter is exact in binary floating point, so four frames add up to exactly 1.0 and a
// one-second tween ends on the fourth.
constexpr float kDt = 0.25f;

// With the parent at x 10 and scale 2, a world x of 14 is a local x of (14 - 10) / 2 = 2.
class TweenTransformTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    parent = GameObject::Create("parent")->GetTransform();
    parent->SetPosition({10.0f, 0.0f, 0.0f});
    parent->SetLocalScale({2.0f, 2.0f, 2.0f});
    node = GameObject::Create("node")->GetTransform();
    // Passing false keeps the local values instead of the world ones, so the node lands at local
    // zero, which is world (10, 0, 0).
    node->SetParent(parent, false);
  }

  static void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(dt);
  }

  static void ExpectNear(const Vector3& actual, const Vector3& expected, float tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
  }

  Transform* parent = nullptr;
  Transform* node = nullptr;
};

TEST_F(TweenTransformTest, MoveAndScaleShortcuts) {
  struct Case {
    const char* name;
    std::function<TweenPtr(Transform*)> make;
    // Reads the space that the shortcut works in, and half and end must be given in that space.
    // For DOMoveX to 14 the world x runs from 10, so half is 12.
    std::function<Vector3(Transform*)> read;
    Vector3 half;
    Vector3 end;
  };
  // The node sits at local (0, 0, 0) under a parent at world (10, 0, 0) scaled by 2.
  const Case cases[] = {
      {"DOMove", [](Transform* t) { return DOMove(t, {20.0f, 4.0f, 0.0f}, 1.0f); },
       [](Transform* t) { return t->GetPosition(); }, {15.0f, 2.0f, 0.0f}, {20.0f, 4.0f, 0.0f}},
      {"DOMoveX", [](Transform* t) { return DOMoveX(t, 14.0f, 1.0f); },
       [](Transform* t) { return t->GetPosition(); }, {12.0f, 0.0f, 0.0f}, {14.0f, 0.0f, 0.0f}},
      {"DOMoveY", [](Transform* t) { return DOMoveY(t, 4.0f, 1.0f); },
       [](Transform* t) { return t->GetPosition(); }, {10.0f, 2.0f, 0.0f}, {10.0f, 4.0f, 0.0f}},
      {"DOMoveZ", [](Transform* t) { return DOMoveZ(t, -4.0f, 1.0f); },
       [](Transform* t) { return t->GetPosition(); }, {10.0f, 0.0f, -2.0f}, {10.0f, 0.0f, -4.0f}},
      {"DOLocalMove", [](Transform* t) { return DOLocalMove(t, {2.0f, 4.0f, 6.0f}, 1.0f); },
       [](Transform* t) { return t->GetLocalPosition(); }, {1.0f, 2.0f, 3.0f}, {2.0f, 4.0f, 6.0f}},
      {"DOLocalMoveX", [](Transform* t) { return DOLocalMoveX(t, 2.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalPosition(); }, {1.0f, 0.0f, 0.0f}, {2.0f, 0.0f, 0.0f}},
      {"DOLocalMoveY", [](Transform* t) { return DOLocalMoveY(t, 2.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalPosition(); }, {0.0f, 1.0f, 0.0f}, {0.0f, 2.0f, 0.0f}},
      {"DOLocalMoveZ", [](Transform* t) { return DOLocalMoveZ(t, 2.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalPosition(); }, {0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 2.0f}},
      {"DOScale", [](Transform* t) { return DOScale(t, {3.0f, 5.0f, 1.0f}, 1.0f); },
       [](Transform* t) { return t->GetLocalScale(); }, {2.0f, 3.0f, 1.0f}, {3.0f, 5.0f, 1.0f}},
      {"DOScale uniform", [](Transform* t) { return DOScale(t, 0.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalScale(); }, {0.5f, 0.5f, 0.5f}, {0.0f, 0.0f, 0.0f}},
      {"DOScaleX", [](Transform* t) { return DOScaleX(t, 3.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalScale(); }, {2.0f, 1.0f, 1.0f}, {3.0f, 1.0f, 1.0f}},
      {"DOScaleY", [](Transform* t) { return DOScaleY(t, 3.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalScale(); }, {1.0f, 2.0f, 1.0f}, {1.0f, 3.0f, 1.0f}},
      {"DOScaleZ", [](Transform* t) { return DOScaleZ(t, 3.0f, 1.0f); },
       [](Transform* t) { return t->GetLocalScale(); }, {1.0f, 1.0f, 2.0f}, {1.0f, 1.0f, 3.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A finished case leaves the node at its end value. Without this reset DOLocalMoveY would
    // begin at the x of 2 left by DOLocalMoveX.
    node->SetLocalPosition(Vector3::Zero());
    node->SetLocalScale(Vector3::One());
    TweenPtr t = c.make(node);
    t->SetEase(Ease::Linear);
    EXPECT_EQ(t->GetTarget(), node);
    Frames(2);
    ExpectNear(c.read(node), c.half);
    Frames(2);
    ExpectNear(c.read(node), c.end);
    EXPECT_FALSE(t->IsActive());
  }
}

TEST_F(TweenTransformTest, SnappingMovesInWholeNumbers) {
  DOLocalMove(node, {10.0f, 3.0f, -7.0f}, 1.0f, true)->SetEase(Ease::Linear);
  Frames(1);  // (2.5, 0.75, -1.75) before rounding
  // 2.5 goes to 2 rather than 3, so the half rounds to its even neighbour. Zero tolerance demands
  // equal components.
  ExpectNear(node->GetLocalPosition(), {2.0f, 1.0f, -2.0f}, 0.0f);
  // The delay lasts three frames, the time the local move still needs, so the two tweens do not
  // pull at the node together. The fourth frame is left for the world move.
  DOMoveX(node, 13.0f, 1.0f, true)->SetEase(Ease::Linear).SetDelay(0.75f);
  Frames(4);
  EXPECT_EQ(node->GetPosition().x, std::round(node->GetPosition().x));
}

TEST_F(TweenTransformTest, FastTakesTheShortWayAndBeyond360TakesTheAnglesLiterally) {
  Transform* fast = GameObject::Create("fast")->GetTransform();
  Transform* literal = GameObject::Create("literal")->GetTransform();
  Transform* spin = GameObject::Create("spin")->GetTransform();
  DOLocalRotate(fast, {0.0f, 0.0f, 350.0f}, 1.0f, RotateMode::Fast)->SetEase(Ease::Linear);
  DOLocalRotate(literal, {0.0f, 0.0f, 350.0f}, 1.0f, RotateMode::FastBeyond360)->SetEase(Ease::Linear);
  DORotate(spin, {0.0f, 720.0f, 0.0f}, 1.0f, RotateMode::FastBeyond360)->SetEase(Ease::Linear);
  Frames(1);
  // A quarter of 720 is 180. This check proves movement: at half time and at the end the spin is
  // back at identity, where a tween that did nothing would pass too.
  EXPECT_NEAR(spin->GetEulerAngles().y, 180.0f, 1e-3f);
  Frames(1);
  EXPECT_NEAR(fast->GetLocalEulerAngles().z, 355.0f, 1e-3f);    // 5 degrees back
  EXPECT_NEAR(literal->GetLocalEulerAngles().z, 175.0f, 1e-3f);  // half of 350 forward
  // Measured as an angle between rotations, since a whole turn could read back in Euler degrees as
  // 0 or as almost 360.
  EXPECT_NEAR(Quaternion::Angle(spin->GetRotation(), Quaternion::Identity()), 0.0f, 1e-2f);  // one turn
  Frames(2);
  EXPECT_NEAR(fast->GetLocalEulerAngles().z, 350.0f, 1e-3f);
  EXPECT_NEAR(literal->GetLocalEulerAngles().z, 350.0f, 1e-3f);
  EXPECT_NEAR(Quaternion::Angle(spin->GetRotation(), Quaternion::Identity()), 0.0f, 1e-2f);
}

TEST_F(TweenTransformTest, DOKillStopsEveryTweenOfThatTargetOnly) {
  Transform* other = GameObject::Create("other")->GetTransform();
  int completes = 0;
  DOLocalMove(node, {4.0f, 0.0f, 0.0f}, 1.0f)->SetEase(Ease::Linear).OnComplete([&] { ++completes; });
  DOScale(node, 3.0f, 1.0f)->SetEase(Ease::Linear).OnComplete([&] { ++completes; });
  DOLocalMove(other, {4.0f, 0.0f, 0.0f}, 1.0f)->SetEase(Ease::Linear);
  Frames(1);
  EXPECT_EQ(DOKill(node), 2);
  EXPECT_EQ(completes, 0);
  Frames(1);
  // node keeps the 1 it had reached after a quarter of 4, while other goes on to 2.
  ExpectNear(node->GetLocalPosition(), {1.0f, 0.0f, 0.0f});
  ExpectNear(other->GetLocalPosition(), {2.0f, 0.0f, 0.0f});

  DOLocalMove(node, {8.0f, 0.0f, 0.0f}, 1.0f).get()->OnComplete([&] { ++completes; });
  // With true the tween jumps to its end value and reports completion inside this call, with no
  // further frame. It is then gone, so the next kill counts 0.
  EXPECT_EQ(DOKill(node, true), 1);
  ExpectNear(node->GetLocalPosition(), {8.0f, 0.0f, 0.0f});
  EXPECT_EQ(completes, 1);
  EXPECT_EQ(DOKill(node), 0);
  EXPECT_EQ(TweenManager::ActiveCount(), 1);
}

TEST_F(TweenTransformTest, ADestroyedTargetKillsItsTweensSilently) {
  struct Case {
    const char* name;
    std::function<void(GameObject*)> destroy;
    float delay;
  };
  const Case cases[] = {
      {"immediate", [](GameObject* go) { engine::Object::DestroyImmediate(go); }, 0.0f},
      {"immediate during the delay", [](GameObject* go) { engine::Object::DestroyImmediate(go); }, 1.0f},
      {"deferred", [](GameObject* go) { engine::Object::Destroy(go); }, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = GameObject::Create("doomed");
    Transform* t = go->GetTransform();
    int callbacks = 0;
    // Two seconds outlast the three frames run here, 0.75 in all, so an inactive tween was stopped
    // by the destruction and not by reaching its end.
    auto move = DOLocalMove(t, {4.0f, 0.0f, 0.0f}, 2.0f);
    move->SetDelay(c.delay).OnUpdate([&] { ++callbacks; }).OnKill([&] { ++callbacks; }).OnComplete([&] {
      ++callbacks;
    });
    auto shake = DOShakeRotation(t, 2.0f, 30.0f);
    shake->OnKill([&] { ++callbacks; });
    Frames(1);
    // OnUpdate may already have counted in the first frame, so the comparison starts from here. In
    // the deferred case too, no callback may follow the call to destroy.
    const int before = callbacks;
    c.destroy(go);
    Frames(2);  // the freed transform must not be read or written
    EXPECT_FALSE(move->IsActive());
    EXPECT_FALSE(shake->IsActive());
    EXPECT_EQ(callbacks, before);
    // Killing by the dead pointer finds nothing and touches nothing.
    EXPECT_EQ(DOKill(t), 0);
  }
  EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

TEST_F(TweenTransformTest, ShakesAreRepeatableWithASeedStayInStrengthAndFadeToTheStart) {
  const Vector3 start{1.0f, 2.0f, 3.0f};
  const Vector3 strength{2.0f, 1.0f, 0.0f};
  // Seeding comes before the shake is made, so its random draws start from a known point. The 16
  // frames of 0.125 are exactly the 2 seconds of the shake, so it is over before the next run and
  // the last sample is its end value.
  auto run = [&](std::uint32_t seed) {
    engine::Random::SetSeed(seed);
    node->SetLocalPosition(start);
    DOShakePosition(node, 2.0f, strength, 10, 90.0f)->SetEase(Ease::Linear);
    std::vector<Vector3> path;
    for (int i = 0; i < 16; ++i) {
      Frames(1, 0.125f);
      path.push_back(node->GetLocalPosition());
    }
    return path;
  };
  const std::vector<Vector3> first = run(7);
  const std::vector<Vector3> again = run(7);
  const std::vector<Vector3> other = run(8);
  ASSERT_EQ(first.size(), again.size());
  bool differs = false;
  float early = 0.0f;  // the largest offset of the first half
  float late = 0.0f;   // ... and of the last quarter before the end
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_TRUE(first[i].Equals(again[i])) << i;
    differs = differs || !first[i].Equals(other[i]);
    const Vector3 offset = first[i] - start;
    EXPECT_LE(std::fabs(offset.x), strength.x + 1e-5f);
    EXPECT_LE(std::fabs(offset.y), strength.y + 1e-5f);
    EXPECT_EQ(offset.z, 0.0f);  // no strength on z
    if (i < 8) early = std::max(early, offset.Magnitude());
    // Sample i is taken at (i + 1) * 0.125 seconds. Index 15 is the end, where the offset is zero,
    // so it is left out.
    if (i >= 12 && i < 15) late = std::max(late, offset.Magnitude());
  }
  EXPECT_TRUE(differs);
  EXPECT_GT(early, 0.5f);
  EXPECT_LT(late, early * 0.5f);
  EXPECT_TRUE(first.back().Equals(start));
}

TEST_F(TweenTransformTest, RotationAndScaleShakesReturnExactlyToTheStart) {
  engine::Random::SetSeed(3);
  const Quaternion rotation = Quaternion::Euler(10.0f, 20.0f, 30.0f);
  node->SetLocalRotation(rotation);
  node->SetLocalScale({1.0f, 2.0f, 1.0f});
  float largestTurn = 0.0f;
  auto shake = DOShakeRotation(node, 1.0f, {0.0f, 0.0f, 45.0f}, 10, 0.0f);
  // The second loop has to start from the same rotation as the first, or the final comparison
  // would show the drift.
  shake->SetLoops(2).OnUpdate([&] { largestTurn = std::max(largestTurn, Quaternion::Angle(node->GetLocalRotation(), rotation)); });
  // An elastic ease overshoots, so this also checks that the last scale written is the start and
  // not an overshot offset.
  DOShakeScale(node, 1.0f, 0.5f)->SetEase(Ease::OutElastic);
  Frames(4, 0.125f);
  EXPECT_GT(largestTurn, 5.0f);
  EXPECT_LE(largestTurn, 45.0f + 1e-3f);
  // Together with the four frames before, this makes 2 seconds, the length of both loops.
  Frames(12, 0.125f);
  EXPECT_FALSE(shake->IsActive());
  EXPECT_TRUE(node->GetLocalRotation().Equals(rotation));
  EXPECT_TRUE(node->GetLocalScale().Equals(Vector3(1.0f, 2.0f, 1.0f)));
}

TEST_F(TweenTransformTest, PunchesSwingPastTheStartByTheirElasticity) {
  struct Case {
    float elasticity;
    bool passesStart;
  };
  for (const Case c : {Case{0.0f, false}, Case{1.0f, true}}) {
    SCOPED_TRACE(c.elasticity);
    node->SetLocalScale(Vector3::One());
    DOPunchScale(node, {1.0f, 0.0f, 0.0f}, 1.0f, 8, c.elasticity)->SetEase(Ease::Linear);
    float lowest = 1.0f;
    float highest = 1.0f;
    // The 32 steps add up to exactly one second. A sample has to fall on the peak, since the
    // highest value must match 2 within 0.0001.
    for (int i = 0; i < 32; ++i) {
      Frames(1, 1.0f / 32.0f);
      lowest = std::min(lowest, node->GetLocalScale().x);
      highest = std::max(highest, node->GetLocalScale().x);
    }
    EXPECT_NEAR(highest, 2.0f, 1e-4f);  // the first swing reaches the full punch
    EXPECT_EQ(lowest < 1.0f - 1e-3f, c.passesStart);
    EXPECT_TRUE(node->GetLocalScale().Equals(Vector3::One()));
  }
  node->SetLocalPosition(Vector3::Zero());
  DOPunchPosition(node, {3.0f, 0.0f, 0.0f}, 1.0f, 10, 0.5f, true);
  for (int i = 0; i < 10; ++i) {
    Frames(1, 0.1f);
    EXPECT_EQ(node->GetLocalPosition().x, std::round(node->GetLocalPosition().x));
  }
}

// Starts a move in its first Update and reads the position in every LateUpdate.
class MoverProbe : public engine::Component {
  KX_COMPONENT(MoverProbe)

 public:
  void Update() override {
    // Without the flag each Update would begin another move from wherever x is by then.
    if (!m_started) DOLocalMoveX(GetTransform(), 4.0f, 1.0f)->SetEase(Ease::Linear);
    m_started = true;
  }
  void LateUpdate() override { seen.push_back(GetTransform()->GetLocalPosition().x); }

  std::vector<float> seen;

 private:
  bool m_started = false;
};

TEST_F(TweenTransformTest, TweensStepAfterUpdateAndBeforeLateUpdate) {
  auto* probe = GameObject::Create("probe")->AddComponent<MoverProbe>();
  Frames(2);
  // A tween started in Update takes its first step in the same frame: 0.25 of 4 is 1. Stepping
  // before Update or after LateUpdate would make the first entry 0.
  EXPECT_EQ(probe->seen, (std::vector<float>{1.0f, 2.0f}));
}

TEST_F(TweenTransformTest, RejectsMissingTransformsAndBadDurations) {
  EXPECT_THROW(DOMove(nullptr, Vector3::One(), 1.0f), engine::ArgumentNullException);
  EXPECT_THROW(DOLocalRotate(nullptr, Vector3::One(), 1.0f), engine::ArgumentNullException);
  EXPECT_THROW(DOShakePosition(nullptr, 1.0f), engine::ArgumentNullException);
  EXPECT_THROW(DOPunchScale(nullptr, Vector3::One(), 1.0f), engine::ArgumentNullException);
  // The node is valid here, so the duration alone causes the throw. It comes before a tween is
  // registered, as the count of 0 below confirms.
  EXPECT_THROW(DOScale(node, 1.0f, -1.0f), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(DOShakeScale(node, -1.0f), engine::ArgumentOutOfRangeException);
  EXPECT_EQ(TweenManager::ActiveCount(), 0);
}

}  // namespace
