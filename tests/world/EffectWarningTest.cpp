// Warning markers: templates by shape type loaded once (and again after ClearAll), lifetimes on
// the frame clock, the pop-in's scales, reuse of a recycled marker's instance, the per-shape pools
// and their capacity, a template that cannot be loaded; and the skill circle's fill.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EffectTestSupport.h"
#include "engine/core/Object.h"
#include "engine/render/MeshRenderer.h"
#include "script/binding/LuaEnv.h"
#include "world/EffectWarningManager.h"
#include "world/SkillCircleAlert.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using kx::EffectWarningManager;
using kx::EffectWarningObject;

// Fixture whose template loader builds templates in code and notes each requested name in loads,
// so a test can tell a cached template from one loaded again. The "animation" child it adds is the
// transform that the pop-in scales.
class EffectWarningTest : public effecttest::EffectTest {
 protected:
  // The base set-up runs first because the manager and the templates are game objects of the fresh
  // engine. The lambda captures this, so TearDown has to replace it before the fixture is
  // destroyed.
  void SetUp() override {
    EffectTest::SetUp();
    EffectWarningManager::Clear();
    EffectWarningManager::ENTITY_POOL_SIZE = 50;
    EffectWarningManager::Instance();
    EffectWarningObject::SetTemplateLoader([this](const std::string& name) -> GameObject* {
      // Noted before the missing check, so a failed request counts as well.
      loads.push_back(name);
      if (missing) return nullptr;
      GameObject* templ = GameObject::Create("template_" + name);
      GameObject* animation = GameObject::Create("animation");
      animation->GetTransform()->SetParent(templ->GetTransform(), false);
      return templ;
    });
  }
  // Reverse order of SetUp: markers go while the engine is still up, then the loader holding the
  // fixture's pointer is replaced by an empty one.
  void TearDown() override {
    EffectWarningManager::Clear();
    EffectWarningObject::SetTemplateLoader({});
    EffectTest::TearDown();
  }
  // Fixed placement at (1, 0.5, 2), stretched 3 along x and 4 along z. A negative lifetime means
  // the marker does not end by time.
  static std::shared_ptr<EffectWarningObject> Show(int shape, float lifetime = -1.0f) {
    return EffectWarningManager::ShowWarning(shape, 1.0f, 0.5f, 2.0f, 3.0f, 4.0f, lifetime);
  }
  // Starts empty for each test, since gtest builds a new fixture object every time.
  std::vector<std::string> loads;
  bool missing = false;
};

TEST_F(EffectWarningTest, TemplatesLoadOncePerShapeType) {
  Show(1);
  Show(2);
  Show(3);  // the second template again, under its own entry
  Show(2);
  // Entries are keyed by shape, not by template name: shapes 2 and 3 both ask for 700121, giving
  // three loads and three entries. The second Show(2) finds its entry and adds no load.
  EXPECT_EQ(loads, (std::vector<std::string>{"700113", "700121", "700121"}));
  EXPECT_EQ(EffectWarningObject::GetWarningObject_Sources()->GetCount(), 3);
}

TEST_F(EffectWarningTest, ShownMarkerIsPlacedAndStretched) {
  auto marker = Show(1);
  GameObject* instance = marker->GetInstance();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetTransform()->GetParent(), EffectWarningManager::Instance()->GetTransform());
  EXPECT_EQ(instance->GetTransform()->GetLocalPosition(), Vector3(1.0f, 0.5f, 2.0f));
  // The two sizes go to x and z; y stays 1 because the marker lies flat on the ground plane.
  EXPECT_EQ(instance->GetTransform()->GetLocalScale(), Vector3(3.0f, 1.0f, 4.0f));
  ASSERT_NE(marker->GetAnimation(), nullptr);
  EXPECT_EQ(marker->GetAnimation()->GetLocalScale(), Vector3(2.0f, 1.0f, 2.0f));
  EXPECT_TRUE(marker->IsTweening());
  EXPECT_EQ(marker->GetShapeType(), 1);
}

TEST_F(EffectWarningTest, PopInScalesFrameByFrame) {
  auto marker = Show(2);
  struct Step {
    float dt;
    float scale;  // x and z of the "animation" child after the step
  };
  // r = t / 0.2; s = 2 + (1 - 2) r^2: 0.1 s gives 1.75; 0.2 s or more hides it.
  const Step steps[] = {{0.05f, 2.0f - 0.0625f}, {0.05f, 1.75f}, {0.05f, 2.0f - 0.5625f}, {0.05f, 0.0f}};
  // Elapsed 0.05 s gives r = 0.25 and 2 - 0.0625 = 1.9375; 0.15 s gives r = 0.75 and 2 - 0.5625 =
  // 1.4375. At 0.2 s the curve would give 1, but the child is set to zero instead.
  for (const Step& s : steps) {
    Frame(s.dt);
    SCOPED_TRACE(marker->ElapsedTime());
    const Vector3 scale = marker->GetAnimation()->GetLocalScale();
    EXPECT_NEAR(scale.x, s.scale, 1e-5f);
    EXPECT_NEAR(scale.z, s.scale, 1e-5f);
    // While the tween runs y is held at 1; hiding zeroes all three axes.
    EXPECT_FLOAT_EQ(scale.y, s.scale == 0.0f ? 0.0f : 1.0f);
  }
  EXPECT_FALSE(marker->IsTweening());
  EXPECT_TRUE(marker->GetInstance()->IsActiveSelf());  // the marker itself stays
}

// Steps of 0.25 s are exact in binary, so four of them add up to exactly 1.0 and the boundary can
// be tested without a tolerance.
TEST_F(EffectWarningTest, LifetimeEndsAtTheFirstStepAtOrPastIt) {
  auto timed = Show(1, 1.0f);
  auto endless = Show(1, -1.0f);
  for (int i = 0; i < 3; ++i) Frame(0.25f);
  EXPECT_FALSE(timed->IsComplete());
  Frame(0.25f);  // exactly 1.0 s
  EXPECT_TRUE(timed->IsComplete());
  EXPECT_FALSE(timed->GetInstance()->IsActiveSelf());
  ASSERT_EQ(EffectWarningManager::Pool().at(1).size(), 1u);
  // Five more seconds, far beyond the timed marker's life, leave the endless one running.
  for (int i = 0; i < 20; ++i) Frame(0.25f);
  EXPECT_FALSE(endless->IsComplete());
  // Complete ends a marker that has no time limit; a frame is then run so that the manager's walk
  // can move it to the pool beside the timed one.
  endless->Complete();
  Frame(0.25f);
  EXPECT_EQ(EffectWarningManager::Pool().at(1).size(), 2u);
  EXPECT_TRUE(EffectWarningManager::ActiveEffects().empty());
}

TEST_F(EffectWarningTest, RecycledMarkerKeepsItsInstance) {
  auto marker = Show(2, 0.1f);
  GameObject* instance = marker->GetInstance();
  Frame(0.1f);
  ASSERT_TRUE(marker->IsComplete());
  // Same shape as the expired marker, so the request is served from that shape's list. Position,
  // active state and elapsed time must be set afresh, while the instance is kept and no template
  // is loaded.
  auto again = EffectWarningManager::ShowWarning(2, 7.0f, 0.0f, 8.0f, 1.0f, 1.0f, -1.0f);
  EXPECT_EQ(again, marker);
  EXPECT_EQ(again->GetInstance(), instance);
  EXPECT_TRUE(instance->IsActiveSelf());
  EXPECT_EQ(instance->GetTransform()->GetLocalPosition(), Vector3(7.0f, 0.0f, 8.0f));
  EXPECT_FLOAT_EQ(again->ElapsedTime(), 0.0f);
  EXPECT_EQ(loads.size(), 1u);
}

TEST_F(EffectWarningTest, FullShapeListDropsWithTheLine) {
  // With room for one, the two markers of shape 1 compete for a single place: one is kept and the
  // other dropped with the log line. Shape 2 is unaffected.
  EffectWarningManager::ENTITY_POOL_SIZE = 1;
  auto a = Show(1);
  auto b = Show(1);
  auto c = Show(2);
  a->Complete();
  b->Complete();
  c->Complete();
  Frame(0.05f);
  EXPECT_TRUE(log.Contains("ProcessExpiredEffect  more..."));
  EXPECT_EQ(EffectWarningManager::Pool().at(1).size(), 1u);
  EXPECT_EQ(EffectWarningManager::Pool().at(2).size(), 1u);  // each shape has its own list
}

TEST_F(EffectWarningTest, ClearAllDestroysInstancesAndReloadsTemplates) {
  auto live = Show(1);
  // Expires in the next frame, so ClearAll meets one marker in use and one already in the pool.
  auto pooled = Show(1, 0.05f);
  Frame(0.05f);
  ASSERT_EQ(EffectWarningManager::Pool().at(1).size(), 1u);
  EffectWarningManager::ClearAll();
  EXPECT_TRUE(EffectWarningManager::ActiveEffects().empty());
  EXPECT_EQ(EffectWarningManager::Pool().at(1).size(), 2u);  // the markers stay, without instances
  EXPECT_EQ(live->GetInstance(), nullptr);
  EXPECT_EQ(pooled->GetInstance(), nullptr);
  EXPECT_EQ(EffectWarningObject::GetWarningObject_Sources()->GetCount(), 0);
  auto shown = Show(1);
  // The live marker joined the list after the pooled one, so it is handed out first. Its instance
  // was destroyed, which forces a new one, and the emptied sources force the second load.
  EXPECT_EQ(shown, live);  // last in, first out
  EXPECT_NE(shown->GetInstance(), nullptr);
  EXPECT_EQ(loads, (std::vector<std::string>{"700113", "700113"}));
}

TEST_F(EffectWarningTest, TemplateThatCannotLoadFailsTheCallerAndShowsNothing) {
  auto marker = Show(1, 0.05f);
  Frame(0.05f);
  // Drops the cached template; otherwise the next Show would find it and never reach the failing
  // loader.
  EffectWarningManager::ClearAll();
  missing = true;
  EXPECT_THROW(Show(1), engine::InvalidOperationException);
  EXPECT_TRUE(EffectWarningManager::ActiveEffects().empty());
  // The failed call must not lose the pooled marker: it is neither active nor missing from its
  // list.
  EXPECT_EQ(EffectWarningManager::Pool().at(1).size(), 1u);  // still free
  EXPECT_FALSE(marker->GetInstance());
  kx::lua::LuaEnv env;
  const auto r = env.DoString("return pcall(EffectWarningManager.ShowWarning, 2, 0, 0, 0, 1, 1, -1)");
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].ToDouble(), 0);
}

TEST_F(EffectWarningTest, ScriptsShowAndReplaceTemplates) {
  kx::lua::LuaEnv env;
  GameObject* own = GameObject::Create("own_template");
  // The script stores this object under shape 5 before showing it, so the lookup succeeds and the
  // loader is not asked, as the empty loads confirms.
  env.SetGlobal("own", own);
  const auto r = env.DoString(R"(
    local sources = EffectWarningObject.WarningObject_Sources
    sources:set_Item(5, own)
    local m = EffectWarningManager.ShowWarning(5, 0, 0, 0, 2, 2, 1.5)
    return m.ShapeType, m:IsComplete(), sources:ContainsKey(5), sources.Count
  )");
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].ToDouble(), 5);
  // Booleans come back as 0 and 1: not complete, and the key is present.
  EXPECT_EQ(r[1].ToDouble(), 0);
  EXPECT_EQ(r[2].ToDouble(), 1);
  EXPECT_TRUE(loads.empty());
}

TEST_F(EffectWarningTest, SkillCircleFillsOverTheAlertTimeThenStops) {
  GameObject* circle = GameObject::Create("circle");
  GameObject* quad = GameObject::Create("quad");
  quad->GetTransform()->SetParent(circle->GetTransform(), false);
  quad->AddComponent<engine::MeshRenderer>()->SetSharedMaterial(engine::Object::New<engine::Material>("circle"));
  auto* alert = circle->AddComponent<kx::SkillCircleAlert>();
  alert->radius = 1.5f;
  alert->Replay();
  engine::Material* m = alert->GetAlertMaterial();
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->GetColor("_Color"), engine::Color::Red());
  // The quad is scaled to the diameter, 2 * 1.5 = 3.
  EXPECT_EQ(quad->GetTransform()->GetLocalScale(), Vector3(3.0f, 3.0f, 1.0f));
  Frame(1.5f);
  // The fill is elapsed time over the 3 s alert: 1.5 / 3 = 0.5. At 4 s the ratio would be 1.33 but
  // is capped at 1 during the 2 s that follow.
  EXPECT_FLOAT_EQ(m->GetFloat("_Scale"), 0.5f);
  Frame(1.5f);
  Frame(1.0f);
  EXPECT_FLOAT_EQ(m->GetFloat("_Scale"), 1.0f);  // held at full
  EXPECT_TRUE(alert->IsPlaying());
  Frame(1.5f);  // 5.5 s: past 3 + 2
  EXPECT_FALSE(alert->IsPlaying());

  // Without a child renderer there is no material to fill, yet Replay and the frame step must
  // still work and keep the timing going.
  GameObject* bare = GameObject::Create("bare");
  auto* none = bare->AddComponent<kx::SkillCircleAlert>();
  none->Replay();
  Frame(0.5f);
  EXPECT_EQ(none->GetAlertMaterial(), nullptr);
  EXPECT_TRUE(none->IsPlaying());
}

}  // namespace
