/*
 * Checks UI layout and the meshes that graphics build, by comparing vertices with numbers worked
 * out by hand. A test places graphics under a canvas, then either runs a frame or calls Rebuild
 * directly. A frame is needed where the canvas takes its size from the screen or camera, or where
 * the timing of rebuilds is the subject; Rebuild is enough for the geometry of one graphic.
 * Setters mark a graphic dirty, and the canvas phase after LateUpdate turns that into one rebuild.
 * Later tests send clicks and state changes through buttons and selectables to the graphic they
 * control.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/render/Screen.h"
#include "engine/core/ScriptComponent.h"
#include "engine/ui/Selectable.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Text.h"
#include "engine/render/Texture2D.h"
#include "MathTestSupport.h"
#include "support/TestSupport.h"

namespace {

using engine::Button;
using engine::Camera;
using engine::Canvas;
using engine::Color;
using engine::Color32;
using engine::GameObject;
using engine::Graphic;
using engine::Image;
using engine::RawImage;
using engine::Rect;
using engine::RectTransform;
using engine::RectTransformUtility;
using engine::Sprite;
using engine::Text;
using engine::Texture2D;
using engine::UIMesh;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;

// Compares by component, so a failure shows which axis is off. The first argument picks the
// overload, which lets callers write the expected value as a bare brace list.
void ExpectNear(const Vector2& a, const Vector2& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
}

void ExpectNear(const Vector3& a, const Vector3& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
}

// Quad q of a mesh as (xMin, yMin, xMax, yMax) from its bottom-left and top-right corners.
Vector4 QuadBounds(const UIMesh& mesh, int q) {
  // A quad owns four consecutive vertices, bottom-left first and top-right third, so quad 8 reads
  // vertices 32 and 34. A missing quad makes at() throw and ends the test instead of reading past
  // the mesh.
  const Vector3 bl = mesh.Positions().at(static_cast<std::size_t>(q * 4));
  const Vector3 tr = mesh.Positions().at(static_cast<std::size_t>(q * 4 + 2));
  return {bl.x, bl.y, tr.x, tr.y};
}

// Reads the same two corners as QuadBounds, so entry q of both helpers describes the same piece of
// the image.
Vector4 QuadUv(const UIMesh& mesh, int q) {
  const Vector2 bl = mesh.Uv0().at(static_cast<std::size_t>(q * 4));
  const Vector2 tr = mesh.Uv0().at(static_cast<std::size_t>(q * 4 + 2));
  return {bl.x, bl.y, tr.x, tr.y};
}

void ExpectNear(const Vector4& a, const Vector4& b, float eps = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, eps);
  EXPECT_NEAR(a.y, b.y, eps);
  EXPECT_NEAR(a.z, b.z, eps);
  EXPECT_NEAR(a.w, b.w, eps);
}

// Counts vertices and not indices, which relies on quads that share no vertices with their
// neighbours.
int QuadCount(const UIMesh& mesh) { return mesh.VertexCount() / 4; }

// Changes an image's colour in LateUpdate, just before the canvas phase.
class LateRecolour : public engine::ScriptComponent {
  KX_COMPONENT(LateRecolour)
  engine::Ref<Image> target;
  void LateUpdate() override {
    // The colour is set again in later frames, but red over red is no change and doesn't dirty the
    // image a second time.
    if (target) target->SetColor(Color::Red());
  }
};

// A text whose finished mesh is recoloured as a whole, as a grey state would do.
class GreyText : public Text {
  KX_COMPONENT(GreyText)
  bool grey = false;

 protected:
  // The flag is read while the mesh is being built, so changing it has no effect on a finished
  // mesh until the text is marked dirty and rebuilt.
  void OnMeshBuilt(UIMesh& mesh) override {
    if (!grey) return;
    for (Color32& c : mesh.MutableColors()) c = Color32(128, 128, 128, 255);
  }
};

class CanvasTest : public kxtest::EngineTest {
 protected:
  // The screen's size is part of the layout: every test starts from (and leaves) the default.
  void SetUp() override {
    kxtest::EngineTest::SetUp();
    engine::Screen::Reset();
  }
  void TearDown() override {
    engine::Screen::Reset();
    kxtest::EngineTest::TearDown();
  }
  // A root overlay canvas covering the default 1136 x 640 screen.
  static Canvas* MakeCanvas(const char* name = "canvas") {
    // Having no parent makes this a root canvas. No rect transform is requested here; tests that
    // cast the transform rely on the Canvas component to bring one.
    return GameObject::Create(name)->AddComponent<Canvas>();
  }
  // An object with a rect transform of the given size under `parent`.
  static GameObject* MakeChild(const char* name, engine::Transform* parent, Vector2 size = {100, 100}) {
    GameObject* go = GameObject::Create(name);
    RectTransform* rt = RectTransform::Require(go);
    rt->SetParent(parent, false);
    // With the default anchors the size delta is the size itself, and the pivot lies in the
    // centre: 100 x 100 gives a mesh from -50 to 50 on both axes.
    rt->SetSizeDelta(size);
    return go;
  }
  static Sprite* MakeSprite(int textureW, int textureH, Rect rect, float ppu = 100.0f) {
    auto* texture = engine::Object::New<Texture2D>(textureW, textureH);
    // The rectangle is in texture pixels and may cover part of the texture. The pixels per unit
    // matter for the native size.
    return Sprite::Create(texture, rect, {0.5f, 0.5f}, ppu);
  }
};

TEST_F(CanvasTest, DirtyGraphicsRebuildInTheCanvasPhaseAfterLateUpdate) {
  Canvas* canvas = MakeCanvas();
  GameObject* go = MakeChild("image", canvas->GetTransform());
  auto* image = go->AddComponent<Image>();
  // A new graphic starts dirty but has not been built. Adding the component leaves the work to the
  // next canvas phase.
  EXPECT_TRUE(image->IsVerticesDirty());
  EXPECT_EQ(image->GetRebuildCount(), 0u);

  kxtest::Frame();
  EXPECT_EQ(image->GetRebuildCount(), 1u);
  EXPECT_FALSE(image->IsVerticesDirty());
  ASSERT_EQ(image->GetMesh().VertexCount(), 4);
  ExpectNear(QuadBounds(image->GetMesh(), 0), {-50, -50, 50, 50});

  kxtest::Frame();
  image->SetColor(Color::White());  // the colour it has: nothing to do
  kxtest::Frame();
  // Two frames have passed since the first build without a real change, so a rebuild here would
  // mean clean graphics are built again.
  EXPECT_EQ(image->GetRebuildCount(), 1u);

  // A change made in LateUpdate is in the mesh at the end of that same frame.
  auto* recolour = go->AddComponent<LateRecolour>();
  recolour->target = image;
  kxtest::Frame();  // the new component starts now and updates from this frame on
  kxtest::Frame();
  // However often LateUpdate has run by now, red was a new colour just once, so the count moves
  // from 1 to 2.
  EXPECT_EQ(image->GetRebuildCount(), 2u);
  EXPECT_EQ(image->GetMesh().Colors()[0], Color32(255, 0, 0, 255));
}

TEST_F(CanvasTest, RebuildPhaseIsInstalledWhileGraphicsAreEnabledAndAfterAReset) {
  EXPECT_FALSE(Canvas::IsRebuildPhaseInstalled());
  // This image has no canvas above it. Being enabled is enough to install the phase, and disabling
  // the last enabled graphic removes it again.
  auto* image = GameObject::Create("a")->AddComponent<Image>();
  EXPECT_TRUE(Canvas::IsRebuildPhaseInstalled());
  image->SetEnabled(false);
  EXPECT_FALSE(Canvas::IsRebuildPhaseInstalled());
  image->SetEnabled(true);

  // The reset clears the installed state along with the objects, so the pointers from before it
  // must not be used. The next graphic has to install the phase anew.
  engine::Engine::Reset();
  EXPECT_FALSE(Canvas::IsRebuildPhaseInstalled());
  auto* again = GameObject::Create("b")->AddComponent<Image>();
  EXPECT_TRUE(Canvas::IsRebuildPhaseInstalled());
  kxtest::Frame();
  EXPECT_EQ(again->GetRebuildCount(), 1u);
  again->SetVerticesDirty();
  kxtest::Frame();
  EXPECT_EQ(again->GetRebuildCount(), 2u);  // one handler: one rebuild per dirty frame

  // A graphic on an inactive object takes no part until it is activated.
  GameObject* hidden = GameObject::Create("hidden");
  // Deactivated before the image is added, so the component is not enabled even for a moment.
  hidden->SetActive(false);
  auto* sleeping = hidden->AddComponent<Image>();
  kxtest::Frame();
  EXPECT_EQ(sleeping->GetRebuildCount(), 0u);
  hidden->SetActive(true);
  kxtest::Frame();
  // Activation is sufficient for the first build; nothing here marks the graphic dirty by hand.
  EXPECT_EQ(sleeping->GetRebuildCount(), 1u);
}

TEST_F(CanvasTest, CanvasLookupAndRenderOrder) {
  Canvas* outer = MakeCanvas("outer");
  outer->SetSortingOrder(5);
  GameObject* innerGo = MakeChild("inner", outer->GetTransform());
  Canvas* inner = innerGo->AddComponent<Canvas>();
  GameObject* leaf = MakeChild("leaf", innerGo->GetTransform());
  auto* image = leaf->AddComponent<Image>();

  // The lookup walks up the parents and stops at the nearest enabled canvas, which is why
  // disabling the inner one further down makes the same image report the outer one.
  EXPECT_EQ(image->GetCanvas(), inner);
  EXPECT_TRUE(outer->IsRootCanvas());
  EXPECT_FALSE(inner->IsRootCanvas());
  EXPECT_EQ(inner->GetRootCanvas(), outer);
  EXPECT_EQ(outer->GetRootCanvas(), outer);
  // Without its own sorting a nested canvas takes the root's order, here 5. Its own value counts
  // once override sorting is on.
  EXPECT_EQ(inner->GetRenderOrder(), 5);
  inner->SetOverrideSorting(true);
  inner->SetSortingOrder(7);
  EXPECT_EQ(inner->GetRenderOrder(), 7);

  inner->SetEnabled(false);
  EXPECT_EQ(image->GetCanvas(), outer);
  inner->SetEnabled(true);
  outer->SetEnabled(false);
  // Root is decided among enabled canvases, so the inner one becomes root although its parent
  // object still carries a Canvas.
  EXPECT_TRUE(inner->IsRootCanvas());
  EXPECT_EQ(inner->GetRootCanvas(), inner);
  // Switching the outer canvas off does not make the inner one take the screen's size.
  kxtest::Frame();
  EXPECT_EQ(dynamic_cast<RectTransform*>(inner->GetTransform())->GetRect().Size(), Vector2(100, 100));
  outer->SetEnabled(true);
  kxtest::Frame();
  // Enabling the outer canvas again makes it take the default screen size in the next frame, the
  // size that was withheld from the inner one.
  EXPECT_EQ(dynamic_cast<RectTransform*>(outer->GetTransform())->GetRect().Size(), Vector2(1136, 640));
  outer->SetEnabled(false);
  EXPECT_EQ(Canvas::FindCanvas(GameObject::Create("loose")), nullptr);

  // The scale factor divides the screen size, so zero can't give a usable rectangle. The setters
  // throw on a disabled canvas too.
  EXPECT_THROW(outer->SetScaleFactor(0.0f), engine::ArgumentOutOfRangeException);
  EXPECT_THROW(outer->SetReferencePixelsPerUnit(-1.0f), engine::ArgumentOutOfRangeException);
}

TEST_F(CanvasTest, RootOverlayCanvasCoversTheScreenInPixels) {
  engine::Screen::SetSize(800, 600);
  Canvas* canvas = MakeCanvas();
  canvas->SetScaleFactor(2.0f);
  kxtest::Frame();
  auto* rt = dynamic_cast<RectTransform*>(canvas->GetTransform());
  ASSERT_NE(rt, nullptr);
  // The canvas measures itself in units of scale: 800 / 2 by 600 / 2. The world corners below are
  // still in screen pixels, because the scale is applied to the transform.
  ExpectNear(rt->GetRect().Size(), {400, 300});
  Vector3 corners[4];
  rt->GetWorldCorners(corners);
  ExpectNear(corners[0], {0, 0, 0});
  ExpectNear(corners[2], {800, 600, 0});

  // A 50 x 50 button 10 units in from the top-right corner: screen pixels (680..780, 480..580).
  GameObject* go = MakeChild("button", rt, {50, 50});
  auto* b = dynamic_cast<RectTransform*>(go->GetTransform());
  b->SetAnchorMin({1, 1});
  b->SetAnchorMax({1, 1});
  b->SetPivot({1, 1});
  // With anchors and pivot all at (1, 1), the offset moves the button's own top-right corner. Ten
  // units are 20 pixels at scale 2, so that corner lands on (780, 580), and the 50 units of size
  // reach back 100 pixels.
  b->SetAnchoredPosition({-10, -10});
  auto* graphic = go->AddComponent<Image>();
  struct Case {
    Vector2 screen;
    bool inside;
    Vector2 local;  // relative to the button's pivot (its top-right corner)
  };
  // The local value is the distance from pixel (780, 580) divided by the scale of 2. For (700,
  // 500) that is -80 / 2 = -40 on both axes, and for x = 679 it is -101 / 2 = -50.5.
  const Case cases[] = {
      {{700, 500}, true, {-40, -40}},
      {{680, 480}, true, {-50, -50}},  // the lower-left corner is inside
      {{780, 580}, false, {0, 0}},     // the upper-right one is not
      {{679, 500}, false, {-50.5f, -40}},
      {{10, 10}, false, {-385, -285}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.screen.x << ", " << c.screen.y);
    EXPECT_EQ(RectTransformUtility::RectangleContainsScreenPoint(b, c.screen, nullptr), c.inside);
    EXPECT_EQ(graphic->Raycast(c.screen, nullptr), c.inside);
    Vector2 local;
    // The conversion succeeds for points outside the rectangle as well: it answers where the point
    // lies in the plane, and the containment test is a separate call.
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(b, c.screen, nullptr, local));
    ExpectNear(local, c.local);
  }

  // The screen changes size: the canvas follows in the next frame, the button stays in its corner.
  engine::Screen::SetSize(1000, 600);
  kxtest::Frame();
  ExpectNear(rt->GetRect().Size(), {500, 300});
  // The button now covers x from 880 to 980, so this point would miss it if it had kept its old
  // pixels of 680 to 780.
  EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(b, {900, 500}, nullptr));
  EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(nullptr, {900, 500}, nullptr));
}

TEST_F(CanvasTest, CameraCanvasFillsTheCameraViewAndMapsScreenPoints) {
  struct Case {
    const char* name;
    bool orthographic;
  };
  for (const Case& c : {Case{"orthographic", true}, Case{"perspective", false}}) {
    SCOPED_TRACE(c.name);
    // Clears the previous case, so the two cameras and canvases don't exist together.
    engine::Engine::Reset();
    GameObject* camGo = GameObject::Create("UICamera");
    camGo->GetTransform()->SetPosition({0, 0, -10});
    auto* camera = camGo->AddComponent<Camera>();
    camera->SetOrthographic(c.orthographic);
    camera->SetOrthographicSize(3.2f);
    camera->SetFieldOfView(60.0f);
    Canvas* canvas = MakeCanvas();
    canvas->SetRenderMode(engine::RenderMode::ScreenSpaceCamera);
    canvas->SetWorldCamera(camera);
    // Twenty units in front of a camera at z = -10 puts the canvas at z = 10. It keeps 1136 x 640
    // units of its own and is scaled to fill the view at that distance: 6.4 world units high for
    // the orthographic camera, 2 * 20 * tan(30°), about 23.1, for the perspective one.
    canvas->SetPlaneDistance(20.0f);
    kxtest::Frame();

    auto* rt = dynamic_cast<RectTransform*>(canvas->GetTransform());
    ASSERT_NE(rt, nullptr);
    ExpectNear(rt->GetRect().Size(), {1136, 640});
    ExpectNear(rt->GetPosition(), {0, 0, 10});
    Vector3 corners[4];
    rt->GetWorldCorners(corners);
    // The third value is the distance from the camera. The tolerance is wider here because the
    // result has passed through the projection and is counted in pixels.
    ExpectNear(camera->WorldToScreenPoint(corners[0]), {0, 0, 20}, 0.05f);
    ExpectNear(camera->WorldToScreenPoint(corners[2]), {1136, 640, 20}, 0.05f);

    Vector2 local;
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {568, 320}, camera, local));
    ExpectNear(local, {0, 0}, 0.05f);
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {0, 640}, camera, local));
    // The local origin is the centre of the canvas, so the top-left screen corner is half the
    // width to the left and half the height up.
    ExpectNear(local, {-568, 320}, 0.05f);
    ExpectNear(RectTransformUtility::WorldToScreenPoint(camera, corners[1]), {0, 640}, 0.05f);
  }
}

TEST_F(CanvasTest, ImageMeshesForEachTypeAndFill) {
  // A 100 x 50 sprite at (20, 10) of a 200 x 100 texture: uvs (0.1, 0.1) .. (0.6, 0.6).
  struct Case {
    const char* name;
    engine::ImageType type;
    bool preserveAspect;
    engine::FillMethod method;
    int origin;
    float amount;
    Vector4 bounds;
    Vector4 uv;
  };
  using engine::FillMethod;
  using engine::ImageType;
  // A fill cuts position and uv by the same share. A quarter from the left keeps 25 of 100 units
  // and moves the right uv to 0.1 + 0.5 * 0.25 = 0.225; from the right, the left uv becomes 0.6 -
  // 0.125 = 0.475. Origin 1 means right for a horizontal fill and top for a vertical one. Keeping
  // the aspect fits the 2:1 sprite into the square as 100 x 50.
  const Case cases[] = {
      {"simple", ImageType::Simple, false, FillMethod::Horizontal, 0, 1, {-50, -50, 50, 50}, {0.1f, 0.1f, 0.6f, 0.6f}},
      {"aspect kept", ImageType::Simple, true, FillMethod::Horizontal, 0, 1, {-50, -25, 50, 25},
       {0.1f, 0.1f, 0.6f, 0.6f}},
      {"fill from left", ImageType::Filled, false, FillMethod::Horizontal, 0, 0.25f, {-50, -50, -25, 50},
       {0.1f, 0.1f, 0.225f, 0.6f}},
      {"fill from right", ImageType::Filled, false, FillMethod::Horizontal, 1, 0.25f, {25, -50, 50, 50},
       {0.475f, 0.1f, 0.6f, 0.6f}},
      {"fill from top", ImageType::Filled, false, FillMethod::Vertical, 1, 0.5f, {-50, 0, 50, 50},
       {0.1f, 0.35f, 0.6f, 0.6f}},
  };
  Canvas* canvas = MakeCanvas();
  Sprite* sprite = MakeSprite(200, 100, {20, 10, 100, 50});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* image = MakeChild(c.name, canvas->GetTransform())->AddComponent<Image>();
    image->SetSprite(sprite);
    image->SetType(c.type);
    image->SetPreserveAspect(c.preserveAspect);
    image->SetFillMethod(c.method);
    image->SetFillOrigin(c.origin);
    image->SetFillAmount(c.amount);
    // No frame is needed: the child has a fixed size, so its mesh doesn't depend on the canvas
    // having been laid out.
    image->Rebuild();
    ASSERT_EQ(QuadCount(image->GetMesh()), 1);
    ExpectNear(QuadBounds(image->GetMesh(), 0), c.bounds);
    ExpectNear(QuadUv(image->GetMesh(), 0), c.uv);
    // Two triangles share the diagonal from vertex 0 to vertex 2, the same two corners the bounds
    // helper reads.
    EXPECT_EQ(image->GetMesh().Indices(), (std::vector<int>{0, 1, 2, 2, 3, 0}));
    EXPECT_EQ(image->GetMainTexture(), sprite->GetTexture());
  }

  auto* empty = MakeChild("empty fill", canvas->GetTransform())->AddComponent<Image>();
  empty->SetType(ImageType::Filled);
  // Out-of-range amounts are clamped, not refused, so -3 is stored as 0. An amount of 0 then gives
  // an empty mesh instead of a quad without width.
  empty->SetFillAmount(-3.0f);
  EXPECT_EQ(empty->GetFillAmount(), 0.0f);
  empty->Rebuild();
  EXPECT_TRUE(empty->GetMesh().IsEmpty());

  // No sprite: a plain quad in the colour over the whole rectangle.
  auto* plain = MakeChild("plain", canvas->GetTransform(), {40, 20})->AddComponent<Image>();
  plain->SetColor({0, 0, 1, 0.5f});
  plain->Rebuild();
  ExpectNear(QuadBounds(plain->GetMesh(), 0), {-20, -10, 20, 10});
  ExpectNear(QuadUv(plain->GetMesh(), 0), {0, 0, 1, 1});
  // Half opacity is 127.5 as a byte and rounds to 128. Without a sprite the uvs span the full 0 to
  // 1.
  EXPECT_EQ(plain->GetMesh().Colors()[3], Color32(0, 0, 255, 128));

  // An override sprite is drawn instead while set; the sprite itself stays and returns after.
  auto* shown = MakeChild("override", canvas->GetTransform())->AddComponent<Image>();
  shown->SetSprite(sprite);
  Sprite* over = MakeSprite(100, 100, {0, 0, 50, 50});
  shown->SetOverrideSprite(over);
  EXPECT_TRUE(shown->IsVerticesDirty());
  shown->Rebuild();
  EXPECT_EQ(shown->GetSprite(), sprite);
  EXPECT_EQ(shown->GetActiveSprite(), over);
  // The override covers 50 of 100 texture pixels, so its uvs end at 0.5; the sprite's would start
  // at 0.1. The values alone tell which one was drawn.
  ExpectNear(QuadUv(shown->GetMesh(), 0), {0, 0, 0.5f, 0.5f});
  EXPECT_EQ(shown->GetMainTexture(), over->GetTexture());
  shown->SetOverrideSprite(nullptr);
  shown->Rebuild();
  ExpectNear(QuadUv(shown->GetMesh(), 0), {0.1f, 0.1f, 0.6f, 0.6f});
}

TEST_F(CanvasTest, SlicedImageKeepsItsBordersAtPixelSize) {
  Canvas* canvas = MakeCanvas();
  Sprite* sprite = MakeSprite(30, 30, {0, 0, 30, 30});
  sprite->SetBorder({10, 10, 10, 10});
  auto* image = MakeChild("sliced", canvas->GetTransform(), {100, 60})->AddComponent<Image>();
  image->SetSprite(sprite);
  image->SetType(engine::ImageType::Sliced);
  image->Rebuild();
  const UIMesh& mesh = image->GetMesh();
  // The pieces form a 3 x 3 grid stored in rows from the bottom, so 0 is the bottom-left corner, 4
  // the centre and 8 the top-right corner.
  ASSERT_EQ(QuadCount(mesh), 9);
  ExpectNear(QuadBounds(mesh, 0), {-50, -30, -40, -20});  // bottom-left corner piece
  ExpectNear(QuadUv(mesh, 0), {0, 0, 1.0f / 3, 1.0f / 3});
  // The borders take 10 units on each side, leaving 80 x 40 of the 100 x 60 rectangle to stretch.
  // In the texture they take 10 of 30 pixels, hence the uvs at one and two thirds.
  ExpectNear(QuadBounds(mesh, 4), {-40, -20, 40, 20});    // the centre
  ExpectNear(QuadUv(mesh, 4), {1.0f / 3, 1.0f / 3, 2.0f / 3, 2.0f / 3});
  ExpectNear(QuadBounds(mesh, 8), {40, 20, 50, 30});

  image->SetFillCenter(false);
  image->Rebuild();
  EXPECT_EQ(QuadCount(image->GetMesh()), 8);

  // Smaller than both borders: they shrink to meet in the middle.
  dynamic_cast<RectTransform*>(image->GetTransform())->SetSizeDelta({10, 10});
  image->Rebuild();
  // Two borders of 10 need 20 units where 10 are available, so both are halved to 5 and the corner
  // piece ends at the centre.
  ExpectNear(QuadBounds(image->GetMesh(), 0), {-5, -5, 0, 0});

  // The first and third values are opposite sides: 20 + 20 is more than the sprite's 30 pixels.
  // Negative borders are refused in the same way.
  EXPECT_THROW(sprite->SetBorder({20, 0, 20, 0}), engine::ArgumentException);
  EXPECT_THROW(sprite->SetBorder({-1, 0, 0, 0}), engine::ArgumentException);
}

TEST_F(CanvasTest, NativeSizeFollowsPixelsPerUnit) {
  struct Case {
    float spritePpu;
    float referencePpu;
    Vector2 size;
  };
  // The size is the sprite's 64 x 32 pixels times the canvas reference divided by the sprite's own
  // pixels per unit: 64 * 100 / 200 = 32, and 64 * 100 / 50 = 128.
  const Case cases[] = {{100, 100, {64, 32}}, {200, 100, {32, 16}}, {100, 50, {32, 16}}, {50, 100, {128, 64}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.spritePpu << " / " << c.referencePpu);
    Canvas* canvas = MakeCanvas();
    canvas->SetReferencePixelsPerUnit(c.referencePpu);
    GameObject* go = MakeChild("image", canvas->GetTransform());
    auto* rt = dynamic_cast<RectTransform*>(go->GetTransform());
    rt->SetAnchorMin({0, 0});
    // Starts out stretched over the parent, where the size delta is added to the parent's size.
    // SetNativeSize has to pull the upper anchor down onto the lower one before the delta can be
    // the size.
    rt->SetAnchorMax({1, 1});
    auto* image = go->AddComponent<Image>();
    image->SetNativeSize();  // no sprite: nothing
    ExpectNear(rt->GetAnchorMax(), {1, 1});
    image->SetSprite(MakeSprite(128, 128, {0, 0, 64, 32}, c.spritePpu));
    image->SetNativeSize();
    ExpectNear(rt->GetAnchorMax(), {0, 0});
    ExpectNear(rt->GetSizeDelta(), c.size);
    ExpectNear(rt->GetRect().Size(), c.size);
  }
}

TEST_F(CanvasTest, RawImageDrawsItsUvRect) {
  Canvas* canvas = MakeCanvas();
  auto* raw = MakeChild("raw", canvas->GetTransform(), {80, 40})->AddComponent<RawImage>();
  auto* texture = engine::Object::New<Texture2D>(256, 64);
  raw->SetTexture(texture);
  // The rectangle is position and size, so the right edge of the uvs is 0.5 + 0.25 = 0.75.
  raw->SetUvRect({0.5f, 0, 0.25f, 1});
  raw->Rebuild();
  ExpectNear(QuadBounds(raw->GetMesh(), 0), {-40, -20, 40, 20});
  ExpectNear(QuadUv(raw->GetMesh(), 0), {0.5f, 0, 0.75f, 1});
  EXPECT_EQ(raw->GetMainTexture(), texture);
  raw->SetNativeSize();
  // The native size counts the visible part of the texture: 256 * 0.25 by 64 * 1.
  ExpectNear(dynamic_cast<RectTransform*>(raw->GetTransform())->GetSizeDelta(), {64, 64});
}

class TextLayoutTest : public CanvasTest {
 protected:
  // A text in a w x h rectangle centred on its pivot.
  Text* MakeText(std::string_view content, float w = 100, float h = 100, int fontSize = 10) {
    // A separate canvas per text keeps several texts in one test independent. The first line
    // starts at the top-left corner, so at 100 x 100 the first glyph begins at x = -50 and hangs
    // down from y = 50.
    Canvas* canvas = MakeCanvas();
    auto* text = MakeChild("text", canvas->GetTransform(), {w, h})->AddComponent<Text>();
    text->SetFontSize(fontSize);
    text->SetText(content);
    return text;
  }
};

TEST_F(TextLayoutTest, GlyphsFollowTheFixedMetrics) {
  struct Case {
    const char* name;
    std::string text;
    float width;
    engine::HorizontalWrapMode wrap;
    int quads;
    int lines;
    std::vector<Vector4> firstQuads;  // (xMin, yMin, xMax, yMax) of the leading quads
  };
  using engine::HorizontalWrapMode;
  // At size 10 an ASCII glyph is 5 wide and a wide one 10. "hello world" needs 55 of 50 units and
  // wraps; its space has no quad, so 10 remain. Twelve letters need 60 and split after ten. In 35
  // units three wide glyphs fit, since a fourth would end at 40. A truncated sequence gives one
  // wide glyph per leftover byte. The literal with \xff is split in two because the escape would
  // otherwise take the "b" as a further hex digit.
  const Case cases[] = {
      {"ascii advances half the size", "ab", 100, HorizontalWrapMode::Wrap, 2, 1,
       {{-50, 40, -45, 50}, {-45, 40, -40, 50}}},
      {"a space advances without a quad", "a b", 100, HorizontalWrapMode::Wrap, 2, 1,
       {{-50, 40, -45, 50}, {-40, 40, -35, 50}}},
      {"wide characters advance the whole size", "中a", 100, HorizontalWrapMode::Wrap, 2, 1,
       {{-50, 40, -40, 50}, {-40, 40, -35, 50}}},
      {"newline breaks the line", "a\nb", 100, HorizontalWrapMode::Wrap, 2, 2,
       {{-50, 40, -45, 50}, {-50, 30, -45, 40}}},
      {"wraps between words", "hello world", 50, HorizontalWrapMode::Wrap, 10, 2,
       {{-25, 40, -20, 50}}},
      {"no wrapping with overflow", "hello world", 50, HorizontalWrapMode::Overflow, 10, 1,
       {{-25, 40, -20, 50}}},
      {"a long word splits between glyphs", "abcdefghijkl", 50, HorizontalWrapMode::Wrap, 12, 2,
       {{-25, 40, -20, 50}}},
      {"wide characters break anywhere", "一二三四五六", 35, HorizontalWrapMode::Wrap, 6, 2,
       {{-17.5f, 40, -7.5f, 50}}},
      {"a malformed byte is one wide glyph", "a\xff" "b", 100, HorizontalWrapMode::Wrap, 3, 1,
       {{-50, 40, -45, 50}, {-45, 40, -35, 50}, {-35, 40, -30, 50}}},
      {"a truncated sequence too", "a\xe4\xb8", 100, HorizontalWrapMode::Wrap, 3, 1,
       {{-50, 40, -45, 50}, {-45, 40, -35, 50}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Text* text = MakeText(c.text, c.width);
    text->SetHorizontalOverflow(c.wrap);
    text->Rebuild();
    const UIMesh& mesh = text->GetMesh();
    EXPECT_EQ(QuadCount(mesh), c.quads);
    EXPECT_EQ(text->GetLineCount(), c.lines);
    // The mesh's own count also limits the loop, so a mesh with too few quads is reported above
    // and the remaining cases still run.
    for (std::size_t q = 0; q < c.firstQuads.size() && static_cast<int>(q) < QuadCount(mesh); ++q) {
      ExpectNear(QuadBounds(mesh, static_cast<int>(q)), c.firstQuads[q]);
    }
  }
  // The second line of "hello world" starts at the left edge again, one line lower.
  Text* text = MakeText("hello world", 50);
  text->Rebuild();
  // Quad 5 is the "w": "hello" has quads 0 to 4 and the space has none.
  ExpectNear(QuadBounds(text->GetMesh(), 5), {-25, 30, -20, 40});
}

TEST_F(TextLayoutTest, AlignmentSpacingAndTruncation) {
  struct Case {
    engine::TextAnchor anchor;
    Vector4 firstQuad;
  };
  using engine::TextAnchor;
  // "ab" is 10 wide, 10 high, in a 100 x 100 rectangle.
  const Case cases[] = {
      {TextAnchor::UpperLeft, {-50, 40, -45, 50}},
      {TextAnchor::UpperRight, {40, 40, 45, 50}},
      {TextAnchor::MiddleCenter, {-5, -5, 0, 5}},
      {TextAnchor::LowerCenter, {-5, -50, 0, -40}},
      {TextAnchor::LowerRight, {40, -50, 45, -40}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.anchor));
    Text* text = MakeText("ab");
    text->SetAlignment(c.anchor);
    text->Rebuild();
    ExpectNear(QuadBounds(text->GetMesh(), 0), c.firstQuad);
  }

  Text* spaced = MakeText("a\nb\nc", 100, 25);
  // The line step becomes 10 * 1.5 = 15. The second line ends 15 + 10 = 25 below the top, exactly
  // the height of the rectangle, and still counts as fitting.
  spaced->SetLineSpacing(1.5f);
  spaced->Rebuild();
  EXPECT_EQ(spaced->GetLineCount(), 2);  // lines 15 apart: a third one would end 40 below the top
  ExpectNear(QuadBounds(spaced->GetMesh(), 1), {-50, -12.5f, -45, -2.5f});
  spaced->SetVerticalOverflow(engine::VerticalWrapMode::Overflow);
  spaced->Rebuild();
  EXPECT_EQ(spaced->GetLineCount(), 3);
  // Two steps of 15 and one line height of 10: the spacing is not added after the last line.
  EXPECT_FLOAT_EQ(spaced->GetPreferredHeight(), 40.0f);

  Text* tooSmall = MakeText("a", 100, 5);
  tooSmall->Rebuild();
  // The rectangle is 5 high and a line needs 10. Even the first line is dropped whole, not cut
  // off.
  EXPECT_TRUE(tooSmall->GetMesh().IsEmpty());
}

TEST_F(TextLayoutTest, RichTextColoursAndHidesItsTags) {
  Text* text = MakeText("<color=#ff0000>a<b>b</b></color>c<x>");
  text->SetColor({0, 0, 1, 1});
  text->Rebuild();
  const UIMesh& mesh = text->GetMesh();
  ASSERT_EQ(QuadCount(mesh), 6);  // a, b, c and the unknown tag's three characters
  // Colours are stored per vertex, so indices 0, 4 and 8 are the first vertices of a, b and c. The
  // closed colour tag gives c the text's own blue again.
  EXPECT_EQ(mesh.Colors()[0], Color32(255, 0, 0, 255));
  EXPECT_EQ(mesh.Colors()[4], Color32(255, 0, 0, 255));
  EXPECT_EQ(mesh.Colors()[8], Color32(0, 0, 255, 255));
  // c stands 2 * 5 units from the left edge, so the hidden tags between the letters take up no
  // width.
  ExpectNear(QuadBounds(mesh, 2), {-40, 40, -35, 50});

  text->SetSupportRichText(false);
  text->Rebuild();
  // With rich text off each of the 36 characters is drawn as it stands, tags included.
  EXPECT_EQ(QuadCount(text->GetMesh()), 36);

  Text* bad = MakeText("<color=nope>a</color><size=1x>");
  bad->Rebuild();
  EXPECT_EQ(QuadCount(bad->GetMesh()), 12 + 1 + 9);  // the bad tags are drawn, </color> is not
}

TEST_F(TextLayoutTest, PreferredSizeAndDirtiness) {
  Text* text = MakeText("hello world\n中文", 30);
  // The preferred width is that of the longest line as written, 11 * 5, and ignores the
  // rectangle's 30. The heights below do depend on it, until wrapping is switched off and the two
  // written lines remain.
  EXPECT_FLOAT_EQ(text->GetPreferredWidth(), 55.0f);
  // Wrapped at 30: "hello", "world", "中文": three lines of 10.
  EXPECT_FLOAT_EQ(text->GetPreferredHeight(), 30.0f);
  text->SetHorizontalOverflow(engine::HorizontalWrapMode::Overflow);
  EXPECT_FLOAT_EQ(text->GetPreferredHeight(), 20.0f);

  text->Rebuild();
  text->SetText("hello world\n中文");
  // Setting the text it already has leaves the mesh valid, so code may assign a label repeatedly
  // without causing rebuilds.
  EXPECT_FALSE(text->IsVerticesDirty());
  text->SetText("other");
  EXPECT_TRUE(text->IsVerticesDirty());
  EXPECT_THROW(text->SetFontSize(-1), engine::ArgumentOutOfRangeException);
  EXPECT_FLOAT_EQ(MakeText("")->GetPreferredHeight(), 0.0f);
}

TEST_F(CanvasTest, MeshPostProcessRecoloursEveryVertex) {
  Canvas* canvas = MakeCanvas();
  auto* text = MakeChild("grey", canvas->GetTransform())->AddComponent<GreyText>();
  text->SetText("<color=red>ab</color>c");
  kxtest::Frame();
  EXPECT_EQ(text->GetMesh().Colors()[0], Color32(255, 0, 0, 255));
  text->grey = true;
  // The flag is a plain field that the graphic can't watch. Without this call the next frame would
  // keep the old mesh.
  text->SetVerticesDirty();
  kxtest::Frame();
  ASSERT_EQ(text->GetMesh().VertexCount(), 12);
  // The hook runs after the text has been laid out and coloured, so the letters inside the colour
  // tag turn grey as well.
  for (const Color32& c : text->GetMesh().Colors()) EXPECT_EQ(c, Color32(128, 128, 128, 255));
}

TEST_F(CanvasTest, ButtonClicksOnlyWhenInteractable) {
  Canvas* canvas = MakeCanvas();
  GameObject* go = MakeChild("button", canvas->GetTransform());
  auto* image = go->AddComponent<Image>();
  auto* button = go->AddComponent<Button>();
  // Nobody assigns the target: the button takes the graphic on its own object, so the image has to
  // be there first.
  EXPECT_EQ(button->GetTargetGraphic(), image);

  std::vector<std::string> calls;
  button->GetOnClick().AddListener([&] { calls.push_back("first"); });
  // The returned handle is what RemoveListener needs later, since two lambdas can't be compared.
  const auto failing = button->GetOnClick().AddListener([&] {
    calls.push_back("failing");
    throw std::runtime_error("listener fault");
  });
  button->GetOnClick().AddListener([&] { calls.push_back("third"); });
  button->Press();
  // A throwing listener doesn't stop those after it. Its exception is written to the log and does
  // not reach the caller of Press.
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "failing", "third"}));
  EXPECT_TRUE(log.Contains("listener fault"));

  calls.clear();
  button->GetOnClick().RemoveListener(failing);
  button->SetInteractable(false);
  // The state colour goes to the renderer colour, separate from the image's own colour, and
  // changes at once without waiting for a frame.
  EXPECT_EQ(image->GetCanvasRendererColor(), button->GetColors().disabledColor);
  engine::PointerEventData pointer;
  button->OnPointerClick(pointer);
  EXPECT_TRUE(calls.empty());
  button->SetInteractable(true);
  EXPECT_EQ(image->GetCanvasRendererColor(), button->GetColors().normalColor);
  button->OnPointerDown(pointer);
  EXPECT_EQ(image->GetCanvasRendererColor(), button->GetColors().pressedColor);
  button->OnPointerUp(pointer);
  // Down and up change the look; the listeners run on the click that follows. The renderer is back
  // at its normal colour before the disabled case.
  button->OnPointerClick(pointer);
  EXPECT_EQ(calls, (std::vector<std::string>{"first", "third"}));
  button->SetEnabled(false);
  button->Press();
  // A disabled button ignores a direct Press too, so the two calls from the click above are still
  // the last ones.
  EXPECT_EQ(calls.size(), 2u);

  // A clone points at its own image and has no listeners of its own.
  GameObject* clone = engine::Object::Instantiate(go, canvas->GetTransform());
  // If the clone still pointed at the original image, its state changes would tint the wrong
  // object.
  auto* clonedButton = clone->GetComponent<Button>();
  EXPECT_EQ(clonedButton->GetTargetGraphic(), clone->GetComponent<Image>());
  EXPECT_EQ(clonedButton->GetOnClick().GetListenerCount(), 0);
}

TEST_F(CanvasTest, SpriteSwapShowsTheStateSprite) {
  Canvas* canvas = MakeCanvas();
  GameObject* go = MakeChild("toggle", canvas->GetTransform());
  auto* image = go->AddComponent<Image>();
  Sprite* normal = MakeSprite(8, 8, {0, 0, 8, 8});
  Sprite* disabled = MakeSprite(8, 8, {0, 0, 4, 4});
  // Set before the selectable is added, so there is a normal sprite to return to when the state
  // changes back.
  image->SetSprite(normal);
  auto* selectable = go->AddComponent<engine::Selectable>();
  engine::SpriteState state;
  state.disabledSprite = disabled;
  selectable->SetSpriteState(state);
  selectable->SetTransition(engine::SelectableTransition::SpriteSwap);
  selectable->SetInteractable(false);
  // GetSprite itself changes here, unlike with an override sprite, which leaves it alone. The
  // selectable therefore has to remember the normal sprite, because the image no longer holds it.
  EXPECT_EQ(image->GetSprite(), disabled);
  selectable->SetInteractable(true);
  EXPECT_EQ(image->GetSprite(), normal);
}

}  // namespace

namespace {

TEST_F(CanvasTest, UiVerticesCarryTheFixedNormalTangentAndTheEnginesByteRule) {
  EXPECT_TRUE(engine::UIVertex{}.normal.Equals({0, 0, -1}));
  const engine::Vector4 tangent = engine::UIVertex{}.tangent;
  // Compared as lists of floats, which makes the check exact and prints all four values on
  // failure.
  EXPECT_EQ(std::vector<float>({tangent.x, tangent.y, tangent.z, tangent.w}), std::vector<float>({1, 0, 0, -1}));

  Canvas* canvas = MakeCanvas();
  auto* image = MakeChild("image", canvas->GetTransform())->AddComponent<Image>();
  // Halves go to even, like every float-to-byte colour conversion of the engine.
  image->SetColor(Color(0.5f, 2.5f / 255.0f, 1.5f / 255.0f, 1.0f));
  kxtest::Frame();
  const UIMesh& mesh = image->GetMesh();
  ASSERT_EQ(mesh.VertexCount(), 4);
  ASSERT_EQ(mesh.Normals().size(), 4u);
  ASSERT_EQ(mesh.Tangents().size(), 4u);
  for (int i = 0; i < 4; ++i) {
    // GetVert puts one vertex together from the separate position, colour, normal and tangent
    // arrays, so this also checks that those arrays stay in step.
    const engine::UIVertex v = mesh.GetVert(i);
    EXPECT_TRUE(v.normal.Equals({0, 0, -1})) << i;
    EXPECT_EQ(std::vector<float>({v.tangent.x, v.tangent.y, v.tangent.z, v.tangent.w}), std::vector<float>({1, 0, 0, -1}));
    EXPECT_EQ(v.color, Color32(128, 2, 2, 255)) << i;
  }
}

}  // namespace
