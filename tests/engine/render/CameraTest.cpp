// Cameras: projection and the screen/viewport/world conversions, viewport rects, the main camera.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "MathTestSupport.h"
#include "RenderTestSupport.h"
#include "engine/render/Camera.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/math/Quaternion.h"
#include "engine/render/RenderTexture.h"

namespace {

using engine::Camera;
using engine::Quaternion;
using engine::Rect;
using engine::Vector3;
using kxtest::VectorNear;

// Checks how a camera turns world points into screen pixels and viewport fractions and back, and
// which camera counts as the main one. The tests build their cameras, mostly through MakeCamera,
// change settings, and compare the results with positions worked out by hand from tangents and
// aspect ratios. The expected pixels assume a 1136x640 screen with its origin at the bottom left,
// and a 60 degree vertical view unless a test sets another. Screen and viewport points carry the
// depth in world units as z, so a result can be fed straight into the opposite conversion.
constexpr float kPi = 3.14159265358979f;
float Tan(float degrees) { return std::tan(degrees * kPi / 180.0f); }

class CameraTest : public kxtest::RenderTest {
 protected:
  // With no arguments the camera sits at the origin looking along +z, so world x, y and z are
  // already its right, up and depth offsets. Angles are in degrees.
  Camera* MakeCamera(const Vector3& position = {}, const Vector3& euler = {}) {
    Camera* cam = kxtest::Make<Camera>("Camera", position);
    cam->GetTransform()->SetEulerAngles(euler);
    return cam;
  }
};

TEST_F(CameraTest, PointsOnTheAxisAndAtTheFrustumEdgesMapToTheScreenCentreAndEdges) {
  Camera* cam = MakeCamera();  // 1136x640, 60 degrees vertical
  const float d = 10.0f;
  // Half the vertical view angle gives the half height: 10 * tan(30) is about 5.774, and times the
  // aspect 1.775 the half width is about 10.248. A point at these offsets lies exactly on the
  // frustum edge.
  const float halfH = d * Tan(30.0f);
  const float halfW = halfH * 1136.0f / 640.0f;
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint({0, 0, d}), {568, 320, d}, 1e-3f));
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint({0, halfH, d}), {568, 640, d}, 1e-2f));
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint({-halfW, -halfH, d}), {0, 0, d}, 1e-2f));
  EXPECT_TRUE(VectorNear(cam->WorldToViewportPoint({halfW, 0, d}), {1, 0.5f, d}, 1e-5f));

  // Moved and turned: a point straight ahead still lands on the centre, z is the distance.
  cam->GetTransform()->SetPosition({3, -2, 7});
  // Pitch and yaw together catch a wrong rotation order or a missing translation, which the
  // unturned camera at the origin would hide.
  cam->GetTransform()->SetEulerAngles({20, 135, 0});
  const Vector3 ahead = cam->GetTransform()->GetPosition() + cam->GetTransform()->GetForward() * 25.0f;
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint(ahead), {568, 320, 25}, 1e-2f));
}

TEST_F(CameraTest, WorldIsLeftHandedWithYUpOnScreen) {
  // Looking along +x, world +z lies to the camera's left and world +y up.
  Camera* cam = MakeCamera({}, {0, 90, 0});
  // At yaw 90 the camera's right is world -z, so z = 2 is two units to the left. At depth 10 that
  // is 0.2 / tan(30) * 320, about 111 pixels, giving x near 457.
  const Vector3 left = cam->WorldToScreenPoint({10, 0, 2});
  const Vector3 up = cam->WorldToScreenPoint({10, 2, 0});
  EXPECT_LT(left.x, 568.0f);
  EXPECT_NEAR(left.y, 320.0f, 1e-3f);
  EXPECT_GT(up.y, 320.0f);
  EXPECT_NEAR(up.x, 568.0f, 1e-3f);
  // Behind the camera: negative depth.
  EXPECT_LT(cam->WorldToScreenPoint({-5, 0, 0}).z, 0.0f);
}

TEST_F(CameraTest, DepthIsDistanceAlongTheForwardAxisNotAlongTheLineOfSight) {
  Camera* cam = MakeCamera();
  // The point is 13 units from the camera (16 + 9 + 144 = 169) but 12 along the forward axis, so
  // the two readings of depth cannot be confused.
  EXPECT_NEAR(cam->WorldToViewportPoint({4, 3, 12}).z, 12.0f, 1e-5f);
  cam->SetOrthographic(true);
  EXPECT_NEAR(cam->WorldToViewportPoint({4, 3, 12}).z, 12.0f, 1e-5f);
}

TEST_F(CameraTest, OrthographicMapsTheViewBoxOntoTheViewport) {
  Camera* cam = MakeCamera({1, 2, -10});
  cam->SetOrthographic(true);
  cam->SetOrthographicSize(4.0f);
  // The orthographic size is half the view height: 4 means 8 units over 640 pixels, or 80 pixels
  // per unit, and a half width of 7.1. World z = 30 seen from z = -10 gives depth 40.
  const float halfW = 4.0f * 1136.0f / 640.0f;
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint({1 + halfW, 2 + 4, 30}), {1136, 640, 40}, 1e-2f));
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint({1, 2, 0}), {568, 320, 10}, 1e-3f));
  // Distance does not shrink anything.
  EXPECT_NEAR(cam->WorldToScreenPoint({1 + 2, 2, 5}).x, cam->WorldToScreenPoint({1 + 2, 2, 500}).x, 1e-2f);
}

struct RoundTripCase {
  // Becomes the suffix of the generated test name, so it must be unique among the cases and hold
  // only letters, digits and underscores.
  const char* name;
  bool orthographic;
  Rect rect;
  Vector3 position;
  Vector3 euler;
};

class CameraRoundTrip : public CameraTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Runs once per case with a fresh fixture. World points go out and back first, then screen points
// go in and out, so an error in either direction shows up.
TEST_P(CameraRoundTrip, WorldScreenAndViewportConversionsInvertEachOther) {
  const RoundTripCase& c = GetParam();
  Camera* cam = MakeCamera(c.position, c.euler);
  cam->SetOrthographic(c.orthographic);
  cam->SetRect(c.rect);
  const Vector3 forward = cam->GetTransform()->GetForward();
  const Vector3 right = cam->GetTransform()->GetRight();
  const Vector3 up = cam->GetTransform()->GetUp();
  for (float depth : {0.5f, 3.0f, 40.0f, 700.0f}) {
    // The sideways offsets are slopes, multiplied by the depth below. In perspective, a slope
    // therefore keeps its place on screen at all four depths, and 0.45 stays inside the 60 degree
    // view because tan(30) is about 0.577.
    for (const Vector3& side : {Vector3(0, 0, 0), Vector3(0.3f, -0.2f, 0), Vector3(-0.5f, 0.45f, 0)}) {
      const Vector3 world = c.position + forward * depth + right * (side.x * depth) + up * (side.y * depth);
      // Float error grows with distance, so the tolerance does too: about 0.0002 at depth 0.5 and
      // 0.014 at depth 700.
      const float tol = 2e-5f * (10.0f + depth);
      const Vector3 screen = cam->WorldToScreenPoint(world);
      EXPECT_TRUE(VectorNear(cam->ScreenToWorldPoint(screen), world, tol)) << "depth " << depth;
      const Vector3 viewport = cam->WorldToViewportPoint(world);
      EXPECT_TRUE(VectorNear(cam->ViewportToWorldPoint(viewport), world, tol)) << "depth " << depth;
      // Viewport to screen needs no world point, so this ties the two coordinate systems together
      // directly.
      EXPECT_TRUE(VectorNear(cam->ViewportToScreenPoint(viewport), screen, 1e-3f));
    }
  }
  // And from the screen side: pixels stay pixels.
  for (const Vector3& screen : {Vector3(0, 0, 5), Vector3(1136, 640, 50), Vector3(100, 600, 0.9f)}) {
    // With an off-centre rect some of these pixels lie outside the camera's own area:
    // PerspectiveOffCentre covers x 284 to 852 and y 64 to 448. The conversions must extrapolate
    // there and not clamp.
    EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint(cam->ScreenToWorldPoint(screen)), screen, 2e-3f));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CameraRoundTrip,
    ::testing::Values(
        RoundTripCase{"PerspectiveFull", false, {0, 0, 1, 1}, {0, 0, 0}, {0, 0, 0}},
        RoundTripCase{"PerspectiveTurned", false, {0, 0, 1, 1}, {5, 3, -8}, {15, 230, 10}},
        RoundTripCase{"PerspectiveOffCentre", false, {0.25f, 0.1f, 0.5f, 0.6f}, {-2, 1, 4}, {-30, 45, 0}},
        RoundTripCase{"OrthographicFull", true, {0, 0, 1, 1}, {0, 10, 0}, {90, 0, 0}},
        RoundTripCase{"OrthographicOffCentre", true, {0.6f, 0.5f, 0.4f, 0.5f}, {7, -3, 2}, {10, 300, 5}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) { return std::string(info.param.name); });

TEST_F(CameraTest, ViewportRectPlacesTheCentreAndScalesThePixelRect) {
  Camera* cam = MakeCamera();
  // The rect is in fractions of the target: x 0.5 * 1136 = 568, y 0.25 * 640 = 160, size 568x320.
  // The centre is then at 568 + 284 = 852 and 160 + 160 = 320.
  cam->SetRect({0.5f, 0.25f, 0.5f, 0.5f});
  EXPECT_EQ(cam->GetPixelRect(), Rect(568, 160, 568, 320));
  EXPECT_FLOAT_EQ(cam->GetAspect(), 568.0f / 320.0f);
  EXPECT_TRUE(VectorNear(cam->WorldToScreenPoint({0, 0, 10}), {852, 320, 10}, 1e-3f));
  // Viewport coordinates are relative to the camera's own rect, so the centre stays at 0.5
  // wherever the rect is placed.
  EXPECT_TRUE(VectorNear(cam->WorldToViewportPoint({0, 0, 10}), {0.5f, 0.5f, 10}, 1e-6f));
  // A set aspect wins until reset.
  cam->SetAspect(2.0f);
  EXPECT_FLOAT_EQ(cam->GetAspect(), 2.0f);
  cam->ResetAspect();
  EXPECT_FLOAT_EQ(cam->GetAspect(), 568.0f / 320.0f);
}

TEST_F(CameraTest, ViewportRectIsClampedToTheTarget) {
  struct Case {
    Rect in, out;
  };
  // The edges are clamped, not the origin and size separately: x from -0.5 to 0.5 becomes 0 to
  // 0.5, so the width halves. A rect wholly outside, or one with a negative size, collapses to
  // zero in that direction.
  const Case cases[] = {
      {{0, 0, 1, 1}, {0, 0, 1, 1}},
      {{-0.5f, 0, 1, 1}, {0, 0, 0.5f, 1}},
      {{0.5f, 0.5f, 1, 1}, {0.5f, 0.5f, 0.5f, 0.5f}},
      {{2, -3, 1, 1}, {1, 0, 0, 0}},
      {{0.2f, 0.3f, -0.1f, 0.2f}, {0.2f, 0.3f, 0, 0.2f}},
  };
  Camera* cam = MakeCamera();
  for (const Case& c : cases) {
    cam->SetRect(c.in);
    const Rect r = cam->GetRect();
    EXPECT_NEAR(r.x, c.out.x, 1e-6f);
    EXPECT_NEAR(r.y, c.out.y, 1e-6f);
    EXPECT_NEAR(r.width, c.out.width, 1e-6f);
    EXPECT_NEAR(r.height, c.out.height, 1e-6f);
  }
  cam->SetPixelRect({100, 40, 284, 160});
  EXPECT_EQ(cam->GetPixelRect(), Rect(100, 40, 284, 160));
}

TEST_F(CameraTest, PixelRectFollowsTheScreenOrTheTargetTexture) {
  Camera* cam = MakeCamera();
  // The rect is kept as fractions, so the same half width gives 400 pixels on an 800 wide screen
  // and 128 on a 256 wide texture, with no further SetRect.
  cam->SetRect({0, 0, 0.5f, 1});
  engine::Screen::SetSize(800, 600);
  EXPECT_EQ(cam->GetPixelRect(), Rect(0, 0, 400, 600));
  auto* target = engine::Object::New<engine::RenderTexture>(256, 128);
  cam->SetTargetTexture(target);
  EXPECT_EQ(cam->GetPixelRect(), Rect(0, 0, 128, 128));
  EXPECT_EQ(cam->GetPixelWidth(), 128);
  EXPECT_FLOAT_EQ(cam->GetAspect(), 1.0f);
  // The camera must notice that its target is gone and fall back to the screen; no call clears the
  // target first.
  engine::Object::DestroyImmediate(target);
  EXPECT_EQ(cam->GetPixelRect(), Rect(0, 0, 400, 600));
}

TEST_F(CameraTest, RaysThroughScreenCornersRunAlongTheFrustumEdges) {
  Camera* cam = MakeCamera({1, 2, 3}, {0, 90, 0});  // looking along +x
  // At depth 1 the frustum reaches tanV up and tanH sideways, about 0.577 and 1.025, so each
  // corner direction is built from those two slopes and the signs in sx and sy.
  const float tanV = Tan(30.0f), tanH = tanV * 1136.0f / 640.0f;
  struct Corner {
    Vector3 screen;
    float sx, sy;  // -1 or 1: which side
  };
  for (const Corner& c : {Corner{{0, 0, 0}, -1, -1}, Corner{{1136, 0, 0}, 1, -1},
                          Corner{{0, 640, 0}, -1, 1}, Corner{{1136, 640, 0}, 1, 1}}) {
    const engine::Ray ray = cam->ScreenPointToRay(c.screen);
    // Camera right is world -z, up is +y, forward +x.
    const Vector3 expected = Vector3(1, c.sy * tanV, -c.sx * tanH).Normalized();
    EXPECT_TRUE(VectorNear(ray.direction, expected, 1e-5f));
    // Starts on the near plane.
    EXPECT_NEAR(Vector3::Dot(ray.origin - Vector3(1, 2, 3), Vector3(1, 0, 0)), cam->GetNearClipPlane(), 1e-5f);
    // Projecting a point far along the ray must land on the pixel it came from. The looser 0.05
    // pixel tolerance allows for float error built up over both steps.
    const Vector3 back = cam->WorldToScreenPoint(ray.GetPoint(50));
    EXPECT_NEAR(back.x, c.screen.x, 0.05f);
    EXPECT_NEAR(back.y, c.screen.y, 0.05f);
  }
  const engine::Ray centre = cam->ViewportPointToRay({0.5f, 0.5f, 0});
  EXPECT_TRUE(VectorNear(centre.direction, {1, 0, 0}, 1e-6f));
}

TEST_F(CameraTest, OrthographicRaysAreParallelAndStartOnTheNearPlane) {
  // Pitch 90 turns forward to world -y while right stays +x. Rays therefore differ only in origin:
  // the screen corners map to x = -8.875 and 8.875, at the near plane 0.3 below the camera, y =
  // 9.7.
  Camera* cam = MakeCamera({0, 10, 0}, {90, 0, 0});  // looking down
  cam->SetOrthographic(true);
  cam->SetOrthographicSize(5.0f);
  const engine::Ray a = cam->ScreenPointToRay({0, 0, 0});
  const engine::Ray b = cam->ScreenPointToRay({1136, 640, 0});
  EXPECT_TRUE(VectorNear(a.direction, {0, -1, 0}, 1e-6f));
  EXPECT_TRUE(VectorNear(b.direction, {0, -1, 0}, 1e-6f));
  const float halfW = 5.0f * 1136.0f / 640.0f;
  // Looking down, the camera's up is world +z.
  EXPECT_TRUE(VectorNear(a.origin, {-halfW, 10 - 0.3f, -5}, 1e-4f));
  EXPECT_TRUE(VectorNear(b.origin, {halfW, 10 - 0.3f, 5}, 1e-4f));
}

TEST_F(CameraTest, ProjectionMatrixIsTheStandardOneUnlessSet) {
  Camera* cam = MakeCamera();
  cam->SetFieldOfView(45.0f);
  cam->SetNearClipPlane(0.5f);
  cam->SetFarClipPlane(200.0f);
  EXPECT_TRUE(kxtest::MatrixNear(cam->GetProjectionMatrix(),
                                 engine::Matrix4x4::Perspective(45.0f, 1136.0f / 640.0f, 0.5f, 200.0f), 1e-6f));
  // The near and far planes map to -1 and +1 in clip depth.
  const engine::Matrix4x4 vp = cam->GetProjectionMatrix() * cam->GetWorldToCameraMatrix();
  // The camera is unturned at the origin, so world z = 0.5 and z = 200 lie exactly on the near and
  // far planes. Clip coordinates need the division by w before they can be compared.
  const engine::Vector4 n = vp * engine::Vector4(0, 0, 0.5f, 1);
  const engine::Vector4 f = vp * engine::Vector4(0, 0, 200.0f, 1);
  EXPECT_NEAR(n.z / n.w, -1.0f, 1e-5f);
  EXPECT_NEAR(f.z / f.w, 1.0f, 1e-4f);

  // A set matrix is used by the conversions: here an orthographic one on a perspective camera.
  cam->SetProjectionMatrix(engine::Matrix4x4::Ortho(-10, 10, -5, 5, 0.5f, 200.0f));
  EXPECT_TRUE(VectorNear(cam->WorldToViewportPoint({10, 5, 50}), {1, 1, 50}, 1e-5f));
  // The way back must use the set matrix as well; with the field of view still in use, x and y
  // would come out at other values.
  EXPECT_TRUE(VectorNear(cam->ViewportToWorldPoint({1, 1, 50}), {10, 5, 50}, 1e-3f));
  cam->ResetProjectionMatrix();
  EXPECT_NEAR(cam->WorldToViewportPoint({10, 5, 50}).x,
              0.5f + 10.0f / (2.0f * 50.0f * Tan(22.5f) * 1136.0f / 640.0f), 1e-5f);
}

TEST_F(CameraTest, ViewMatrixIgnoresScaleAndFlipsZ) {
  Camera* cam = MakeCamera({0, 0, -5});
  // The camera looks along -z in view space, so a point 5 units ahead gets z = -5. If the scale
  // leaked in, x would come out as 0.5 instead of 1.
  cam->GetTransform()->SetLocalScale({2, 3, 4});
  const Vector3 view = cam->GetWorldToCameraMatrix().MultiplyPoint3x4({1, 1, 0});
  EXPECT_TRUE(VectorNear(view, {1, 1, -5}, 1e-6f));
  EXPECT_TRUE(VectorNear(cam->GetCameraToWorldMatrix().MultiplyPoint3x4(view), {1, 1, 0}, 1e-6f));
}

TEST_F(CameraTest, MainIsTheFirstEnabledTaggedCameraOnAnActiveObject) {
  EXPECT_EQ(Camera::GetMain(), nullptr);
  // Carries no tag, so it shows up in the list of all cameras but can never be the main one, even
  // though it was made first.
  Camera* plain = MakeCamera();
  Camera* first = MakeCamera();
  Camera* second = MakeCamera();
  first->GetGameObject()->SetTag("MainCamera");
  second->GetGameObject()->SetTag("MainCamera");
  EXPECT_EQ(Camera::GetMain(), first);

  first->SetEnabled(false);
  EXPECT_EQ(Camera::GetMain(), second);
  second->GetGameObject()->SetActive(false);
  EXPECT_EQ(Camera::GetMain(), nullptr);
  // Switching off the component and deactivating its object both take a camera out of the list,
  // not just out of the search for the main one.
  EXPECT_EQ(Camera::GetAllCameras(), std::vector<Camera*>{plain});
  EXPECT_EQ(Camera::GetAllCamerasCount(), 1);

  first->SetEnabled(true);
  second->GetGameObject()->SetActive(true);
  // Both cameras regain their places after the untagged one. They are switched on in the order
  // they were made, so creation order and enabling order give the same list here.
  EXPECT_EQ(Camera::GetAllCameras(), (std::vector<Camera*>{plain, first, second}));
  engine::Object::DestroyImmediate(first->GetGameObject());
  EXPECT_EQ(Camera::GetMain(), second);

  // A clone of the main camera's object is a camera too, later in order.
  engine::GameObject* copy = engine::Object::Instantiate(second->GetGameObject());
  // Destroying the first camera left two, and the clone makes three. The original stays main
  // because it comes before the clone.
  EXPECT_EQ(Camera::GetAllCamerasCount(), 3);
  EXPECT_EQ(Camera::GetMain(), second);
  EXPECT_EQ(Camera::GetAllCameras().back(), copy->GetComponent<Camera>());
}

TEST_F(CameraTest, CullingMaskTellsTheLayersDrawn) {
  Camera* cam = MakeCamera();
  // Despite its name, CullsLayer answers true when the mask includes the layer, meaning it is
  // drawn. A new camera includes both ends of the range, 0 and 31.
  EXPECT_TRUE(cam->CullsLayer(0));
  EXPECT_TRUE(cam->CullsLayer(31));
  cam->SetCullingMask(engine::LayerMask::GetMask({"Default", "UI"}));
  EXPECT_TRUE(cam->CullsLayer(5));
  EXPECT_FALSE(cam->CullsLayer(4));
  // The mask has 32 bits, so layer 32 must be turned away before any shift: shifting a 32-bit
  // value by 32 is undefined in C++.
  EXPECT_FALSE(cam->CullsLayer(32));
}

TEST_F(CameraTest, RegisteredByNameWithSettableFields) {
  engine::GameObject* go = engine::GameObject::Create("Cam");
  // Adding by name yields a base pointer, hence the cast. The assertion after it ends the test
  // before a null result could be dereferenced.
  auto* cam = dynamic_cast<Camera*>(go->AddComponent("Camera"));
  ASSERT_NE(cam, nullptr);
  using engine::ComponentRegistry;
  EXPECT_TRUE(ComponentRegistry::SetField(*cam, "fieldOfView", 40.0));
  EXPECT_TRUE(ComponentRegistry::SetField(*cam, "orthographic", true));
  // Lists fill the fields in order, x, y, width, height, so the 0.4 read back below is the last
  // element. The colour list has only three entries, yet the result must equal full red, alpha
  // included.
  EXPECT_TRUE(ComponentRegistry::SetField(*cam, "rect", std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f}));
  EXPECT_TRUE(ComponentRegistry::SetField(*cam, "backgroundColor", std::vector<float>{1, 0, 0}));
  EXPECT_FLOAT_EQ(cam->GetFieldOfView(), 40.0f);
  EXPECT_TRUE(cam->GetOrthographic());
  EXPECT_FLOAT_EQ(cam->GetRect().height, 0.4f);
  EXPECT_EQ(cam->GetBackgroundColor(), engine::Color::Red());
}

}  // namespace
