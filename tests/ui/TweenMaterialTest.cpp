// The material tween: each property type written through the object's material object by the
// tween's progress (dyadic frame times keep the values exact), nothing written while the progress
// holds, the found value put back on disable, and the typed start and end values.

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/SystemInfo.h"
#include "support/TestSupport.h"
#include "ui/TweenMaterial.h"

namespace {

using engine::Color;
using engine::Engine;
using engine::GameObject;
using engine::Vector4;
using kx::TweenMaterial;
using Type = kx::TweenMaterial::PropertyTypes;

class TweenMaterialTest : public kxtest::EngineTest {
 protected:
  void TearDown() override {
    engine::SystemInfo::SetSupportsInstancing(true);
    kxtest::EngineTest::TearDown();
  }
  // A one-second one-shot tween on an object with a renderer, set up before it wakes as a template
  // would set it.
  TweenMaterial* Make(Type type, const char* property, bool instancing = false) {
    GameObject* go = GameObject::Create("fx");
    go->SetActive(false);
    renderer = go->AddComponent<engine::MeshRenderer>();
    material = engine::Object::New<engine::Material>();
    material->SetEnableInstancing(instancing);
    material->SetFloat("_Glow", 8.0f);
    material->SetColor("_Tint", Color(0, 0, 0, 1));
    renderer->SetSharedMaterial(material);
    auto* tween = go->AddComponent<TweenMaterial>();
    tween->mPropertyType = type;
    tween->propertyName = property;
    tween->fromFloat = 0;
    tween->toFloat = 4;
    tween->fromColor = Color(0, 0, 0, 1);
    tween->toColor = Color(1, 0.5f, 0, 1);
    tween->fromVector = Vector4(0, 0, 0, 0);
    tween->toVector = Vector4(4, 8, -4, 1);
    // The enable step runs with the frame's time: a frame of 0 first starts the clock at 0.
    Engine::RunFrame(0.0f);
    go->SetActive(true);
    return tween;
  }
  // The material the renderer draws with (its own instance unless instanced).
  engine::Material* Drawn() { return renderer->GetMaterial().Get(); }
  static void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) Engine::RunFrame(dt);
  }
  engine::MeshRenderer* renderer = nullptr;
  engine::Material* material = nullptr;
};

TEST_F(TweenMaterialTest, EachPropertyTypeFollowsTheProgress) {
  struct Case {
    Type type;
    const char* property;
    const char* written;  // the material property that changes
  };
  const Case cases[] = {
      {Type::Float, "_Glow", "_Glow"},
      {Type::Color, "_Tint", "_Tint"},
      {Type::Vector, "_Wind", "_Wind"},
      {Type::TexParam, "_MainTex", "_MainTex_ST"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.property);
    TweenMaterial* tween = Make(c.type, c.property);
    Frames(2, 0.25f);  // progress 0.5
    ASSERT_TRUE(tween->GetMaterialObject() != nullptr);
    EXPECT_FLOAT_EQ(tween->CalcRealProcess(), 0.5f);
    engine::Material* m = Drawn();
    switch (c.type) {
      case Type::Float: EXPECT_EQ(m->GetFloat(c.written), 2.0f); break;
      case Type::Color: EXPECT_EQ(m->GetColor(c.written), Color(0.5f, 0.25f, 0, 1)); break;
      default: EXPECT_EQ(m->GetVector(c.written), Vector4(2, 4, -2, 0.5f)); break;
    }
    // Past the end the progress is clamped to the end value.
    Frames(3, 0.25f);
    EXPECT_TRUE(tween->IsPaused());
    switch (c.type) {
      case Type::Float: EXPECT_EQ(m->GetFloat(c.written), 4.0f); break;
      case Type::Color: EXPECT_EQ(m->GetColor(c.written), Color(1, 0.5f, 0, 1)); break;
      default: EXPECT_EQ(m->GetVector(c.written), Vector4(4, 8, -4, 1)); break;
    }
  }
}

TEST_F(TweenMaterialTest, GradientColoursAndTheNoneType) {
  TweenMaterial* tween = Make(Type::Color, "_Tint");
  tween->colorLerpType = TweenMaterial::ColorLerpTypes::Gradient;
  tween->colorGradient.SetKeys({{Color(0, 0, 1), 0}, {Color(1, 0, 0), 1}}, {{1, 0}, {0, 1}});
  Frames(1, 0.25f);
  EXPECT_EQ(Drawn()->GetColor("_Tint"), Color(0.25f, 0, 0.75f, 0.75f));

  TweenMaterial* none = Make(Type::None, "_Glow");
  Frames(2, 0.25f);
  EXPECT_FLOAT_EQ(none->CalcRealProcess(), 0.5f);  // the clock runs, nothing is written
  EXPECT_EQ(Drawn()->GetFloat("_Glow"), 8.0f);
  EXPECT_TRUE(std::holds_alternative<std::monostate>(none->GetValue()));
}

TEST_F(TweenMaterialTest, InstancedMaterialsAreWrittenAtFlushAndAnUnchangedProgressWritesNothing) {
  TweenMaterial* tween = Make(Type::Float, "_Glow", true);
  Frames(1, 0.5f);
  ASSERT_TRUE(tween->GetMaterialObject()->IsInstancing());
  engine::MaterialPropertyBlock block;
  renderer->GetPropertyBlock(block);
  EXPECT_EQ(block.GetFloat("_Glow"), 2.0f);
  EXPECT_EQ(material->GetFloat("_Glow"), 8.0f);  // the shared material stays as it was

  // A flat curve: the progress moves, its value does not, so no write and no flush happen.
  tween->_aniCurve = engine::AnimationCurve({engine::Keyframe(0, 0.5f, 0, 0), engine::Keyframe(1, 0.5f, 0, 0)});
  Frames(1, 0.125f);
  renderer->GetPropertyBlock(block);
  EXPECT_EQ(block.GetFloat("_Glow"), 2.0f);
  block.SetFloat("_Glow", -1.0f);
  renderer->SetPropertyBlock(block);
  Frames(1, 0.125f);
  renderer->GetPropertyBlock(block);
  EXPECT_EQ(block.GetFloat("_Glow"), -1.0f);
}

TEST_F(TweenMaterialTest, DisablePutsTheFoundValueBackAndRewinds) {
  TweenMaterial* tween = Make(Type::Float, "_Glow");
  Frames(3, 0.25f);
  EXPECT_EQ(Drawn()->GetFloat("_Glow"), 3.0f);
  tween->SetEnabled(false);
  EXPECT_EQ(Drawn()->GetFloat("_Glow"), 8.0f);
  EXPECT_EQ(tween->CalcRealProcess(), 0.0f);
  EXPECT_FALSE(tween->IsPaused());
  // Enabled again it runs from the start, its enable step at once with the last frame's time.
  tween->SetEnabled(true);
  EXPECT_EQ(Drawn()->GetFloat("_Glow"), 1.0f);
  Frames(1, 0.25f);
  EXPECT_EQ(Drawn()->GetFloat("_Glow"), 2.0f);
}

TEST_F(TweenMaterialTest, WithoutARendererNothingRuns) {
  GameObject* go = GameObject::Create("bare");
  auto* tween = go->AddComponent<TweenMaterial>();
  tween->mPropertyType = Type::Float;
  Frames(2, 0.25f);
  EXPECT_TRUE(tween->IsCached());
  EXPECT_EQ(tween->GetMaterialObject(), nullptr);
  EXPECT_EQ(tween->CalcRealProcess(), 0.0f);  // the clock does not advance either
  EXPECT_TRUE(std::holds_alternative<std::monostate>(tween->GetValue()));
  EXPECT_EQ(go->GetComponent<kx::Kestrix::MaterialObject>(), nullptr);
}

TEST_F(TweenMaterialTest, StartAndEndValuesAreTypedByTheProperty) {
  TweenMaterial* tween = Make(Type::Color, "_Tint");
  Drawn()->SetColor("_Tint", Color(0.25f, 0.5f, 0.75f, 1));
  tween->SetEndToCurrentValue();
  EXPECT_EQ(tween->toColor, Color(0.25f, 0.5f, 0.75f, 1));
  EXPECT_EQ(std::get<Color>(tween->GetTo()), Color(0.25f, 0.5f, 0.75f, 1));
  // A value of another type is not taken.
  tween->SetFrom(3.0f);
  EXPECT_EQ(tween->fromColor, Color(0, 0, 0, 1));
  tween->mPropertyType = Type::Float;
  tween->SetFrom(3.0f);
  EXPECT_EQ(std::get<float>(tween->GetFrom()), 3.0f);
  tween->mPropertyType = Type::TexParam;
  tween->SetTo(Vector4(1, 1, 0.5f, 0));
  EXPECT_EQ(std::get<Vector4>(tween->GetTo()), Vector4(1, 1, 0.5f, 0));
}

}  // namespace
