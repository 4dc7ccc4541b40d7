// The image masks: vertex tables after a canvas rebuild for both directions at mask values 0, 40,
// 100 and 150, grey and mask together, the plain-image fallbacks, the raw-image mask with its
// texture rectangle, and no rebuild when a setter changes nothing.

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "CanvasWidgetSupport.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "ui/UIImage.h"
#include "ui/UIImageMask.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::Engine;
using engine::GameObject;
using engine::Vector2;
using kx::UIImageMask;
using Dir = kx::UIImageMask::MaskType;

// One quad as the mask draws it: corners bottom-left, top-left, top-right, bottom-right.
struct Quad {
  float x0, y0, x1, y1;  // positions
  float u0, v0, u1, v1;  // texture coordinates at those corners
};

class ImageMaskTest : public widgettest::CanvasWidgetTest {
 protected:
  template <class T>
  T* Widget(Vector2 size = {40, 100}) {
    return AddWidget<T>(size);
  }
  // A 50 x 100 sprite at the left of a 100 x 100 texture with a 10 pixel border left and right:
  // outer uv (0, 0)-(0.5, 1), inner (0.1, 0)-(0.4, 1).
  static engine::Sprite* BorderedSprite() {
    auto* texture = engine::Object::New<engine::Texture2D>(100, 100);
    engine::Sprite* sprite = engine::Sprite::Create(texture, engine::Rect(0, 0, 50, 100));
    sprite->SetBorder(engine::Vector4(10, 0, 10, 0));
    return sprite;
  }
  static void Rebuild() { Engine::RunFrame(0.25f); }

  // Every vertex of quad q: position, uv0, uv1, colour, and the two triangles.
  static void ExpectQuad(const engine::UIMesh& mesh, int q, const Quad& e, Color32 color, Vector2 uv1) {
    SCOPED_TRACE(::testing::Message() << "quad " << q);
    ASSERT_GE(mesh.VertexCount(), 4 * q + 4);
    const std::array<std::array<float, 4>, 4> corners = {{{e.x0, e.y0, e.u0, e.v0},
                                                          {e.x0, e.y1, e.u0, e.v1},
                                                          {e.x1, e.y1, e.u1, e.v1},
                                                          {e.x1, e.y0, e.u1, e.v0}}};
    for (int i = 0; i < 4; ++i) {
      const engine::UIVertex v = mesh.GetVert(4 * q + i);
      EXPECT_FLOAT_EQ(v.position.x, corners[i][0]) << i;
      EXPECT_FLOAT_EQ(v.position.y, corners[i][1]) << i;
      EXPECT_EQ(v.position.z, 0.0f);
      EXPECT_FLOAT_EQ(v.uv0.x, corners[i][2]) << i;
      EXPECT_FLOAT_EQ(v.uv0.y, corners[i][3]) << i;
      EXPECT_EQ(v.uv1, uv1) << i;
      EXPECT_EQ(v.color, color) << i;
      EXPECT_EQ(v.normal, engine::UIVertex::kDefaultNormal);
      EXPECT_EQ(v.tangent, engine::UIVertex::kDefaultTangent);
    }
    const int b = 4 * q;
    const std::vector<int> tris(mesh.Indices().begin() + 6 * q, mesh.Indices().begin() + 6 * q + 6);
    EXPECT_EQ(tris, (std::vector<int>{b, b + 1, b + 2, b + 2, b + 3, b}));
  }
};

const Color kTint(0, 1, 0.5f, 0.5f);

TEST_F(ImageMaskTest, ShownAndRemainingPartsByDirectionAndValue) {
  // The 40 x 100 rect spans (-20, -50)-(20, 50); the inner uv spans u 0.1-0.4, v 0-1.
  struct Case {
    Dir dir;
    int value;
    int stored;
    Quad shown, rest;
  };
  const Case cases[] = {
      {Dir::Horizontal, 0, 0, {-20, -50, -20, 50, 0.1f, 0, 0.1f, 1}, {-20, -50, 20, 50, 0.1f, 0, 0.4f, 1}},
      {Dir::Horizontal, 40, 40, {-20, -50, -4, 50, 0.1f, 0, 0.22f, 1}, {-4, -50, 20, 50, 0.22f, 0, 0.4f, 1}},
      {Dir::Horizontal, 100, 100, {-20, -50, 20, 50, 0.1f, 0, 0.4f, 1}, {20, -50, 20, 50, 0.4f, 0, 0.4f, 1}},
      {Dir::Horizontal, 150, 100, {-20, -50, 20, 50, 0.1f, 0, 0.4f, 1}, {20, -50, 20, 50, 0.4f, 0, 0.4f, 1}},
      {Dir::Vertical, 0, 0, {-20, -50, 20, -50, 0.1f, 0, 0.4f, 0}, {-20, -50, 20, 50, 0.1f, 0, 0.4f, 1}},
      {Dir::Vertical, 40, 40, {-20, -50, 20, -10, 0.1f, 0, 0.4f, 0.4f}, {-20, -10, 20, 50, 0.1f, 0.4f, 0.4f, 1}},
      {Dir::Vertical, 100, 100, {-20, -50, 20, 50, 0.1f, 0, 0.4f, 1}, {-20, 50, 20, 50, 0.1f, 1, 0.4f, 1}},
      {Dir::Vertical, 150, 100, {-20, -50, 20, 50, 0.1f, 0, 0.4f, 1}, {-20, 50, 20, 50, 0.1f, 1, 0.4f, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.dir == Dir::Horizontal ? "horizontal " : "vertical ") << c.value);
    auto* image = Widget<UIImageMask>();
    image->SetSprite(BorderedSprite());
    image->m_maskType = c.dir;
    image->m_maskColor = kTint;
    image->SetMaskValue(c.value);
    EXPECT_EQ(image->GetMaskValue(), c.stored);

    // Without the mask the image is cut at the line: the shown part only.
    Rebuild();
    ASSERT_EQ(image->GetMesh().VertexCount(), 4);
    ExpectQuad(image->GetMesh(), 0, c.shown, Color32(255, 255, 255, 255), Vector2(0, 0));

    // With it the rest is drawn in the colour times the mask colour.
    image->SetMask(true);
    Rebuild();
    ASSERT_EQ(image->GetMesh().VertexCount(), 8);
    EXPECT_EQ(image->GetMesh().IndexCount(), 12);
    ExpectQuad(image->GetMesh(), 0, c.shown, Color32(255, 255, 255, 255), Vector2(0, 0));
    ExpectQuad(image->GetMesh(), 1, c.rest, Color32(kTint), Vector2(0, 0));
  }
}

TEST_F(ImageMaskTest, GreyDrawsTheWholeImageAndCombinesWithTheMask) {
  auto* image = Widget<UIImageMask>();
  image->SetSprite(BorderedSprite());
  image->m_maskType = Dir::Horizontal;
  image->m_maskColor = kTint;
  image->SetColor(Color(1, 0.5f, 1, 1));
  image->SetGray(true);  // red 0
  Rebuild();
  // Grey alone: both parts in the image's own colour, uv1 (1, 0) on all eight vertices.
  const Color32 own(Color(0, 0.5f, 1, 1));
  ASSERT_EQ(image->GetMesh().VertexCount(), 8);
  ExpectQuad(image->GetMesh(), 0, {-20, -50, -4, 50, 0.1f, 0, 0.22f, 1}, own, Vector2(1, 0));
  ExpectQuad(image->GetMesh(), 1, {-4, -50, 20, 50, 0.22f, 0, 0.4f, 1}, own, Vector2(1, 0));

  image->SetMask(true);
  Rebuild();
  ExpectQuad(image->GetMesh(), 0, {-20, -50, -4, 50, 0.1f, 0, 0.22f, 1}, own, Vector2(1, 0));
  ExpectQuad(image->GetMesh(), 1, {-4, -50, 20, 50, 0.22f, 0, 0.4f, 1}, Color32(Color(0, 0.5f, 0.5f, 0.5f)),
             Vector2(1, 0));
}

TEST_F(ImageMaskTest, PreservedAspectUsesTheOuterRectangleAndItsAspect) {
  // A 50 x 100 sprite in a 100 x 100 rect keeps its aspect: 50 wide, centred.
  auto* image = Widget<UIImageMask>({100, 100});
  image->SetSprite(BorderedSprite());
  image->SetPreserveAspect(true);
  image->m_maskType = Dir::Horizontal;
  image->SetMaskValue(50);
  Rebuild();
  ASSERT_EQ(image->GetMesh().VertexCount(), 4);
  ExpectQuad(image->GetMesh(), 0, {-25, -50, 0, 50, 0, 0, 0.25f, 1}, Color32(255, 255, 255, 255), Vector2(0, 0));
}

TEST_F(ImageMaskTest, OtherImageTypesAndNoSpriteDrawAsAPlainImage) {
  struct Case {
    const char* name;
    engine::ImageType type;
    bool sprite;
  };
  const Case cases[] = {
      {"sliced", engine::ImageType::Sliced, true},
      {"filled", engine::ImageType::Filled, true},
      {"tiled", engine::ImageType::Tiled, true},
      {"no sprite", engine::ImageType::Simple, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* mask = Widget<UIImageMask>();
    auto* plain = Widget<kx::UIImage>();
    engine::Sprite* sprite = c.sprite ? BorderedSprite() : nullptr;
    for (kx::UIImage* image : {static_cast<kx::UIImage*>(mask), plain}) {
      image->SetSprite(sprite);
      image->SetType(c.type);
      image->SetFillAmount(0.5f);
      image->SetFillMethod(engine::FillMethod::Horizontal);
    }
    mask->SetMask(true);
    Rebuild();
    EXPECT_EQ(mask->GetMesh().Positions(), plain->GetMesh().Positions());
    EXPECT_EQ(mask->GetMesh().Uv0(), plain->GetMesh().Uv0());
    EXPECT_EQ(mask->GetMesh().Indices(), plain->GetMesh().Indices());
    EXPECT_EQ(mask->GetMesh().Colors(), plain->GetMesh().Colors());
  }
}

TEST_F(ImageMaskTest, SettersRebuildOnlyOnAChange) {
  auto* image = Widget<UIImageMask>();
  image->SetSprite(BorderedSprite());
  auto* raw = Widget<kx::UIRawImageMask>();
  raw->SetTexture(engine::Object::New<engine::Texture2D>(8, 8));
  Rebuild();
  const auto imageBuilds = image->GetRebuildCount();
  const auto rawBuilds = raw->GetRebuildCount();
  image->SetMaskValue(40);
  image->SetMask(false);
  raw->SetMaskValue(20);
  raw->SetGray(false);
  Rebuild();
  EXPECT_EQ(image->GetRebuildCount(), imageBuilds);
  EXPECT_EQ(raw->GetRebuildCount(), rawBuilds);

  // 150 is stored as 100, and 150 again differs from 100: a rebuild with nothing new.
  image->SetMaskValue(150);
  Rebuild();
  EXPECT_EQ(image->GetRebuildCount(), imageBuilds + 1);
  image->SetMaskValue(150);
  Rebuild();
  EXPECT_EQ(image->GetMaskValue(), 100);
  EXPECT_EQ(image->GetRebuildCount(), imageBuilds + 2);
  // No lower bound: a negative value passes through.
  raw->SetMaskValue(-10);
  EXPECT_EQ(raw->GetMaskValue(), -10);
}

TEST_F(ImageMaskTest, RawImageMaskSplitsItsTextureRectangle) {
  auto* raw = Widget<kx::UIRawImageMask>();
  Rebuild();
  EXPECT_EQ(raw->GetMesh().VertexCount(), 0);  // no texture: nothing

  raw->SetTexture(engine::Object::New<engine::Texture2D>(64, 32));
  raw->SetUvRect(engine::Rect(0.25f, 0, 0.5f, 1));
  Rebuild();
  // Default 20 percent; a white mask colour looks like a plain raw image.
  const Color32 white(255, 255, 255, 255);
  ASSERT_EQ(raw->GetMesh().VertexCount(), 8);
  ExpectQuad(raw->GetMesh(), 0, {-20, -50, -12, 50, 0.25f, 0, 0.35f, 1}, white, Vector2(0, 0));
  ExpectQuad(raw->GetMesh(), 1, {-12, -50, 20, 50, 0.35f, 0, 0.75f, 1}, white, Vector2(0, 0));

  raw->m_maskColor = kTint;
  raw->SetColor(Color(1, 1, 1, 1));
  raw->SetGray(true);  // the colour stays; only uv1 changes
  raw->SetMaskValue(150);
  Rebuild();
  ExpectQuad(raw->GetMesh(), 0, {-20, -50, 20, 50, 0.25f, 0, 0.75f, 1}, white, Vector2(1, 0));
  ExpectQuad(raw->GetMesh(), 1, {20, -50, 20, 50, 0.75f, 0, 0.75f, 1}, Color32(kTint), Vector2(1, 0));

  raw->SetMaskValue(0);
  Rebuild();
  ExpectQuad(raw->GetMesh(), 0, {-20, -50, -20, 50, 0.25f, 0, 0.25f, 1}, white, Vector2(1, 0));
  ExpectQuad(raw->GetMesh(), 1, {-20, -50, 20, 50, 0.25f, 0, 0.75f, 1}, Color32(kTint), Vector2(1, 0));
}

TEST_F(ImageMaskTest, ScriptsSetMasksAndValues) {
  auto* image = Widget<UIImageMask>();
  auto* raw = Widget<kx::UIRawImageMask>();
  kx::lua::LuaEnv env;
  env.SetGlobal("go", image->GetGameObject());
  env.SetGlobal("rawgo", raw->GetGameObject());
  env.DoString(R"(
    local m = go:GetComponent('UIImageMask')
    m.Mask = true
    m.MaskValue = 250
    local r = rawgo:GetComponent('UIRawImageMask')
    r.Gray = true
    r.MaskValue = 70
    shown = m.MaskValue + r.MaskValue
  )");
  EXPECT_TRUE(image->GetMask());
  EXPECT_TRUE(raw->GetGray());
  EXPECT_EQ(env.GetGlobal<int>("shown"), 170);
}

}  // namespace
