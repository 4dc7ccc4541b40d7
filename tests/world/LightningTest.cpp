// The lightning between two transforms: hidden below height 5, 17 points with the default detail
// and displacement, ends where the transforms are, offsets bounded, a removed end freezing the last
// line, disabling forgetting the ends; and its timed base's delay, duration and pause.

#include <gtest/gtest.h>

#include <cmath>

#include "EffectTestSupport.h"
#include "engine/core/Object.h"
#include "engine/render/LineRenderer.h"
#include "world/HLightning.h"

namespace {

using effecttest::EffectTest;
using engine::GameObject;
using engine::Vector3;

class LightningTest : public EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    bolt = GameObject::Create("bolt");
    line = bolt->AddComponent<engine::LineRenderer>();
    lightning = bolt->AddComponent<kx::HLightning>();
    a = GameObject::Create("a");
    b = GameObject::Create("b");
    lightning->start = a->GetTransform();
    lightning->target = b->GetTransform();
  }
  void Ends(float height) {
    a->GetTransform()->SetPosition({0.0f, height, 0.0f});
    b->GetTransform()->SetPosition({40.0f, height, 0.0f});
  }
  GameObject* bolt = nullptr;
  engine::LineRenderer* line = nullptr;
  kx::HLightning* lightning = nullptr;
  GameObject* a = nullptr;
  GameObject* b = nullptr;
};

TEST_F(LightningTest, EndsBelowHeightFiveHideTheLine) {
  Ends(4.0f);
  Frame(0.05f);
  EXPECT_EQ(line->GetPositionCount(), 0);
  lightning->yOffset = 1.5f;  // lifted above the ground, it draws
  Frame(0.05f);
  EXPECT_EQ(line->GetPositionCount(), 17);
}

TEST_F(LightningTest, DefaultsGiveSeventeenPointsBetweenTheEnds) {
  Ends(6.0f);
  Frame(0.05f);
  ASSERT_EQ(line->GetPositionCount(), 17);
  EXPECT_EQ(line->GetPosition(0), Vector3(0.0f, 6.0f, 0.0f));
  EXPECT_EQ(line->GetPosition(16), Vector3(40.0f, 6.0f, 0.0f));
  // Each point lies within the sum of the half displacements of its splits (7.5 + 3.75 + ...) of
  // the straight line.
  for (int i = 0; i < 17; ++i) {
    const Vector3 p = line->GetPosition(i);
    const Vector3 straight(40.0f * static_cast<float>(i) / 16.0f, 6.0f, 0.0f);
    EXPECT_LE(std::abs(p.y - straight.y), 15.0f) << i;
    EXPECT_LE(std::abs(p.z - straight.z), 15.0f) << i;
  }
  const Vector3 before = line->GetPosition(8);
  Frame(0.05f);
  EXPECT_NE(line->GetPosition(8), before);  // new offsets every frame
}

TEST_F(LightningTest, RemovedEndKeepsTheLastLine) {
  Ends(6.0f);
  Frame(0.05f);
  const std::vector<Vector3> last = line->GetPositions();
  engine::Object::DestroyImmediate(b);
  Frame(0.05f);
  EXPECT_EQ(line->GetPositions(), last);
}

TEST_F(LightningTest, DisablingClearsTheLineAndForgetsBothEnds) {
  Ends(6.0f);
  Frame(0.05f);
  lightning->SetEnabled(false);
  EXPECT_EQ(line->GetPositionCount(), 0);
  EXPECT_EQ(lightning->start.Get(), nullptr);
  EXPECT_EQ(lightning->target.Get(), nullptr);
}

TEST_F(LightningTest, TinyDetailIsBoundedInPoints) {
  Ends(6.0f);
  lightning->detail = 0.0f;
  lightning->displacement = 1e30f;
  Frame(0.05f);
  EXPECT_LE(line->GetPositionCount(), static_cast<int>(kx::HLightning::kMaxPoints) + 200);
  EXPECT_EQ(line->GetPosition(line->GetPositionCount() - 1), Vector3(40.0f, 6.0f, 0.0f));
}

TEST_F(LightningTest, TimedBaseRunsBetweenDelayAndEndThenHides) {
  Ends(6.0f);
  lightning->delay = 0.5f;
  lightning->duration = 1.0f;
  int frame = 0;
  // 0.25 s frames: 0.25 waits; 0.5 .. 1.25 run; 1.5 deactivates.
  for (; frame < 5; ++frame) {
    Frame(0.25f);
    SCOPED_TRACE(frame);
    EXPECT_EQ(line->GetPositionCount(), frame == 0 ? 2 : 17);  // untouched while waiting
    EXPECT_FLOAT_EQ(lightning->RunTime(), frame == 0 ? 0.0f : 0.25f * static_cast<float>(frame - 1));
  }
  Frame(0.25f);
  EXPECT_FALSE(bolt->IsActiveSelf());
}

TEST_F(LightningTest, PausedBaseStopsItsClock) {
  Ends(6.0f);
  Frame(0.1f);
  lightning->Pause();
  Frame(0.1f);
  EXPECT_FLOAT_EQ(lightning->GetTimer(), 0.1f);
  lightning->Resume();
  Frame(0.1f);
  EXPECT_FLOAT_EQ(lightning->GetTimer(), 0.2f);
}

}  // namespace
