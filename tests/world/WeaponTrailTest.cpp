// The weapon trail's ribbon: exact vertex, colour, uv and index arrays from known sections, the
// drop of old sections, the uv curve and gradient, the easing of its length; and the controller's
// sampling on the effect clock frame by frame, fade-out, restore and pause.

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "EffectTestSupport.h"
#include "engine/assets/ObjectTreeLoader.h"
#include "engine/render/Mesh.h"
#include "world/KXWeaponTrail.h"

namespace {

using engine::Color;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;
using kx::Kestrix::KXWeaponTrail;
using kx::Kestrix::KXWeaponTrailController;

class WeaponTrailTest : public effecttest::EffectTest {
 protected:
  void SetUp() override {
    EffectTest::SetUp();
    blade = GameObject::Create("blade");
    trail = blade->AddComponent<KXWeaponTrail>();
  }
  // Samples the object at x = 0, 1, 2, ... at the given times.
  void SampleAlongX(const std::vector<float>& times) {
    float x = 0.0f;
    for (float t : times) {
      blade->GetTransform()->SetPosition({x, 0.0f, 0.0f});
      trail->Itterate(t);
      x += 1.0f;
    }
  }
  static void ExpectVertices(const std::vector<Vector3>& got, const std::vector<Vector3>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-5f) << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-5f) << i;
      EXPECT_NEAR(got[i].z, want[i].z, 1e-5f) << i;
    }
  }
  GameObject* blade = nullptr;
  KXWeaponTrail* trail = nullptr;
};

TEST_F(WeaponTrailTest, RibbonArraysFromThreeSections) {
  SampleAlongX({0.0f, 0.1f, 0.2f});
  trail->SetTime(0.5f, 0.5f);
  trail->UpdateTrail(0.25f, 0.033f);
  const engine::Mesh* mesh = trail->GetMesh();
  ASSERT_NE(mesh, nullptr);
  // Newest first, in the object's space (it stands at the newest point), half the height each side.
  ExpectVertices(mesh->GetVertices(), {{0, -0.5f, 0}, {0, 0.5f, 0}, {-1, -0.5f, 0}, {-1, 0.5f, 0},
                                       {-2, -0.5f, 0}, {-2, 0.5f, 0}});
  // Ages 0, 0.15 / 0.5 and 0.25 / 0.5: the last is halfway between the colours.
  const std::vector<float> u = {0.0f, 0.3f, 0.5f};
  ASSERT_EQ(mesh->GetUV().size(), 6u);
  ASSERT_EQ(mesh->GetColors().size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t side = 0; side < 2; ++side) {
      const Vector2 got = mesh->GetUV()[2 * i + side];
      EXPECT_NEAR(got.x, u[i], 1e-5f) << i;
      EXPECT_FLOAT_EQ(got.y, static_cast<float>(side));
      const Color c = mesh->GetColors()[2 * i + side];
      EXPECT_FLOAT_EQ(c.r, 1.0f);
      EXPECT_NEAR(c.a, 1.0f - u[i], 1e-5f) << i;
    }
  }
  EXPECT_EQ(mesh->GetTriangles(), (std::vector<int>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
  EXPECT_FLOAT_EQ(trail->GetTime(), 0.5f);  // already at its desired length
}

TEST_F(WeaponTrailTest, OldSectionsDropAndAStillObjectBuildsNothing) {
  SampleAlongX({0.0f, 0.1f, 0.2f});
  trail->SetTime(0.5f, 0.5f);
  trail->UpdateTrail(0.55f, 0.033f);  // the section of 0.0 is older than 0.5 s
  EXPECT_EQ(trail->GetSections().size(), 2u);
  EXPECT_EQ(trail->GetMesh()->GetVertexCount(), 4);
  EXPECT_EQ(trail->GetMesh()->GetTriangles(), (std::vector<int>{0, 1, 2, 2, 1, 3}));

  GameObject* still = GameObject::Create("still");
  auto* idle = still->AddComponent<KXWeaponTrail>();
  idle->Itterate(0.0f);
  idle->Itterate(0.1f);  // no move: no new section
  idle->SetTime(1.0f, 0.2f);
  idle->UpdateTrail(0.2f, 0.1f);
  EXPECT_EQ(idle->GetSections().size(), 1u);
  EXPECT_EQ(idle->GetMesh()->GetVertexCount(), 0);
  EXPECT_FLOAT_EQ(idle->GetTime(), 1.0f);  // no easing without a ribbon
}

TEST_F(WeaponTrailTest, UvCurveGradientAndWidthAlongTheSectionUp) {
  trail->enableUVCurve = true;
  trail->uvCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 2.0f);
  trail->enableGradient = true;
  trail->gradientColor.SetKeys({{Color::Red(), 0.0f}, {Color::Blue(), 1.0f}}, {{1.0f, 0.0f}, {1.0f, 1.0f}});
  trail->alwaysUp = true;
  trail->height = 2.0f;
  blade->GetTransform()->SetEulerAngles({0.0f, 0.0f, 90.0f});  // own up along -x: ignored with alwaysUp
  SampleAlongX({0.0f, 0.1f, 0.2f});
  trail->SetTime(0.5f, 0.5f);
  trail->UpdateTrail(0.25f, 0.033f);
  const engine::Mesh* mesh = trail->GetMesh();
  // u = curve at 1 - i / n: 2, 4 / 3, 2 / 3.
  EXPECT_NEAR(mesh->GetUV()[0].x, 2.0f, 1e-5f);
  EXPECT_NEAR(mesh->GetUV()[2].x, 4.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(mesh->GetUV()[4].x, 2.0f / 3.0f, 1e-5f);
  EXPECT_NEAR(mesh->GetColors()[4].r, 0.5f, 1e-5f);
  EXPECT_NEAR(mesh->GetColors()[4].b, 0.5f, 1e-5f);
  // World up of half the height on each side, seen from the turned object.
  const Vector3 local = blade->GetTransform()->InverseTransformPoint({2.0f, 1.0f, 0.0f});
  EXPECT_NEAR(mesh->GetVertices()[1].x, local.x, 1e-5f);
  EXPECT_NEAR(mesh->GetVertices()[1].y, local.y, 1e-5f);
}

// A trail asset gives its gradient, uv curve and lengths with its other fields.
TEST_F(WeaponTrailTest, TemplateGivesTheGradientTheCurveAndTheLengths) {
  KXWeaponTrail::Register();
  const std::string json = R"({"components": [{"class": "Kestrix.KXWeaponTrail", "fields": {
      "enableGradient": true, "gradientColor": [{"time": 0, "value": [1, 0, 0, 1]}, {"time": 1, "value": [0, 0, 1, 1]}],
      "enableUVCurve": true, "uvCurve": [{"time": 0, "value": 0}, {"time": 1, "value": 3, "inTangent": 3}],
      "time": 0.75, "desiredTime": 0.25}}]})";
  GameObject* holder = GameObject::Create("holder");
  holder->SetActive(false);
  GameObject* templ = engine::ObjectTreeLoader::BuildTemplate(
      json, holder->GetTransform(), [](std::string_view, const engine::AssetType&) { return nullptr; }, "trail");
  ASSERT_NE(templ, nullptr);
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0);
  const auto* loaded = engine::Object::Instantiate(templ)->GetComponent<KXWeaponTrail>();
  ASSERT_NE(loaded, nullptr);
  EXPECT_TRUE(loaded->enableGradient);
  EXPECT_NEAR(loaded->gradientColor.Evaluate(0.5f).r, 0.5f, 1e-5f);
  EXPECT_NEAR(loaded->gradientColor.Evaluate(0.5f).b, 0.5f, 1e-5f);
  EXPECT_NEAR(loaded->uvCurve.Evaluate(1.0f), 3.0f, 1e-5f);
  EXPECT_EQ(loaded->GetTime(), 0.75f);
  EXPECT_EQ(loaded->GetDesiredTime(), 0.25f);
}

TEST_F(WeaponTrailTest, LengthEasesAndTheStartAndFadeSetTheSpeed) {
  trail->StartTrail(0.5f, 0.5f);  // from a length of 0
  EXPECT_FLOAT_EQ(trail->timeTransitionSpeed, 1.0f);
  EXPECT_FLOAT_EQ(trail->GetTime(), 0.01f);
  trail->SetTime(1.0f, 1.0f);
  trail->FadeOut(0.2f);
  EXPECT_FLOAT_EQ(trail->timeTransitionSpeed, 5.0f);
  EXPECT_FLOAT_EQ(trail->GetDesiredTime(), 0.0f);
  SampleAlongX({0.0f, 0.05f});
  trail->UpdateTrail(0.1f, 0.1f);
  EXPECT_NEAR(trail->GetTime(), 0.5f, 1e-6f);
  trail->SetTime(0.0f, 0.0f);  // a length of 0 clears
  EXPECT_TRUE(trail->GetSections().empty());
  EXPECT_EQ(trail->GetMesh()->GetVertexCount(), 0);
}

TEST_F(WeaponTrailTest, TrailColourGoesToTheRenderersOwnMaterial) {
  GameObject* tinted = GameObject::Create("tinted");
  auto* renderer = tinted->AddComponent<engine::MeshRenderer>();
  auto* shared = engine::Object::New<engine::Material>("trail");
  renderer->SetSharedMaterial(shared);
  auto* t = tinted->AddComponent<KXWeaponTrail>();
  t->SetTrailColor(Color::Green());
  ASSERT_NE(t->GetTrailMaterial(), nullptr);
  EXPECT_EQ(t->GetTrailMaterial()->GetColor("_TintColor"), Color::Green());
  EXPECT_FALSE(shared->HasProperty("_TintColor"));
}

class TrailControllerTest : public WeaponTrailTest {
 protected:
  void SetUp() override {
    WeaponTrailTest::SetUp();
    controller = blade->AddComponent<KXWeaponTrailController>();
  }
  // One frame with the blade one unit further along x.
  void Swing(float dt) {
    blade->GetTransform()->SetPosition({x, 0.0f, 0.0f});
    x += 1.0f;
    Frame(dt);
  }
  KXWeaponTrailController* controller = nullptr;
  float x = 0.0f;
};

TEST_F(TrailControllerTest, OneSectionAFrameStampedAtTheFirstSubStep) {
  const float dt = 1.0f / 30.0f;
  Swing(dt);
  // Started: length 2 easing to 0.5 at 3 s per s; one section, nothing built, no easing yet.
  EXPECT_FLOAT_EQ(trail->GetDesiredTime(), 0.5f);
  EXPECT_FLOAT_EQ(trail->timeTransitionSpeed, 3.0f);
  EXPECT_FLOAT_EQ(trail->GetTime(), 2.0f);
  ASSERT_EQ(trail->GetSections().size(), 1u);
  Swing(dt);
  Swing(dt);
  ASSERT_EQ(trail->GetSections().size(), 3u);
  // 3 ms sub-steps carry their remainder: 0.003, then 1/30 + 0.00567, then 2/30 + 0.00533.
  EXPECT_NEAR(trail->GetSections()[2].time, 0.003f, 1e-5f);
  EXPECT_NEAR(trail->GetSections()[1].time, 0.039f, 1e-5f);
  EXPECT_NEAR(trail->GetSections()[0].time, 0.072f, 1e-5f);
  EXPECT_NEAR(controller->TempTime(), 0.002f, 1e-5f);
  EXPECT_NEAR(trail->GetTime(), 2.0f - 2.0f * 3.0f * dt, 1e-5f);
  EXPECT_EQ(trail->GetMesh()->GetVertexCount(), 6);
}

TEST_F(TrailControllerTest, FadedOutTrailIsClearedByTheController) {
  Swing(0.05f);
  trail->SetTime(1.0f, 1.0f);
  trail->FadeOut(0.2f);
  const float expected[] = {0.75f, 0.5f, 0.25f, 0.0f};
  for (float length : expected) {
    Swing(0.05f);
    EXPECT_NEAR(trail->GetTime(), length, 1e-5f);
  }
  Swing(0.05f);
  Swing(0.05f);
  EXPECT_TRUE(trail->GetSections().empty());
  EXPECT_EQ(trail->GetMesh()->GetVertexCount(), 0);
}

TEST_F(TrailControllerTest, RestorePauseAndResume) {
  Swing(0.05f);
  Swing(0.05f);
  controller->Pause();
  EXPECT_EQ(trail->GetDesiredTime(), std::numeric_limits<float>::max());
  const std::size_t held = trail->GetSections().size();
  Swing(0.05f);
  EXPECT_EQ(trail->GetSections().size(), held);  // the base stops calling Run
  controller->Resume();
  EXPECT_FLOAT_EQ(trail->GetDesiredTime(), 0.5f);
  const float length = trail->GetTime();
  controller->Restore();
  EXPECT_FLOAT_EQ(trail->timeTransitionSpeed, length / 0.1f);
  EXPECT_TRUE(trail->GetSections().empty());
  EXPECT_FLOAT_EQ(controller->GetTimer(), 0.0f);
}

}  // namespace
