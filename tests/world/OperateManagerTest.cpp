// The operation marks as the scripts drive them: the skill area's layouts and its timed transition,
// pooled skill marks and their indexes and tint, the transfer and path marks with their line, and
// the screen and ground look-ups through a main camera of known projection.

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "core/UtilManager.h"
#include "engine/assets/AssetBundleBuilder.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Screen.h"
#include "resources/ResourceTestSupport.h"
#include "script/binding/LuaEnv.h"
#include "support/UiRootRig.h"
#include "world/OperateManager.h"

namespace {

using engine::GameObject;
using engine::Transform;
using engine::Vector3;
using kx::OperateManager;
using Shape = kx::OperateManager::ShapeType;

// The area's children start at 0.5 so a layout that was not applied shows.
constexpr const char* kArea = R"({"children": [
  {"name": "01", "localScale": [0.5, 1, 1]}, {"name": "02", "localScale": [0.5, 1, 1]},
  {"name": "03", "localScale": [0.5, 1, 1]}]})";
// The root scale of 7 is a value no test asks for, so a mark that still reads 7 was left at its
// template's scale and a mark that reads anything else was rescaled. The child's MeshRenderer is
// what GetMeshRender finds.
constexpr const char* kMark = R"({"localScale": [7, 7, 7], "children": [{"name": "quad", "components": [{"class": "MeshRenderer"}]}]})";
// There is no renderer in this one, so a mark made from it gives null for GetMeshRender. The scale
// of 7 serves the same purpose as in the template above.
constexpr const char* kPlain = R"({"localScale": [7, 7, 7]})";

// Puts the templates, a main camera and the UI root in place before the manager is created, so a
// test can call the static functions straight away. Marks, area parts and effects do not exist yet
// at that point; each test makes those it needs.
class OperateManagerTest : public kxtest::ResourceTest {
 protected:
  // The bundles are added before Start(), and the manager comes last because its look-ups go
  // through the camera tagged here. Change the camera's height, size or rotation, or the
  // resolution, and the pixel numbers in the tests below change with them.
  void SetUp() override {
    ResourceTest::SetUp();
    AddEffect(OperateManager::AreaTemplate, kArea);
    AddEffect(OperateManager::MarkTemplate, kMark);
    AddEffect(OperateManager::RectangleMarkTemplate, kPlain);
    AddEffect(OperateManager::TransferMarkTemplate, kPlain);
    AddEffect(OperateManager::TransferEffectTemplate, kPlain);
    AddEffect(OperateManager::PathEffectTemplate, kPlain);
    // No template "702321": vertical rectangles are marks without one.
    Start();
    // A main camera 20 above the ground looking straight down, showing 40 x 40 units on a
    // 1000 x 1000 screen: screen x = (x + 20) * 25, screen y = (z + 20) * 25.
    engine::Screen::SetResolution(1000, 1000, true);
    GameObject* main = GameObject::Create("Main Camera");
    main->SetTag("MainCamera");
    camera = main->AddComponent<engine::Camera>();
    camera->SetOrthographic(true);
    // The orthographic size is half the visible height, so 20 shows 40 units, and 1000 pixels over
    // 40 units gives the 25 pixels per unit used below.
    camera->SetOrthographicSize(20.0f);
    main->GetTransform()->SetPosition({0, 20, 0});
    // A pitch of 90 degrees turns the view straight down and makes world z the screen's upward
    // axis. The ground point (10, 5) therefore lands on pixel (750, 625).
    main->GetTransform()->SetEulerAngles({90, 0, 0});
    kxtest::BuildUiRoot();
    kx::UtilManager::Instance();
    manager = OperateManager::Instance();
    ASSERT_NE(manager, nullptr);
    kxtest::Frame();  // the manager's first frame starts it
  }

  // The name serves three times: as the bundle's file name, as the template's path and as the
  // asset name it is loaded by. A look-up has to use the same pattern, as the tint test does with
  // its literal names.
  void AddEffect(const std::string& name, const char* json) {
    engine::AssetBundleBuilder b("effects/" + name + ".bundle");
    b.AddTemplate("effects/" + name + ".prefab", json, name);
    AddBundle(b);
  }

  // Collects the x scales of the three area parts in order. A part that does not exist reads as
  // -1, which no layout produces, so the comparison fails with readable numbers instead of a null
  // access.
  static std::vector<float> AreaScales() {
    std::vector<float> out;
    for (int i = 0; i < 3; ++i) {
      Transform* child = OperateManager::AreaChild(i);
      out.push_back(child != nullptr ? child->GetLocalScale().x : -1.0f);
    }
    return out;
  }
  // Runs one engine frame of a chosen length, for the transition tests, where the elapsed time
  // decides the result. Where a frame merely has to pass, the tests call kxtest::Frame() instead.
  static void Frame(float dt) { engine::Engine::RunFrame(dt); }
  // Looks at the object's own flag, not at its parents', so an effect can count as active under a
  // hidden root. Null counts as inactive; a test that expects false should make sure elsewhere
  // that the object exists.
  static bool Active(const Transform* t) { return t != nullptr && t->GetGameObject()->IsActiveSelf(); }

  engine::Camera* camera = nullptr;
  OperateManager* manager = nullptr;
};

TEST_F(OperateManagerTest, SetUpMakesInactiveRootsUnderTheManager) {
  Transform* own = manager->GetTransform();
  ASSERT_NE(OperateManager::TransferObject(), nullptr);
  ASSERT_NE(OperateManager::EffectObject(), nullptr);
  ASSERT_NE(OperateManager::AreaObject(), nullptr);
  EXPECT_EQ(OperateManager::TransferObject()->GetTransform()->GetParent(), own);
  EXPECT_EQ(OperateManager::EffectObject()->GetTransform()->GetParent(), own);
  EXPECT_EQ(OperateManager::AreaObject()->GetTransform()->GetParent(), own);
  EXPECT_FALSE(OperateManager::TransferObject()->IsActiveSelf());
  EXPECT_FALSE(OperateManager::EffectObject()->IsActiveSelf());
  EXPECT_EQ(OperateManager::AreaEffect(), nullptr) << "made when first needed";
  // -1 stands for no sub-type chosen, so a first choice of 0 still differs from it.
  EXPECT_EQ(OperateManager::GetAreaSubType(), -1);
  EXPECT_EQ(OperateManager::LineMaterial, "SkillLineMaterial");
}

// The arguments are two ends along x, two ends along z, and the camp. Camp 1 puts the area at
// three quarters of the x range (0 to 100 gives 75), while camps 2 and 3 use one quarter (25). The
// z value is the midpoint and the height is fixed.
TEST_F(OperateManagerTest, AreaPositionFollowsTheCamp) {
  OperateManager::SetOperateAreaPosition(0, 100, 0, 40, 1);
  EXPECT_EQ(OperateManager::AreaObject()->GetTransform()->GetLocalPosition(), Vector3(75, 8.05f, 20));
  OperateManager::SetOperateAreaPosition(0, 100, 0, 40, 2);
  EXPECT_EQ(OperateManager::AreaObject()->GetTransform()->GetLocalPosition(), Vector3(25, 8.05f, 20));
  // Ends given in falling order work too: z is (10 + -30) / 2 = -10, and x is -10 + 40 / 4 = 0.
  OperateManager::SetOperateAreaPosition(-10, 30, 10, -30, 3);
  EXPECT_EQ(OperateManager::AreaObject()->GetTransform()->GetLocalPosition(), Vector3(0, 8.05f, -10));
}

// With S as the area's x scale, sub-type 0 narrows the first two parts to S and 3 leaves both
// full, with the third part at 0 in both cases. Sub-types 1 and 2 narrow one part and give the
// third the remainder, 1 - S, here 0.75.
TEST_F(OperateManagerTest, ShowingTheAreaAppliesTheLayoutOfAChangedSubType) {
  OperateManager::SetAreaScaleX(0.25f);
  const struct {
    int subType;
    std::vector<float> scales;
  } cases[] = {
      {0, {0.25f, 0.25f, 0.0f}}, {1, {0.25f, 1.0f, 0.75f}}, {2, {1.0f, 0.25f, 0.75f}}, {3, {1.0f, 1.0f, 0.0f}},
      {7, {1.0f, 1.0f, 0.0f}},  // no layout: the last one stays
  };
  // The order of the cases matters: sub-type 7 has no layout of its own, so its expected scales
  // are those that sub-type 3 left behind.
  for (const auto& c : cases) {
    // Setting another sub-type just marks the layout as due; the scales change in the ShowArea
    // call that follows.
    OperateManager::SetAreaSubType(c.subType);
    OperateManager::ShowArea(1);
    EXPECT_EQ(AreaScales(), c.scales) << c.subType;
    EXPECT_TRUE(OperateManager::AreaObject()->IsActiveSelf());
    EXPECT_TRUE(OperateManager::IsAreaOperating());
  }

  // The layout is applied only after a change: scales set meanwhile stay.
  OperateManager::AreaChild(0)->SetLocalScale({9, 1, 1});
  OperateManager::ShowArea(1);
  EXPECT_EQ(AreaScales()[0], 9.0f);
  // Not a skill area type: nothing happens, even the hidden area stays hidden.
  OperateManager::HideArea();
  // This makes a layout due that would set the first part to 0.25. The 9 that survives below
  // proves that ShowArea(0) returned before applying it, not merely that nothing was pending.
  OperateManager::SetAreaSubType(0);
  OperateManager::ShowArea(0);
  EXPECT_FALSE(OperateManager::AreaObject()->IsActiveSelf());
  EXPECT_FALSE(OperateManager::IsAreaOperating());
  EXPECT_EQ(AreaScales()[0], 9.0f);
}

// The first ShowArea uses up the pending layout of sub-type 1. The sub-type is not set again after
// the area is destroyed, so the new instance is shown with the 0.5 of its template. A caller that
// wants the layout back has to change the sub-type first.
TEST_F(OperateManagerTest, DestroyedAreaComesBackWithTheTemplatesScales) {
  OperateManager::SetAreaScaleX(0.25f);
  OperateManager::SetAreaSubType(1);
  OperateManager::ShowArea(1);
  Transform* first = OperateManager::AreaEffect();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->GetParent(), OperateManager::AreaObject()->GetTransform());
  OperateManager::DestroyArea();
  EXPECT_EQ(OperateManager::AreaEffect(), nullptr);
  EXPECT_FALSE(OperateManager::IsAreaOperating());
  // Lets the destroyed instance really go before the area is shown again, so the next effect is a
  // new one.
  kxtest::Frame();
  OperateManager::ShowArea(1);
  ASSERT_NE(OperateManager::AreaEffect(), nullptr);
  EXPECT_EQ(AreaScales(), (std::vector<float>{0.5f, 0.5f, 0.5f})) << "the dirty flag went with the old effect";
}

// The slide itself lasts half a second whatever length is passed; the length decides when the
// transition ends. With t = elapsed / 0.5, a narrowing part has the scale u = 1 - t * (1 - S).
// After that the parts hold their final layout until the time is up.
TEST_F(OperateManagerTest, TransitionSlidesThePartsOverItsFrames) {
  // The current sub-type 0 closes from the old one's layout; S = 0.4, over 1 s in quarter frames.
  OperateManager::SetAreaScaleX(0.4f);
  OperateManager::SetAreaSubType(0);
  OperateManager::PlayAreaAni(0, 1.0f);
  EXPECT_FALSE(OperateManager::IsPlayingAreaAni()) << "no transition from the current sub-type";

  // The first argument is the sub-type being left. Sub-type 1 has its second part at full width,
  // so that is the part that closes, while the first already stands at S.
  OperateManager::PlayAreaAni(1, 1.0f);
  ASSERT_TRUE(OperateManager::IsPlayingAreaAni());
  // Here t = 0.25 / 0.5 = 0.5, so the second part is at 1 - 0.5 * 0.6 = 0.7.
  Frame(0.25f);
  EXPECT_EQ(AreaScales(), (std::vector<float>{0.4f, 0.7f, 0.0f}));
  EXPECT_TRUE(OperateManager::AreaObject()->IsActiveSelf()) << "a transition shows a hidden area";
  Frame(0.25f);  // 0.5 s: the layout itself
  EXPECT_EQ(AreaScales(), (std::vector<float>{0.4f, 0.4f, 0.0f}));
  Frame(0.25f);
  // Quarter seconds add up without rounding, so this frame reaches 1.0 exactly and tests the end
  // condition: the elapsed time has to exceed the length, not just equal it.
  Frame(0.25f);  // exactly 1.0 s: not over yet
  EXPECT_TRUE(OperateManager::IsPlayingAreaAni());
  EXPECT_EQ(AreaScales(), (std::vector<float>{0.4f, 0.4f, 0.0f}));
  Frame(0.25f);  // the first frame after 1.0 s
  EXPECT_FALSE(OperateManager::IsPlayingAreaAni());
  EXPECT_FALSE(OperateManager::AreaObject()->IsActiveSelf()) << "hidden again: the scripts do not show it";

  // Sub-types 1 and 2 open from the full layout; each frame takes the scaled frame time.
  const struct {
    int current, old;
    std::vector<float> at;  // after 0.1 s: t = 0.2, u = 0.88
  } cases[] = {{1, 0, {0.88f, 1.0f, 1.0f - 0.88f}}, {2, 0, {1.0f, 0.88f, 1.0f - 0.88f}}, {0, 2, {0.88f, 0.4f, 0.0f}}};
  // The expected values use S = 0.4 and t = 0.1 / 0.5 = 0.2, which gives u = 1 - 0.2 * 0.6 = 0.88.
  // Had the slide been scaled to the length of 0.6, the value would be lower. When opening, the
  // third part grows as 1 - u, so it starts from nothing.
  for (const auto& c : cases) {
    OperateManager::SetAreaSubType(c.current);
    // Showing the area through ShowArea before the transition is what keeps it visible afterwards;
    // the transition above began on a hidden area and hid it again at its end.
    OperateManager::ShowArea(1);
    OperateManager::PlayAreaAni(c.old, 0.6f);
    Frame(0.1f);
    const std::vector<float> got = AreaScales();
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.at[i], 1e-6f) << c.current << " from " << c.old << " " << i;
    // Together with the frame above this makes 0.7 s against a length of 0.6. The spare frame
    // covers the rounding of summed tenths and the strict end condition.
    for (int i = 0; i < 6; ++i) Frame(0.1f);
    EXPECT_FALSE(OperateManager::IsPlayingAreaAni()) << c.current;
    EXPECT_TRUE(OperateManager::AreaObject()->IsActiveSelf()) << "shown by the scripts, it stays";
  }
}

// Indexes come from a counter that starts at 1 and goes on rising when a mark is hidden and
// reused. A hidden mark's record goes to the free list of its shape with its instance switched
// off, and the next mark of that shape takes it from there.
TEST_F(OperateManagerTest, SkillMarkIndexesAndReuse) {
  EXPECT_EQ(OperateManager::ShowMarkEffect(Shape::Circle, 2, 3, true), 1);
  EXPECT_EQ(OperateManager::ShowMarkEffect(Shape::Circle, 1, 1, true), 2);
  auto first = OperateManager::LiveMark(1);
  ASSERT_NE(first, nullptr);
  GameObject* instance = first->GetMarkObject();
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->GetTransform()->GetParent(), manager->GetTransform());
  // The two sizes go to x and z and the height is set to 1, replacing the template's 7.
  EXPECT_EQ(instance->GetTransform()->GetLocalScale(), Vector3(2, 1, 3));
  EXPECT_NE(first->GetMeshRender(), nullptr);

  OperateManager::HideMark(1);
  EXPECT_FALSE(instance->IsActiveSelf());
  EXPECT_EQ(OperateManager::LiveMark(1), nullptr);
  EXPECT_EQ(OperateManager::FreeMarkCount(Shape::Circle), 1u);
  OperateManager::SetPosition(1, 5, 5);  // no longer live: ignored
  EXPECT_NE(instance->GetTransform()->GetPosition().x, 5.0f);

  // The next circle reuses the hidden mark and its instance, under a new index.
  EXPECT_EQ(OperateManager::ShowMarkEffect(Shape::Circle, 4, 4, true), 3);
  // Index 3 leads to the same record that index 1 led to earlier. Index 1 stays dead, so a script
  // has to keep the index returned by its latest call.
  EXPECT_EQ(OperateManager::LiveMark(3), first);
  EXPECT_EQ(first->GetMarkObject(), instance);
  EXPECT_TRUE(instance->IsActiveSelf());
  EXPECT_EQ(OperateManager::FreeMarkCount(Shape::Circle), 0u);

  OperateManager::SetPosition(3, 1.5f, -2);
  // Callers give x and z; the height of 8.1 is filled in by the manager.
  EXPECT_EQ(instance->GetTransform()->GetPosition(), Vector3(1.5f, 8.1f, -2));
  OperateManager::SetVisible(3, false);
  EXPECT_FALSE(instance->IsActiveSelf());
  OperateManager::SetVisible(3, true);
  EXPECT_TRUE(instance->IsActiveSelf());

  // Indexes that address nothing.
  for (int index : {0, -3, 99}) {
    OperateManager::SetPosition(index, 9, 9);
    OperateManager::SetVisible(index, false);
    OperateManager::HideMark(index);
  }
  EXPECT_TRUE(instance->IsActiveSelf());
  EXPECT_EQ(instance->GetTransform()->GetPosition(), Vector3(1.5f, 8.1f, -2));

  // Drops the live marks together with their instances. Since the counter restarts, an index kept
  // from before this call may now name another mark: index 1 was a circle and becomes a sector.
  OperateManager::SkillMarkDestroy();
  EXPECT_EQ(first->GetMarkObject(), nullptr);
  EXPECT_EQ(OperateManager::LiveMark(3), nullptr);
  EXPECT_EQ(OperateManager::ShowMarkEffect(Shape::Sector, 1, 1, true), 1) << "the counter starts again";
}

TEST_F(OperateManagerTest, FetchedMarkIsLiveButNotShownAndFreeMarksLoseTheirInstances) {
  // Fetching takes the next index, 1, and makes the record live, but the instance is created when
  // the mark is shown. Code that works on a fetched mark has to expect a null mark object until
  // then.
  auto fetched = OperateManager::FetchMarkObject(Shape::Point);
  EXPECT_EQ(OperateManager::LiveMark(1), fetched);
  EXPECT_EQ(fetched->GetMarkObject(), nullptr);
  OperateManager::HideMark(1);  // never shown: only moved to the free list
  EXPECT_EQ(OperateManager::FreeMarkCount(Shape::Point), 1u);

  const int shown = OperateManager::ShowMarkEffect(Shape::Line, 1, 1, true);
  // The Ref reads null once its object has been destroyed, so it shows whether the instance really
  // went, not just whether the record let go of it.
  engine::Ref<GameObject> lineMark = OperateManager::LiveMark(shown)->GetMarkObject();
  // The record has to be taken before HideMark, because LiveMark no longer finds it under this
  // index afterwards.
  auto hidden = OperateManager::LiveMark(shown);
  OperateManager::HideMark(shown);
  OperateManager::SkillMarkDestroy();
  EXPECT_EQ(hidden->GetMarkObject(), nullptr) << "a free mark's instance goes too";
  EXPECT_EQ(OperateManager::FreeMarkCount(Shape::Line), 1u) << "the record stays free";
  kxtest::Frame();
  EXPECT_EQ(lineMark.Get(), nullptr);
  OperateManager::ShowMarkEffect(Shape::Line, 1, 1, true);
  EXPECT_EQ(OperateManager::LiveMark(1), hidden);
  EXPECT_NE(hidden->GetMarkObject(), nullptr) << "a new instance when shown again";
}

// Rectangles ignore the sizes passed in and keep the scale of their template; the circle and
// sector below show the contrast with (2, 1, 3).
TEST_F(OperateManagerTest, ShapesPickTheirTemplateAndRectanglesKeepTheirScale) {
  const int rect = OperateManager::ShowMarkEffect(Shape::Rectangle, 2, 3, true);
  EXPECT_EQ(OperateManager::LiveMark(rect)->GetTransform()->GetLocalScale(), Vector3(7, 7, 7));
  EXPECT_EQ(OperateManager::LiveMark(rect)->GetMeshRender(), nullptr);
  EXPECT_EQ(OperateManager::CurrentShapeType(), Shape::Rectangle);

  // No template for vertical rectangles: an empty object, and the failed load is remembered.
  const int vertical = OperateManager::ShowMarkEffect(Shape::Rectangle_Vertical, 2, 3, true);
  // A shape whose template cannot be loaded still gets an active object of its own, so its index
  // works in position and visibility calls. The scale of one shows that the sizes 2 and 3 were not
  // applied here either.
  GameObject* empty = OperateManager::LiveMark(vertical)->GetMarkObject();
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->GetTransform()->GetChildren().empty());
  EXPECT_EQ(empty->GetTransform()->GetLocalScale(), Vector3::One());
  EXPECT_TRUE(empty->IsActiveSelf());
  // The entry exists although its value is null. That is how a failed load differs from one not
  // tried yet, which would have no entry.
  ASSERT_EQ(OperateManager::MarkEffectObject::s_prefabs.count(Shape::Rectangle_Vertical), 1u);
  EXPECT_EQ(OperateManager::MarkEffectObject::s_prefabs.at(Shape::Rectangle_Vertical).Get(), nullptr);

  const int circle = OperateManager::ShowMarkEffect(Shape::Circle, 2, 3, true);
  const int sector = OperateManager::ShowMarkEffect(Shape::Sector, 2, 3, true);
  EXPECT_EQ(OperateManager::MarkEffectObject::s_prefabs.at(Shape::Circle).Get(),
            OperateManager::MarkEffectObject::s_prefabs.at(Shape::Sector).Get())
      << "one template for every other shape";
  EXPECT_EQ(OperateManager::LiveMark(circle)->GetTransform()->GetLocalScale(), Vector3(2, 1, 3));
  EXPECT_EQ(OperateManager::LiveMark(sector)->GetTransform()->GetLocalScale(), Vector3(2, 1, 3));
}

TEST_F(OperateManagerTest, OnlyCircleMarksTintTheirSharedMaterial) {
  // Marks drawn with one material: the template's renderer holds it, so every instance shares it.
  auto* prefab = kx::ResourceManager::LoadAsset<GameObject>("effects/702211.bundle", "702211");
  ASSERT_NE(prefab, nullptr);
  auto* material = engine::Object::New<engine::Material>("mark");
  // The grey is neither the valid nor the invalid tint, so any write to the colour by the manager
  // can be seen.
  material->SetColor("_Color", engine::Color(0.5f, 0.5f, 0.5f, 1));
  prefab->GetComponentInChildren<engine::MeshRenderer>(true)->SetSharedMaterial(material);

  const int sector = OperateManager::ShowMarkEffect(Shape::Sector, 1, 1, true);
  OperateManager::SetIsValid(sector, false);
  EXPECT_EQ(material->GetColor("_Color"), engine::Color(0.5f, 0.5f, 0.5f, 1)) << "not a circle";

  const int circle = OperateManager::ShowMarkEffect(Shape::Circle, 1, 1, true);
  EXPECT_EQ(material->GetColor("_Color"), engine::Color(0.5f, 0.5f, 0.5f, 1)) << "valid from the start: unchanged";
  OperateManager::SetIsValid(circle, false);
  EXPECT_EQ(material->GetColor("_Color"), engine::Color(1, 47.0f / 255, 74.0f / 255, 1));
  // Black is put in by hand as a probe: if SetIsValid wrote again for an unchanged value, the tint
  // would overwrite it.
  material->SetColor("_Color", engine::Color(0, 0, 0, 1));
  OperateManager::SetIsValid(circle, false);
  EXPECT_EQ(material->GetColor("_Color"), engine::Color(0, 0, 0, 1)) << "the same value again does nothing";
  OperateManager::SetIsValid(circle, true);
  // Going back to valid writes white and does not bring back the grey the material began with. A
  // material's own colour is therefore lost after the first change of validity.
  EXPECT_EQ(material->GetColor("_Color"), engine::Color(1, 1, 1, 1));

  // A second circle starts valid: showing it invalid tints the one material both draw with.
  OperateManager::ShowMarkEffect(Shape::Circle, 1, 1, false);
  EXPECT_EQ(material->GetColor("_Color"), engine::Color(1, 47.0f / 255, 74.0f / 255, 1));
}

// Index -2 addresses the transfer marks and -1 the path marks. Both share one set of start, target
// and coverage marks but have separate effects, so showing one kind after the other rescales the
// same objects.
TEST_F(OperateManagerTest, TransferAndPathMarks) {
  // Before the marks exist nothing happens and reads give 0.
  OperateManager::SetPosition(-2, 3, 3);
  OperateManager::SetTransferTargetPosition(1, 3, 3);
  OperateManager::HideMark(-1);
  // Starting from 9 shows that the getter writes zeros and does not just leave its outputs alone.
  float x = 9, z = 9;
  OperateManager::GetTransferStartPostion(x, z);
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_TRUE(OperateManager::GetPaths().empty());

  // The first size scales the start and target marks, the second the coverage. The target stays
  // hidden until SetTransferTargetPosition gives it a place.
  EXPECT_EQ(OperateManager::ShowTransfer(2, 5), -2);
  Transform* start = OperateManager::StartMark();
  Transform* target = OperateManager::TargetMark();
  Transform* coverage = OperateManager::CoverageMark();
  ASSERT_NE(start, nullptr);
  ASSERT_NE(target, nullptr);
  ASSERT_NE(coverage, nullptr);
  EXPECT_EQ(start->GetParent(), OperateManager::TransferObject()->GetTransform());
  EXPECT_FALSE(target->GetGameObject()->IsActiveSelf());
  EXPECT_EQ(start->GetLocalScale(), Vector3(2, 1, 2));
  EXPECT_EQ(target->GetLocalScale(), Vector3(2, 1, 2));
  EXPECT_EQ(coverage->GetLocalScale(), Vector3(5, 1, 5));
  ASSERT_NE(OperateManager::TransferEffect(), nullptr);
  EXPECT_EQ(OperateManager::TransferEffect()->GetParent(), OperateManager::EffectObject()->GetTransform());
  EXPECT_EQ(OperateManager::PathEffect(), nullptr);

  EXPECT_EQ(OperateManager::ShowPathMark(1, 3), -1);
  EXPECT_EQ(OperateManager::StartMark(), start) << "the marks are made once";
  ASSERT_NE(OperateManager::PathEffect(), nullptr);
  EXPECT_EQ(coverage->GetLocalScale(), Vector3(3, 1, 3));

  // -1 moves the marks and the path effect, not the transfer effect.
  const Vector3 transferAt = OperateManager::TransferEffect()->GetPosition();
  OperateManager::SetPosition(-1, 4, -6);
  for (Transform* t : {start, target, coverage, OperateManager::PathEffect()}) {
    EXPECT_EQ(t->GetPosition(), Vector3(4, 8.1f, -6));
  }
  EXPECT_EQ(OperateManager::TransferEffect()->GetPosition(), transferAt);

  OperateManager::SetTransferTargetPosition(2, 7, 1);
  EXPECT_TRUE(target->GetGameObject()->IsActiveSelf());
  EXPECT_EQ(OperateManager::Line(), nullptr) << "only sub-type 1 draws a line";
  OperateManager::GetTransferTargetPosition(x, z);
  EXPECT_EQ(x, 7.0f);
  EXPECT_EQ(z, 1.0f);
  // The path is the start followed by the target, each as an (x, z) pair; the height is left out.
  EXPECT_EQ(OperateManager::GetPaths(), (std::vector<engine::Vector2>{{4, -6}, {7, 1}}));

  OperateManager::SetVisible(-2, true);
  EXPECT_TRUE(OperateManager::TransferObject()->IsActiveSelf());
  EXPECT_TRUE(OperateManager::EffectObject()->IsActiveSelf());
  // With a sub-type, the call switches one effect: 2 is the transfer effect and 1 the path effect.
  // The overload without one, used below, switches the root that holds both.
  OperateManager::SetSkillEffectVisile(2, false);
  EXPECT_FALSE(Active(OperateManager::TransferEffect()));
  EXPECT_TRUE(Active(OperateManager::PathEffect()));
  OperateManager::SetSkillEffectVisile(false);
  EXPECT_FALSE(OperateManager::EffectObject()->IsActiveSelf());
  OperateManager::HideMark(-2);
  EXPECT_FALSE(target->GetGameObject()->IsActiveSelf());
  EXPECT_FALSE(OperateManager::TransferObject()->IsActiveSelf());
}

TEST_F(OperateManagerTest, PathLineHasAPointEachUnitAndEndsAtTheTarget) {
  // The line loads its material under this name, so the factory has to be registered before the
  // line is first made.
  engine::BuiltinResources::Add("SkillLineMaterial", [] { return engine::Object::New<engine::Material>(); });
  OperateManager::ShowPathMark(1, 1);
  OperateManager::SetPosition(-1, 1, 1);
  // The number of points is the whole part of the distance plus one, so 3.7 gives 4. They stand
  // one unit apart from the start, at z = 1, 2 and 3, and the last is put on the target, 4.7,
  // instead of 4.
  OperateManager::SetTransferTargetPosition(1, 1, 4.7f);  // 3.7 units away
  engine::LineRenderer* line = OperateManager::Line();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->GetTransform()->GetParent(), OperateManager::TransferObject()->GetTransform());
  EXPECT_EQ(line->GetPositions(),
            (std::vector<Vector3>{{1, 8.1f, 1}, {1, 8.1f, 2}, {1, 8.1f, 3}, {1, 8.1f, 4.7f}}));
  EXPECT_TRUE(line->GetGameObject()->IsActiveSelf());
  // With TransformZ alignment the line faces along its transform's z axis, so pointing that axis
  // down lays the strip flat on the ground.
  EXPECT_EQ(line->GetTransform()->GetForward(), Vector3::Down());
  EXPECT_EQ(line->GetAlignment(), engine::LineAlignment::TransformZ);
  EXPECT_EQ(line->GetTextureMode(), engine::LineTextureMode::Tile);
  EXPECT_EQ(line->GetStartWidth(), 1.0f);
  EXPECT_EQ(line->GetEndWidth(), 1.0f);
  EXPECT_EQ(line->GetNumCapVertices(), 1);
  ASSERT_NE(line->GetSharedMaterial().Get(), nullptr);
  EXPECT_EQ(line->GetSharedMaterial().Get(), engine::BuiltinResources::Load<engine::Material>("SkillLineMaterial"));

  // On the start: no points. Far away: the points stop at the bound and the last is the target.
  OperateManager::SetTransferTargetPosition(1, 1, 1);
  EXPECT_EQ(line->GetPositionCount(), 0);
  // The spacing stays one unit up to the last point but one, at z = 1 + (kMaxLinePoints - 2). The
  // final segment then spans the whole remaining distance.
  OperateManager::SetTransferTargetPosition(1, 1, 1e6f);
  ASSERT_EQ(line->GetPositionCount(), OperateManager::kMaxLinePoints);
  EXPECT_EQ(line->GetPosition(OperateManager::kMaxLinePoints - 2), Vector3(1, 8.1f, OperateManager::kMaxLinePoints - 1));
  EXPECT_EQ(line->GetPosition(OperateManager::kMaxLinePoints - 1), Vector3(1, 8.1f, 1e6f));
  // An infinite distance has no usable point count, so the line is emptied as it is for a distance
  // of zero.
  OperateManager::SetTransferTargetPosition(1, 1, INFINITY);
  EXPECT_EQ(line->GetPositionCount(), 0);

  OperateManager::SetTransferTargetPosition(1, 3, 1);
  EXPECT_EQ(line->GetPositionCount(), 3);
  OperateManager::SetSkillEffectVisile(1, false);
  EXPECT_EQ(line->GetPositionCount(), 0) << "hiding the path effect takes the line's points";
  EXPECT_FALSE(Active(OperateManager::PathEffect()));
}

TEST_F(OperateManagerTest, DestoryTakesTheMarksTheLineAndTheAreaButKeepsTheEffects) {
  OperateManager::ShowMarkEffect(Shape::Circle, 1, 1, true);
  OperateManager::ShowPathMark(1, 1);
  OperateManager::SetTransferTargetPosition(1, 5, 5);
  OperateManager::SetAreaSubType(1);
  OperateManager::ShowArea(1);
  // Both Refs are taken before Destory and read after a frame, when the destroyed objects are
  // gone.
  engine::Ref<GameObject> startMark = OperateManager::StartMark()->GetGameObject();
  engine::Ref<GameObject> lineObject = OperateManager::Line()->GetGameObject();
  Transform* pathEffect = OperateManager::PathEffect();

  OperateManager::Destory();
  kxtest::Frame();
  EXPECT_EQ(startMark.Get(), nullptr);
  EXPECT_EQ(lineObject.Get(), nullptr);
  EXPECT_EQ(OperateManager::AreaEffect(), nullptr);
  EXPECT_EQ(OperateManager::PathEffect(), pathEffect) << "effects are never destroyed";
  EXPECT_EQ(OperateManager::ShowMarkEffect(Shape::Circle, 1, 1, true), 1);

  // Made again on the next use.
  OperateManager::ShowPathMark(1, 1);
  ASSERT_NE(OperateManager::StartMark(), nullptr);
  OperateManager::SetPosition(-1, 0, 0);
  // Two units along x give three points, so the new line is filled as well as created.
  OperateManager::SetTransferTargetPosition(1, 2, 0);
  ASSERT_NE(OperateManager::Line(), nullptr);
  EXPECT_EQ(OperateManager::Line()->GetPositionCount(), 3);
}

// The expected pixels follow from the camera in SetUp: (10 + 20) * 25 = 750 and (5 + 20) * 25 =
// 625, and for z = -4, (-4 + 20) * 25 = 400.
TEST_F(OperateManagerTest, ScreenAndGroundThroughTheMainCamera) {
  float sx = 0, sy = 0;
  OperateManager::WorldToScreenPoint(10, 5, sx, sy);
  EXPECT_NEAR(sx, 750.0f, 1e-3f);
  EXPECT_NEAR(sy, 625.0f, 1e-3f);
  EXPECT_NEAR(OperateManager::GetValidMinSreenY(-4), 400.0f, 1e-3f);

  // No ground yet: the warning, zeros and false.
  float x = 9, z = 9;
  // A null camera means the main one. The outputs start at 9 so that the zeros of a failed look-up
  // can be told from untouched values.
  EXPECT_FALSE(OperateManager::GetClickGround(750, 625, nullptr, x, z));
  EXPECT_EQ(x, 0.0f);
  EXPECT_EQ(z, 0.0f);
  EXPECT_EQ(Lines(engine::LogType::Warning, "场景地面没有碰撞"), std::vector<std::string>{"场景地面没有碰撞"});

  GameObject* ground = GameObject::Create("ground");
  ground->GetTransform()->SetPosition({0, 8, 0});
  // Centred at 8 and 0.2 thick, the box has its top at 8.1, the height at which the marks are
  // placed.
  ground->AddComponent<engine::BoxCollider>()->SetSize({100, 0.2f, 100});
  EXPECT_TRUE(OperateManager::GetClickGround(750, 625, nullptr, x, z));
  EXPECT_NEAR(x, 10.0f, 1e-3f);
  EXPECT_NEAR(z, 5.0f, 1e-3f);

  // Another camera given: its projection, 10 units a side on the same screen.
  GameObject* other = GameObject::Create("other");
  auto* near = other->AddComponent<engine::Camera>();
  near->SetOrthographic(true);
  near->SetOrthographicSize(5.0f);
  other->GetTransform()->SetPosition({0, 20, 0});
  other->GetTransform()->SetEulerAngles({90, 0, 0});
  // Ten units over 1000 pixels are 100 pixels per unit, so x is 750 / 100 - 5 = 2.5 and z is 625 /
  // 100 - 5 = 1.25. The same pixel gave (10, 5) through the main camera.
  EXPECT_TRUE(OperateManager::GetClickGround(750, 625, near, x, z));
  EXPECT_NEAR(x, 2.5f, 1e-3f);
  EXPECT_NEAR(z, 1.25f, 1e-3f);

  // The ground on "Ignore Raycast" is not ground.
  ground->SetLayer(2);
  EXPECT_FALSE(OperateManager::GetClickGround(750, 625, nullptr, x, z));
}

// Checks the binding more than the logic. Output parameters arrive in Lua as extra results, after
// the returned value if there is one, and the path list counts from 1, so paths[2] is the target.
TEST_F(OperateManagerTest, ScriptsDriveTheMarks) {
  kx::lua::LuaEnv env;
  env.DoString(R"(
    local S = OperateManager.ShapeType
    OperateManager.AreaScaleX = 0.5
    OperateManager.AreaSubType = 2
    OperateManager.ShowArea(1)
    idx = OperateManager.ShowMarkEffect(S.Circle, 2, 3, true)
    OperateManager.SetPosition(idx, 1, 2)
    local mark = OperateManager.FetchMarkObject(S.Sector)
    mark:ShowMarkEffect()
    mark:SetIsValid(false)
    OperateManager.ShowTransfer(1, 1)
    OperateManager.SetPosition(-2, 3, 4)
    OperateManager.SetTransferTargetPosition(2, 5, 6)
    sx, sz = OperateManager.GetTransferStartPostion()
    local paths = OperateManager.GetPaths()
    px = paths[2].x
    ok, gx, gz = OperateManager.GetClickGround(0, 0, nil)
    wx, wy = OperateManager.WorldToScreenPoint(0, 0)
    line = OperateManager.LineMaterial
    scale = OperateManager.AreaScaleX
  )");
  EXPECT_EQ(env.GetGlobal<int>("idx"), 1);
  EXPECT_EQ(env.GetGlobal<float>("scale"), 0.5f);
  // Sub-type 2 with S = 0.5 gives 1, S and 1 - S. The last two equal the template's own 0.5, so it
  // is the first value that proves the layout was applied.
  EXPECT_EQ(AreaScales(), (std::vector<float>{1.0f, 0.5f, 0.5f}));
  EXPECT_EQ(OperateManager::LiveMark(1)->GetTransform()->GetPosition(), Vector3(1, 8.1f, 2));
  EXPECT_NE(OperateManager::LiveMark(2)->GetMarkObject(), nullptr);
  EXPECT_EQ(env.GetGlobal<float>("sx"), 3.0f);
  EXPECT_EQ(env.GetGlobal<float>("sz"), 4.0f);
  EXPECT_EQ(env.GetGlobal<float>("px"), 5.0f);
  // This test creates no ground, so the look-up fails, and its zeros must still reach the script.
  EXPECT_FALSE(env.GetGlobal<bool>("ok"));
  EXPECT_EQ(env.GetGlobal<float>("gx"), 0.0f);
  EXPECT_NEAR(env.GetGlobal<float>("wx"), 500.0f, 1e-3f);
  EXPECT_NEAR(env.GetGlobal<float>("wy"), 500.0f, 1e-3f);
  EXPECT_EQ(env.GetGlobal<std::string>("line"), "SkillLineMaterial");
}

}  // namespace
