// The effect clipper inside the interface: registered with the nearest rect mask, it switches the
// clip keyword on its renderers' own materials with the mask's rectangle and the world-to-canvas
// matrix; a canvas it cannot clip in is warned about and leaves the renderers unclipped; switching
// it, its mask or its parent, and children loaded later, are followed.

#include <gtest/gtest.h>

#include <string>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/IClippable.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "support/TestSupport.h"
#include "world/FXRectMask.h"

namespace {

using engine::Canvas;
using engine::GameObject;
using engine::RectMask2D;
using engine::RectTransform;
using engine::RenderMode;
using engine::Vector3;
using engine::Vector4;
using kx::Kestrix::FXRectMask;

// A rectangle under `parent` at (x, y) from the parent's lower-left corner.
GameObject* Box(const char* name, engine::Transform* parent, float x, float y, float w, float h) {
  GameObject* go = GameObject::Create(name);
  RectTransform* rt = RectTransform::Require(go);
  rt->SetParent(parent, false);
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({w, h});
  rt->SetAnchoredPosition({x, y});
  return go;
}

engine::MeshRenderer* Part(const char* name, engine::Transform* parent) {
  GameObject* go = GameObject::Create(name);
  go->GetTransform()->SetParent(parent, false);
  auto* renderer = go->AddComponent<engine::MeshRenderer>();
  renderer->SetSharedMaterial(engine::Object::New<engine::Material>("Effects/Additive"));
  return renderer;
}

bool Clipped(engine::MeshRenderer* r) { return r->GetMaterial()->IsKeywordEnabled(engine::kUIClipRectKeyword); }

class FXRectMaskTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    engine::Screen::Reset();
    GameObject* cameraObject = GameObject::Create("UICamera");
    cameraObject->GetTransform()->SetPosition({0, 0, -10});
    camera = cameraObject->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
  }
  void TearDown() override {
    engine::Screen::Reset();
    EngineTest::TearDown();
  }
  // The canvas, a masked panel on it and the effect (with one part) inside the panel.
  void Build(RenderMode mode, bool withCamera) {
    GameObject* go = GameObject::Create("canvas");
    canvas = go->AddComponent<Canvas>();
    canvas->SetRenderMode(mode);
    if (withCamera) canvas->SetWorldCamera(camera);
    if (mode == RenderMode::WorldSpace) {
      auto* rt = RectTransform::Require(go);
      rt->SetSizeDelta({800, 600});
      rt->SetPosition({5, 2, 0});
      rt->SetLocalScale({0.01f, 0.01f, 0.01f});
    }
    panel = Box("panel", go->GetTransform(), 100, 100, 200, 150);
    mask = panel->AddComponent<RectMask2D>();
    effect = Box("effect", panel->GetTransform(), 20, 20, 10, 10);
    part = Part("spark", effect->GetTransform());
    fx = effect->AddComponent<FXRectMask>();
  }
  // The panel's rectangle in the canvas's own space (its pivot, the centre, is the origin).
  Vector4 PanelInCanvas() const {
    const engine::Rect r = canvas->GetComponent<RectTransform>()->GetRect();
    return {100 + r.x, 100 + r.y, 300 + r.x, 250 + r.y};
  }
  static void Frame() { engine::Engine::RunFrame(1.0f / 30); }

  engine::Camera* camera = nullptr;
  Canvas* canvas = nullptr;
  GameObject* panel = nullptr;
  RectMask2D* mask = nullptr;
  GameObject* effect = nullptr;
  engine::MeshRenderer* part = nullptr;
  FXRectMask* fx = nullptr;
};

TEST_F(FXRectMaskTest, ClipsItsRenderersToTheMaskInTheCanvasSpace) {
  for (RenderMode mode : {RenderMode::ScreenSpaceCamera, RenderMode::WorldSpace}) {
    SCOPED_TRACE(static_cast<int>(mode));
    SetUp();
    Build(mode, true);
    EXPECT_EQ(fx->GetParentMask(), mask);
    ASSERT_EQ(fx->GetSubrenderers().size(), 1u);
    Frame();
    engine::Material* m = part->GetMaterial().Get();
    EXPECT_TRUE(Clipped(part));
    EXPECT_TRUE(part->IsInstancedMaterial(0));  // its own copy, not the shared material
    const Vector4 clip = m->GetVector(FXRectMask::kClipRectProperty);
    const Vector4 want = PanelInCanvas();
    EXPECT_NEAR(clip.x, want.x, 1e-3f);
    EXPECT_NEAR(clip.y, want.y, 1e-3f);
    EXPECT_NEAR(clip.z, want.z, 1e-3f);
    EXPECT_NEAR(clip.w, want.w, 1e-3f);
    // The matrix takes the panel's world corner to the clip rectangle's corner.
    Vector3 corners[4];
    panel->GetComponent<RectTransform>()->GetWorldCorners(corners);
    const Vector3 p = m->GetMatrix(FXRectMask::kWorldToUIProperty).MultiplyPoint(corners[0]);
    EXPECT_NEAR(p.x, want.x, 1e-2f);
    EXPECT_NEAR(p.y, want.y, 1e-2f);
    EXPECT_EQ(log.Count(engine::LogType::Warning, "Masking effects"), 0);
  }
}

TEST_F(FXRectMaskTest, ACanvasItCannotClipInIsWarnedAndLeavesRenderersUnclipped) {
  struct Case {
    RenderMode mode;
    bool camera;
    const char* warning;
  };
  const Case cases[] = {
      {RenderMode::ScreenSpaceOverlay, true, "Masking effects in ScreenSpaceOverlay mode is not supported."},
      {RenderMode::ScreenSpaceCamera, false, "Masking effects in ScreenSpaceCamera mode without camera is not supported."},
      {RenderMode::WorldSpace, false, "Masking effects in WorldSpace mode without camera is not supported."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.warning);
    SetUp();
    Build(c.mode, c.camera);
    part->GetMaterial()->EnableKeyword(engine::kUIClipRectKeyword);
    Frame();
    EXPECT_FALSE(Clipped(part));
    EXPECT_FALSE(part->GetMaterial()->HasProperty(FXRectMask::kClipRectProperty));
    ASSERT_EQ(log.Count(engine::LogType::Warning, "Masking effects"), 1);
    EXPECT_TRUE(log.Contains(c.warning));
    Frame();  // the rectangle is unchanged: no new request, no new warning
    EXPECT_EQ(log.Count(engine::LogType::Warning, "Masking effects"), 1);
    log.Clear();
  }
}

TEST_F(FXRectMaskTest, FollowsItsOwnSwitchItsMaskItsParentAndLaterChildren) {
  Build(RenderMode::ScreenSpaceCamera, true);
  Frame();
  ASSERT_TRUE(Clipped(part));

  // Switched off: unregistered and unclipped; on again: registered and clipped next phase.
  fx->SetEnabled(false);
  EXPECT_EQ(fx->GetParentMask(), nullptr);
  EXPECT_TRUE(mask->GetClippables().empty());
  EXPECT_FALSE(Clipped(part));
  fx->SetEnabled(true);
  EXPECT_EQ(fx->GetParentMask(), mask);
  Frame();
  EXPECT_TRUE(Clipped(part));

  // The mask switched off: nothing above clips it any more.
  mask->SetEnabled(false);
  EXPECT_EQ(fx->GetParentMask(), nullptr);
  EXPECT_FALSE(Clipped(part));
  mask->SetEnabled(true);
  EXPECT_EQ(fx->GetParentMask(), mask);
  Frame();
  EXPECT_TRUE(Clipped(part));

  // Moved under another masked panel: clipped to that one.
  GameObject* other = Box("other", canvas->GetTransform(), 400, 300, 50, 40);
  auto* otherMask = other->AddComponent<RectMask2D>();
  effect->GetTransform()->SetParent(other->GetTransform(), false);
  EXPECT_EQ(fx->GetParentMask(), otherMask);
  EXPECT_TRUE(mask->GetClippables().empty());
  Frame();
  const engine::Rect r = canvas->GetComponent<RectTransform>()->GetRect();
  EXPECT_NEAR(part->GetMaterial()->GetVector(FXRectMask::kClipRectProperty).x, 400 + r.x, 1e-3f);

  // A part added later is clipped once it is announced, not before.
  engine::MeshRenderer* late = Part("late", effect->GetTransform());
  Frame();
  EXPECT_FALSE(Clipped(late));
  fx->OnChildLoaded();
  EXPECT_EQ(fx->GetSubrenderers().size(), 2u);
  Frame();
  EXPECT_TRUE(Clipped(late));
  // A destroyed part is passed over.
  engine::Object::DestroyImmediate(part->GetGameObject());
  other->GetComponent<RectTransform>()->SetSizeDelta({60, 40});
  Frame();
  EXPECT_TRUE(Clipped(late));
}

}  // namespace
