// Physics queries: raycasts against placed shapes, filtering, ordering, and batched raycast jobs.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "MathTestSupport.h"
#include "RenderTestSupport.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/Engine.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/physics/RaycastCommand.h"
#include "engine/physics/SphereCollider.h"

namespace {

using engine::BoxCollider;
using engine::Collider;
using engine::LayerMask;
using engine::Physics;
using engine::Ray;
using engine::RaycastHit;
using engine::SphereCollider;
using engine::Vector3;
using kxtest::VectorNear;

class PhysicsTest : public kxtest::RenderTest {};

// One ray against one shape. When hits is false, point and normal are ignored and may be left
// empty.
struct ShapeCase {
  const char* name;
  // A factory rather than a collider, because the parameter list is built before a test's fixture
  // exists. The object is created once the test body runs.
  std::function<Collider*()> make;
  Ray ray;
  bool hits;
  Vector3 point;   // expected hit
  Vector3 normal;
};

// Joins the shared fixture with the parameter interface, so that the table tests run in the same
// setup as the plain TEST_F ones.
class PhysicsShapes : public PhysicsTest, public ::testing::WithParamInterface<ShapeCase> {};

// Rotation is in degrees. Size and centre are in local units, so the transform's scale multiplies
// them: size 1 with scale 4 is 4 wide in the world.
BoxCollider* Box(const Vector3& position, const Vector3& euler, const Vector3& scale,
                 const Vector3& size = Vector3::One(), const Vector3& center = {}) {
  engine::GameObject* go = engine::GameObject::Create("box");
  go->GetTransform()->SetPosition(position);
  go->GetTransform()->SetEulerAngles(euler);
  go->GetTransform()->SetLocalScale(scale);
  auto* box = go->AddComponent<BoxCollider>();
  box->SetSize(size);
  box->SetCenter(center);
  return box;
}

// The radius is in local units too and is enlarged by the scale.
SphereCollider* Sphere(const Vector3& position, float radius, const Vector3& scale = Vector3::One()) {
  engine::GameObject* go = engine::GameObject::Create("sphere");
  go->GetTransform()->SetPosition(position);
  go->GetTransform()->SetLocalScale(scale);
  auto* s = go->AddComponent<SphereCollider>();
  s->SetRadius(radius);
  return s;
}

TEST_P(PhysicsShapes, RayHitsThePlacedShapeWithTheRightPointAndNormal) {
  const ShapeCase& c = GetParam();
  Collider* collider = c.make();
  RaycastHit hit;
  ASSERT_EQ(Physics::Raycast(c.ray, hit), c.hits);
  if (!c.hits) {
    // After a miss the hit must still be empty, so callers can test it without keeping the return
    // value.
    EXPECT_FALSE(hit.HasHit());
    return;
  }
  EXPECT_EQ(hit.collider.Get(), collider);
  EXPECT_EQ(hit.GetTransform(), collider->GetTransform());
  EXPECT_TRUE(VectorNear(hit.point, c.point, 1e-4f));
  EXPECT_TRUE(VectorNear(hit.normal, c.normal, 1e-4f));
  // Distance is in world units even if the ray was given a direction that is not unit length, such
  // as {1, 0, 1}.
  EXPECT_NEAR(hit.distance, Vector3::Distance(c.ray.origin, c.point), 1e-4f);
  // A point on the surface can round to just outside the bounds, so a gap below 1e-4 is accepted;
  // the limit is its square, 1e-8.
  EXPECT_TRUE(collider->GetBounds().Contains(hit.point) ||
              collider->GetBounds().SqrDistance(hit.point) < 1e-8f);
}

const float kS = 0.70710678f;  // sin 45

// The centre offset is scaled as well: 3 * 2 = 6, plus a half-height of 1, puts the top at y = 7.
// The scaled sphere has radius 0.5 * 6 = 3, so its underside is at 5 - 3 = 2. The edge ray is
// shifted by 0.0001 in z so that it clearly meets one face and the normal is unambiguous. A ray
// starting inside a box does not hit it. The sloping plane ray reaches z = 2 + 10 * 0.2 = 4 and
// hits, while the last one reaches z = 6 and misses.
INSTANTIATE_TEST_SUITE_P(
    Cases, PhysicsShapes,
    ::testing::Values(
        ShapeCase{"UnitBox", [] { return Box({0, 0, 5}, {}, Vector3::One()); },
                  Ray({0, 0, 0}, {0, 0, 1}), true, {0, 0, 4.5f}, {0, 0, -1}},
        // Scaled 4 along x: the side face is 2 from the centre.
        ShapeCase{"ScaledBoxSide", [] { return Box({0, 0, 0}, {}, {4, 1, 1}); },
                  Ray({10, 0.2f, 0}, {-1, 0, 0}), true, {2, 0.2f, 0}, {1, 0, 0}},
        // Turned 45 degrees about y: the ray along -x meets the edge at x = sqrt(2)/2.
        ShapeCase{"RotatedBoxEdge", [] { return Box({0, 0, 0}, {0, 45, 0}, Vector3::One()); },
                  Ray({5, 0.1f, 0.0001f}, {-1, 0, 0}), true, {kS - 0.0001f, 0.1f, 0.0001f}, {kS, 0, kS}},
        // Turned 45 degrees and stretched along its local x: the face normal follows the rotation.
        ShapeCase{"RotatedScaledBoxFace", [] { return Box({0, 0, 0}, {0, 45, 0}, {4, 1, 1}); },
                  Ray({-5, 0, -5}, {1, 0, 1}), true, {-kS * 0.5f, 0, -kS * 0.5f}, {-kS, 0, -kS}},
        ShapeCase{"BoxWithCentreOffset", [] { return Box({0, 0, 0}, {}, {2, 2, 2}, {1, 1, 1}, {0, 3, 0}); },
                  Ray({0, 20, 0}, {0, -1, 0}), true, {0, 7, 0}, {0, 1, 0}},
        ShapeCase{"MissesBesideTheBox", [] { return Box({0, 0, 5}, {}, Vector3::One()); },
                  Ray({0.6f, 0, 0}, {0, 0, 1}), false, {}, {}},
        ShapeCase{"BoxBehindTheRay", [] { return Box({0, 0, -5}, {}, Vector3::One()); },
                  Ray({0, 0, 0}, {0, 0, 1}), false, {}, {}},
        ShapeCase{"StartsInsideTheBox", [] { return Box({0, 0, 0}, {}, {3, 3, 3}); },
                  Ray({0, 0, 0}, {0, 0, 1}), false, {}, {}},
        ShapeCase{"Sphere", [] { return Sphere({0, 0, 10}, 2); },
                  Ray({0, 0, 0}, {0, 0, 1}), true, {0, 0, 8}, {0, 0, -1}},
        // Non-uniform scale: the largest component scales the radius.
        ShapeCase{"ScaledSphere", [] { return Sphere({0, 5, 0}, 0.5f, {1, 6, 2}); },
                  Ray({0, -10, 0}, {0, 1, 0}), true, {0, 2, 0}, {0, -1, 0}},
        ShapeCase{"SphereGrazedOff", [] { return Sphere({0, 0, 10}, 1); },
                  Ray({1.01f, 0, 0}, {0, 0, 1}), false, {}, {}},
        ShapeCase{"Capsule",
                  [] {
                    auto* c = kxtest::Make<engine::CapsuleCollider>("capsule", {0, 0, 5});
                    c->SetRadius(0.5f);
                    // Height includes the caps: half of 4 less the radius 0.5 leaves 1.5, and the
                    // top of the capsule is at y = 2.
                    c->SetHeight(4.0f);  // caps' centres at y = +-1.5
                    return c;
                  },
                  Ray({0, 10, 5}, {0, -1, 0}), true, {0, 2, 5}, {0, 1, 0}},
        ShapeCase{"CapsuleSide",
                  [] {
                    auto* c = kxtest::Make<engine::CapsuleCollider>("capsule", {0, 0, 5});
                    // The radius is left at its default, and the expected hit at z = 5 - 0.5 = 4.5
                    // depends on that being 0.5. The ray at x = 2 meets the straight part, which
                    // runs to 3 - 0.5 = 2.5.
                    c->SetDirection(0);  // along x
                    c->SetHeight(6.0f);
                    return c;
                  },
                  Ray({2, 0, 0}, {0, 0, 1}), true, {2, 0, 4.5f}, {0, 0, -1}},
        ShapeCase{"GroundPlaneFromAbove",
                  [] { return kxtest::Make<engine::PlaneCollider>("ground"); },
                  Ray({1, 10, 2}, {0, -1, 0.2f}), true, {1, 0, 4}, {0, 1, 0}},
        ShapeCase{"GroundPlaneFromBelowIsNotHit",
                  [] { return kxtest::Make<engine::PlaneCollider>("ground"); },
                  Ray({1, -10, 2}, {0, 1, 0}), false, {}, {}},
        ShapeCase{"GroundPlaneBeyondItsSize",
                  [] { return kxtest::Make<engine::PlaneCollider>("ground"); },
                  Ray({0, 10, 0}, {0, -1, 0.6f}), false, {}, {}}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST_F(PhysicsTest, NearestHitWinsAndRaycastAllListsEveryHitNearestFirst) {
  // The colliders are created out of order, farthest first, so a result in creation order would
  // fail.
  BoxCollider* far = Box({0, 0, 20}, {}, Vector3::One());
  SphereCollider* near = Sphere({0, 0, 8}, 1);
  BoxCollider* middle = Box({0, 0, 12}, {0, 30, 0}, {2, 2, 2});
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), hit));
  EXPECT_EQ(hit.collider.Get(), near);
  EXPECT_NEAR(hit.distance, 7.0f, 1e-5f);

  const std::vector<RaycastHit> all = Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}));
  // The hits lie at 7, about 10.85 and 19.5. The middle box is turned by 30 degrees, so the ray
  // crosses 1 / cos 30 = 1.155 from its centre to its front. The limit of 12 below therefore drops
  // the far box.
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0].collider.Get(), near);
  EXPECT_EQ(all[1].collider.Get(), middle);
  EXPECT_EQ(all[2].collider.Get(), far);

  // maxDistance cuts the list; the buffer form keeps the nearest.
  EXPECT_EQ(Physics::RaycastAll(Ray({0, 0, 0}, {0, 0, 1}), 12.0f).size(), 2u);
  // The sphere's surface is at 7, just beyond this limit.
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), 6.9f));
  RaycastHit two[2];
  // The return value counts the entries written. With three colliders on the ray and room for two,
  // the farthest is the one left out.
  EXPECT_EQ(Physics::RaycastNonAlloc(Ray({0, 0, 0}, {0, 0, 1}), two), 2);
  EXPECT_EQ(two[1].collider.Get(), middle);
  // Linecast stops at its end.
  EXPECT_TRUE(Physics::Linecast({0, 0, 0}, {0, 0, 7.5f}, hit));
  // The surface at 7 is beyond this end point, while the segment to 7.5 above reaches it.
  EXPECT_FALSE(Physics::Linecast({0, 0, 0}, {0, 0, 6.5f}, hit));
}

TEST_F(PhysicsTest, LayerMasksDisabledCollidersInactiveObjectsAndTriggersAreFiltered) {
  // The first sphere hides the second, so each query tells from the collider it returns whether
  // the filter removed the first.
  SphereCollider* first = Sphere({0, 0, 5}, 1);
  SphereCollider* second = Sphere({0, 0, 10}, 1);
  LayerMask::SetLayerName(9, "Units");
  // Layer 9 takes the first sphere out of the Default mask, so the same ray reaches the second.
  first->GetGameObject()->SetLayer(LayerMask::NameToLayer("Units"));
  const Ray ray({0, 0, 0}, {0, 0, 1});
  RaycastHit hit;

  ASSERT_TRUE(Physics::Raycast(ray, hit, 100.0f, LayerMask::GetMask({"Default"})));
  EXPECT_EQ(hit.collider.Get(), second);
  ASSERT_TRUE(Physics::Raycast(ray, hit, 100.0f, LayerMask::GetMask({"Units"})));
  EXPECT_EQ(hit.collider.Get(), first);
  // An empty mask matches no layer, so nothing can be hit.
  EXPECT_FALSE(Physics::Raycast(ray, hit, 100.0f, 0));

  // "Ignore Raycast" is left out by default but can be asked for.
  first->GetGameObject()->SetLayer(2);
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider.Get(), second);
  ASSERT_TRUE(Physics::Raycast(ray, hit, 100.0f, Physics::kAllLayers));
  EXPECT_EQ(hit.collider.Get(), first);
  // Back to the default layer, so that the following checks test one filter at a time.
  first->GetGameObject()->SetLayer(0);

  first->SetEnabled(false);
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider.Get(), second);
  first->SetEnabled(true);

  // Here the whole object is switched off while its collider stays enabled; queries must skip it
  // just as they skip a disabled collider.
  first->GetGameObject()->SetActive(false);
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider.Get(), second);
  first->GetGameObject()->SetActive(true);

  first->SetIsTrigger(true);
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  // Triggers are hit unless the caller or the global setting says otherwise.
  EXPECT_EQ(hit.collider.Get(), first);
  // Ignoring triggers for a single call leaves the global setting alone.
  ASSERT_TRUE(Physics::Raycast(ray, hit, 100.0f, Physics::kDefaultRaycastLayers,
                               engine::QueryTriggerInteraction::Ignore));
  EXPECT_EQ(hit.collider.Get(), second);
  // The query below passes no trigger option, so it follows this global switch. It stays off for
  // the rest of the test.
  Physics::SetQueriesHitTriggers(false);
  ASSERT_TRUE(Physics::Raycast(ray, hit));
  EXPECT_EQ(hit.collider.Get(), second);

  // Destroyed: gone from queries at once.
  engine::Object::Destroy(second->GetGameObject());
  // The first sphere is still a trigger and triggers are being skipped, so with the second one
  // destroyed nothing is left to hit.
  EXPECT_FALSE(Physics::Raycast(ray, hit));
}

TEST_F(PhysicsTest, ChildCollidersUseTheWholeParentChain) {
  engine::GameObject* parent = engine::GameObject::Create("parent");
  parent->GetTransform()->SetPosition({10, 0, 0});
  parent->GetTransform()->SetEulerAngles({0, 90, 0});
  parent->GetTransform()->SetLocalScale({2, 2, 2});
  auto* child = Box({}, {}, Vector3::One());
  // Passing false keeps the child's local values, so it takes on the parent's scale and rotation
  // and becomes 2 units wide in the world.
  child->GetTransform()->SetParent(parent->GetTransform(), false);
  child->GetTransform()->SetLocalPosition({0, 0, 3});  // parent's forward is +x: world (16, 0, 0)
  RaycastHit hit;
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {1, 0, 0}), hit));
  // The local offset 3 doubles to 6 and turns to +x, giving a centre at 10 + 6 = 16. The scaled
  // half-width is 1, so the near face is at 15.
  EXPECT_TRUE(VectorNear(hit.point, {15, 0, 0}, 1e-4f));
  EXPECT_TRUE(VectorNear(child->GetBounds().center, {16, 0, 0}, 1e-4f));
  // A quarter turn swaps the x and z extents, so the axis-aligned bounds do not grow as they would
  // at 45 degrees.
  EXPECT_TRUE(VectorNear(child->GetBounds().Size(), {2, 2, 2}, 1e-4f));
}

TEST_F(PhysicsTest, DegenerateQueriesHitNothing) {
  Sphere({0, 0, 5}, 1);
  RaycastHit hit;
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 0}), hit));
  // A negative maximum distance finds nothing; it is not read as unlimited.
  EXPECT_FALSE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit, -1.0f));
  // A box flattened to nothing by scale 0 is never hit.
  Box({0, 0, 2}, {}, {1, 0, 1});
  // The flat box stands at z = 2, in front of the sphere. The hit at 5 - 1 = 4 shows that the ray
  // passed through it.
  ASSERT_TRUE(Physics::Raycast(Ray({0, 0, 0}, {0, 0, 1}), hit));
  EXPECT_NEAR(hit.distance, 4.0f, 1e-5f);
}

TEST_F(PhysicsTest, ClosestPointOnBoxesAndSpheres) {
  BoxCollider* box = Box({0, 0, 0}, {0, 90, 0}, {1, 1, 4});  // long along world x after turning
  // The local length of 4 lies along world x after the turn, so the end face is at 2.
  EXPECT_TRUE(VectorNear(box->ClosestPoint({5, 0, 0}), {2, 0, 0}, 1e-4f));
  // A point inside the box is its own closest point and is not pushed out to a face.
  EXPECT_TRUE(VectorNear(box->ClosestPoint({0.1f, 0, 0}), {0.1f, 0, 0}, 1e-6f));
  SphereCollider* sphere = Sphere({0, 10, 0}, 2);
  EXPECT_TRUE(VectorNear(sphere->ClosestPoint({0, 20, 0}), {0, 12, 0}, 1e-5f));
}

TEST_F(PhysicsTest, LayerNamesBuiltInAndProjectDefined) {
  struct Case {
    const char* name;
    int layer;
  };
  // Unknown names, the empty one included, give -1, which must not be used as a shift count for a
  // mask.
  for (const Case& c : {Case{"Default", 0}, Case{"TransparentFX", 1}, Case{"Ignore Raycast", 2},
                        Case{"Water", 4}, Case{"UI", 5}, Case{"Nope", -1}, Case{"", -1}}) {
    EXPECT_EQ(LayerMask::NameToLayer(c.name), c.layer) << c.name;
  }
  EXPECT_EQ(LayerMask::LayerToName(3), "");
  // The unknown name adds no bit: layers 0 and 4 give 1 | 16 = 17.
  EXPECT_EQ(LayerMask::GetMask({"Default", "Water", "Nope"}), 1 | 16);
  LayerMask::SetLayerName(15, "Ground");
  EXPECT_EQ(LayerMask::NameToLayer("Ground"), 15);
  EXPECT_EQ(LayerMask::GetMask(std::vector<std::string>{"Ground", "UI"}), (1 << 15) | (1 << 5));
  EXPECT_EQ(LayerMask::LayerToName(15), "Ground");
  // Built-in layers cannot be renamed, and an index must fit the 32 bits of a mask, so 32 is
  // refused as well.
  EXPECT_THROW(LayerMask::SetLayerName(4, "Lava"), engine::ArgumentException);
  EXPECT_THROW(LayerMask::SetLayerName(32, "Far"), engine::ArgumentException);
  // Layer 31's bit is the sign bit.
  LayerMask::SetLayerName(31, "Top");
  EXPECT_EQ(LayerMask::GetMask({"Top"}), static_cast<std::int32_t>(0x80000000u));
}

// Schedules a batch in Update and reads it in LateUpdate, as game code does.
class BatchCaster : public engine::Component {
  KX_COMPONENT(BatchCaster)
 public:
  // The test fills both arrays before the frame runs. Whether an array is still created decides if
  // Update and LateUpdate have work to do.
  engine::NativeArray<engine::RaycastCommand> commands;
  engine::NativeArray<RaycastHit> results;
  engine::JobHandle handle;
  // These two flags start at the values that would fail the test, so it cannot pass if the
  // callbacks do not run.
  bool completedInUpdate = true;
  bool completedInLateUpdate = false;
  std::vector<float> distances;

  void Update() override {
    // The array is disposed below after scheduling, so a later frame does not schedule the batch
    // again.
    if (!commands.IsCreated()) return;
    handle = engine::RaycastCommand::ScheduleBatch(commands, results, 1);
    // Read straight after scheduling: neither the handle nor the first result may show that the
    // job has run.
    completedInUpdate = handle.IsCompleted() || results[0].HasHit();
    commands.Dispose();  // the job keeps its own hold on the arrays
  }
  void LateUpdate() override {
    if (!results.IsCreated()) return;
    // The handle is only queried, not completed, so true here means the frame itself ran the job
    // between the two callbacks.
    completedInLateUpdate = handle.IsCompleted();
    for (int i = 0; i < results.Length(); ++i) {
      // Stores -1 for a miss, a value no hit distance can have.
      distances.push_back(results[i].HasHit() ? results[i].distance : -1.0f);
    }
    results.Dispose();
  }
};

TEST_F(PhysicsTest, BatchedRaycastsCompleteInTheFramesJobPhase) {
  Sphere({0, 0, 5}, 1);
  Box({3, 0, 0}, {}, Vector3::One());
  auto* caster = kxtest::Make<BatchCaster>("caster");
  // The expected distances are 5 - 1 = 4 for the sphere, 3 - 0.5 = 2.5 for the box, a miss
  // upwards, and a miss for the last ray, whose limit of 3 ends before the sphere at 4.
  caster->commands = engine::NativeArray<engine::RaycastCommand>(std::vector<engine::RaycastCommand>{
      {{0, 0, 0}, {0, 0, 1}},
      {{0, 0, 0}, {1, 0, 0}},
      {{0, 0, 0}, {0, 1, 0}},
      {{0, 0, 0}, {0, 0, 1}, 3.0f},
  });
  // One result slot for each of the four commands, which do not ask for several hits.
  caster->results = engine::NativeArray<RaycastHit>(4);
  kxtest::Frame();
  EXPECT_FALSE(caster->completedInUpdate);
  EXPECT_TRUE(caster->completedInLateUpdate);
  EXPECT_EQ(caster->distances, (std::vector<float>{4.0f, 2.5f, -1.0f, -1.0f}));
  // Nothing may remain queued once the frame is over.
  EXPECT_EQ(engine::JobHandle::PendingCount(), 0);
}

TEST_F(PhysicsTest, BatchedRaycastsCanBeCompletedEarlyAndReportSeveralHits) {
  Sphere({0, 0, 5}, 1);
  Sphere({0, 0, 9}, 1);
  engine::NativeArray<engine::RaycastCommand> commands(std::vector<engine::RaycastCommand>{
      {{0, 0, 0}, {0, 0, 1}, engine::Mathf::Infinity, Physics::kDefaultRaycastLayers, 3}});
  // The last number in the command allows 3 hits, so one command needs 1 * 3 result slots.
  engine::NativeArray<RaycastHit> results(3);
  engine::JobHandle handle = engine::RaycastCommand::ScheduleBatch(commands, results, 1);
  EXPECT_FALSE(handle.IsCompleted());
  EXPECT_FALSE(results[0].HasHit());
  // Runs the job now instead of waiting for the frame, and the results can be read as soon as it
  // returns.
  handle.Complete();
  EXPECT_TRUE(handle.IsCompleted());
  EXPECT_NEAR(results[0].distance, 4.0f, 1e-5f);
  EXPECT_NEAR(results[1].distance, 8.0f, 1e-5f);
  EXPECT_FALSE(results[2].HasHit());  // the end marker
  // Completed jobs do not run again in the frame.
  results[0] = RaycastHit();
  kxtest::Frame();
  // The slot was cleared after completion, so a second run in this frame would have filled it
  // again.
  EXPECT_FALSE(results[0].HasHit());

  engine::NativeArray<RaycastHit> small(2);
  // Two slots cannot hold 1 * 3 hits. The mismatch is reported when scheduling, before a job could
  // write past the end.
  EXPECT_THROW(engine::RaycastCommand::ScheduleBatch(commands, small, 1), engine::ArgumentException);
  EXPECT_THROW(small[2], engine::IndexOutOfRangeException);
}

TEST_F(PhysicsTest, JobsRunAfterWhatTheyDependOnAndLaterJobsWaitForTheNextFrame) {
  // The jobs capture this by reference, so they have to run before the test returns.
  std::vector<std::string> order;
  engine::JobHandle a = engine::JobHandle::Schedule([&] { order.push_back("a"); });
  engine::JobHandle b = engine::JobHandle::Schedule([&] {
    order.push_back("b");
    // Scheduled while the phase runs: next frame.
    engine::JobHandle::Schedule([&] { order.push_back("c"); });
  }, a);
  // Completing b must first run a, which it depends on. The job for c is queued while b runs and
  // is therefore not yet in the list.
  b.Complete();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_TRUE(a.IsCompleted());
  kxtest::Frame();
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));

  // A failing job is logged and the others still run.
  engine::JobHandle::Schedule([] { throw engine::InvalidOperationException("job failed"); });
  // Queued after the job that throws, so its entry shows that the exception did not stop the
  // phase.
  engine::JobHandle::Schedule([&] { order.push_back("d"); });
  kxtest::Frame();
  EXPECT_EQ(order.back(), "d");
  EXPECT_TRUE(log.Contains("job failed"));
}

TEST_F(PhysicsTest, CollidersAreRegisteredByNameWithTheirShapeFields) {
  engine::GameObject* go = engine::GameObject::Create("c");
  // Adding by name returns a base pointer, so the cast also checks that the name produced the
  // right type.
  auto* box = dynamic_cast<BoxCollider*>(go->AddComponent("BoxCollider"));
  ASSERT_NE(box, nullptr);
  // Fields are set by name from loosely typed values: a list of three floats becomes the size
  // vector. True means the field was accepted.
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*box, "size", std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(engine::ComponentRegistry::SetField(*box, "isTrigger", true));
  EXPECT_TRUE(VectorNear(box->GetSize(), {1, 2, 3}, 0));
  EXPECT_TRUE(box->GetIsTrigger());
  auto* capsule = dynamic_cast<engine::CapsuleCollider*>(go->AddComponent("CapsuleCollider"));
  ASSERT_NE(capsule, nullptr);
  // 3 is out of range for the capsule's axis. The exception has to pass through SetField to the
  // caller rather than be swallowed there.
  EXPECT_THROW(engine::ComponentRegistry::SetField(*capsule, "direction", 3.0), engine::ArgumentOutOfRangeException);
  EXPECT_NE(go->AddComponent("PlaneCollider"), nullptr);
  EXPECT_NE(go->AddComponent("SphereCollider"), nullptr);
}

}  // namespace
