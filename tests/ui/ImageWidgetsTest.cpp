// The image widgets: the draw-nothing switch, number images' vertex tables after a canvas rebuild
// (and no rebuild when nothing changed), sprite quads, the cut-out bars and particle helpers.

#include <gtest/gtest.h>

#include <vector>

#include "CanvasWidgetSupport.h"
#include "engine/animation/ParticleSystem.h"
#include "engine/animation/ParticleSystemRenderer.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "ui/Empty4Raycast.h"
#include "ui/ImageSprite.h"
#include "ui/ParticleMask.h"
#include "ui/UICutout.h"
#include "ui/UIImage.h"
#include "ui/UINumberImage.h"
#include "ui/UIParticleScale.h"
#include "ui/UISprite.h"

namespace {

using engine::Color;
using engine::Color32;
using engine::Engine;
using engine::GameObject;
using engine::Vector2;
using engine::Vector3;

// Checks image widgets by what they leave behind: mesh vertices, uvs and colours, rebuild counts,
// rect sizes and material values. The canvas-drawn widgets are changed through setters and then
// given one engine frame, since their meshes are rebuilt in the frame and not in the setter. Other
// components work at different moments: some in their first frame, while the particle mask is
// ready as soon as it is added and the cut-out bar answers a direct call. The fixture supplies
// digit sprites with predictable uvs and turns a mesh into a list of quads that can be compared.
class ImageWidgetsTest : public widgettest::CanvasWidgetTest {
 protected:
  // The screen size is static state that the cut-out and particle scale tests change, so it is put
  // back before the engine goes down; otherwise the next test would start with the last size set.
  void TearDown() override {
    engine::Screen::Reset();
    EngineTest::TearDown();
  }
  // The expected numbers below rest on the default size: a 20 x 30 rect with a centred pivot spans
  // -10 to 10 and -15 to 15.
  template <class T>
  T* Widget(Vector2 size = {20, 30}) {
    return AddWidget<T>(size);
  }
  // Ten digit sprites of 10 x 10 pixels side by side on one 100 x 10 texture.
  void GiveDigits(kx::UINumberImage* image) {
    // Digit d covers the uv range d / 10 to (d + 1) / 10, so a quad's uvs tell which digit it
    // shows: 0.3 to 0.4 is digit 3. The entries are assigned by index, so the widget's list must
    // already hold ten.
    auto* texture = engine::Object::New<engine::Texture2D>(100, 10);
    for (int d = 0; d < 10; ++d)
      image->m_numberSprites[d] = engine::Sprite::Create(texture, engine::Rect(10.0f * d, 0, 10, 10));
  }
  static void Rebuild() { Engine::RunFrame(0.25f); }
  // The quads of a mesh as (left, bottom, right, top, uv left, uv right).
  static std::vector<std::vector<float>> Quads(const engine::UIMesh& mesh) {
    std::vector<std::vector<float>> out;
    // Vertices come in fours starting at the lower-left corner, so q + 2 is the opposite,
    // upper-right one. The q + 3 bound leaves out an incomplete last group.
    for (int q = 0; q + 3 < mesh.VertexCount(); q += 4) {
      const engine::UIVertex bl = mesh.GetVert(q);
      const engine::UIVertex tr = mesh.GetVert(q + 2);
      out.push_back({bl.position.x, bl.position.y, tr.position.x, tr.position.y, bl.uv0.x, tr.uv0.x});
    }
    return out;
  }
};

TEST_F(ImageWidgetsTest, AnImageThatDrawsNothingIgnoresChangesUntilSwitchedBack) {
  auto* image = Widget<kx::UIImage>();
  Rebuild();
  EXPECT_EQ(image->GetMesh().VertexCount(), 4);
  image->SetNoGraphic(true);
  Rebuild();
  EXPECT_EQ(image->GetMesh().VertexCount(), 0);
  // Taken after the rebuild that emptied the mesh, so that switching off is not counted as a
  // rebuild caused by the later setters.
  const auto builds = image->GetRebuildCount();
  image->SetColor(Color(0, 1, 0, 1));
  image->SetGray(true);
  // Checked before the frame runs: the colour and grey setters must not even mark the vertices,
  // not merely end up with an equal mesh.
  EXPECT_FALSE(image->IsVerticesDirty());
  Rebuild();
  EXPECT_EQ(image->GetRebuildCount(), builds);
  image->SetNoGraphic(true);  // no change: nothing
  EXPECT_FALSE(image->IsVerticesDirty());

  image->SetNoGraphic(false);
  Rebuild();
  // Two ignored changes and the switch back cost a single rebuild, and the colour set while
  // nothing was drawn is used in it.
  EXPECT_EQ(image->GetRebuildCount(), builds + 1);
  ASSERT_EQ(image->GetMesh().VertexCount(), 4);
  EXPECT_EQ(image->GetMesh().Colors()[0], Color32(Color(0, 1, 0, 1)));  // grey: red 0
}

TEST_F(ImageWidgetsTest, NumberImageDrawsOneQuadPerDigitAcrossTheWidenedRect) {
  auto* number = Widget<kx::UINumberImage>();
  GiveDigits(number);
  // The widget was enabled when it was created, before it had any digits. Switching it off and on
  // runs its enabling again, now with the sprites in place.
  number->SetEnabled(false);
  number->SetEnabled(true);  // takes digit 0's sprite: the digits' texture
  EXPECT_EQ(number->GetSprite(), number->m_numberSprites[0].Get());
  Rebuild();
  using Q = std::vector<std::vector<float>>;
  EXPECT_EQ(Quads(number->GetMesh()), (Q{{-10, -15, 10, 15, 0.0f, 0.1f}}));

  number->SetNumber(1234);
  Rebuild();
  ASSERT_EQ(number->GetMesh().VertexCount(), 16);
  // The 20 x 30 rect widened four times around its pivot: 80 wide, 20 per digit, left to right.
  const Q quads = Quads(number->GetMesh());
  // The uv ranges of digits 1, 2, 3 and 4 in the order they are read, which proves that the most
  // significant digit is leftmost.
  const float uv[4][2] = {{0.1f, 0.2f}, {0.2f, 0.3f}, {0.3f, 0.4f}, {0.4f, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    // For i = 3 the quad runs from -40 + 60 = 20 to -20 + 60 = 40, the right edge of the widened
    // rect.
    EXPECT_FLOAT_EQ(quads[i][0], -40.0f + 20.0f * i);
    EXPECT_FLOAT_EQ(quads[i][1], -15.0f);
    EXPECT_FLOAT_EQ(quads[i][2], -20.0f + 20.0f * i);
    EXPECT_FLOAT_EQ(quads[i][3], 15.0f);
    EXPECT_FLOAT_EQ(quads[i][4], uv[i][0]);
    EXPECT_FLOAT_EQ(quads[i][5], uv[i][1]);
  }
  // Six indices make one quad of two triangles. The second six repeat the first with 4 added, so
  // each quad must use its own four vertices.
  const std::vector<int> firstTriangles(number->GetMesh().Indices().begin(), number->GetMesh().Indices().begin() + 12);
  EXPECT_EQ(firstTriangles, (std::vector<int>{0, 1, 2, 2, 3, 0, 4, 5, 6, 6, 7, 4}));

  // The same number again: nothing to rebuild.
  const auto builds = number->GetRebuildCount();
  number->SetNumber(1234);
  Rebuild();
  EXPECT_EQ(number->GetRebuildCount(), builds);

  // Grey: uv1 (1, 0) on every vertex and red 0, for many digits as for one.
  number->SetGray(true);
  Rebuild();
  for (const Vector2& uv1 : number->GetMesh().Uv1()) EXPECT_EQ(uv1, Vector2(1, 0));
  EXPECT_EQ(number->GetMesh().Colors()[0].r, 0);
  // Going back from four digits to one must also drop the twelve extra vertices, and the grey flag
  // has to survive the change of number.
  number->SetNumber(7);
  Rebuild();
  ASSERT_EQ(number->GetMesh().VertexCount(), 4);
  for (const Vector2& uv1 : number->GetMesh().Uv1()) EXPECT_EQ(uv1, Vector2(1, 0));

  // A negative number has no digit sprites: nothing is drawn.
  number->SetNumber(-12);
  Rebuild();
  EXPECT_EQ(number->GetMesh().VertexCount(), 0);
}

TEST_F(ImageWidgetsTest, TemplatesGiveTheDigitSpritesAsRecords) {
  kx::UIImage::Register();  // its base first
  kx::UINumberImage::Register();
  auto* number = Widget<kx::UINumberImage>();
  auto* texture = engine::Object::New<engine::Texture2D>(20, 10);
  engine::Sprite* zero = engine::Sprite::Create(texture, engine::Rect(0, 0, 10, 10));
  engine::FieldRecordItem first;
  first.members = {{"sprite", static_cast<engine::Object*>(zero)}};
  // A record without a "sprite" member still takes up a place in the list and leaves it null, so
  // the indices of later digits do not shift.
  engine::FieldRecordItem missing;
  ASSERT_TRUE(engine::ComponentRegistry::SetField(*number, "m_numberSprites", engine::FieldRecords{first, missing}));
  ASSERT_EQ(number->m_numberSprites.size(), 2u);
  EXPECT_EQ(number->m_numberSprites[0].Get(), zero);
  EXPECT_EQ(number->m_numberSprites[1].Get(), nullptr);
  // Both digits lack a sprite in different ways: digit 1 is the null entry, and digit 5 lies past
  // the end of the two-entry list. Each still gets its four vertices.
  number->SetNumber(15);  // digit 5 has no sprite: a quad without texture, no fault
  Rebuild();
  EXPECT_EQ(number->GetMesh().VertexCount(), 8);
}

TEST_F(ImageWidgetsTest, DigitCounts) {
  // Zero counts as one digit and the sign is not counted, so -10 gives 2. The last case is the
  // largest 32-bit int, where a power of ten grown past it would overflow.
  const std::pair<int, int> cases[] = {{0, 1}, {9, 1}, {10, 2}, {1234, 4}, {-9, 1}, {-10, 2}, {2147483647, 10}};
  for (const auto& [n, count] : cases) EXPECT_EQ(kx::UINumberImage::GetNumberCount(n), count) << n;
}

TEST_F(ImageWidgetsTest, NumberImageKeepsTheDigitsAspectWhenAsked) {
  auto* number = Widget<kx::UINumberImage>({20, 80});
  GiveDigits(number);
  number->SetPreserveAspect(true);
  number->SetNumber(12);
  Rebuild();
  // Square digits in the 40 x 80 widened rect: the height shrinks to 40, centred by the pivot.
  const auto quads = Quads(number->GetMesh());
  // The fit applies to the whole widened rect, not to each digit: 40 x 80 becomes 40 x 40, from
  // -20 to 20 both ways, and is then split into two quads. The first quad's lower-left and the
  // last one's upper-right corner show the outer bounds.
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_FLOAT_EQ(quads[0][0], -20.0f);
  EXPECT_FLOAT_EQ(quads[0][1], -20.0f);
  EXPECT_FLOAT_EQ(quads[1][2], 20.0f);
  EXPECT_FLOAT_EQ(quads[1][3], 20.0f);
}

TEST_F(ImageWidgetsTest, SpriteQuadFollowsTheMaskPercentage) {
  GameObject* go = GameObject::Create("quad");
  go->AddComponent<engine::MeshFilter>();
  auto* renderer = go->AddComponent<engine::MeshRenderer>();
  auto* sprite = go->AddComponent<kx::UISprite>();
  auto* texture = engine::Object::New<engine::Texture2D>(200, 100);
  sprite->SetSprite(engine::Sprite::Create(texture, engine::Rect(0, 0, 200, 100)));
  // Set before the first frame, so the value has to be kept until the quad is built.
  sprite->SetMaskValue(50);
  Engine::RunFrame(0.25f);  // started
  const engine::Mesh* mesh = sprite->GetQuadMesh();
  ASSERT_NE(mesh, nullptr);
  // The quad hangs from its upper-left corner at the origin. The 200 x 100 pixel sprite is 2 x 1
  // units in full, and 50 per cent halves the width to 1 while the height stays 1 and the uvs
  // still span 0 to 1.
  EXPECT_EQ(mesh->GetVertices(),
            (std::vector<Vector3>{{0, 0, 0}, {0, -1, 0}, {1, -1, 0}, {1, 0, 0}}));
  EXPECT_EQ(mesh->GetUV(), (std::vector<Vector2>{{0, 1}, {0, 0}, {1, 0}, {1, 1}}));
  EXPECT_EQ(mesh->GetTriangles(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
  ASSERT_NE(renderer->GetSharedMaterial().Get(), nullptr);
  EXPECT_EQ(renderer->GetSharedMaterial()->GetShaderName(), kx::UISprite::kSpriteShader);
  EXPECT_EQ(renderer->GetSharedMaterial()->GetMainTexture().Get(), texture);
  EXPECT_EQ(renderer->GetSortingOrder(), 1);
  // Drawn flat: no shadows, probes or reflections.
  EXPECT_EQ(renderer->GetShadowCastingMode(), engine::ShadowCastingMode::Off);
  EXPECT_FALSE(renderer->GetReceiveShadows());
  EXPECT_EQ(renderer->GetLightProbeUsage(), engine::LightProbeUsage::Off);
  EXPECT_EQ(renderer->GetReflectionProbeUsage(), engine::ReflectionProbeUsage::Off);

  // No frame runs between the setter and the check, and the mesh pointer is the one fetched
  // earlier: the existing mesh is updated in place at once.
  sprite->SetMaskValue(100);
  EXPECT_FLOAT_EQ(mesh->GetVertices()[2].x, 2.0f);
  sprite->SetSortingOrder(5);
  EXPECT_EQ(renderer->GetSortingOrder(), 5);
}

TEST_F(ImageWidgetsTest, ImageSpriteMakesASpriteOfTheWholeTexture) {
  auto* image = Widget<engine::Image>();
  auto* maker = image->GetGameObject()->AddComponent<kx::ImageSprite>();
  // Both fields are filled before the frame in which the sprite is made and handed to the image.
  maker->m_image = image;
  maker->m_texture = engine::Object::New<engine::Texture2D>(64, 32);
  Engine::RunFrame(0.25f);
  ASSERT_NE(image->GetSprite(), nullptr);
  EXPECT_EQ(image->GetSprite()->GetRect(), engine::Rect(0, 0, 64, 32));
  EXPECT_EQ(image->GetSprite()->GetNormalizedPivot(), Vector2(0.5f, 0.5f));
}

TEST_F(ImageWidgetsTest, CutoutBarsTakeTheExtraSizeOfOtherScreenShapes) {
  struct Case {
    int width, height;
    bool isLeft;
    Vector2 size;
    bool activated;
  };
  // The design size is 1136 x 640. At 1420 x 640 the extra width is 284, so each side bar gets
  // 142; at 1136 x 1136 the extra height is 1136 - 640 = 496, which goes to the top bar whole.
  const Case cases[] = {
      {1136, 640, true, {1, 50}, true},       // the design aspect: a side bar of width 1
      {1136, 640, false, {40, 50}, false},    // a top bar stays as it was
      {1420, 640, true, {142, 50}, true},     // wider: half the extra width
      {1136, 1136, false, {40, 496}, true},   // taller: the extra height
      {1136, 1136, true, {40, 50}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.isLeft ? " left" : " top"));
    engine::Screen::SetSize(c.width, c.height);
    GameObject* go = GameObject::Create("bar");
    engine::RectTransform::Require(go)->SetSizeDelta({40, 50});
    auto* cutout = go->AddComponent<kx::UICutout>();
    cutout->isLeft = c.isLeft;
    // Made inactive first, so that being active afterwards can only come from the update. The bars
    // that do not apply must keep both their 40 x 50 size and their inactive state.
    go->SetActive(false);
    cutout->UpdateCutout();
    EXPECT_EQ(engine::RectTransform::Require(go)->GetSizeDelta(), c.size);
    EXPECT_EQ(go->IsActiveSelf(), c.activated);
  }
}

TEST_F(ImageWidgetsTest, ParticleScaleShrinksOnlyOnNarrowScreens) {
  // 710 / 640 is about 1.109, and divided by the design aspect 1.775 it gives 0.625, so the
  // child's scale of 2 becomes 1.25. At the design width the factor is 1.
  for (const auto& [width, factor] : {std::pair{1136, 1.0f}, std::pair{710, 710.0f / 640.0f / 1.775f}}) {
    SCOPED_TRACE(width);
    engine::Screen::SetSize(width, 640);
    GameObject* root = GameObject::Create("fx");
    GameObject* child = GameObject::Create("sparks");
    child->GetTransform()->SetParent(root->GetTransform(), false);
    child->AddComponent<engine::ParticleSystem>();
    child->GetTransform()->SetLocalScale(Vector3(2, 2, 2));
    child->SetActive(false);  // found all the same
    root->AddComponent<kx::UIParticleScale>();
    Engine::RunFrame(0.25f);
    EXPECT_FLOAT_EQ(child->GetTransform()->GetLocalScale().x, 2.0f * factor);
  }
}

TEST_F(ImageWidgetsTest, ParticleMaskClipsToTheMaskOnEveryScroll) {
  auto* maskImage = Widget<engine::Image>({100, 50});
  GameObject* view = maskImage->GetGameObject();
  view->AddComponent<engine::RectMask2D>();
  auto* scroll = view->AddComponent<engine::ScrollRect>();
  GameObject* fx = GameObject::Create("fx");
  // The effect is placed under the view, with its particle renderer and material, before the mask
  // component is added, because the clip values are checked straight after that without a frame.
  fx->GetTransform()->SetParent(view->GetTransform(), false);
  fx->AddComponent<engine::ParticleSystem>();
  fx->AddComponent<engine::ParticleSystemRenderer>()->SetSharedMaterial(engine::Object::New<engine::Material>());
  auto* clip = fx->AddComponent<kx::ParticleMask>();
  ASSERT_TRUE(clip->mt);
  Vector3 corners[4];
  engine::RectTransform::Require(view)->GetWorldCorners(corners);
  // Corners 0 and 2 are the lower-left and upper-right ones, so the vector holds minimum x,
  // minimum y, maximum x and maximum y in world space.
  EXPECT_EQ(clip->mt->GetVector("_ClipRect"), engine::Vector4(corners[0].x, corners[0].y, corners[2].x, corners[2].y));
  EXPECT_FLOAT_EQ(clip->mt->GetFloat("_UseClipRect"), 1.0f);

  view->GetTransform()->SetPosition(Vector3(500, 300, 0));
  // The scroll event is raised by hand after the view has moved, and the new clip rectangle is
  // expected at once, with no frame in between.
  scroll->GetOnValueChanged().Invoke(Vector2(0, 0));
  engine::RectTransform::Require(view)->GetWorldCorners(corners);
  EXPECT_FLOAT_EQ(clip->mt->GetVector("_ClipRect").x, corners[0].x);
}

TEST_F(ImageWidgetsTest, EmptyRaycastTargetDrawsNothing) {
  auto* target = Widget<kx::Empty4Raycast>();
  Rebuild();
  EXPECT_EQ(target->GetMesh().VertexCount(), 0);
  // An empty mesh must not cost the widget its purpose: it still takes part in raycasts.
  EXPECT_TRUE(target->GetRaycastTarget());
}

TEST_F(ImageWidgetsTest, ScriptsSetNumbersAndSwitches) {
  auto* number = Widget<kx::UINumberImage>();
  GiveDigits(number);
  kx::lua::LuaEnv env;
  env.SetGlobal("go", number->GetGameObject());
  // Number, NoGraphic and Gray are reached as properties, and Number is read back through its
  // getter. The three method calls have no result to check; a missing binding would make the
  // script fail.
  env.DoString(R"(
    n = go:GetComponent('UINumberImage')
    n.Number = 42
    n.NoGraphic = true
    n.Gray = true
    n:SetGrayStatus()
    n:SetVerticesDirty()
    n:SetMaterialDirty()
    shown = n.Number
  )");
  EXPECT_EQ(env.GetGlobal<int>("shown"), 42);
  EXPECT_TRUE(number->GetNoGraphic());
  EXPECT_TRUE(number->GetGray());
}

}  // namespace
