// Flying damage numbers: the mesh buffers, the digit quads of 0, 7 and 12345 with their centring,
// the values outside the slots and the atlas, slot reuse, and flights stepped on exactly
// representable frame times along the curves, with and without position curves.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/UtilManager.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "resources/ResourceTestSupport.h"
#include "support/MudAssets.h"
#include "world/DamageAsset.h"
#include "world/DamageManager.h"
#include "world/DamageMesh.h"

namespace {

using engine::GameObject;
using engine::Rect;
using engine::Vector2;
using engine::Vector3;
using kx::DamageManager;
using kx::DamageMesh;

constexpr int kAtlasW = kxtest::kMudAtlasWidth;
constexpr int kAtlasH = kxtest::kMudAtlasHeight;
// The two scales differ, so a mix-up of width and height changes the expected corners. Both are
// powers of two and add no rounding.
constexpr float kSx = 2.0f;
constexpr float kSy = 0.5f;

// Value type 0: digit d is 12 + d pixels wide and 16 high; value type 1: 14 x 18.
Rect DigitRect(int digit, int valueType) {
  // The width grows with the digit, so a wrong digit shows in the size of its quad as well as in
  // its texture coordinates. Digit 7 starts at x = 140 and is 19 wide.
  if (valueType == 0) return Rect(static_cast<float>(digit * 20), 0, static_cast<float>(12 + digit), 16);
  return Rect(static_cast<float>(digit * 20), 20, 14, 18);
}

class DamageTest : public kxtest::ResourceTest {
 protected:
  // The order matters: the asset class and the cameras have to exist, and the bundle has to be
  // added, before Start. The manager comes last because it builds on all of them.
  void SetUp() override {
    ResourceTest::SetUp();
    kx::DamageAsset::Register();
    BuildUiScene();
    ASSERT_NE(kx::UtilManager::Instance(), nullptr);
    AddDamageBundle();
    Start();
    DamageManager::CreateInstance();
  }
  void TearDown() override {
    // The manager's state is static and would outlive the test, so it goes before the resources it
    // uses are torn down.
    DamageManager::Destory();
    ResourceTest::TearDown();
  }

  void AddDamageBundle() {
    engine::AssetBundleBuilder b("mud/damage");
    // y rises 100 units a second (1 after the 0.01 scale), alpha falls from 1 to 0 over 2 s.
    kxtest::AddDamageAssets(b, {.digitRect = DigitRect,
                                .numberDigit = 5,
                                .maxDamageCount = 100,
                                .curvesPosition = "[[[0, 0, 0, 0], [2, 0, 0, 0]], [[0, 0, 100, 100], [2, 200, 100, 100]]]"});
    // A second curve asset with constant alpha and no position curves, for the flight that has
    // time to run but nowhere to go.
    b.AddData("mud/flat.data", R"({"curvesAlpha": [[0, 1, 0, 0]], "endTime": 2})", "FlyCurveAsset", "flat");
    AddBundle(b);
  }

  static void BuildUiScene() { kxtest::BuildMudCameras({0, 10, -10}, {kSx, kSy, 1.0f}); }

  static Vector3 Projected(const Vector3& p) {
    // Numbers are drawn by the UI camera, so a point of the world goes through the main camera to
    // the screen and from there into the UI camera's world.
    return kx::UtilManager::GetUICamera()->ScreenToWorldPoint(kx::UtilManager::GetMainCamera()->WorldToScreenPoint(p));
  }

  // The quad of digit `digit` at place `index` (1 = units) of a number of `count` digits.
  static std::vector<Vector3> Quad(int digit, int valueType, int index, int count, float scaleValue) {
    const Rect r = DigitRect(digit, valueType);
    const float scale = kSx * 0.25f * scaleValue;
    // Worked example for a lone 7 at scaleValue 2: scale = 2 * 0.25 * 2 = 1, so W = 19 - 8 = 11, P
    // = 4 and H = 16 * 0.5 * 2 = 16. Digits advance by W but are drawn W + 2 * P wide, so
    // neighbours overlap by the padding.
    const float W = (r.width - 8) * scale, P = 4 * scale, H = r.height * kSy * 1.0f * scaleValue;
    // `c` falls as `index` rises, which puts the units furthest right. For the lone 7, c = -0.5
    // and the corners lie at x = 9.5 and -9.5.
    const float c = static_cast<float>(count) / 2.0f - static_cast<float>(index);
    return {{(c + 1) * W + P, 0, 0}, {c * W - P, 0, 0}, {c * W - P, H, 0}, {(c + 1) * W + P, H, 0}};
  }
  static std::vector<Vector2> QuadUV(int digit, int valueType) {
    const Rect r = DigitRect(digit, valueType);
    const float x0 = r.x / kAtlasW, x1 = (r.x + r.width) / kAtlasW, y0 = r.y / kAtlasH, y1 = (r.y + r.height) / kAtlasH;
    // Same corner order as Quad: bottom right, bottom left, top left, top right. If the two orders
    // differed, the glyph would appear mirrored or turned.
    return {{x1, y0}, {x0, y0}, {x0, y1}, {x1, y1}};
  }
  static std::vector<Vector3> Offsets(int quad) {
    // Four corners to a quad and five quads to a slot: digit q of slot s is quad s * 5 + q.
    const auto& p = DamageManager::GetDamageMesh()->GetOffsets();
    return {p.begin() + quad * 4, p.begin() + quad * 4 + 4};
  }
  static std::vector<Vector2> UV(int quad) {
    const auto& uv = DamageManager::GetDamageMesh()->GetUV();
    return {uv.begin() + quad * 4, uv.begin() + quad * 4 + 4};
  }
  static void ExpectNear(const std::vector<Vector3>& got, const std::vector<Vector3>& want) {
    // An ASSERT leaves this helper on a size mismatch, so the loop can't read past the shorter
    // vector.
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-4f) << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-4f) << i;
      EXPECT_NEAR(got[i].z, want[i].z, 1e-4f) << i;
    }
  }
  static void ExpectNear(const std::vector<Vector2>& got, const std::vector<Vector2>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-6f) << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-6f) << i;
    }
  }
  static void Show(int damage, int dirIndex = 0, int valueType = 0, float scaleValue = 2.0f) {
    // The 0.5 is a height added to y, so the number starts from (1, 2.5, 3) in the world.
    DamageManager::ShowDamage(damage, 1, 2, 3, 0.5f, dirIndex, valueType, scaleValue);
  }
  // An eighth of a second is exact in binary: sixteen make the two seconds.
  static void Frame() { engine::Engine::RunFrame(0.125f); }
};

TEST_F(DamageTest, MeshBuffersHoldEverySlotsQuads) {
  // The mesh is built by the first number shown, so one is needed before there is anything to look
  // at.
  Show(1);
  DamageMesh* mesh = DamageManager::GetDamageMesh();
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(mesh->GetSlotCount(), 100);
  // 100 slots * 5 digits * 4 corners = 2000 vertices, and 500 quads * 6 indices = 3000. The
  // buffers have their full size from the first number on.
  EXPECT_EQ(mesh->GetVertices().size(), 2000u);
  EXPECT_EQ(mesh->GetUV().size(), 2000u);
  EXPECT_EQ(mesh->GetColors().size(), 2000u);
  ASSERT_EQ(mesh->GetTriangles().size(), 3000u);
  for (int q = 0; q < 500; ++q) {
    const int* t = &mesh->GetTriangles()[static_cast<std::size_t>(q) * 6];
    // Both triangles share the diagonal from corner 0 to corner 2. Quad 1, for example, is 4, 5,
    // 6, 6, 7, 4.
    ASSERT_EQ(std::vector<int>(t, t + 6), (std::vector<int>{4 * q, 4 * q + 1, 4 * q + 2, 4 * q + 2, 4 * q + 3, 4 * q}))
        << q;
  }
  for (const engine::Color& c : mesh->GetColors()) ASSERT_EQ(c, engine::Color(1, 1, 1, 1));
  // The component's own arrays and the engine mesh are separate, so the upload is checked too.
  EXPECT_EQ(mesh->GetMesh()->GetTriangles(), mesh->GetTriangles());
  GameObject* object = mesh->GetMeshObject();
  EXPECT_EQ(object->GetName(), "DamageMUD");
  EXPECT_EQ(object->GetLayer(), DamageMesh::Layer_UI);
  EXPECT_EQ(object->GetTransform()->GetParent(), DamageManager::Instance()->GetTransform());
  engine::MeshRenderer* renderer = mesh->GetMeshRenderer();
  EXPECT_EQ(renderer->GetSortingOrder(), 20);
  EXPECT_EQ(renderer->GetShadowCastingMode(), engine::ShadowCastingMode::Off);
  EXPECT_FALSE(renderer->GetReceiveShadows());
  EXPECT_EQ(renderer->GetSharedMaterial().Get()->GetShaderName(), "Sprites/Default");
  EXPECT_EQ(renderer->GetSharedMaterial().Get()->GetMainTexture().Get(), mesh->GetDamageAsset()->mainTexture.Get());
  EXPECT_EQ(DamageManager::GetCurveAsset(), mesh->GetFlyCurveAsset());
  ASSERT_NE(DamageManager::GetCurveAsset(), nullptr);
}

TEST_F(DamageTest, DigitQuadsAreCentredWithRealDivision) {
  struct Case {
    int damage;
    std::vector<int> quads;  // digit in quad 0 (units), 1, ...
  };
  // The digits are listed from the units up. 0 still has one digit, and 40 shows that a zero at
  // the end isn't dropped.
  const Case cases[] = {{0, {0}}, {7, {7}}, {12345, {5, 4, 3, 2, 1}}, {40, {0, 4}}};
  // No frame runs between the cases, so no slot is freed and each number takes the next one.
  int slot = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    Show(c.damage);
    const int count = static_cast<int>(c.quads.size());
    for (int q = 0; q < 5; ++q) {
      SCOPED_TRACE(q);
      const int quad = slot * 5 + q;
      if (q < count) {
        ExpectNear(Offsets(quad), Quad(c.quads[static_cast<std::size_t>(q)], 0, q + 1, count, 2.0f));
        ExpectNear(UV(quad), QuadUV(c.quads[static_cast<std::size_t>(q)], 0));
      } else {
        // Slots have a fixed five quads. The ones a shorter number leaves over get all-zero
        // texture coordinates.
        EXPECT_EQ(UV(quad), std::vector<Vector2>(4));
      }
    }
    ++slot;
  }
  // One digit: c = 1 / 2.0 - 1 = -0.5 puts the glyph's middle on the origin.
  const std::vector<Vector3> seven = Offsets(5);
  // Corners 0 and 1 are right and left, so their sum is twice the middle. Whole-number division
  // would make c = 0 - 1 = -1 and the corners 4 and -15, shifting the 7 left by 5.5.
  EXPECT_NEAR(seven[0].x + seven[1].x, 0.0f, 1e-5f);
  // Five digits: the middle one (quad 2) is centred on the origin too.
  const std::vector<Vector3> middle = Offsets(12);
  // Quad 12 is slot 2, place 3: c = 5 / 2.0 - 3 = -0.5, the same as for a lone digit.
  EXPECT_NEAR(middle[0].x + middle[1].x, 0.0f, 1e-5f);
}

TEST_F(DamageTest, ValuesOutsideTheSlotsOrTheAtlasAreClampedOrRefused) {
  // Too many digits is the one bad input that is still shown, clamped. The negative value and the
  // unknown value types below are refused.
  Show(123456);  // six digits in five quads: the largest five-digit number
  EXPECT_TRUE(log.Contains("damage 123456 has more than 5 digits: shown as 99999"));
  for (int q = 0; q < 5; ++q) ExpectNear(UV(q), QuadUV(9, 0));
  EXPECT_EQ(UV(5), std::vector<Vector2>(4));  // the next slot untouched
  const struct {
    int damage;
    int valueType;
    const char* line;
  } refused[] = {{-3, 0, "damage -3 is negative: not shown"},
                 {5, 2, "damage value type 2 has no digits in DamageAsset"},
                 {5, -1, "damage value type -1 has no digits in DamageAsset"}};
  for (const auto& r : refused) {
    SCOPED_TRACE(r.line);
    Show(r.damage, 0, r.valueType);
    EXPECT_TRUE(log.Contains(r.line));
  }
  // The refused calls left neither a flight nor a taken slot behind: slot 1 is still free, and the
  // 6 below goes into it.
  EXPECT_EQ(DamageManager::FlyList().size(), 1u);
  EXPECT_EQ(DamageManager::GetDamageMesh()->GetCacheStates()[1], 0);
  // A refusal has its own message and must not be reported as a full mesh.
  EXPECT_EQ(log.Count(engine::LogType::Warning, "damage 好多!!!"), 0);
  Show(6, 0, 1);  // the second value type's digits
  ExpectNear(UV(5), QuadUV(6, 1));
  ExpectNear(Offsets(5), Quad(6, 1, 1, 1, 2.0f));
}

TEST_F(DamageTest, FullMeshWarnsAndTheLowestFreedSlotIsTakenNext) {
  for (int i = 0; i < 100; ++i) Show(i);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "damage 好多!!!"), 0);
  // Number 101 finds no free slot. It is dropped with one warning, and the hundred in flight stay
  // as they are.
  Show(5);
  EXPECT_EQ(log.Count(engine::LogType::Warning, "damage 好多!!!"), 1);
  EXPECT_EQ(DamageManager::FlyList().size(), 100u);
  // Freed directly on the mesh, with 37 before 12. The next number gets 12, so the search goes by
  // index and not by the order of freeing.
  DamageManager::GetDamageMesh()->OnComplete(37);
  DamageManager::GetDamageMesh()->OnComplete(12);
  Show(8);
  EXPECT_EQ(DamageManager::FlyList().back()->damageIndex, 12);
}

TEST_F(DamageTest, FlightFollowsTheCurvesForTwoSecondsFrameByFrame) {
  // The same digit twice, in slots 0 and 1, with only the direction different. Slot 1 starts at
  // vertex 5 * 4 = 20.
  Show(7, 0);
  Show(7, 1);
  ASSERT_EQ(DamageManager::FlyList().size(), 2u);
  const Vector3 origin = Projected({1, 2.5f, 3});
  EXPECT_EQ(DamageManager::FlyList()[0]->originPos, origin);
  DamageMesh* mesh = DamageManager::GetDamageMesh();
  // A vertex is the flight's position plus the corner's offset, so the offsets are kept to take
  // them out again below. Corner 0 lies on the lower edge, where the y offset is 0.
  const std::vector<Vector3> straight = Offsets(0);
  const std::vector<Vector3> turnedOffsets = Offsets(5);
  for (int step = 0; step < 16; ++step) {
    SCOPED_TRACE(step);
    Frame();
    const float t = 0.125f * static_cast<float>(step);  // the time the step drew, before it advanced
    ASSERT_EQ(DamageManager::FlyList().size(), 2u);
    // `endTime` of a flight counts the time flown so far: after step 0, which drew t = 0, it
    // stands at 0.125.
    EXPECT_FLOAT_EQ(DamageManager::FlyList()[0]->endTime, t + 0.125f);
    // dirIndex 0 rises straight by t; dirIndex 1 along the same path turned by -15 degrees.
    EXPECT_NEAR(mesh->GetVertices()[0].x, origin.x + straight[0].x, 1e-4f);
    EXPECT_NEAR(mesh->GetVertices()[0].y, origin.y + t, 1e-4f);
    // Only the path is turned, not the digits, which is why the corner offset is added unrotated.
    // At t = 1 the turned path is at about (0.26, 0.97).
    const Vector3 turned = engine::Quaternion::Euler(0, 0, -15) * Vector3(0, t, 0);
    EXPECT_NEAR(mesh->GetVertices()[20].x, origin.x + turned.x + turnedOffsets[0].x, 1e-4f);
    EXPECT_NEAR(mesh->GetVertices()[20].y, origin.y + turned.y, 1e-4f);
    // Alpha falls from 1 to 0 over 2 s, so it is 0.5 at t = 1.
    EXPECT_NEAR(mesh->GetColors()[0].a, 1.0f - t / 2.0f, 1e-5f);
  }
  Frame();  // time 2.0: both complete and their records are kept for reuse
  EXPECT_TRUE(DamageManager::FlyList().empty());
  EXPECT_EQ(DamageManager::FlyFreeList().size(), 2u);
  EXPECT_EQ(mesh->GetCacheStates()[0], 0);
  // Ending a flight frees its slot and also zeroes its vertices, in the array and in the engine
  // mesh. Otherwise the last drawn number would stay on screen.
  EXPECT_EQ(mesh->GetVertices()[0], Vector3());
  EXPECT_EQ(mesh->GetMesh()->GetVertices()[0], Vector3());
  Show(3);
  // The new number takes its record from the free list, which drops from 2 to 1, and the lowest
  // free slot, 0.
  EXPECT_EQ(DamageManager::FlyFreeList().size(), 1u);
  EXPECT_EQ(DamageManager::FlyList()[0]->damageIndex, 0);
}

TEST_F(DamageTest, TimeAdvancesWithoutPositionCurvesAndEndsWithoutCurves) {
  Show(4);
  // Set after the first Show, since building the mesh brings the bundle's regular curve asset with
  // it.
  DamageManager::SetCurveAsset(kx::ResourceManager::LoadAsset<kx::FlyCurveAsset>("mud/damage", "flat"));
  ASSERT_NE(DamageManager::GetCurveAsset(), nullptr);
  ASSERT_TRUE(DamageManager::GetCurveAsset()->curvesPosition.empty());
  for (int step = 0; step < 16; ++step) Frame();
  // After 16 frames the clock stands at 2.0, but the end is tested before the clock advances. The
  // flight therefore lives until the 17th frame.
  ASSERT_EQ(DamageManager::FlyList().size(), 1u);
  EXPECT_FLOAT_EQ(DamageManager::FlyList()[0]->endTime, 2.0f);
  EXPECT_EQ(DamageManager::GetDamageMesh()->GetVertices()[0], Vector3());  // never moved
  Frame();
  EXPECT_TRUE(DamageManager::FlyList().empty());
  // With no curve asset at all every live number ends in the next late step.
  Show(4);
  Show(5);
  DamageManager::SetCurveAsset(nullptr);
  Frame();
  EXPECT_TRUE(DamageManager::FlyList().empty());
  // The first flight's record was reused by one of these two numbers and the other got a new one,
  // so two come back, not three.
  EXPECT_EQ(DamageManager::FlyFreeList().size(), 2u);
}

TEST_F(DamageTest, ClearAllKeepsTheFlightsAndDestoryStartsOver) {
  Show(1);
  Frame();
  Show(2);
  Frame();
  ASSERT_EQ(DamageManager::FlyList().size(), 2u);
  // A flight needs 17 frames to end. The first number has had 2 and the second 1, so 16 more
  // finish both.
  for (int i = 0; i < 16; ++i) Frame();
  EXPECT_EQ(DamageManager::FlyFreeList().size(), 2u);
  Show(3);
  // Show(3) took one of the two free records. ClearAll drops the other but leaves the flight that
  // is running, which goes on advancing in the next frame.
  DamageManager::ClearAll();
  EXPECT_TRUE(DamageManager::FlyFreeList().empty());
  EXPECT_EQ(DamageManager::FlyList().size(), 1u);
  Frame();
  EXPECT_GT(DamageManager::FlyList()[0]->endTime, 0.0f);
  DamageManager::Destory();
  EXPECT_EQ(DamageManager::GetDamageMesh(), nullptr);
  EXPECT_TRUE(DamageManager::FlyList().empty());
  // Showing a number after Destory builds the mesh anew, and counting starts again at slot 0.
  Show(9);
  ASSERT_NE(DamageManager::GetDamageMesh(), nullptr);
  EXPECT_EQ(DamageManager::FlyList()[0]->damageIndex, 0);
}

// The helpers are static and work without a manager, a scene or a bundle, so no fixture is used.
TEST(DamageOffsetTest, MissingCurvesGiveZero) {
  std::vector<engine::AnimationCurve> curves;
  EXPECT_EQ(DamageManager::GetOffsetVector3(curves, 1.0f), Vector3());
  // One key gives a constant 3 for x, and the straight line of slope 2 gives y = 1 at 0.5. The
  // third curve is missing, so z is 0.
  curves.push_back(engine::AnimationCurve({engine::Keyframe(0, 3, 0, 0)}));
  curves.push_back(engine::AnimationCurve({engine::Keyframe(0, 0, 2, 2), engine::Keyframe(1, 2, 2, 2)}));
  const Vector3 v = DamageManager::GetOffsetVector3(curves, 0.5f);
  EXPECT_FLOAT_EQ(v.x, 3.0f);
  EXPECT_FLOAT_EQ(v.y, 1.0f);
  EXPECT_FLOAT_EQ(v.z, 0.0f);
  // Zero needs its own case in a count by repeated division: it still takes one digit.
  EXPECT_EQ(DamageMesh::GetNumberCount(0), 1);
  EXPECT_EQ(DamageMesh::GetNumberCount(12345), 5);
}

}  // namespace
