// Rendering state: materials and their instancing through renderers, meshes, mesh filters, renderer
// bounds and sorting, line and trail renderers, the screen settings.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MathTestSupport.h"
#include "RenderTestSupport.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TrailRenderer.h"

namespace {

using engine::Color;
using engine::Material;
using engine::Mesh;
using engine::MeshFilter;
using engine::MeshRenderer;
using engine::Object;
using engine::Ref;
using engine::Vector3;
using kxtest::VectorNear;

// The fixture builds the quads the tests share. Its objects are raw pointers to engine objects, so
// tests that check destruction hold a Ref, which turns false once its object is gone and does not
// keep it alive.
class RenderStateTest : public kxtest::RenderTest {
 protected:
  // A mesh renderer with a filter holding a unit quad in the x-y plane, drawn with shared.
  MeshRenderer* MakeQuad(Material* shared) {
    // The renderer goes on the filter's own game object, which is how it finds its mesh for bounds
    // and cloning. shared may be null; the bounds and sorting tests need no material.
    auto* filter = kxtest::Make<MeshFilter>("quad");
    filter->SetSharedMesh(QuadMesh());
    auto* renderer = filter->GetGameObject()->AddComponent<MeshRenderer>();
    renderer->SetSharedMaterial(shared);
    return renderer;
  }
  // Each call makes a new mesh, so two quads have equal but separate meshes. The bounds tests
  // depend on its extent: 1 by 1, centred on the origin, with no depth.
  static Mesh* QuadMesh() {
    Mesh* mesh = Object::New<Mesh>();
    mesh->SetName("Quad");
    mesh->SetVertices({{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}});
    // Both triangles share the diagonal from vertex 0 to vertex 2 and run clockwise seen from -z.
    // Changing the order of either would turn its face the other way.
    mesh->SetTriangles({0, 1, 2, 0, 2, 3});
    return mesh;
  }
};

// Two renderers start on one material, so that a copy made for one can be told from a change to
// the material they share.
TEST_F(RenderStateTest, ReadingMaterialGivesTheRendererItsOwnCopyOnce) {
  Material* shared = Object::New<Material>("Unlit/Color");
  shared->SetName("Body");
  shared->SetColor(Color::Red());
  MeshRenderer* a = MakeQuad(shared);
  MeshRenderer* b = MakeQuad(shared);

  // Reading the shared material copies nothing.
  EXPECT_EQ(a->GetSharedMaterial().Get(), shared);
  EXPECT_FALSE(a->IsInstancedMaterial(0));

  // This first read makes the copy and puts it in the renderer's slot, which is why the shared
  // getter below returns the copy as well.
  Ref<Material> own = a->GetMaterial();
  ASSERT_TRUE(own);
  EXPECT_NE(own.Get(), shared);
  EXPECT_EQ(own->GetName(), "Body (Instance)");
  EXPECT_EQ(own->GetShaderName(), "Unlit/Color");
  EXPECT_EQ(own->GetColor(), Color::Red());
  EXPECT_EQ(a->GetMaterial().Get(), own.Get());        // once
  EXPECT_EQ(a->GetSharedMaterial().Get(), own.Get());  // now what it draws with
  EXPECT_TRUE(a->IsInstancedMaterial(0));

  own->SetColor(Color::Green());
  EXPECT_EQ(shared->GetColor(), Color::Red());
  EXPECT_EQ(b->GetSharedMaterial().Get(), shared);  // the other renderer is untouched

  // Replacing the material drops the copy; destroying the renderer drops its copy too.
  a->SetSharedMaterial(shared);
  // The renderer owns the copy it made, so the copy dies when it leaves the slot, even though this
  // Ref still points at it.
  EXPECT_FALSE(own);
  Ref<Material> ownB = b->GetMaterial();
  Object::DestroyImmediate(b);
  EXPECT_FALSE(ownB);
  // The shared material belongs to no renderer: it outlives both being replaced in a slot and the
  // destruction of a renderer that used it.
  EXPECT_TRUE(Object::IsAlive(shared));
}

TEST_F(RenderStateTest, MaterialsListInstancesEverySlotAndKeepsItsOwnCopiesWhenReordered) {
  Material* m1 = Object::New<Material>();
  Material* m2 = Object::New<Material>();
  MeshRenderer* r = MakeQuad(nullptr);
  // The null slot checks that empty entries keep their place: three slots in, three entries out,
  // the last one empty, with no material made up for it.
  r->SetSharedMaterials({m1, m2, nullptr});
  std::vector<Ref<Material>> own = r->GetMaterials();
  ASSERT_EQ(own.size(), 3u);
  EXPECT_NE(own[0].Get(), m1);
  EXPECT_NE(own[1].Get(), m2);
  EXPECT_FALSE(own[2]);
  // Keeping one copy in a new list keeps it alive and ours; the one left out is destroyed.
  r->SetSharedMaterials({own[1], m1});
  EXPECT_TRUE(own[1]);
  EXPECT_FALSE(own[0]);
  // Ownership follows the material and not the slot. The copy from slot 1 now sits in slot 0 and
  // still counts as instanced, while m1 in slot 1 is a plain shared material again.
  EXPECT_TRUE(r->IsInstancedMaterial(0));
  EXPECT_FALSE(r->IsInstancedMaterial(1));
}

TEST_F(RenderStateTest, ClonedRendererSharesMaterialsAndMakesItsOwnCopyLater) {
  Material* shared = Object::New<Material>();
  MeshRenderer* r = MakeQuad(shared);
  r->SetSortingOrder(7);
  // Instantiate copies the whole game object, so the clone's filter comes along with its renderer.
  // Neither renderer has a material copy of its own yet, so both point at the same shared one.
  auto* clone = Object::Instantiate(r->GetGameObject())->GetComponent<MeshRenderer>();
  EXPECT_EQ(clone->GetSortingOrder(), 7);
  EXPECT_EQ(clone->GetSharedMaterial().Get(), shared);
  Ref<Material> own = clone->GetMaterial();
  EXPECT_NE(own.Get(), shared);
  // The copy was made in the clone's slot alone; the source renderer still draws with the shared
  // material.
  EXPECT_EQ(r->GetSharedMaterial().Get(), shared);
  // The clone's filter has its own component but the same shared mesh.
  EXPECT_EQ(clone->GetMeshFilter()->GetSharedMesh().Get(), r->GetMeshFilter()->GetSharedMesh().Get());
}

TEST_F(RenderStateTest, MaterialPropertiesKeywordsAndQueue) {
  Material m("Custom/Unit");
  // White is only what the read falls back to. Nothing is stored by it, as the HasProperty check
  // on the next line shows.
  EXPECT_EQ(m.GetColor(), Color::White());  // until set
  EXPECT_FALSE(m.HasProperty("_Color"));
  EXPECT_FLOAT_EQ(m.GetFloat("_Missing"), 0.0f);
  m.SetFloat("_Cutoff", 0.25f);
  m.SetInt("_ShaderType", 3);
  m.SetVector("_Wind", {1, 2, 3, 4});
  m.SetColor("_TintColor", Color(0.1f, 0.2f, 0.3f, 0.4f));
  auto* tex = Object::New<engine::Texture2D>(2, 2);
  m.SetMainTexture(tex);
  EXPECT_FLOAT_EQ(m.GetFloat("_Cutoff"), 0.25f);
  EXPECT_EQ(m.GetInt("_ShaderType"), 3);
  EXPECT_EQ(m.GetVector("_Wind"), engine::Vector4(1, 2, 3, 4));
  EXPECT_EQ(m.GetColor("_TintColor"), Color(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_EQ(m.GetMainTexture().Get(), tex);
  EXPECT_EQ(m.GetTexture("_MainTex").Get(), tex);

  // Property ids name the same properties.
  const int tint = engine::Shader::PropertyToID("_TintColor");
  // An id is stable for a name, so it can be looked up once and kept; different names get
  // different ids.
  EXPECT_EQ(engine::Shader::PropertyToID("_TintColor"), tint);
  EXPECT_NE(engine::Shader::PropertyToID("_Cutoff"), tint);
  EXPECT_EQ(m.GetColor(tint), Color(0.1f, 0.2f, 0.3f, 0.4f));
  // Written by id and read back by name, to show that both reach one stored value and not two.
  m.SetFloat(engine::Shader::PropertyToID("_Cutoff"), 0.75f);
  EXPECT_FLOAT_EQ(m.GetFloat("_Cutoff"), 0.75f);

  // Texture scale and offset share the "_ST" vector.
  m.SetMainTextureScale({2, 3});
  m.SetMainTextureOffset({0.5f, 0.25f});
  EXPECT_EQ(m.GetMainTextureScale(), engine::Vector2(2, 3));
  // The vector holds the scale in x and y and the offset in z and w. Setting the offset must
  // therefore keep the scale written just before it.
  EXPECT_EQ(m.GetVector("_MainTex_ST"), engine::Vector4(2, 3, 0.5f, 0.25f));
  EXPECT_EQ(m.GetTextureScale("_Other"), engine::Vector2(1, 1));

  m.EnableKeyword("SELECT");
  m.EnableKeyword("HURT");
  // Enabling twice does not count up: the single disable below turns the keyword off. Disabling
  // one that was not on does nothing.
  m.EnableKeyword("SELECT");
  EXPECT_TRUE(m.IsKeywordEnabled("SELECT"));
  m.DisableKeyword("SELECT");
  m.DisableKeyword("NEVER_ON");
  EXPECT_FALSE(m.IsKeywordEnabled("SELECT"));
  EXPECT_EQ(m.GetShaderKeywords(), std::vector<std::string>{"HURT"});

  EXPECT_EQ(m.GetRenderQueue(), 2000);
  m.SetRenderQueue(3000);

  // A copy is a separate instance with the same state.
  Material copy(m);
  EXPECT_NE(copy.GetInstanceID(), m.GetInstanceID());
  EXPECT_EQ(copy.GetRenderQueue(), 3000);
  EXPECT_TRUE(copy.IsKeywordEnabled("HURT"));
  copy.SetFloat("_Cutoff", 1.0f);
  copy.DisableKeyword("HURT");
  EXPECT_FLOAT_EQ(m.GetFloat("_Cutoff"), 0.75f);
  EXPECT_TRUE(m.IsKeywordEnabled("HURT"));
  // Copying the properties back undoes the change made to the copy alone, from 1.0 to 0.75.
  copy.CopyPropertiesFromMaterial(m);
  EXPECT_FLOAT_EQ(copy.GetFloat("_Cutoff"), 0.75f);
}

TEST_F(RenderStateTest, PropertyBlocksOverrideWithoutInstancing) {
  Material* shared = Object::New<Material>();
  MeshRenderer* r = MakeQuad(shared);
  EXPECT_FALSE(r->HasPropertyBlock());
  engine::MaterialPropertyBlock block;
  EXPECT_TRUE(block.IsEmpty());
  block.SetColor("_Color", Color::Blue());
  r->SetPropertyBlock(block);
  engine::MaterialPropertyBlock read;
  // The renderer's overrides are written into the block passed in. The slot still holds the shared
  // material afterwards, so overriding a colour this way makes no copy.
  r->GetPropertyBlock(read);
  EXPECT_EQ(read.GetColor("_Color"), Color::Blue());
  EXPECT_EQ(r->GetSharedMaterial().Get(), shared);
  EXPECT_TRUE(r->HasPropertyBlock());
  read.Clear();
  EXPECT_TRUE(read.IsEmpty());
}

TEST_F(RenderStateTest, MeshValidatesItsArraysAndRecalculatesBoundsAndNormals) {
  Mesh mesh;
  // No triangle uses the fourth vertex. It is there to stretch the bounds and to show what normal
  // an unused vertex gets.
  mesh.SetVertices({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {2, 3, -1}});
  // Three ways for indices to fail: a count that is no multiple of three, an index of 4 where four
  // vertices allow 0 to 3, and a negative index. The per-vertex arrays below fail when their
  // length differs from the vertex count.
  EXPECT_THROW(mesh.SetTriangles({0, 1}), engine::ArgumentException);
  EXPECT_THROW(mesh.SetTriangles({0, 1, 4}), engine::ArgumentException);
  EXPECT_THROW(mesh.SetTriangles({0, 1, -1}), engine::ArgumentException);
  EXPECT_THROW(mesh.SetUV({{0, 0}}), engine::ArgumentException);
  EXPECT_THROW(mesh.SetColors({Color::Red()}), engine::ArgumentException);
  mesh.SetUV({{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  mesh.SetColors32({{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 0}});
  EXPECT_EQ(mesh.GetColors()[1], Color::Green());
  EXPECT_TRUE(mesh.GetColors32()[2] == engine::Color32(0, 0, 255, 255));

  mesh.SetTriangles({0, 1, 2});
  EXPECT_EQ(mesh.GetTriangleCount(), 1);
  // The bounds are already right without a call to RecalculateBounds, and they take in the unused
  // vertex: it alone gives z its -1 and the maximum its 2 and 3.
  EXPECT_TRUE(VectorNear(mesh.GetBounds().Min(), {0, 0, -1}, 0));
  EXPECT_TRUE(VectorNear(mesh.GetBounds().Max(), {2, 3, 0}, 0));

  // A clockwise triangle seen from -z faces -z; the vertex on no triangle gets no normal.
  mesh.RecalculateNormals();
  // The edges from vertex 0 are (0, 1, 0) and (1, 0, 0); their cross product is (0, 0, -1).
  EXPECT_TRUE(VectorNear(mesh.GetNormals()[0], {0, 0, -1}, 1e-6f));
  EXPECT_TRUE(VectorNear(mesh.GetNormals()[3], {0, 0, 0}, 0));

  // Shrinking the vertices leaves indices pointing past the end until they are set again.
  mesh.SetVertices({{0, 0, 0}, {1, 1, 1}});
  // The triangle still names index 2, but two vertices allow only 0 and 1. SetVertices accepts
  // this state, so code that shrinks a mesh has to set its triangles again.
  EXPECT_FALSE(mesh.CheckIndices());
  mesh.Clear();
  EXPECT_EQ(mesh.GetVertexCount(), 0);
  EXPECT_TRUE(mesh.CheckIndices());
  mesh.RecalculateBounds();
  EXPECT_EQ(mesh.GetBounds(), engine::Bounds());
}

TEST_F(RenderStateTest, MeshFilterCopiesTheSharedMeshOnFirstRead) {
  Mesh* shared = QuadMesh();
  auto* filter = kxtest::Make<MeshFilter>("f");
  filter->SetSharedMesh(shared);
  Ref<Mesh> own = filter->GetMesh();
  EXPECT_NE(own.Get(), shared);
  EXPECT_EQ(own->GetVertexCount(), 4);
  EXPECT_EQ(filter->GetMesh().Get(), own.Get());
  // Emptying the copy proves that the vertices are not shared with the original, which keeps its
  // four.
  own->SetVertices({});
  EXPECT_EQ(shared->GetVertexCount(), 4);
  Object::DestroyImmediate(filter->GetGameObject());
  // The filter owns its copy as a renderer owns its material copy, so the copy goes with the game
  // object and the shared mesh stays.
  EXPECT_FALSE(own);
  EXPECT_TRUE(Object::IsAlive(shared));
  // Without a shared mesh, reading gives a new empty one.
  auto* empty = kxtest::Make<MeshFilter>("e");
  EXPECT_EQ(empty->GetMesh()->GetVertexCount(), 0);
}

TEST_F(RenderStateTest, RendererBoundsFollowTheTransform) {
  MeshRenderer* r = MakeQuad(nullptr);
  r->GetTransform()->SetPosition({10, 0, 0});
  r->GetTransform()->SetEulerAngles({0, 90, 0});
  r->GetTransform()->SetLocalScale({4, 2, 1});
  // The quad's x (width 1, scaled 4) turns onto world -z.
  const engine::Bounds b = r->GetBounds();
  EXPECT_TRUE(VectorNear(b.center, {10, 0, 0}, 1e-5f));
  // Scaling gives 4 by 2 by 0, and the quarter turn about y swaps x and z, leaving (0, 2, 4).
  // Scale has to apply before rotation to get this.
  EXPECT_TRUE(VectorNear(b.Size(), {0, 2, 4}, 1e-5f));

  auto* skinned = kxtest::Make<engine::SkinnedMeshRenderer>("s", {0, 5, 0});
  skinned->SetSharedMesh(QuadMesh());
  EXPECT_TRUE(VectorNear(skinned->GetBounds().Size(), {1, 1, 0}, 1e-6f));
  skinned->SetLocalBounds(engine::Bounds({0, 0, 0}, {2, 2, 2}));
  // Bounds set by hand replace the mesh's own. Size 2 about the origin has its minimum at -1 on
  // each axis, and the position adds 5 to y, giving 4.
  EXPECT_TRUE(VectorNear(skinned->GetBounds().Min(), {-1, 4, -1}, 1e-6f));
}

TEST_F(RenderStateTest, SortingLayersByNameAndId) {
  MeshRenderer* r = MakeQuad(nullptr);
  EXPECT_EQ(r->GetSortingLayerName(), "Default");
  const int fx = engine::SortingLayer::Add("Effects");
  // Adding a name again returns the existing id and makes no second layer.
  EXPECT_EQ(engine::SortingLayer::Add("Effects"), fx);
  r->SetSortingLayerName("Effects");
  EXPECT_EQ(r->GetSortingLayerID(), fx);
  // The exact value holds only if no other layer was added before this test.
  EXPECT_EQ(engine::SortingLayer::GetLayerValueFromID(fx), 1);
  r->SetSortingLayerName("Unknown");
  // An unknown name puts the renderer back on the default layer; it does not stay on "Effects".
  EXPECT_EQ(r->GetSortingLayerName(), "Default");
  EXPECT_FALSE(engine::SortingLayer::IsValid(99));
}

TEST_F(RenderStateTest, LineRendererPositionsWidthsColoursAndBounds) {
  auto* line = kxtest::Make<engine::LineRenderer>("line", {0, 0, 10});
  EXPECT_EQ(line->GetPositionCount(), 2);
  line->SetPositionCount(3);
  line->SetPosition(2, {4, 0, 0});
  // With three points the valid indices are 0 to 2, so 3 is the first one past the end.
  EXPECT_THROW(line->SetPosition(3, {}), engine::IndexOutOfRangeException);
  EXPECT_THROW(line->GetPosition(-1), engine::IndexOutOfRangeException);
  EXPECT_THROW(line->SetPositionCount(-1), engine::ArgumentOutOfRangeException);
  line->SetStartWidth(1.0f);
  line->SetEndWidth(0.0f);
  line->SetWidthMultiplier(2.0f);
  // A quarter of the way from 1 to 0 the width is 0.75, and the multiplier of 2 makes it 1.5.
  EXPECT_FLOAT_EQ(line->WidthAt(0.25f), 1.5f);
  line->SetStartColor(Color::Red());
  line->SetEndColor(Color::Blue());
  EXPECT_EQ(line->ColorAt(0.5f), Color(0.5f, 0, 0.5f, 1));

  // World-space points ignore the transform; local ones move with it.
  EXPECT_TRUE(VectorNear(line->GetBounds().center, {2, 0, 0.5f}, 1e-6f));
  line->SetUseWorldSpace(false);
  EXPECT_TRUE(VectorNear(line->GetWorldPositions()[2], {4, 0, 10}, 1e-6f));
  EXPECT_TRUE(VectorNear(line->GetBounds().center, {2, 0, 10.5f}, 1e-6f));
}

TEST_F(RenderStateTest, TrailRecordsMovementAndDropsOldPoints) {
  auto* trail = kxtest::Make<engine::TrailRenderer>("trail");
  trail->SetTime(0.1f);  // three frames at 30 per second
  trail->SetMinVertexDistance(0.5f);
  engine::Transform* t = trail->GetTransform();
  kxtest::Frame();
  // The first frame records the point where the trail stands, without any movement.
  EXPECT_EQ(trail->GetPositionCount(), 1);
  t->SetPosition({0.2f, 0, 0});  // too near: not recorded
  kxtest::Frame();
  EXPECT_EQ(trail->GetPositionCount(), 1);
  t->SetPosition({1, 0, 0});
  kxtest::Frame();
  ASSERT_EQ(trail->GetPositionCount(), 2);
  // New points go at the end, so index 0 is the oldest.
  EXPECT_TRUE(VectorNear(trail->GetPosition(1), {1, 0, 0}, 0));
  // Standing still, the points age out; only a fresh one stays once the trail is empty.
  for (int i = 0; i < 6; ++i) kxtest::Frame();
  EXPECT_EQ(trail->GetPositionCount(), 1);
  trail->SetEmitting(false);
  for (int i = 0; i < 6; ++i) kxtest::Frame();
  EXPECT_EQ(trail->GetPositionCount(), 0);

  trail->SetAutodestruct(true);
  // A point can be added by hand while emitting is off. Once it ages out the trail is empty, and
  // autodestruct then removes the whole game object.
  trail->AddPosition({5, 5, 5});
  // The Ref is taken while the trail is alive; after the frames below, the raw trail pointer must
  // not be used.
  const Ref<engine::GameObject> go = trail->GetGameObject();
  for (int i = 0; i < 6; ++i) kxtest::Frame();
  EXPECT_FALSE(go);
}

TEST_F(RenderStateTest, RenderersAreRegisteredByNameWithTheirFields) {
  engine::GameObject* go = engine::GameObject::Create("r");
  // Adding by name gives no concrete type, so the cast checks it; a wrong type would give null and
  // stop the test at the asserts.
  auto* filter = dynamic_cast<MeshFilter*>(go->AddComponent("MeshFilter"));
  auto* renderer = dynamic_cast<MeshRenderer*>(go->AddComponent("MeshRenderer"));
  ASSERT_NE(filter, nullptr);
  ASSERT_NE(renderer, nullptr);
  Mesh* mesh = QuadMesh();
  Material* material = Object::New<Material>();
  using engine::ComponentRegistry;
  EXPECT_TRUE(ComponentRegistry::SetField(*filter, "sharedMesh", static_cast<Object*>(mesh)));
  EXPECT_TRUE(ComponentRegistry::SetField(*renderer, "sharedMaterial", static_cast<Object*>(material)));
  EXPECT_TRUE(ComponentRegistry::SetField(*renderer, "sortingOrder", 12.0));
  // The object's type is checked when the field is set: a mesh is refused for a material field,
  // and the material set before stays in place.
  EXPECT_THROW(ComponentRegistry::SetField(*renderer, "sharedMaterial", static_cast<Object*>(mesh)),
               engine::ArgumentException);
  EXPECT_EQ(filter->GetSharedMesh().Get(), mesh);
  EXPECT_EQ(renderer->GetSharedMaterial().Get(), material);
  EXPECT_EQ(renderer->GetSortingOrder(), 12);
  for (const char* name : {"LineRenderer", "TrailRenderer", "SkinnedMeshRenderer"}) {
    EXPECT_NE(engine::GameObject::Create(name)->AddComponent(name), nullptr) << name;
  }
}

TEST_F(RenderStateTest, ScreenSettingsAreStoredAndResolutionChangesRecorded) {
  using engine::Screen;
  EXPECT_EQ(Screen::GetWidth(), 1136);
  EXPECT_EQ(Screen::GetHeight(), 640);
  EXPECT_EQ(Screen::GetSafeArea(), engine::Rect(0, 0, 1136, 640));
  Screen::SetResolution(1387, 640, true);
  EXPECT_EQ(Screen::GetCurrentResolution().width, 1387);
  EXPECT_EQ(Screen::GetWidth(), 1387);
  EXPECT_EQ(Screen::GetResolutionChangeCount(), 1);
  EXPECT_TRUE(Screen::IsFullScreen());
  // The safe area follows the surface until set.
  EXPECT_EQ(Screen::GetSafeArea(), engine::Rect(0, 0, 1387, 640));
  Screen::SetSafeArea({44, 0, 1299, 640});
  Screen::SetSize(2340, 1080);
  // Once set, the safe area no longer follows the surface, even when the size changes.
  EXPECT_EQ(Screen::GetSafeArea(), engine::Rect(44, 0, 1299, 640));
  EXPECT_THROW(Screen::SetSize(0, 10), engine::ArgumentOutOfRangeException);
  // One sleep setting, shared with the application's.
  Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
  EXPECT_EQ(engine::Application::SleepTimeout(), engine::Application::NeverSleep);
  engine::Application::SetSleepTimeout(30);
  EXPECT_EQ(Screen::GetSleepTimeout(), 30);
  // Screen settings are static and outlast the test, so the sleep setting and the size are put
  // back here for the tests that follow.
  Screen::SetSleepTimeout(engine::SleepTimeout::SystemSetting);
  Screen::Reset();
  EXPECT_EQ(Screen::GetResolutionChangeCount(), 0);
  EXPECT_EQ(Screen::GetWidth(), 1136);
}

}  // namespace
