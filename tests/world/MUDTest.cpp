// Overhead bars: the mesh buffers and their exact arrays, each part's layout from a measured atlas,
// fractions, levels and numbers (with the values outside the sprites), slot reuse, and the
// manager's requests, flash, projection and uploads over a bar asset loaded from its bundle.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UtilManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "resources/ResourceTestSupport.h"
#include "support/MudAssets.h"
#include "world/MUDAsset.h"
#include "world/MUDManager.h"
#include "world/MonsterMUDMesh.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using kx::BuildingMUDMesh;
using kx::MonsterMUDMesh;
using kx::MUDDataObject;
using kx::MUDManager;

// Texture coordinates are sprite pixels divided by these two sizes, so the table below and the
// atlas built by the test support have to agree on them.
constexpr int kAtlasW = kxtest::kMudAtlasWidth;
constexpr int kAtlasH = kxtest::kMudAtlasHeight;
// With 2 across and 0.5 up, a width of 10 becomes 20 and a height of 10 becomes 5. Using the wrong
// factor, or none, therefore misses the expected edges by far more than the tolerance.
constexpr float kSx = 2.0f;  // the UI scale: distinct per axis so a swapped factor shows
constexpr float kSy = 0.5f;

// The atlas's sprites in the order of the bar table; digit d is 5 + d pixels wide.
Rect SpriteRect(int index) {
  // Entry 0 of this table is sprite 10, so the position of a row is its meaning. A row inserted in
  // the middle would shift the later sprites and break the indices expected throughout the tests.
  static const Rect parts[] = {
      {0, 16, 100, 10},   // 10 health background, type 1
      {0, 26, 96, 8},     // 11 health, type 1, direction 1
      {100, 26, 94, 8},   // 12 health, type 1, other direction
      {100, 16, 80, 10},  // 13 health background, type 2
      {0, 34, 76, 8},     // 14 health, type 2, direction 1
      {80, 34, 74, 8},    // 15 health, type 2, other direction
      {160, 0, 20, 14},   // 16 level background, direction 1
      {184, 0, 22, 14},   // 17 level background, other direction
      {0, 42, 90, 4},     // 18 shield
      {0, 46, 92, 6},     // 19 shield background
      {100, 42, 96, 8},   // 20 health flash, type 1
      {100, 50, 76, 8},   // 21 health flash, type 2
  };
  // Digits sit on a 16 pixel pitch: digit 9 starts at 144, is 14 wide and ends at 158, just short
  // of sprite 16 at 160. Since no two digits share a width, a wrong digit gives a wrong quad as
  // well as wrong texture coordinates.
  if (index < 10) return Rect(static_cast<float>(index * 16), 0, static_cast<float>(5 + index), 12);
  return parts[index - 10];
}

// The quad's texture coordinates: bottom right, bottom left, top left, top right of the rect.
std::vector<Vector2> QuadUV(int sprite) {
  const Rect r = SpriteRect(sprite);
  // The y values are not flipped, so y0 belongs to the bottom vertices. The corner order has to
  // stay the same as in Quad, because both are compared with the same four vertices of a
  // rectangle.
  const float x0 = r.x / kAtlasW, x1 = (r.x + r.width) / kAtlasW, y0 = r.y / kAtlasH, y1 = (r.y + r.height) / kAtlasH;
  return {{x1, y0}, {x0, y0}, {x0, y1}, {x1, y1}};
}

// Fixture for tests that build a mesh directly and for those that go through the manager.
// Rectangles are numbered across the whole mesh: slot times rectangles per bar (8 for monsters, 14
// for buildings) plus the part, with four vertices to a rectangle.
class MUDTest : public kxtest::ResourceTest {
 protected:
  // The order counts: the asset type and the bundle are in place before Start, and the manager
  // comes last because its bar asset is loaded from that bundle. If the assertion on UtilManager
  // fails, the test body is not run.
  void SetUp() override {
    ResourceTest::SetUp();
    kx::MUDAsset::Register();
    BuildUiScene();
    ASSERT_NE(kx::UtilManager::Instance(), nullptr);
    // The count is read here, during SetUp, so a derived fixture that wants another capacity has
    // to set the member in its constructor.
    AddBarBundle(m_maxMonsters);
    Start();
    MUDManager::CreateInstance();
  }
  void TearDown() override {
    // The manager goes before the base fixture tears down the engine and resources that its meshes
    // and asset depend on.
    MUDManager::Destory();
    ResourceTest::TearDown();
  }

  void AddBarBundle(int maxMonsters) {
    engine::AssetBundleBuilder b("mud/mud");
    // The final 6 is the number of building bars. With 14 rectangles to a bar it gives the 84
    // rectangles expected of the building mesh, as 100 monster bars of 8 give 800.
    kxtest::AddBarAssets(b, SpriteRect, maxMonsters, 6);
    AddBundle(b);
  }

  static void BuildUiScene() { kxtest::BuildMudCameras({0, 10, -10}, {kSx, kSy, 1.0f}); }

  static kx::MUDAsset* Asset() {
    // A false result is recorded but does not stop the helper, so the returned pointer can still
    // be null. A caller that dereferences it should assert it first.
    EXPECT_TRUE(MUDManager::CheckFollow());
    return MUDManager::GetMUDAsset();
  }
  static float SW(int sprite) { return SpriteRect(sprite).width; }
  static float SH(int sprite) { return SpriteRect(sprite).height; }

  // The four offsets of a rectangle of the mesh.
  static std::vector<Vector3> Offsets(const MonsterMUDMesh& mesh, int rect) {
    const auto& p = mesh.GetOffsets();
    return {p.begin() + rect * 4, p.begin() + rect * 4 + 4};
  }
  static std::vector<Vector2> UV(const MonsterMUDMesh& mesh, int rect) {
    const auto& uv = mesh.GetUV();
    return {uv.begin() + rect * 4, uv.begin() + rect * 4 + 4};
  }
  // A cleared rectangle once the bar moved: its vertices are placed again from its old offsets.
  static bool NoUV(const MonsterMUDMesh& mesh, int rect) { return UV(mesh, rect) == std::vector<Vector2>(4); }
  // Offsets are deliberately left out of this check: a freed slot keeps its old ones and shows
  // nothing because its vertices and texture coordinates are zero.
  static bool Cleared(const MonsterMUDMesh& mesh, int rect) {
    for (int i = 0; i < 4; ++i) {
      if (mesh.GetUV()[rect * 4 + i] != Vector2() || mesh.GetVertices()[rect * 4 + i] != Vector3()) return false;
    }
    return true;
  }
  // A sprite laid out with the quad's layout formula: width w, offsets x and y, height of `sprite`.
  static std::vector<Vector3> Quad(int sprite, float width, float x, float y, float d) {
    const float h = SH(sprite);
    // The arguments x and y are already in scaled units, while width and sprite height are still
    // in pixels and get scaled here. The quad grows to the left: its right edge is at -x and its
    // left edge at -(2 * width + x). Passing an unscaled x would place it wrongly.
    const float bottom = y - kSy * h / 2 - d, top = y + kSy * h / 2 - d;
    return {{-x, bottom, 0}, {-(kSx * width + x), bottom, 0}, {-(kSx * width + x), top, 0}, {-x, top, 0}};
  }
  static void ExpectQuads(const std::vector<Vector3>& got, const std::vector<Vector3>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_NEAR(got[i].x, want[i].x, 1e-4f);
      EXPECT_NEAR(got[i].y, want[i].y, 1e-4f);
      EXPECT_NEAR(got[i].z, want[i].z, 1e-4f);
    }
  }
  static void ExpectUV(const std::vector<Vector2>& got, const std::vector<Vector2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-6f);
      EXPECT_NEAR(got[i].y, want[i].y, 1e-6f);
    }
  }
  // The health fraction is left at its initial value, so UpdateMUD lays the health quad out at
  // full width. The shield goes through its setter rather than the field, so that the change flag
  // is raised for the layout to consume.
  static MUDDataObject Bar(int slot, int healthType, int direction, int level, float sb = 0.5f, float scaleAdd = 1.0f) {
    MUDDataObject o;
    o.keyIndex = slot;
    o.health_type = healthType;
    o.direction = direction;
    o.level = level;
    o.scaleAdd = scaleAdd;
    o.SetSbScale(sb);
    return o;
  }
  // One frame of 0.1 s, which runs the manager's late step. The flash time moves by 0.2 in such a
  // frame, so the tests' numbers depend on this length.
  static void Late() { engine::Engine::RunFrame(0.1f); }

  int m_maxMonsters = 100;
};

// Checks the buffers the manager makes up front, before any bar is requested: sizes, indices,
// white colours and renderer settings, for both kinds of mesh.
TEST_F(MUDTest, MeshBuffersAreMadeOnceWithEveryQuadsIndices) {
  kx::MUDAsset* asset = Asset();
  ASSERT_NE(asset, nullptr);
  MonsterMUDMesh* monsters = MUDManager::GetMonsterMesh();
  BuildingMUDMesh* buildings = MUDManager::GetBuildingMesh();
  ASSERT_TRUE(monsters && buildings);
  struct Case {
    const char* label;
    MonsterMUDMesh* mesh;
    int rects;
  };
  for (const Case& c : {Case{"monsters", monsters, 800}, Case{"buildings", buildings, 84}}) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.mesh->GetVertices().size(), static_cast<std::size_t>(c.rects) * 4);
    EXPECT_EQ(c.mesh->GetUV().size(), static_cast<std::size_t>(c.rects) * 4);
    EXPECT_EQ(c.mesh->GetColors().size(), static_cast<std::size_t>(c.rects) * 4);
    ASSERT_EQ(c.mesh->GetTriangles().size(), static_cast<std::size_t>(c.rects) * 6);
    for (int r = 0; r < c.rects; ++r) {
      const int* t = &c.mesh->GetTriangles()[static_cast<std::size_t>(r) * 6];
      const std::vector<int> got(t, t + 6);
      // The two triangles of a quad share the diagonal from corner 0 to corner 2. Rectangle 1, for
      // example, has to read 4, 5, 6, 6, 7, 4.
      ASSERT_EQ(got, (std::vector<int>{4 * r, 4 * r + 1, 4 * r + 2, 4 * r + 2, 4 * r + 3, 4 * r})) << r;
    }
    for (const engine::Color& col : c.mesh->GetColors()) ASSERT_EQ(col, engine::Color(1, 1, 1, 1));
    engine::Mesh* mesh = c.mesh->GetMesh();
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), c.rects * 4);
    EXPECT_EQ(mesh->GetTriangles(), c.mesh->GetTriangles());
    GameObject* object = c.mesh->GetMeshObject();
    EXPECT_EQ(object->GetLayer(), MonsterMUDMesh::Layer_UI);
    EXPECT_EQ(object->GetTransform()->GetParent(), MUDManager::Instance()->GetTransform());
    engine::MeshRenderer* renderer = c.mesh->GetMeshRenderer();
    EXPECT_EQ(renderer->GetSortingOrder(), 12);
    EXPECT_EQ(renderer->GetShadowCastingMode(), engine::ShadowCastingMode::Off);
    EXPECT_FALSE(renderer->GetReceiveShadows());
    engine::Material* material = renderer->GetSharedMaterial().Get();
    EXPECT_EQ(material->GetShaderName(), "Sprites/Default");
    EXPECT_EQ(material->GetMainTexture().Get(), asset->GetMainTexture());
  }
  EXPECT_EQ(monsters->GetMeshObject()->GetName(), "MonsterMUD");
  EXPECT_EQ(buildings->GetMeshObject()->GetName(), "BuildingMUD");
  EXPECT_EQ(monsters->GetRectCount(), 8);
  EXPECT_EQ(buildings->GetRectCount(), 14);
  // Start indices count rectangles, not vertices: slot 2 begins at 2 * 14 = 28, which is vertex
  // 112.
  EXPECT_EQ(buildings->GetStartIndex(2), 28);
}

TEST_F(MUDTest, TypeOneBarLayout) {
  // Three slots with the bar in the middle one, so that writes spilling over either end would show
  // up in rectangle 7 or rectangle 16.
  MonsterMUDMesh mesh(nullptr, Asset(), "bar", 3);
  MUDDataObject o = Bar(1, 5, 1, 7, 0.5f, 1.5f);
  mesh.UpdateMUD(o);
  EXPECT_EQ(o.hp_bg_idx, 10);
  EXPECT_EQ(o.hp_idx, 11);
  EXPECT_EQ(o.lv_bg_idx, 16);
  EXPECT_EQ(o.effect_idx, 20);
  EXPECT_FALSE(o.changeSb);  // the shield's layout consumed its change
  // The width comes from the health sprite, not from its background: 96 * 1.5 = 144, or 288 once
  // scaled. Background, health, shield and flash are all stretched to it, so their edges line up
  // although the sprites differ in width. The extra scale affects neither heights nor the level
  // part.
  const float W = SW(11) * 1.5f;
  const float L = SW(16);
  // Half the height of the stacked bars: (10 + 6) * 0.5 * 0.5 = 4. The health background then
  // spans y from -5 to 0 and the shield background from -8 to -5, so the two touch without a gap.
  const float d = (SH(10) + SH(19)) * kSy * 0.5f;
  const int base = 8;  // slot 1
  ExpectQuads(Offsets(mesh, base + 0), Quad(10, W, 0, SH(19) * kSy / 2, d));
  ExpectQuads(Offsets(mesh, base + 1), Quad(11, W, 0, SH(19) * kSy / 2, d));
  ExpectQuads(Offsets(mesh, base + 2), Quad(19, W, 0, -(SH(10) * kSy / 2), d));
  ExpectQuads(Offsets(mesh, base + 3), Quad(18, W, 0, -(SH(10) * kSy / 2), d));
  // The level background continues where the bar ends: its right edge is at -288 and its left edge
  // at -288 - 2 * 20 = -328.
  ExpectQuads(Offsets(mesh, base + 4), Quad(16, L, W * kSx, 0, d));
  // The digit is centred in the level background. Digit 7 is 12 wide, so 2 * (20 - 12) / 2 = 8
  // units remain on either side, and it spans x from -320 to -296.
  ExpectQuads(Offsets(mesh, base + 5), Quad(7, SW(7), W * kSx + kSx * (L - SW(7)) / 2, 2 * kSy, d));
  ExpectQuads(Offsets(mesh, base + 7), Quad(20, W, 0, SH(19) * kSy / 2, d));
  for (int r = 0; r < 8; ++r) {
    SCOPED_TRACE(r);
    // Listed by part within the bar; -1 marks the second digit, which a one-digit level leaves
    // without a sprite.
    const int sprites[] = {10, 11, 19, 18, 16, 7, -1, 20};
    if (sprites[r] >= 0) ExpectUV(UV(mesh, base + r), QuadUV(sprites[r]));
  }
  EXPECT_TRUE(Cleared(mesh, base + 6));  // one digit: the second stays untouched
  EXPECT_EQ(mesh.GetColors()[(base + 7) * 4].a, 0.0f);  // the flash starts hidden
  // Nothing is displayed until the bar moves; then anchor + half of bar and level + offset.
  EXPECT_EQ(mesh.GetVertices()[base * 4], Vector3());
  mesh.UpdatePosition(o, {10, 20, 30});
  // Offsets run from 0 down to -328, so adding half of that, 164, centres bar and level together
  // on the anchor. At x = 10 the bar spans -154 to 174. The anchor's z of 30 is dropped and the
  // vertices stay at 0.
  const float half = (W * kSx + L * kSx) / 2;
  for (int i = base * 4; i < (base + 8) * 4; ++i) {
    EXPECT_NEAR(mesh.GetVertices()[i].x, 10 + half + mesh.GetOffsets()[i].x, 1e-4f);
    EXPECT_NEAR(mesh.GetVertices()[i].y, 20 + mesh.GetOffsets()[i].y, 1e-4f);
    EXPECT_EQ(mesh.GetVertices()[i].z, 0.0f);
  }
  // Slots around it are untouched.
  EXPECT_TRUE(Cleared(mesh, 7));
  EXPECT_TRUE(Cleared(mesh, 16));
}

TEST_F(MUDTest, FractionsMoveTheRightEdges) {
  MonsterMUDMesh mesh(nullptr, Asset(), "bar", 1);
  MUDDataObject o = Bar(0, 5, 2, 3, 0.5f, 1.0f);
  mesh.UpdateMUD(o);
  EXPECT_EQ(o.hp_idx, 12);
  EXPECT_EQ(o.lv_bg_idx, 17);
  const float W = SW(12);
  o.SetHpScale(0.25f);
  mesh.UpdateHp(o);
  EXPECT_FALSE(o.changeHp);
  // Health and flash move together. The left edge stays at -94 * 2 = -188 and the right edge goes
  // to -0.25 * 188 = -47, so a larger fraction leaves a shorter quad.
  for (int rect : {1, 7}) {
    SCOPED_TRACE(rect);
    const auto p = Offsets(mesh, rect);
    EXPECT_FLOAT_EQ(p[1].x, -W * kSx);
    EXPECT_FLOAT_EQ(p[2].x, -W * kSx);
    EXPECT_FLOAT_EQ(p[0].x, -0.25f * W * kSx);
    EXPECT_FLOAT_EQ(p[3].x, -0.25f * W * kSx);
  }
  const float fullShield = Offsets(mesh, 2)[0].x;
  o.SetSbScale(0.75f);
  mesh.UpdateSb(o, false);
  EXPECT_FLOAT_EQ(Offsets(mesh, 3)[0].x, -0.75f * W * kSx);
  EXPECT_FLOAT_EQ(Offsets(mesh, 3)[3].x, -0.75f * W * kSx);
  EXPECT_FLOAT_EQ(Offsets(mesh, 2)[0].x, fullShield);  // the background keeps its width
  // -1 stands for no shield, which differs from a fraction of 0. The bar has not been positioned
  // yet, so its vertices are zero anyway and the texture coordinates are what prove the clearing.
  o.SetSbScale(-1.0f);
  mesh.UpdateSb(o, true);
  EXPECT_TRUE(Cleared(mesh, 2));
  EXPECT_TRUE(Cleared(mesh, 3));
  // The first argument is the slot. The flash is part 7, so in slot 0 its colours are vertices 28
  // to 31.
  mesh.UpdateHpEffect(0, 0.4f);
  for (int i = 28; i < 32; ++i) EXPECT_EQ(mesh.GetColors()[i], engine::Color(1, 1, 1, 0.4f));
}

TEST_F(MUDTest, TypeTwoBarHasNoLevelAndCentresAlone) {
  MonsterMUDMesh mesh(nullptr, Asset(), "bar", 1);
  // Both types use the same slot on purpose. The first pass ends by moving the bar, which gives
  // the level vertices non-zero positions, so the second pass also shows that a rebuild clears
  // them again.
  for (int type : {0, 1}) {
    SCOPED_TRACE(type);
    MUDDataObject o = Bar(0, type, 1, 42);
    mesh.UpdateMUD(o);
    EXPECT_EQ(o.hp_bg_idx, 13);
    EXPECT_EQ(o.hp_idx, 14);
    EXPECT_EQ(o.effect_idx, 21);
    EXPECT_EQ(o.lv_bg_idx, -1);
    for (int r : {4, 5, 6}) EXPECT_TRUE(Cleared(mesh, r)) << r;
    mesh.UpdatePosition(o, {0, 0, 0});
    for (int r : {4, 5, 6}) EXPECT_TRUE(NoUV(mesh, r)) << r;
    // L = 0: the bar alone is centred on the anchor.
    EXPECT_NEAR(mesh.GetVertices()[1 * 4 + 1].x, -SW(14) * kSx / 2, 1e-4f);
    // The scaled width is 76 * 2 = 152 with no level part to add, so the bar runs from -76 to 76
    // around an anchor at 0.
    EXPECT_NEAR(mesh.GetVertices()[1 * 4 + 0].x, SW(14) * kSx / 2, 1e-4f);
  }
  EXPECT_TRUE(MonsterMUDMesh::CheckLvNeedHide(1));
  EXPECT_FALSE(MonsterMUDMesh::CheckLvNeedHide(-1));
}

TEST_F(MUDTest, LevelDigitsAndLevelsOutsideTheSprites) {
  MonsterMUDMesh mesh(nullptr, Asset(), "bar", 2);
  const float W = SW(11), L = SW(16);
  const float d = (SH(10) + SH(19)) * kSy * 0.5f;
  // Right edge of a digit centred in the level background. For 7 this is 192 + 2 * (20 - 12) / 2 =
  // 200.
  auto x = [&](int digit) { return W * kSx + kSx * (L - SW(digit)) / 2; };
  struct Case {
    int level;
    int tens;   // -1: one digit
    int units;
    int warnings;
  };
  // Level 0 is valid and drawn as a digit without a warning. Levels outside 0..99 go to the
  // nearest limit with one warning: 150 shows 99 and -3 shows 0.
  const Case cases[] = {{7, -1, 7, 0}, {0, -1, 0, 0}, {42, 4, 2, 0}, {99, 9, 9, 0}, {150, 9, 9, 1}, {-3, -1, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    // Clearing before the case, not after, keeps the warning count per case and leaves the log of
    // the last case for the check behind the loop.
    log.Clear();
    MUDDataObject o = Bar(1, 5, 1, c.level);
    mesh.UpdateMUD(o);
    // Slot 1 starts at rectangle 8, so its digits are rectangles 13 and 14. A single digit uses
    // 13; with two, the tens take 13 and the units move to 14.
    if (c.tens < 0) {
      ExpectQuads(Offsets(mesh, 13), Quad(c.units, SW(c.units), x(c.units), 2 * kSy, d));
      ExpectUV(UV(mesh, 13), QuadUV(c.units));
    } else {
      ExpectQuads(Offsets(mesh, 13), Quad(c.tens, SW(c.tens), x(c.tens) + 0.2f, 2 * kSy, d));
      ExpectUV(UV(mesh, 13), QuadUV(c.tens));
      ExpectQuads(Offsets(mesh, 14), Quad(c.units, SW(c.units), x(c.units), 2 * kSy, d));
      ExpectUV(UV(mesh, 14), QuadUV(c.units));
    }
    EXPECT_EQ(log.Count(engine::LogType::Warning, "MUD level"), c.warnings);
    EXPECT_TRUE(Cleared(mesh, 0));  // slot 0 never touched
  }
  EXPECT_TRUE(log.Contains("MUD level -3 is outside 0..99: shown as 0"));
}

TEST_F(MUDTest, BuildingNumbersRunFromTheBarsLeftEnd) {
  BuildingMUDMesh mesh(nullptr, Asset(), "numbers", 2);
  MUDDataObject o = Bar(1, 99, 1, 1);
  mesh.UpdateMUD(o);
  const float W = SW(11);
  const float d = (SH(10) + SH(19)) * kSy * 0.5f;
  // Slot 1 starts at rectangle 14 and the number follows the 8 parts shared with monster bars.
  // That leaves 6 rectangles for digits, hence the limit of 999999.
  const int base = 14 + 8;
  auto expectDigits = [&](const std::vector<int>& digits) {
    float x = W * kSx;
    for (std::size_t i = 0; i < digits.size(); ++i) {
      SCOPED_TRACE(i);
      // Moving x before the quad is built puts the left edge of the first digit exactly on the
      // bar's left end. For 305 the scaled widths are 16, 10 and 20, so x goes 192, 176, 166, 146
      // and the first quad spans -192 to -176.
      x -= SW(digits[i]) * kSx;
      ExpectQuads(Offsets(mesh, base + static_cast<int>(i)), Quad(digits[i], SW(digits[i]), x, SH(digits[i]) * kSy, d));
      ExpectUV(UV(mesh, base + static_cast<int>(i)), QuadUV(digits[i]));
    }
    for (int r = static_cast<int>(digits.size()); r < 6; ++r) {
      // Unused digits are judged by their texture coordinates alone, which is enough for them to
      // show nothing.
      const auto uv = UV(mesh, base + r);
      EXPECT_EQ(uv, std::vector<Vector2>(4)) << r;
    }
  };
  o.SetNumber(305);
  mesh.UpdateNumber(o);
  EXPECT_FALSE(o.changeNumber);
  expectDigits({3, 0, 5});
  o.SetNumber(7);
  mesh.UpdateNumber(o);
  expectDigits({7});
  o.SetNumber(0);
  mesh.UpdateNumber(o);  // 0: the digits shown stay
  expectDigits({7});
  o.SetNumber(999999);
  mesh.UpdateNumber(o);
  expectDigits({9, 9, 9, 9, 9, 9});
  // Outside 1..999999: clamped to six nines, or not shown for a negative; never into the next slot.
  o.SetNumber(1234567);
  mesh.UpdateNumber(o);
  expectDigits({9, 9, 9, 9, 9, 9});
  EXPECT_TRUE(log.Contains("MUD number 1234567 is outside 1..999999: shown as 999999"));
  // Draws a number other than the nines first, so that the digits left standing after the negative
  // one can be told from the clamped result above.
  o.SetNumber(305);
  mesh.UpdateNumber(o);
  o.SetNumber(-42);
  mesh.UpdateNumber(o);
  expectDigits({3, 0, 5});
  EXPECT_TRUE(log.Contains("MUD number -42 is outside 1..999999: not shown"));
  for (int r = 0; r < 14; ++r) EXPECT_TRUE(Cleared(mesh, r)) << r;
  EXPECT_EQ(BuildingMUDMesh::GetNumberCount(0), 0);
  EXPECT_EQ(BuildingMUDMesh::GetNumberCount(305), 3);
}

TEST_F(MUDTest, SlotsAreReusedLowestFirstAndShowNothingWhenFreed) {
  MonsterMUDMesh mesh(nullptr, Asset(), "bar", 3);
  EXPECT_EQ(mesh.GetMUDIndex(), 0);
  EXPECT_EQ(mesh.GetMUDIndex(), 1);
  EXPECT_EQ(mesh.GetMUDIndex(), 2);
  // A full mesh answers -1 instead of growing, and the caller has to treat that as no slot.
  EXPECT_EQ(mesh.GetMUDIndex(), -1);
  MUDDataObject o = Bar(1, 5, 1, 7);
  mesh.UpdateMUD(o);
  mesh.UpdatePosition(o, {1, 2, 3});
  // Vertices 32 to 63 are the eight rectangles of slot 1. The copy is taken before the slot is
  // freed, to show that freeing leaves the offsets alone.
  const std::vector<Vector3> offsets(mesh.GetOffsets().begin() + 32, mesh.GetOffsets().begin() + 64);
  mesh.OnComplete(1);
  for (int r = 8; r < 16; ++r) EXPECT_TRUE(Cleared(mesh, r)) << r;
  EXPECT_EQ(std::vector<Vector3>(mesh.GetOffsets().begin() + 32, mesh.GetOffsets().begin() + 64), offsets);
  EXPECT_EQ(mesh.GetMUDIndex(), 1);
  mesh.OnComplete(7);  // outside the mesh: nothing
  mesh.OnComplete(-1);
  // Still full: slot 1 was taken again just above, and the two indices outside the mesh released
  // nothing.
  EXPECT_EQ(mesh.GetMUDIndex(), -1);
}

// Adds units in the world to the bar fixture and goes through the manager's requests instead of
// filling mesh slots by hand.
class MUDManagerTest : public MUDTest {
 protected:
  GameObject* Unit(const Vector3& at) {
    GameObject* go = GameObject::Create("unit");
    go->GetTransform()->SetPosition(at);
    return go;
  }
  static MUDManager::Record Used(bool building, std::size_t i) {
    // A missing record makes at() throw, which fails the test at once instead of reading past the
    // end of the list.
    return building ? MUDManager::UsedBuildings().at(i) : MUDManager::UsedMonsters().at(i);
  }
};

TEST_F(MUDManagerTest, MonsterBarsUseTheLowestFreeSlotUpToTheAssetsCount) {
  std::vector<GameObject*> units;
  for (int i = 0; i < 101; ++i) {
    units.push_back(Unit({static_cast<float>(i), 0, 0}));
    MUDManager::AddFollowMonster(units.back()->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 0, 5);
  }
  EXPECT_EQ(MUDManager::UsedMonsters().size(), 100u);  // the 101st is not shown, silently
  EXPECT_EQ(log.Count(engine::LogType::Error, "MUD"), 0);
  // Slots were handed out in order, so unit 40 holds slot 40. Removing it moves its record to the
  // free list with slot -1; the next request takes both that record and the lowest free slot, 40
  // again.
  MUDManager::RemoveFollow(units[40]->GetTransform());
  EXPECT_EQ(MUDManager::FreeMonsters().size(), 1u);
  EXPECT_EQ(MUDManager::FreeMonsters()[0]->keyIndex, -1);
  MUDManager::AddFollowMonster(units[100]->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 0, 5);
  EXPECT_EQ(MUDManager::UsedMonsters().back()->keyIndex, 40);
  EXPECT_TRUE(MUDManager::FreeMonsters().empty());
  EXPECT_EQ(MUDManager::GetBuildingMesh()->GetMudCount(), 6);
}

TEST_F(MUDManagerTest, ShowMonsterBloodDrawsMonstersAsBuildingBars) {
  GameObject* unit = Unit({0, 0, 0});
  MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 0, 5);
  // Switching drops the monster mesh together with the records in use, so a unit that had a bar
  // must be requested again. The building mesh then has room for 100 bars instead of 6.
  MUDManager::ShowMonsterBlood(true);
  EXPECT_EQ(MUDManager::GetMonsterMesh(), nullptr);
  EXPECT_TRUE(MUDManager::UsedMonsters().empty());
  MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 305, 0);
  ASSERT_EQ(MUDManager::UsedBuildings().size(), 1u);
  EXPECT_TRUE(MUDManager::UsedMonsters().empty());
  EXPECT_EQ(MUDManager::GetBuildingMesh()->GetMudCount(), 100);
  EXPECT_EQ(Used(true, 0)->health_type, 99);  // buildings are of the first type, with a level
  EXPECT_EQ(Used(true, 0)->lv_bg_idx, 16);
  Late();
  // In slot 0 rectangle 8 is the first digit, so it must show the 3 of 305.
  const auto uv = UV(*MUDManager::GetBuildingMesh(), 8);
  ExpectUV(uv, QuadUV(3));  // the number was drawn in the late step
}

TEST_F(MUDManagerTest, RepeatedRequestsChangeOnlyWhatTheyMust) {
  GameObject* unit = Unit({0, 0, 0});
  auto add = [&](int direction, float hp, float sb, int level) {
    MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, direction, hp, sb, 1.0f, level, 0, 5);
  };
  add(1, 1.0f, 0.5f, 3);
  MonsterMUDMesh& mesh = *MUDManager::GetMonsterMesh();
  MUDDataObject& o = *Used(false, 0);
  // Five frames of 0.2 bring the flash time from 0 to 1; the sixth is margin. Without this wait
  // the flash restart checked below could not be told from the first one.
  Late();
  Late();
  Late();
  Late();
  Late();
  Late();  // the new record's first fraction started a flash; over after 0.5 s
  EXPECT_GE(o.aTime, 1.0f);
  const std::vector<Vector3> before = mesh.GetOffsets();
  // A new health fraction: only the health and flash edges move, and the flash starts.
  add(1, 0.5f, 0.5f, 3);
  EXPECT_EQ(o.aTime, 0.0f);
  EXPECT_TRUE(o.changeHp);
  Late();
  EXPECT_FLOAT_EQ(o.aTime, 0.2f);
  EXPECT_FLOAT_EQ(mesh.GetColors()[7 * 4].a, 0.8f);  // the curve 1 - t
  for (std::size_t i = 0; i < before.size(); ++i) {
    const std::size_t rect = i / 4, corner = i % 4;
    // Corners 0 and 3 are the right edges of health (part 1) and flash (part 7), the vertices a
    // new fraction may move. Anything else that changed would mean the bar was laid out again.
    if ((rect == 1 || rect == 7) && (corner == 0 || corner == 3)) continue;
    ASSERT_EQ(mesh.GetOffsets()[i], before[i]) << i;
  }
  EXPECT_FLOAT_EQ(mesh.GetOffsets()[4].x, -0.5f * SW(11) * kSx);
  // A level sent with a found record is not taken.
  add(1, 0.5f, 0.5f, 42);
  EXPECT_EQ(o.level, 3);
  // A new direction rebuilds the bar and drops this call's shield value.
  add(2, 0.5f, 0.9f, 3);
  EXPECT_EQ(o.hp_idx, 12);
  EXPECT_EQ(o.m_sbScale, 0.5f);
  EXPECT_FLOAT_EQ(mesh.GetOffsets()[4].x, -0.5f * SW(12) * kSx);  // the fraction applied again
}

TEST_F(MUDManagerTest, ShieldShowsAndHidesOnlyAcrossMinusOne) {
  GameObject* unit = Unit({0, 0, 0});
  auto add = [&](float sb) { MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, 1, 1.0f, sb, 1.0f, 3, 0, 5); };
  add(-1.0f);
  MonsterMUDMesh& mesh = *MUDManager::GetMonsterMesh();
  MUDDataObject& o = *Used(false, 0);
  Late();
  EXPECT_TRUE(NoUV(mesh, 2));
  add(0.5f);  // -1 then 0.5: only stored, applied late
  EXPECT_EQ(o.m_sbScale, 0.5f);
  EXPECT_TRUE(o.changeSb);
  EXPECT_TRUE(NoUV(mesh, 3));
  // Puts the stored value back to -1, so that the next request starts from a hidden shield and not
  // from 0.5.
  add(-1.0f);
  add(0.0f);  // -1 then 0: laid out at once
  ExpectUV(UV(mesh, 3), QuadUV(18));
  ExpectUV(UV(mesh, 2), QuadUV(19));
  add(-1.0f);  // 0 then -1: hidden
  EXPECT_EQ(UV(mesh, 3), std::vector<Vector2>(4));
  EXPECT_EQ(UV(mesh, 2), std::vector<Vector2>(4));
}

TEST_F(MUDManagerTest, BarsFollowTheProjectionAndTheCamera) {
  GameObject* a = Unit({1, 0, 5});
  GameObject* b = Unit({-2, 0, 8});
  MUDManager::AddFollowMonster(a->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 0, 5);
  MUDManager::AddFollowMonster(b->GetTransform(), 1.0f, 1, 1.0f, -1.0f, 1.0f, 3, 0, 5);
  engine::Camera* main = kx::UtilManager::GetMainCamera();
  engine::Camera* ui = kx::UtilManager::GetUICamera();
  // The expected point is computed when called, from the cameras as they stand then, so the same
  // helper serves before and after the main camera moves.
  auto projected = [&](const Vector3& p) { return ui->ScreenToWorldPoint(main->WorldToScreenPoint(p)); };
  Late();
  MUDDataObject& ra = *Used(false, 0);
  MUDDataObject& rb = *Used(false, 1);
  EXPECT_EQ(ra.position, Vector3(1, 2, 5));
  EXPECT_EQ(ra.uiPoint, projected({1, 2, 5}));
  EXPECT_EQ(rb.uiPoint, projected({-2, 1, 8}));
  const int submits = MUDManager::GetMonsterMesh()->GetSubmitCount();
  main->GetTransform()->SetPosition({3, 10, -10});
  Late();  // no unit moved, the camera did: both re-projected in this frame
  EXPECT_TRUE(MUDManager::GetCameraChange());
  EXPECT_EQ(ra.uiPoint, projected({1, 2, 5}));
  EXPECT_EQ(rb.uiPoint, projected({-2, 1, 8}));
  const Vector3 shown = MUDManager::GetMonsterMesh()->GetVertices()[0];
  EXPECT_EQ(MUDManager::GetMonsterMesh()->GetMesh()->GetVertices()[0], shown);
  Late();
  EXPECT_FALSE(MUDManager::GetCameraChange());
  // Both frames count: a mesh with bars in use is submitted even when neither camera nor units
  // moved.
  EXPECT_EQ(MUDManager::GetMonsterMesh()->GetSubmitCount(), submits + 2);
}

TEST_F(MUDManagerTest, TheLastRemovalIsUploadedOnceMore) {
  GameObject* unit = Unit({1, 0, 5});
  GameObject* tower = Unit({4, 0, 5});
  MUDManager::AddFollowMonster(unit->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 0, 5);
  MUDManager::AddFollowBuilding(tower->GetTransform(), 2.0f, 1, 1.0f, -1.0f, 1.0f, 3, 12, 0);
  Late();
  MonsterMUDMesh& monsters = *MUDManager::GetMonsterMesh();
  EXPECT_NE(monsters.GetMesh()->GetVertices()[0], Vector3());
  // Counts are taken after the first upload, so the checks below see only what the removal causes.
  // The tower's bar stays, which shows that the two meshes are submitted independently.
  const int monsterSubmits = monsters.GetSubmitCount();
  const int buildingSubmits = MUDManager::GetBuildingMesh()->GetSubmitCount();
  MUDManager::RemoveFollow(unit->GetTransform());
  MUDManager::RemoveFollow(unit->GetTransform());  // no bar: nothing but the upload mark
  Late();
  EXPECT_EQ(monsters.GetSubmitCount(), monsterSubmits + 1);
  EXPECT_EQ(monsters.GetMesh()->GetVertices()[0], Vector3());
  EXPECT_EQ(MUDManager::GetBuildingMesh()->GetSubmitCount(), buildingSubmits + 1);  // its bar is there
  Late();
  EXPECT_EQ(monsters.GetSubmitCount(), monsterSubmits + 1);  // nothing left to upload
}

// Plain data object, so no fixture is needed. Reading a value through its getter clears its change
// flag, so code that only wants to look has to use the field, as the tests do with m_sbScale.
TEST(MUDDataObjectTest, PropertiesConsumeTheirChangesAndResetKeepsTheShieldFlag) {
  MUDDataObject o;
  EXPECT_EQ(o.aTime, 1.0f);
  o.SetHpScale(1.0f);  // from 0, a set value: the flash starts
  EXPECT_TRUE(o.changeHp);
  EXPECT_EQ(o.aTime, 0.0f);
  EXPECT_EQ(o.GetHpScale(), 1.0f);
  EXPECT_FALSE(o.changeHp);
  o.SetSbScale(0.5f);
  o.SetNumber(12);
  o.Reset();
  EXPECT_TRUE(o.changeSb);
  EXPECT_TRUE(o.changeNumber);  // 12 -> 0 through the property
  EXPECT_EQ(o.keyIndex, -1);
  // Reset leaves health at -1, not at the initial 0, and a change from -1 starts no flash. A
  // reused record therefore behaves differently from a new one on its first fraction.
  EXPECT_EQ(o.m_hpScale, -1.0f);
  o.SetHpScale(0.5f);  // from -1: no flash
  EXPECT_EQ(o.aTime, 1.0f);
}

}  // namespace
