// Scripts using cameras, materials, physics and the screen through the default binder.

#include <gtest/gtest.h>

#include "ScriptTestSupport.h"

#include <memory>
#include <string>

#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/core/GameObject.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/physics/Physics.h"
#include "engine/render/Screen.h"
#include "engine/core/Transform.h"
#include "script/binding/LuaEnv.h"
#include "support/TestSupport.h"

namespace {

// Runs Lua scripts against the engine's cameras, physics, materials, meshes and screen, then
// checks the outcome with small expressions evaluated in the same environment. Each test first
// builds its scene in a script and leaves the results in Lua globals, which the later checks read.
// The expected numbers follow from simple geometry, and identity is checked with rawequal where a
// binding must return the same object and not an equal copy. Failures are checked too, as Lua
// errors caught by ErrorOf.
class RenderEngineBindingsTest : public scripttest::SystemScriptTest {};

// The camera stays at the origin looking along +z, so a point at (0, 0, 10) lies on its axis and
// projects to the middle of its viewport. The screen is 1136 by 640 and the rect takes the left
// half, 568 by 640, whose middle is (284, 320).
TEST_F(RenderEngineBindingsTest, ScriptsFindTheMainCameraAndConvertPoints) {
  Run(R"(
    go = GameObject.New('Main Camera')
    go.tag = 'MainCamera'
    cam = go:AddComponent('Camera')
    cam.fieldOfView = 60
    cam.rect = Rect(0, 0, 0.5, 1)
    p = Camera.main:WorldToScreenPoint(Vector3(0, 0, 10))
    back = cam:ScreenToWorldPoint(p)
    ray = cam:ScreenPointToRay(Vector3(284, 320, 0))
  )");
  EXPECT_TRUE(Eval<bool>("rawequal(Camera.main, cam)"));
  EXPECT_NEAR(Eval<float>("p.x"), 284.0f, 1e-3f);
  EXPECT_NEAR(Eval<float>("p.y"), 320.0f, 1e-3f);
  // Screen points keep the depth in z, which is why converting p back returns 10 and not a point
  // on the near plane.
  EXPECT_NEAR(Eval<float>("back.z"), 10.0f, 1e-3f);
  EXPECT_NEAR(Eval<float>("ray.direction.z"), 1.0f, 1e-5f);
  EXPECT_NEAR(Eval<float>("cam.pixelRect.width"), 568.0f, 1e-3f);
  // The count takes in every enabled camera, so this also needs no camera left over from another
  // test.
  EXPECT_EQ(Eval<int>("#Camera.allCameras"), 1);
  Run("cam.enabled = false");
  // A disabled camera is skipped even though its object still has the MainCamera tag.
  EXPECT_TRUE(Eval<bool>("Camera.main == nil"));
  EXPECT_EQ(Eval<int>("Screen.width"), 1136);
  // This must come after the checks above, since the pixel values there rest on the initial width
  // of 1136.
  Run("Screen.SetResolution(1387, 640, true)");
  EXPECT_EQ(engine::Screen::GetWidth(), 1387);
  EXPECT_EQ(Eval<int>("Screen.currentResolution.width"), 1387);
}

// Lua has no out parameters, so Raycast returns the flag first and the hit second. The steps in
// the script are ordered: the first two casts run while the box is on its initial layer, and only
// then is it moved to Water for the masked cast.
TEST_F(RenderEngineBindingsTest, RaycastsReturnTheHitAsASecondResult) {
  Run(R"(
    target = GameObject.New('target')
    target.transform.position = Vector3(0, 0, 10)
    box = target:AddComponent('BoxCollider')
    box.size = Vector3(2, 2, 2)
    ok, hit = Physics.Raycast(Ray(Vector3(0, 0, 0), Vector3(0, 0, 1)))
    okFar, hitFar = Physics.Raycast(Vector3(0, 0, 0), Vector3(0, 0, 1), 5)
    target.layer = LayerMask.NameToLayer('Water')
    okMasked = Physics.Raycast(Ray(Vector3.zero, Vector3.forward), 100, LayerMask.GetMask('Default', 'UI'))
    all = Physics.RaycastAll(Ray(Vector3.zero, Vector3.forward), 100, Physics.AllLayers)
  )");
  EXPECT_TRUE(Eval<bool>("ok"));
  // The box is centred at z = 10 with size 2, so its near face is at 10 - 1 = 9.
  EXPECT_NEAR(Eval<float>("hit.distance"), 9.0f, 1e-5f);
  EXPECT_TRUE(Eval<bool>("rawequal(hit.transform, target.transform)"));
  EXPECT_TRUE(Eval<bool>("rawequal(hit.collider, box)"));
  EXPECT_FALSE(Eval<bool>("okFar"));
  // With a limit of 5 the cast stops short of the face at 9. A miss still returns a hit value, not
  // nil, so scripts can read its collider and find nil.
  EXPECT_TRUE(Eval<bool>("hitFar.collider == nil"));
  // The mask holds only Default and UI while the box is now on Water, so this cast misses; the
  // cast over AllLayers at the same distance finds it.
  EXPECT_FALSE(Eval<bool>("okMasked"));
  EXPECT_EQ(Eval<int>("#all"), 1);
  // Water is layer 4 and UI is layer 5, so the mask is 16 + 32 = 48: bits, not layer numbers.
  EXPECT_EQ(Eval<int>("LayerMask.GetMask('Water', 'UI')"), (1 << 4) | (1 << 5));
}

// Reading material gives the renderer its own copy and puts it in place of the shared one, so a's
// changes do not reach b. The final SetInt on the shared material is placed after that first read
// on purpose: it shows that the copy is taken once and does not follow later edits.
TEST_F(RenderEngineBindingsTest, RendererMaterialIsTheRenderersOwnCopy) {
  Run(R"(
    shared = Material.New('Standard')
    a = GameObject.New('a'):AddComponent('MeshRenderer')
    b = GameObject.New('b'):AddComponent('MeshRenderer')
    a.sharedMaterial = shared
    b.sharedMaterial = shared
    a.material.color = Color(0.5, 0.5, 0.5, 1)
    a.material:EnableKeyword('SELECT')
    id = Shader.PropertyToID('_ShaderType')
    shared:SetInt(id, 3)
  )");
  EXPECT_FALSE(Eval<bool>("rawequal(a.material, shared)"));
  // After the copy, sharedMaterial on a also returns the copy; only b still points at the
  // original.
  EXPECT_TRUE(Eval<bool>("rawequal(a.material, a.sharedMaterial)"));
  EXPECT_TRUE(Eval<bool>("rawequal(b.sharedMaterial, shared)"));
  EXPECT_FLOAT_EQ(Eval<float>("a.material.color.r"), 0.5f);
  EXPECT_FLOAT_EQ(Eval<float>("shared.color.r"), 1.0f);
  EXPECT_TRUE(Eval<bool>("a.material:IsKeywordEnabled('SELECT')"));
  EXPECT_FALSE(Eval<bool>("shared:IsKeywordEnabled('SELECT')"));
  // The value was set through the numeric id and is read here by name, so both forms must lead to
  // the same property.
  EXPECT_EQ(Eval<int>("shared:GetInt('_ShaderType')"), 3);
  EXPECT_EQ(Eval<int>("a.material:GetInt(id)"), 0);  // copied before the change
}

// Vertices are assigned before triangles because the indices refer to them. The bounds are read
// without an explicit recalculation and must already span the vertices, from y = 0 to y = 1.
TEST_F(RenderEngineBindingsTest, MeshesAndLinesFromScripts) {
  Run(R"(
    mesh = Mesh.New()
    mesh.vertices = { Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(1, 0, 0) }
    mesh.triangles = { 0, 1, 2 }
    line = GameObject.New('line'):AddComponent('LineRenderer')
    line.positionCount = 3
    line:SetPosition(2, Vector3(5, 0, 0))
  )");
  EXPECT_EQ(Eval<int>("mesh.vertexCount"), 3);
  EXPECT_FLOAT_EQ(Eval<float>("mesh.bounds.size.y"), 1.0f);
  EXPECT_FLOAT_EQ(Eval<float>("line:GetPosition(2).x"), 5.0f);
  // Three vertices allow indices 0 to 2, so 7 must raise an error; likewise a line with three
  // positions has no index 3. Only the presence of an error is checked, not its wording.
  EXPECT_NE(ErrorOf("mesh.triangles = { 0, 1, 7 }"), "");
  EXPECT_NE(ErrorOf("line:SetPosition(3, Vector3.zero)"), "");
}

// Covers results that do not map directly onto one Lua value: a flag with a distance, and raw
// image bytes returned as a Lua string, which may hold any byte, zeros included.
TEST_F(RenderEngineBindingsTest, OutParametersAndBytesComeBackAsResults) {
  Run(R"(
    b = Bounds(Vector3(0, 0, 5), Vector3(2, 2, 2))
    hitBox, distance = b:IntersectRay(Ray(Vector3.zero, Vector3.forward))
    png = Texture2D.New(2, 2):EncodeToPNG()
  )");
  EXPECT_TRUE(Eval<bool>("hitBox"));
  // The box is centred at z = 5 with size 2 and so spans 4 to 6; a ray from the origin along +z
  // enters it at 4.
  EXPECT_FLOAT_EQ(Eval<float>("distance"), 4.0f);
  // A PNG file begins with one non-text byte followed by the letters PNG. Lua counts from 1, so
  // those letters are characters 2 to 4.
  EXPECT_EQ(Eval<std::string>("png:sub(2, 4)"), "PNG");
  // A failed write has to surface as a script error. Only part of the message is matched, so the
  // text around it may change.
  EXPECT_NE(ErrorOf("ScreenCapture.CaptureScreenshot('/nonexistent-dir/x/shot.jpg')").find("Could not open file"),
            std::string::npos);
}

}  // namespace
