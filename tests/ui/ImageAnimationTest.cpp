// The image animations frame by frame at fixed frame times (dyadic, so the sums are exact): the
// raw-image sheet's texture rectangles and vertex table, one-shot and looping play, the sprite
// flipper's carried-over time, and the flow-light material.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"
#include "ui/FlowLightUtil.h"
#include "ui/ImageAnimation.h"
#include "ui/UIRawImageAnimation.h"

namespace {

using engine::Engine;
using engine::GameObject;
using engine::Rect;
using engine::Vector2;
using kx::UIRawImageAnimation;

// Plays image animations through engine frames of fixed length and checks which frame, sprite or
// material is shown after them. Objects are created inactive under one canvas per test, given
// their components, and then activated. The sheet helper activates before it sets texture, frame
// size and count, whereas the sprite and flow-light tests fill in their settings first. Time
// passes only through the frame helper, so a test decides exactly when an animation may step, and
// mesh checks need at least one frame after a setter.
class ImageAnimationTest : public kxtest::EngineTest {
 protected:
  // An object under a canvas, inactive until the caller has set it up as a template would.
  GameObject* Inactive(const char* name) {
    // Created by the first call and then shared by the test's other objects; the next test starts
    // with a new fixture and a null pointer.
    if (canvas == nullptr) {
      canvas = GameObject::Create("canvas");
      canvas->AddComponent<engine::Canvas>();
    }
    GameObject* go = GameObject::Create(name);
    // Deactivated before any component is added. The caller has to activate the object itself once
    // it is set up.
    go->SetActive(false);
    go->AddComponent<engine::RectTransform>()->SetParent(canvas->GetTransform(), false);
    return go;
  }
  // A 64 x 32 sheet of 16 x 16 frames: 4 columns, 2 rows.
  UIRawImageAnimation* Sheet(int frames) {
    GameObject* go = Inactive("sheet");
    auto* sheet = go->AddComponent<UIRawImageAnimation>();
    go->SetActive(true);
    // A 16 x 16 frame covers 16/64 = 0.25 of the width and 16/32 = 0.5 of the height, the steps
    // used in the expected rectangles.
    sheet->SetTexture(engine::Object::New<engine::Texture2D>(64, 32));
    sheet->SetFrameSize(Vector2(16, 16));
    sheet->SetFrameCount(frames);
    return sheet;
  }
  static void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) Engine::RunFrame(dt);
  }
  GameObject* canvas = nullptr;
};

TEST_F(ImageAnimationTest, FramesAreReadInRowsFromTheBottom) {
  UIRawImageAnimation* sheet = Sheet(8);
  // Setting the frame size has also resized the object's rect, with no frame run in between.
  EXPECT_EQ(engine::RectTransform::Require(sheet->GetGameObject())->GetSizeDelta(), Vector2(16, 16));
  struct Case {
    int index;
    Rect uv;
  };
  // The column is index % 4 and the row index / 4, counted from the bottom: index 5 is column 1,
  // row 1, so its corner is (0.25, 0.5).
  const Case cases[] = {
      {0, Rect(0, 0, 0.25f, 0.5f)},
      {3, Rect(0.75f, 0, 0.25f, 0.5f)},
      {5, Rect(0.25f, 0.5f, 0.25f, 0.5f)},
      {7, Rect(0.75f, 0.5f, 0.25f, 0.5f)},
  };
  for (const Case& c : cases) {
    sheet->SetCurFrameIndex(c.index);
    EXPECT_EQ(sheet->GetCurFrameIndex(), c.index);
    EXPECT_EQ(sheet->GetUvRect(), c.uv) << c.index;
  }
  // Outside 0..count - 1 the frame stays.
  sheet->SetCurFrameIndex(8);
  // Neither 8 nor -1 is clamped or wrapped: the index stays at 7, the last valid one set by the
  // loop above.
  sheet->SetCurFrameIndex(-1);
  EXPECT_EQ(sheet->GetCurFrameIndex(), 7);
  EXPECT_EQ(sheet->GetUvRect(), Rect(0.75f, 0.5f, 0.25f, 0.5f));

  // The vertex table after a rebuild: the 16 x 16 rect around its pivot with the frame's corners;
  // grey marks uv1 (1, 0) on every vertex.
  sheet->SetGray(true);
  // The setter alone does not give the new vertices; the mesh is rebuilt while a frame runs.
  Frames(1, 0.125f);
  const engine::UIMesh& mesh = sheet->GetMesh();
  ASSERT_EQ(mesh.VertexCount(), 4);
  // Each row is x, y, u, v, in the order bottom-left, top-left, top-right, bottom-right. Frame 7
  // is the sheet's top right cell, so its uv runs from (0.75, 0.5) to (1, 1).
  const float expected[4][4] = {{-8, -8, 0.75f, 0.5f}, {-8, 8, 0.75f, 1}, {8, 8, 1, 1}, {8, -8, 1, 0.5f}};
  for (int i = 0; i < 4; ++i) {
    const engine::UIVertex v = mesh.GetVert(i);
    EXPECT_EQ(v.position, engine::Vector3(expected[i][0], expected[i][1], 0)) << i;
    EXPECT_EQ(v.uv0, Vector2(expected[i][2], expected[i][3])) << i;
    EXPECT_EQ(v.uv1, Vector2(1, 0)) << i;
  }
  sheet->SetGray(false);
  Frames(1, 0.125f);
  for (const Vector2& uv1 : sheet->GetMesh().Uv1()) EXPECT_EQ(uv1, Vector2(0, 0));
}

TEST_F(ImageAnimationTest, AOneShotSheetEndsOnFrameZeroAndALoopGoesRound) {
  struct Case {
    bool loop;
    std::vector<int> shown;  // the frame after each pair of 0.125 s frames
    bool playing;
  };
  // Both cases show the same first four steps. After that the one-shot stays on frame 0 with play
  // switched off, and the loop goes on to 1 and 2.
  const Case cases[] = {
      {false, {1, 2, 3, 0, 0, 0}, false},
      {true, {1, 2, 3, 0, 1, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.loop ? "loop" : "once");
    UIRawImageAnimation* sheet = Sheet(4);
    sheet->SetLoop(c.loop);
    sheet->SetCurFrameIndex(0);
    // Half a second passes before play starts. None of it counts later, or the first frame after
    // SetPlay would already advance the sheet.
    Frames(4, 0.125f);
    EXPECT_EQ(sheet->GetCurFrameIndex(), 0);  // not playing yet
    sheet->SetPlay(true);
    std::vector<int> shown;
    for (std::size_t i = 0; i < c.shown.size(); ++i) {
      // A pair makes 0.25 s, which passes the limit, and the 0.05 s left over is dropped. If it
      // were carried, the third pair would start with 0.1 s and step on its first frame, since 0.1
      // + 0.125 = 0.225.
      Frames(1, 0.125f);  // 0.125 s does not exceed 0.2 s
      // The last recorded frame must still be showing; before anything is recorded that is frame
      // 0.
      EXPECT_EQ(sheet->GetCurFrameIndex(), shown.empty() ? 0 : shown.back());
      Frames(1, 0.125f);
      shown.push_back(sheet->GetCurFrameIndex());
    }
    EXPECT_EQ(shown, c.shown);
    EXPECT_EQ(sheet->GetPlay(), c.playing);
  }
}

TEST_F(ImageAnimationTest, ALongFrameAdvancesOneFrameAndDropsTheRest) {
  UIRawImageAnimation* sheet = Sheet(4);
  sheet->SetPlay(true);
  // One second spans several 0.2 s periods, yet the sheet moves on by a single frame.
  Frames(1, 1.0f);
  EXPECT_EQ(sheet->GetCurFrameIndex(), 1);
  Frames(1, 0.125f);  // the excess was dropped
  EXPECT_EQ(sheet->GetCurFrameIndex(), 1);
  // Two short frames make 0.25 s counted from zero, enough for the next step.
  Frames(1, 0.125f);
  EXPECT_EQ(sheet->GetCurFrameIndex(), 2);
}

TEST_F(ImageAnimationTest, NoTextureOrNoFrameWidthDoesNothing) {
  struct Case {
    const char* name;
    bool texture;
    Vector2 frame;
  };
  // In the last case the texture is 64 pixels wide, so not even one column of 128 fits.
  const Case cases[] = {
      {"no texture", false, {16, 16}},
      {"frame width 0", true, {0, 16}},
      {"frame wider than the texture", true, {128, 16}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UIRawImageAnimation* sheet = Sheet(4);
    if (!c.texture) sheet->SetTexture(nullptr);
    sheet->SetFrameSize(c.frame);
    sheet->SetPlay(true);
    // Neither way of changing the frame may work: not this direct call, nor the 0.5 s of play that
    // follows, long enough for two steps.
    sheet->SetCurFrameIndex(2);
    Frames(4, 0.125f);
    EXPECT_EQ(sheet->GetCurFrameIndex(), 0);
    // The full rectangle shows that no frame has been cut out of the texture.
    EXPECT_EQ(sheet->GetUvRect(), Rect(0, 0, 1, 1));
  }
}

TEST_F(ImageAnimationTest, ScriptsDriveTheSheet) {
  // Starts with a single frame, so the script has to raise FrameCount to 8 before it sets index 6,
  // which would otherwise be out of range and ignored.
  UIRawImageAnimation* sheet = Sheet(1);
  kx::lua::LuaEnv env;
  env.SetGlobal("go", sheet->GetGameObject());
  env.DoString(R"(
    local a = go:GetComponent('UIRawImageAnimation')
    a.FrameCount = 8
    a.FPS = 2
    a.Loop = false
    a.Gray = true
    a.CurFrameIndex = 6
    a.Play = true
    index = a.CurFrameIndex
    fps = a.FPS
  )");
  // Play is already on, but no engine frame has run since, so the index is still the one the
  // script set.
  EXPECT_EQ(env.GetGlobal<int>("index"), 6);
  EXPECT_EQ(env.GetGlobal<double>("fps"), 2.0);
  EXPECT_TRUE(sheet->GetGray());
  EXPECT_FALSE(sheet->GetLoop());
  EXPECT_TRUE(sheet->GetPlay());
  // Index 6 is column 2, row 1: 2 x 0.25 = 0.5 across and 0.5 up.
  EXPECT_EQ(sheet->GetUvRect(), Rect(0.5f, 0.5f, 0.25f, 0.5f));
}

TEST_F(ImageAnimationTest, SpriteFlipperShowsEachSpriteAtItsNativeSizeAndCarriesTimeOver) {
  GameObject* go = Inactive("flipper");
  auto* image = go->AddComponent<engine::Image>();
  auto* flipper = go->AddComponent<kx::ImageAnimation>();
  auto* texture = engine::Object::New<engine::Texture2D>(64, 64);
  // The widths are 10, 20 and 30, so the rect's size tells which sprite was applied last.
  for (int i = 0; i < 3; ++i)
    flipper->Sprites.emplace_back(engine::Sprite::Create(texture, Rect(0, 0, 10.0f * (i + 1), 8)));
  flipper->fps = 4;  // 0.25 s a sprite
  go->SetActive(true);

  std::vector<engine::Sprite*> sprites;
  for (const auto& s : flipper->Sprites) sprites.push_back(s.Get());
  std::vector<int> shown;
  for (int i = 0; i < 9; ++i) {
    Frames(1, 0.125f);
    // A sprite that is not in the list would give position 3, which matches none of the expected
    // values.
    const auto it = std::find(sprites.begin(), sprites.end(), image->GetSprite());
    shown.push_back(static_cast<int>(it - sprites.begin()));
  }
  // The first change shows on the third frame and later ones two frames apart, which is 0.25 s.
  // The run ends on sprite 1, hence the width of 20 below.
  EXPECT_EQ(shown, (std::vector<int>{0, 0, 1, 1, 2, 2, 0, 0, 1}));
  EXPECT_EQ(engine::RectTransform::Require(go)->GetSizeDelta(), Vector2(20, 8));

  // A long frame changes one sprite; the excess carries over to the next frame.
  Frames(1, 1.0f);
  EXPECT_EQ(image->GetSprite(), sprites[2]);
  // A frame of length zero adds no time, so this change from the last sprite back to the first can
  // come only from time carried over.
  Frames(1, 0.0f);
  EXPECT_EQ(image->GetSprite(), sprites[0]);

  // An empty list shows nothing and leaves the image alone.
  GameObject* bare = Inactive("bare");
  auto* bareImage = bare->AddComponent<engine::Image>();
  bare->AddComponent<kx::ImageAnimation>();
  bare->SetActive(true);
  Frames(3, 0.25f);
  EXPECT_EQ(bareImage->GetSprite(), nullptr);
}

TEST_F(ImageAnimationTest, FlowLightGivesTheImageItsOwnMaterial) {
  // skew is the value set before activation and keptSkew the one found afterwards: 3 comes back as
  // 1, while -0.5 and 0 are kept.
  struct Case {
    const char* name;
    bool alpha;
    float skew, keptSkew;
    const char* shader;
    bool shownInstead;  // an alpha-split override sprite is shown over the plain sprite
  };
  // The shader follows the sprite that is shown. In the last case the image's own sprite has no
  // alpha texture, but the override has one, so the alpha shader is expected.
  const Case cases[] = {
      {"plain sprite", false, 3, 1, "UI/FlowLight", false},
      {"alpha-split sprite", true, -0.5f, -0.5f, "UI/FlowLightAlpha", false},
      {"override sprite", false, 0, 0, "UI/FlowLightAlpha", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GameObject* go = Inactive("light");
    auto* image = go->AddComponent<engine::Image>();
    auto* texture = engine::Object::New<engine::Texture2D>(64, 32);
    // This rectangle gives the expected offsets 16/64 = 0.25 and 8/32 = 0.25, and the rates 32/64
    // = 0.5 and 16/32 = 0.5.
    engine::Sprite* sprite = engine::Sprite::Create(texture, Rect(16, 8, 32, 16));
    auto* alpha = engine::Object::New<engine::Texture2D>(64, 32);
    if (c.alpha) sprite->SetAlphaTexture(alpha);
    image->SetSprite(sprite);
    engine::Texture2D* shownTexture = texture;
    if (c.shownInstead) {
      // Deliberately a different size and used in full: taken from this sprite, the offsets would
      // be 0 and the rates 1, so a mix-up of the two sprites would show.
      shownTexture = engine::Object::New<engine::Texture2D>(128, 128);
      engine::Sprite* shown = engine::Sprite::Create(shownTexture, Rect(0, 0, 128, 128));
      shown->SetAlphaTexture(alpha);
      image->SetOverrideSprite(shown);
    }
    auto* light = go->AddComponent<kx::FlowLightUtil>();
    light->shader = "UI/FlowLight";
    light->shader_ios = "UI/FlowLightAlpha";
    light->skewRadio = c.skew;
    light->color = engine::Color(1, 0.5f, 0, 1);
    // The settings above must be in place by now, because the material is checked straight after
    // activation, before any frame runs.
    go->SetActive(true);

    engine::Material* mat = light->GetMaterial();
    ASSERT_NE(mat, nullptr);
    EXPECT_EQ(image->GetMaterial(), mat);
    EXPECT_TRUE(image->IsMaterialDirty());
    EXPECT_EQ(mat->GetShaderName(), c.shader);
    EXPECT_EQ(light->skewRadio, c.keptSkew);
    EXPECT_EQ(mat->GetColor("_FlowlightColor"), engine::Color(1, 0.5f, 0, 1));
    const std::pair<const char*, float> floats[] = {
        {"_Power", 0.55f},    {"_MoveSpeed", 5},   {"_FirstWidth", 0.003f}, {"_SkewRadio", c.keptSkew},
        {"_MoveInterval", 0}, {"_WidthRate", 0.5f}, {"_HeightRate", 0.5f},  {"_XOffset", 0.25f},
        {"_YOffset", 0.25f},
    };
    // The band's place is the image's own sprite's; the textures are those of the sprite shown.
    for (const auto& [name, value] : floats) EXPECT_EQ(mat->GetFloat(name), value) << name;
    EXPECT_EQ(mat->GetTexture("_MainTex").Get(), shownTexture);
    // The condition groups as (alpha or shownInstead), so the alpha texture is expected in both of
    // those cases and null for the plain sprite.
    EXPECT_EQ(mat->GetTexture("_AlphaTex").Get(), c.alpha || c.shownInstead ? alpha : nullptr);

    // Destroyed with its component, and taken off the image (seen through a handle: the
    // material's memory is gone).
    const engine::Ref<engine::Material> held = mat;
    // Destroy takes effect only as a frame runs, so one has to pass before the checks.
    engine::Object::Destroy(light);
    Frames(1, 0.125f);
    EXPECT_EQ(image->GetMaterial(), nullptr);
    EXPECT_EQ(held.Get(), nullptr);
  }

  // On a text graphic it does nothing.
  GameObject* go = Inactive("text");
  // The component is placed beside a text instead of an image, so it has no sprite to work from
  // and both materials stay null.
  auto* text = go->AddComponent<engine::Text>();
  auto* light = go->AddComponent<kx::FlowLightUtil>();
  go->SetActive(true);
  EXPECT_EQ(light->GetMaterial(), nullptr);
  EXPECT_EQ(text->GetMaterial(), nullptr);
}

}  // namespace
