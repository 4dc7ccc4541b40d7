// The engine's screen, camera, rendering-state, physics and capture classes as scripts see them.
//
// Queries that fill a hit in place return it as a second result: `local ok, hit =
// Physics.Raycast(ray, 100)`. Renderer.material gives the renderer's own copy (made on first
// read); Renderer.sharedMaterial the material as given.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/Collider.h"
#include "engine/core/GameObject.h"
#include "engine/render/ImageConversion.h"
#include "engine/physics/LayerMask.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/math/Matrix4x4.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/physics/Physics.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/math/Ray.h"
#include "engine/physics/RaycastHit.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/render/ScreenCapture.h"
#include "engine/render/Shader.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/Texture2D.h"
#include "engine/render/TrailRenderer.h"
#include "engine/core/Transform.h"
#include "script/binding/Bind.h"
#include "script/binding/Registrations.h"

namespace kx {

namespace {

using engine::Bounds;
using engine::Camera;
using engine::Color;
using engine::Material;
using engine::Matrix4x4;
using engine::Mesh;
using engine::Physics;
using engine::Ray;
using engine::RaycastHit;
using engine::Rect;
using engine::Renderer;
using engine::Screen;
using engine::Vector2;
using engine::Vector3;
using engine::Vector4;
using lua::Out;
using lua::Pick;

// Stands in for a maxDistance the script left out. Being infinite, it is no smaller than any
// finite distance, so it needs no special case or magic large number in the casts below.
constexpr float kNoLimit = engine::Mathf::Infinity;

// Only an absent distance becomes kNoLimit. A number the script did give goes through as it is:
// 100 stays 100, and 0 stays 0 and does not mean "no limit".
float Distance(const std::optional<float>& d) { return d.value_or(kNoLimit); }
// std::optional keeps "no mask given" apart from a mask of 0. An omitted mask becomes the default
// raycast layers, while an explicit 0 selects no layer bit and is passed on as 0.
std::int32_t Mask(const std::optional<std::int32_t>& m) { return m.value_or(Physics::kDefaultRaycastLayers); }

// Binds the value types first and then the static Screen table that uses them. A property given
// one accessor is read-only for scripts, as width, dpi and safeArea are; one given two, such as
// fullScreen, can also be assigned.
void BindScreen(lua::Binder& binder) {
  using engine::Resolution;
  // A Struct lives in Lua by value, so changing the fields of a Resolution read from
  // Screen.currentResolution alters the script's value and not the display. That property has no
  // setter; Screen.SetResolution is the way to change the mode.
  binder.Struct<Resolution>("Resolution")
      .Ctor<>()
      .Field("width", &Resolution::width)
      .Field("height", &Resolution::height)
      .Field("refreshRate", &Resolution::refreshRate);

  using engine::ScreenOrientation;
  // Each script name is paired by hand with its enumerator. An enumerator added to the C++ enum
  // has no name in Lua until it gets a line here, and renaming a string breaks the scripts that
  // use it, even though the C++ still compiles.
  binder.Enum<ScreenOrientation>("ScreenOrientation")
      .Value("Unknown", ScreenOrientation::Unknown)
      .Value("Portrait", ScreenOrientation::Portrait)
      .Value("PortraitUpsideDown", ScreenOrientation::PortraitUpsideDown)
      .Value("LandscapeLeft", ScreenOrientation::LandscapeLeft)
      .Value("LandscapeRight", ScreenOrientation::LandscapeRight)
      .Value("AutoRotation", ScreenOrientation::AutoRotation);

  // These are plain constants on a static table and not a bound enum, so Screen.sleepTimeout can
  // take either of them or another value of the same type.
  binder.StaticClass("SleepTimeout")
      .Constant("NeverSleep", engine::SleepTimeout::NeverSleep)
      .Constant("SystemSetting", engine::SleepTimeout::SystemSetting);

  // SetResolution is bound once for each argument count: three arguments leave the refresh rate to
  // Screen, and a fourth passes it on. The lambdas spell the two forms out because a function
  // pointer carries no default arguments.
  binder.StaticClass("Screen")
      .StaticProperty("width", &Screen::GetWidth)
      .StaticProperty("height", &Screen::GetHeight)
      .StaticProperty("currentResolution", &Screen::GetCurrentResolution)
      .StaticProperty("dpi", &Screen::GetDpi)
      .StaticProperty("safeArea", &Screen::GetSafeArea)
      .StaticProperty("fullScreen", &Screen::IsFullScreen, &Screen::SetFullScreen)
      .StaticProperty("sleepTimeout", &Screen::GetSleepTimeout, &Screen::SetSleepTimeout)
      .StaticProperty("orientation", &Screen::GetOrientation, &Screen::SetOrientation)
      .StaticMethod("SetResolution", [](int w, int h, bool fullscreen) { Screen::SetResolution(w, h, fullscreen); })
      .Overload([](int w, int h, bool fullscreen, int refreshRate) { Screen::SetResolution(w, h, fullscreen, refreshRate); });
}

// Binds the maths values that the camera, renderer and physics bindings pass around. Pick names
// the exact signature wherever a C++ function is overloaded, since the address of an overloaded
// function is ambiguous by itself; changing such a signature in the engine means changing it here
// as well.
void BindMath(lua::Binder& binder) {
  // The origin is a plain field, but direction is written through SetDirection so that an
  // assignment cannot bypass the setter. Its getter returns a copy: a script that changes one
  // component of the direction it read must assign the whole vector back to the ray.
  binder.Struct<Ray>("Ray")
      .Ctor<>()
      .Ctor<Vector3, Vector3>()
      .Field("origin", &Ray::origin)
      .Property("direction", [](const Ray& r) { return r.direction; }, &Ray::SetDirection)
      .Method("GetPoint", &Ray::GetPoint);

  // Only center and extents are bound as stored fields; size, min and max go through member
  // functions. Encapsulate and Expand choose by argument type: bounds:Expand(2) reaches the float
  // form and bounds:Expand(v), with a Vector3, the vector form. In IntersectRay, Out<1> counts the
  // member function's parameters from zero, without the bounds: the ray is 0 and the distance is
  // 1.
  binder.Struct<Bounds>("Bounds")
      .Ctor<>()
      .Ctor<Vector3, Vector3>()
      .Field("center", &Bounds::center)
      .Field("extents", &Bounds::extents)
      .Property("size", &Bounds::Size, &Bounds::SetSize)
      .Property("min", &Bounds::Min, &Bounds::SetMin)
      .Property("max", &Bounds::Max, &Bounds::SetMax)
      .Method("SetMinMax", &Bounds::SetMinMax)
      .Method("Contains", &Bounds::Contains)
      .Method("Intersects", &Bounds::Intersects)
      .Method("ClosestPoint", &Bounds::ClosestPoint)
      .Method("SqrDistance", &Bounds::SqrDistance)
      .Method("Encapsulate", Pick<void(const Vector3&)>(&Bounds::Encapsulate))
      .Overload(Pick<void(const Bounds&)>(&Bounds::Encapsulate))
      .Method("Expand", Pick<void(float)>(&Bounds::Expand))
      .Overload(Pick<void(const Vector3&)>(&Bounds::Expand))
      // hit, distance = bounds:IntersectRay(ray)
      .Method("IntersectRay", Pick<bool(const Ray&, float&) const>(&Bounds::IntersectRay), Out<1>{});

  // The inverse, transpose and determinant are bound as properties without a setter, so scripts
  // read them without call brackets and cannot assign them. The __mul entry is Lua's name for the
  // * operator. Both of its forms want the matrix on the left: m * n gives the matrix product and
  // m * v transforms a Vector4, while v * m matches neither form here.
  binder.Struct<Matrix4x4>("Matrix4x4")
      .Ctor<>()
      .StaticProperty("identity", &Matrix4x4::Identity)
      .StaticProperty("zero", &Matrix4x4::Zero)
      .Property("inverse", Pick<Matrix4x4() const>(&Matrix4x4::Inverse))
      .Property("transpose", Pick<Matrix4x4() const>(&Matrix4x4::Transpose))
      .Property("determinant", Pick<float() const>(&Matrix4x4::Determinant))
      .Property("isIdentity", &Matrix4x4::IsIdentity)
      .Method("GetColumn", &Matrix4x4::GetColumn)
      .Method("GetRow", &Matrix4x4::GetRow)
      .Method("SetColumn", &Matrix4x4::SetColumn)
      .Method("SetRow", &Matrix4x4::SetRow)
      .Method("MultiplyPoint", &Matrix4x4::MultiplyPoint)
      .Method("MultiplyPoint3x4", &Matrix4x4::MultiplyPoint3x4)
      .Method("MultiplyVector", &Matrix4x4::MultiplyVector)
      .Method("__mul", [](const Matrix4x4& a, const Matrix4x4& b) { return a * b; })
      .Overload([](const Matrix4x4& a, const Vector4& v) { return a * v; })
      .StaticMethod("TRS", &Matrix4x4::TRS)
      .StaticMethod("Perspective", &Matrix4x4::Perspective)
      .StaticMethod("Ortho", &Matrix4x4::Ortho);
}

// The clear flags and RenderTexture are bound ahead of Camera, whose clearFlags and targetTexture
// properties exchange them with scripts. Ray and Matrix4x4, which the camera's ray and matrix
// members use, come from BindMath.
void BindCamera(lua::Binder& binder) {
  using engine::CameraClearFlags;
  binder.Enum<CameraClearFlags>("CameraClearFlags")
      .Value("Skybox", CameraClearFlags::Skybox)
      .Value("SolidColor", CameraClearFlags::SolidColor)
      .Value("Depth", CameraClearFlags::Depth)
      .Value("Nothing", CameraClearFlags::Nothing);

  // Scripts create a texture with New, which goes through engine::Object::New, and not with a
  // bound constructor, because this is an engine object. Its Lua box therefore holds a handle, and
  // a texture destroyed on the C++ side is seen as dead. Two arguments leave the depth to the
  // class; a third sets it.
  binder.Class<engine::RenderTexture>("RenderTexture")
      .Base<engine::Object>()
      .StaticMethod("New", [](int w, int h) { return engine::Object::New<engine::RenderTexture>(w, h); })
      .Overload([](int w, int h, int depth) { return engine::Object::New<engine::RenderTexture>(w, h, depth); })
      .StaticProperty("active", &engine::RenderTexture::GetActive, &engine::RenderTexture::SetActive)
      .Property("width", &engine::RenderTexture::GetWidth)
      .Property("height", &engine::RenderTexture::GetHeight)
      .Property("depth", &engine::RenderTexture::GetDepth)
      .Method("Create", &engine::RenderTexture::Create)
      .Method("Release", &engine::RenderTexture::Release)
      .Method("IsCreated", &engine::RenderTexture::IsCreated);

  // The projection matrix and the aspect can be assigned, and each has a Reset method beside it.
  // The two matrices between world and camera space have getters only, so scripts cannot set them
  // here. Likewise pixelWidth and pixelHeight can only be read, although pixelRect can be
  // assigned.
  binder.Class<Camera>("Camera")
      .Base<engine::Component>()
      .StaticProperty("main", &Camera::GetMain)
      .StaticProperty("allCameras", &Camera::GetAllCameras)
      .StaticProperty("allCamerasCount", &Camera::GetAllCamerasCount)
      .Property("fieldOfView", &Camera::GetFieldOfView, &Camera::SetFieldOfView)
      .Property("nearClipPlane", &Camera::GetNearClipPlane, &Camera::SetNearClipPlane)
      .Property("farClipPlane", &Camera::GetFarClipPlane, &Camera::SetFarClipPlane)
      .Property("orthographic", &Camera::GetOrthographic, &Camera::SetOrthographic)
      .Property("orthographicSize", &Camera::GetOrthographicSize, &Camera::SetOrthographicSize)
      .Property("aspect", &Camera::GetAspect, &Camera::SetAspect)
      .Property("rect", &Camera::GetRect, &Camera::SetRect)
      .Property("pixelRect", &Camera::GetPixelRect, &Camera::SetPixelRect)
      .Property("pixelWidth", &Camera::GetPixelWidth)
      .Property("pixelHeight", &Camera::GetPixelHeight)
      .Property("depth", &Camera::GetDepth, &Camera::SetDepth)
      .Property("cullingMask", &Camera::GetCullingMask, &Camera::SetCullingMask)
      .Property("clearFlags", &Camera::GetClearFlags, &Camera::SetClearFlags)
      .Property("backgroundColor", &Camera::GetBackgroundColor, &Camera::SetBackgroundColor)
      .Property("targetTexture", &Camera::GetTargetTexture, &Camera::SetTargetTexture)
      .Property("allowHDR", &Camera::GetAllowHDR, &Camera::SetAllowHDR)
      .Property("allowMSAA", &Camera::GetAllowMSAA, &Camera::SetAllowMSAA)
      .Property("worldToCameraMatrix", &Camera::GetWorldToCameraMatrix)
      .Property("cameraToWorldMatrix", &Camera::GetCameraToWorldMatrix)
      .Property("projectionMatrix", &Camera::GetProjectionMatrix, &Camera::SetProjectionMatrix)
      .Method("ResetAspect", &Camera::ResetAspect)
      .Method("ResetProjectionMatrix", &Camera::ResetProjectionMatrix)
      .Method("WorldToScreenPoint", &Camera::WorldToScreenPoint)
      .Method("WorldToViewportPoint", &Camera::WorldToViewportPoint)
      .Method("ScreenToWorldPoint", &Camera::ScreenToWorldPoint)
      .Method("ViewportToWorldPoint", &Camera::ViewportToWorldPoint)
      .Method("ScreenToViewportPoint", &Camera::ScreenToViewportPoint)
      .Method("ViewportToScreenPoint", &Camera::ViewportToScreenPoint)
      .Method("ScreenPointToRay", &Camera::ScreenPointToRay)
      .Method("ViewportPointToRay", &Camera::ViewportPointToRay)
      .Method("Render", &Camera::Render);
}

// Binds what decides how things are drawn: shader keywords, meshes, materials and renderers.
// Renderer is bound before the four classes that name it as their base; keep that order when
// adding another kind of renderer.
void BindRenderState(lua::Binder& binder) {
  // The ids from PropertyToID suit the int overloads of Material and MaterialPropertyBlock, so a
  // script can look a name up once and reuse the number. The keyword functions here take no
  // material, unlike the methods of the same names on Material.
  binder.StaticClass("Shader")
      .StaticMethod("PropertyToID", &engine::Shader::PropertyToID)
      .StaticMethod("EnableKeyword", &engine::Shader::EnableKeyword)
      .StaticMethod("DisableKeyword", &engine::Shader::DisableKeyword)
      .StaticMethod("IsKeywordEnabled", &engine::Shader::IsKeywordEnabled);

  // Geometry is exchanged as whole arrays. The triangle setters take their vector by value and
  // move it on, so the list converted from Lua is not copied a second time. A list on its own is
  // assigned to mesh.triangles; the SetTriangles method expects at least one more argument after
  // the list.
  binder.Class<Mesh>("Mesh")
      .Base<engine::Object>()
      .StaticMethod("New", [] { return engine::Object::New<Mesh>(); })
      .Property("vertexCount", &Mesh::GetVertexCount)
      .Property("vertices", &Mesh::GetVertices, &Mesh::SetVertices)
      .Property("normals", &Mesh::GetNormals, &Mesh::SetNormals)
      .Property("tangents", &Mesh::GetTangents, &Mesh::SetTangents)
      .Property("uv", &Mesh::GetUV, &Mesh::SetUV)
      .Property("uv2", &Mesh::GetUV2, &Mesh::SetUV2)
      .Property("colors", &Mesh::GetColors, &Mesh::SetColors)
      .Property("triangles", &Mesh::GetTriangles, [](Mesh& m, std::vector<int> t) { m.SetTriangles(std::move(t)); })
      .Property("bounds", &Mesh::GetBounds, &Mesh::SetBounds)
      .Method("SetTriangles", [](Mesh& m, std::vector<int> t, int /*submesh*/) { m.SetTriangles(std::move(t)); })
      .Overload([](Mesh& m, std::vector<int> t, int /*submesh*/, bool calculateBounds) {
        // Only this form lets the script decide about the bounds. The shorter form and the
        // triangles property omit the flag and leave that choice to Mesh.
        m.SetTriangles(std::move(t), calculateBounds);
      })
      .Method("RecalculateBounds", &Mesh::RecalculateBounds)
      .Method("RecalculateNormals", &Mesh::RecalculateNormals)
      .Method("MarkDynamic", &Mesh::MarkDynamic)
      .Method("Clear", [](Mesh& m) { m.Clear(); })
      .Overload([](Mesh& m, bool /*keepVertexLayout*/) { m.Clear(); });

  using MP = engine::MaterialProperties;
  // GetColor and SetColor have three forms in C++. The one without a name serves the color
  // property, and those with a name or an id serve the methods, so each needs its own Pick. The
  // texture getters call Get() to turn the stored reference into the plain pointer that is handed
  // to Lua. SetTexture takes an engine::Object pointer, so its signature is not tied to one
  // texture class.
  binder.Class<Material>("Material")
      .Base<engine::Object>()
      // Material.New(shaderName) or Material.New(source): a new instance with the source's state.
      .StaticMethod("New", [](std::string shader) { return engine::Object::New<Material>(std::move(shader)); })
      .Overload([](const Material& source) { return engine::Object::New<Material>(source); })
      .Property("shaderName", &Material::GetShaderName, &Material::SetShaderName)
      .Property("color", Pick<Color() const>(&Material::GetColor), Pick<void(const Color&)>(&Material::SetColor))
      .Property("mainTexture", [](const Material& m) { return m.GetMainTexture().Get(); }, &Material::SetMainTexture)
      .Property("mainTextureOffset", &Material::GetMainTextureOffset, &Material::SetMainTextureOffset)
      .Property("mainTextureScale", &Material::GetMainTextureScale, &Material::SetMainTextureScale)
      .Property("renderQueue", &Material::GetRenderQueue, &Material::SetRenderQueue)
      .Property("enableInstancing", &Material::GetEnableInstancing, &Material::SetEnableInstancing)
      .Property("shaderKeywords", &Material::GetShaderKeywords, &Material::SetShaderKeywords)
      .Method("HasProperty", Pick<bool(std::string_view) const>(&Material::HasProperty))
      .Overload(Pick<bool(int) const>(&Material::HasProperty))
      .Method("GetFloat", Pick<float(std::string_view) const>(&Material::GetFloat))
      .Overload(Pick<float(int) const>(&Material::GetFloat))
      .Method("SetFloat", Pick<void(std::string_view, float)>(&Material::SetFloat))
      .Overload(Pick<void(int, float)>(&Material::SetFloat))
      .Method("GetInt", Pick<int(std::string_view) const>(&Material::GetInt))
      .Overload(Pick<int(int) const>(&Material::GetInt))
      .Method("SetInt", Pick<void(std::string_view, int)>(&Material::SetInt))
      .Overload(Pick<void(int, int)>(&Material::SetInt))
      .Method("GetColor", Pick<Color(std::string_view) const>(&Material::GetColor))
      .Overload(Pick<Color(int) const>(&Material::GetColor))
      .Method("SetColor", Pick<void(std::string_view, const Color&)>(&Material::SetColor))
      .Overload(Pick<void(int, const Color&)>(&Material::SetColor))
      .Method("GetVector", Pick<Vector4(std::string_view) const>(&Material::GetVector))
      .Overload(Pick<Vector4(int) const>(&Material::GetVector))
      .Method("SetVector", Pick<void(std::string_view, const Vector4&)>(&Material::SetVector))
      .Overload(Pick<void(int, const Vector4&)>(&Material::SetVector))
      .Method("GetTexture", [](const Material& m, std::string_view name) { return m.GetTexture(name).Get(); })
      .Overload([](const Material& m, int id) { return m.GetTexture(id).Get(); })
      .Method("SetTexture", Pick<void(std::string_view, engine::Object*)>(&Material::SetTexture))
      .Overload(Pick<void(int, engine::Object*)>(&Material::SetTexture))
      .Method("GetTextureOffset", &Material::GetTextureOffset)
      .Method("SetTextureOffset", &Material::SetTextureOffset)
      .Method("GetTextureScale", &Material::GetTextureScale)
      .Method("SetTextureScale", &Material::SetTextureScale)
      .Method("EnableKeyword", &Material::EnableKeyword)
      .Method("DisableKeyword", &Material::DisableKeyword)
      .Method("IsKeywordEnabled", &Material::IsKeywordEnabled)
      .Method("CopyPropertiesFromMaterial", &Material::CopyPropertiesFromMaterial);

  using engine::MaterialPropertyBlock;
  // The accessors are inherited from MaterialProperties, hence the MP pointers on a class of
  // another name. Unlike Material, the block names no engine base and is built by a constructor,
  // so scripts make one directly and not through New. It has a smaller set of accessors: textures
  // can be set on a block but not read back, and there is no GetInt or SetInt.
  binder.Class<MaterialPropertyBlock>("MaterialPropertyBlock")
      .Ctor<>()
      .Property("isEmpty", &MP::IsEmpty)
      .Method("Clear", &MP::Clear)
      .Method("GetFloat", Pick<float(std::string_view) const>(&MP::GetFloat))
      .Overload(Pick<float(int) const>(&MP::GetFloat))
      .Method("SetFloat", Pick<void(std::string_view, float)>(&MP::SetFloat))
      .Overload(Pick<void(int, float)>(&MP::SetFloat))
      .Method("GetColor", Pick<Color(std::string_view) const>(&MP::GetColor))
      .Overload(Pick<Color(int) const>(&MP::GetColor))
      .Method("SetColor", Pick<void(std::string_view, const Color&)>(&MP::SetColor))
      .Overload(Pick<void(int, const Color&)>(&MP::SetColor))
      .Method("GetVector", Pick<Vector4(std::string_view) const>(&MP::GetVector))
      .Overload(Pick<Vector4(int) const>(&MP::GetVector))
      .Method("SetVector", Pick<void(std::string_view, const Vector4&)>(&MP::SetVector))
      .Overload(Pick<void(int, const Vector4&)>(&MP::SetVector))
      .Method("SetTexture", Pick<void(std::string_view, engine::Object*)>(&MP::SetTexture))
      .Overload(Pick<void(int, engine::Object*)>(&MP::SetTexture));

  // Layers are known by name, by id and by value, and these functions convert between them.
  // Renderer accepts the name or the id, so a number from GetLayerValueFromID should not be
  // assigned to sortingLayerID.
  binder.StaticClass("SortingLayer")
      .StaticMethod("NameToID", &engine::SortingLayer::NameToID)
      .StaticMethod("IDToName", &engine::SortingLayer::IDToName)
      .StaticMethod("GetLayerValueFromID", &engine::SortingLayer::GetLayerValueFromID)
      .StaticMethod("IsValid", &engine::SortingLayer::IsValid);

  // The material getter takes a non-const Renderer because reading it can change the renderer,
  // while sharedMaterial manages with a const one. A script that only wants to look should read
  // sharedMaterial. The sortingLayerName setter is wrapped in a lambda that returns nothing, so a
  // result from SetSortingLayerName would not reach the property code.
  binder.Class<Renderer>("Renderer")
      .Base<engine::Component>()
      .Property("sortingOrder", &Renderer::GetSortingOrder, &Renderer::SetSortingOrder)
      .Property("sortingLayerName", &Renderer::GetSortingLayerName,
                [](Renderer& r, std::string_view name) { r.SetSortingLayerName(name); })
      .Property("sortingLayerID", &Renderer::GetSortingLayerID, &Renderer::SetSortingLayerID)
      .Property("material", [](Renderer& r) { return r.GetMaterial().Get(); }, &Renderer::SetMaterial)
      .Property("sharedMaterial", [](const Renderer& r) { return r.GetSharedMaterial().Get(); },
                &Renderer::SetSharedMaterial)
      .Property("materials", &Renderer::GetMaterials, &Renderer::SetMaterials)
      .Property("sharedMaterials", &Renderer::GetSharedMaterials, &Renderer::SetSharedMaterials)
      .Property("bounds", &Renderer::GetBounds)
      .Property("isVisible", &Renderer::IsVisible)
      .Property("receiveShadows", &Renderer::GetReceiveShadows, &Renderer::SetReceiveShadows)
      .Method("SetPropertyBlock", &Renderer::SetPropertyBlock)
      .Method("GetPropertyBlock", &Renderer::GetPropertyBlock)
      .Method("HasPropertyBlock", &Renderer::HasPropertyBlock);

  using engine::MeshFilter;
  // The accessors form the same pair as on Renderer: mesh is read through a non-const filter and
  // sharedMesh through a const one. Keep the two apart, since a read of mesh is allowed to change
  // the filter.
  binder.Class<MeshFilter>("MeshFilter")
      .Base<engine::Component>()
      .Property("mesh", [](MeshFilter& f) { return f.GetMesh().Get(); }, &MeshFilter::SetMesh)
      .Property("sharedMesh", [](const MeshFilter& f) { return f.GetSharedMesh().Get(); }, &MeshFilter::SetSharedMesh);

  // It adds no members but must still be bound. When an engine object is pushed,
  // ObjectBox::PushEngine looks up its dynamic type with the binder; without this line a
  // MeshRenderer handed out as a Renderer would stay a plain Renderer in Lua.
  binder.Class<engine::MeshRenderer>("MeshRenderer").Base<Renderer>();

  using engine::SkinnedMeshRenderer;
  // The bounds inherited from Renderer can only be read, but localBounds can be assigned. The mesh
  // and the root bone are held by reference types, so their getters unwrap the pointer with Get()
  // while their setters are bound directly.
  binder.Class<SkinnedMeshRenderer>("SkinnedMeshRenderer")
      .Base<Renderer>()
      .Property("sharedMesh", [](const SkinnedMeshRenderer& r) { return r.GetSharedMesh().Get(); },
                &SkinnedMeshRenderer::SetSharedMesh)
      .Property("bones", &SkinnedMeshRenderer::GetBones, &SkinnedMeshRenderer::SetBones)
      .Property("rootBone", [](const SkinnedMeshRenderer& r) { return r.GetRootBone().Get(); },
                &SkinnedMeshRenderer::SetRootBone)
      .Property("localBounds", &SkinnedMeshRenderer::GetLocalBounds, &SkinnedMeshRenderer::SetLocalBounds)
      .Property("updateWhenOffscreen", &SkinnedMeshRenderer::GetUpdateWhenOffscreen,
                &SkinnedMeshRenderer::SetUpdateWhenOffscreen);

  using engine::LineRenderer;
  // Both line enums are bound just ahead of LineRenderer, whose alignment and textureMode
  // properties use them.
  binder.Enum<engine::LineAlignment>("LineAlignment")
      .Value("View", engine::LineAlignment::View)
      .Value("TransformZ", engine::LineAlignment::TransformZ);
  binder.Enum<engine::LineTextureMode>("LineTextureMode")
      .Value("Stretch", engine::LineTextureMode::Stretch)
      .Value("Tile", engine::LineTextureMode::Tile)
      .Value("DistributePerSegment", engine::LineTextureMode::DistributePerSegment)
      .Value("RepeatPerSegment", engine::LineTextureMode::RepeatPerSegment);
  // The number of points can be assigned here, which TrailRenderer does not allow. GetPositions is
  // wrapped so that scripts get the form without arguments, where the whole list is the return
  // value and no buffer has to be passed in.
  binder.Class<LineRenderer>("LineRenderer")
      .Base<Renderer>()
      .Property("positionCount", &LineRenderer::GetPositionCount, &LineRenderer::SetPositionCount)
      .Property("startWidth", &LineRenderer::GetStartWidth, &LineRenderer::SetStartWidth)
      .Property("endWidth", &LineRenderer::GetEndWidth, &LineRenderer::SetEndWidth)
      .Property("widthMultiplier", &LineRenderer::GetWidthMultiplier, &LineRenderer::SetWidthMultiplier)
      .Property("startColor", &LineRenderer::GetStartColor, &LineRenderer::SetStartColor)
      .Property("endColor", &LineRenderer::GetEndColor, &LineRenderer::SetEndColor)
      .Property("useWorldSpace", &LineRenderer::GetUseWorldSpace, &LineRenderer::SetUseWorldSpace)
      .Property("loop", &LineRenderer::GetLoop, &LineRenderer::SetLoop)
      .Property("numCapVertices", &LineRenderer::GetNumCapVertices, &LineRenderer::SetNumCapVertices)
      .Property("numCornerVertices", &LineRenderer::GetNumCornerVertices, &LineRenderer::SetNumCornerVertices)
      .Property("alignment", &LineRenderer::GetAlignment, &LineRenderer::SetAlignment)
      .Property("textureMode", &LineRenderer::GetTextureMode, &LineRenderer::SetTextureMode)
      .Method("SetPosition", &LineRenderer::SetPosition)
      .Method("GetPosition", &LineRenderer::GetPosition)
      .Method("SetPositions", &LineRenderer::SetPositions)
      .Method("GetPositions", [](const LineRenderer& r) { return r.GetPositions(); })
      .Method("SetWidth", [](LineRenderer& r, float start, float end) {
        // A shorthand for two assignments: line:SetWidth(0.5, 0) does the same as setting
        // startWidth to 0.5 and endWidth to 0. It makes no call to SetWidthMultiplier.
        r.SetStartWidth(start);
        r.SetEndWidth(end);
      });

  using engine::TrailRenderer;
  // The point count is read-only for a trail: scripts add points with AddPosition and drop them
  // with Clear. There is also no SetPosition, so a single point can be read by index but not moved
  // from here.
  binder.Class<TrailRenderer>("TrailRenderer")
      .Base<Renderer>()
      .Property("time", &TrailRenderer::GetTime, &TrailRenderer::SetTime)
      .Property("minVertexDistance", &TrailRenderer::GetMinVertexDistance, &TrailRenderer::SetMinVertexDistance)
      .Property("emitting", &TrailRenderer::GetEmitting, &TrailRenderer::SetEmitting)
      .Property("autodestruct", &TrailRenderer::GetAutodestruct, &TrailRenderer::SetAutodestruct)
      .Property("startWidth", &TrailRenderer::GetStartWidth, &TrailRenderer::SetStartWidth)
      .Property("endWidth", &TrailRenderer::GetEndWidth, &TrailRenderer::SetEndWidth)
      .Property("widthMultiplier", &TrailRenderer::GetWidthMultiplier, &TrailRenderer::SetWidthMultiplier)
      .Property("startColor", &TrailRenderer::GetStartColor, &TrailRenderer::SetStartColor)
      .Property("endColor", &TrailRenderer::GetEndColor, &TrailRenderer::SetEndColor)
      .Property("numCapVertices", &TrailRenderer::GetNumCapVertices, &TrailRenderer::SetNumCapVertices)
      .Property("positionCount", &TrailRenderer::GetPositionCount)
      .Method("GetPosition", &TrailRenderer::GetPosition)
      .Method("AddPosition", &TrailRenderer::AddPosition)
      .Method("Clear", &TrailRenderer::Clear);
}

// Binds the colliders, the hit record and the static queries. Collider comes before the four
// shapes that name it as their base. The queries share the helpers Distance and Mask, so an
// omitted argument means the same in each cast that accepts it.
void BindPhysics(lua::Binder& binder) {
  using engine::Collider;
  // Here maxDistance is a plain float and must be given, unlike in Physics.Raycast, where it is
  // optional. Out<2> counts the lambda's parameters from zero and includes the collider itself:
  // collider 0, ray 1, hit 2.
  binder.Class<Collider>("Collider")
      .Base<engine::Component>()
      .Property("isTrigger", &Collider::GetIsTrigger, &Collider::SetIsTrigger)
      .Property("bounds", &Collider::GetBounds)
      .Property("attachedRigidbody", &Collider::GetAttachedRigidbody)
      .Method("ClosestPoint", &Collider::ClosestPoint)
      // hit, info = collider:Raycast(ray, maxDistance)
      .Method("Raycast", [](const Collider& c, const Ray& ray, RaycastHit& hit, float maxDistance) {
        // The hit is returned to the script whatever the outcome, so it is reset before anything
        // can fail. If the collider cannot be queried, the script gets false and a default hit.
        hit = RaycastHit();
        // The order matters: && stops at a false IsQueryable, so the shape test does not run for
        // such a collider.
        return c.IsQueryable() && c.Raycast(ray, hit, maxDistance);
      }, Out<2>{});

  using engine::BoxCollider;
  // A query hands out a Collider pointer, but PushEngine finds the bound class of the actual
  // object, so hit.collider.size works in Lua when a box was hit. That depends on each shape being
  // bound here with Collider as its base.
  binder.Class<BoxCollider>("BoxCollider")
      .Base<Collider>()
      .Property("center", &BoxCollider::GetCenter, &BoxCollider::SetCenter)
      .Property("size", &BoxCollider::GetSize, &BoxCollider::SetSize);
  using engine::SphereCollider;
  // Only the members of the shape itself are listed; isTrigger, bounds, ClosestPoint and Raycast
  // come from Collider through the base.
  binder.Class<SphereCollider>("SphereCollider")
      .Base<Collider>()
      .Property("center", &SphereCollider::GetCenter, &SphereCollider::SetCenter)
      .Property("radius", &SphereCollider::GetRadius, &SphereCollider::SetRadius);
  using engine::CapsuleCollider;
  // The direction is passed between script and engine as the accessors define it, with no
  // conversion or range check in this binding.
  binder.Class<CapsuleCollider>("CapsuleCollider")
      .Base<Collider>()
      .Property("center", &CapsuleCollider::GetCenter, &CapsuleCollider::SetCenter)
      .Property("radius", &CapsuleCollider::GetRadius, &CapsuleCollider::SetRadius)
      .Property("height", &CapsuleCollider::GetHeight, &CapsuleCollider::SetHeight)
      .Property("direction", &CapsuleCollider::GetDirection, &CapsuleCollider::SetDirection);
  using engine::PlaneCollider;
  // Its center and size are bound separately from those of BoxCollider, because the two classes
  // share only Collider as a bound base.
  binder.Class<PlaneCollider>("PlaneCollider")
      .Base<Collider>()
      .Property("center", &PlaneCollider::GetCenter, &PlaneCollider::SetCenter)
      .Property("size", &PlaneCollider::GetSize, &PlaneCollider::SetSize);

  // A hit is a value, so a script may keep it after the query. The collider inside is still a
  // reference to an engine object: if that object has been destroyed by the time it is read,
  // PushEngine pushes nil. The collider, transform and gameObject have no setters, while point,
  // normal and distance are plain fields.
  binder.Struct<RaycastHit>("RaycastHit")
      .Ctor<>()
      .Field("point", &RaycastHit::point)
      .Field("normal", &RaycastHit::normal)
      .Field("distance", &RaycastHit::distance)
      .Property("collider", [](const RaycastHit& h) { return h.collider.Get(); })
      .Property("transform", &RaycastHit::GetTransform)
      .Property("gameObject", &RaycastHit::GetGameObject);

  using engine::QueryTriggerInteraction;
  binder.Enum<QueryTriggerInteraction>("QueryTriggerInteraction")
      .Value("UseGlobal", QueryTriggerInteraction::UseGlobal)
      .Value("Ignore", QueryTriggerInteraction::Ignore)
      .Value("Collide", QueryTriggerInteraction::Collide);

  // hit is the second result of the casts: ok, hit = Physics.Raycast(ray[, maxDistance[, layerMask]])
  // or Physics.Raycast(origin, direction[, maxDistance[, layerMask]]).
  binder.StaticClass("Physics")
      .Constant("DefaultRaycastLayers", Physics::kDefaultRaycastLayers)
      .Constant("AllLayers", Physics::kAllLayers)
      .Constant("IgnoreRaycastLayer", Physics::kIgnoreRaycastLayer)
      .StaticProperty("queriesHitTriggers", &Physics::GetQueriesHitTriggers, &Physics::SetQueriesHitTriggers)
      .StaticMethod("Raycast",
                    [](const Ray& ray, RaycastHit& hit, std::optional<float> d, std::optional<std::int32_t> mask) {
                      // The hit is an output, so the script's second argument is the distance.
                      // Physics.Raycast(ray) runs with an infinite distance and the default
                      // layers; Physics.Raycast(ray, 100) changes only the distance. Out<1> marks
                      // the hit: ray 0, hit 1.
                      return Physics::Raycast(ray, hit, Distance(d), Mask(mask));
                    },
                    Out<1>{})
      .Overload(
          [](const Vector3& origin, const Vector3& direction, RaycastHit& hit, std::optional<float> d,
             std::optional<std::int32_t> mask) {
            // This form is told apart by its two leading vectors in place of a ray. They push the
            // hit one place along, hence Out<2>, and the script's third argument is the distance.
            return Physics::Raycast(origin, direction, hit, Distance(d), Mask(mask));
          },
          Out<2>{})
      .StaticMethod("RaycastAll",
                    [](const Ray& ray, std::optional<float> d, std::optional<std::int32_t> mask) {
                      // There is no hit parameter and so no Out: all the hits come back as the
                      // single return value.
                      return Physics::RaycastAll(ray, Distance(d), Mask(mask));
                    })
      .Overload([](const Vector3& origin, const Vector3& direction, std::optional<float> d,
                   std::optional<std::int32_t> mask) {
        // The two vectors are made into a Ray first, so both script forms end in the same engine
        // call and the direction passes through the Ray constructor.
        return Physics::RaycastAll(Ray(origin, direction), Distance(d), Mask(mask));
      })
      .StaticMethod("Linecast",
                    [](const Vector3& start, const Vector3& end, RaycastHit& hit, std::optional<std::int32_t> mask) {
                      // The end point already limits the cast, so there is no distance and the
                      // mask is the only optional argument. The hit is parameter 2, after start
                      // and end.
                      return Physics::Linecast(start, end, hit, Mask(mask));
                    },
                    Out<2>{});

  using engine::LayerMask;
  // NameToLayer and LayerToName deal with one layer, whereas GetMask combines several names into
  // the kind of mask that the casts above take as layerMask. A layer number is not a mask, so it
  // should not be passed in its place.
  binder.StaticClass("LayerMask")
      .StaticMethod("NameToLayer", &LayerMask::NameToLayer)
      .StaticMethod("LayerToName", &LayerMask::LayerToName)
      // LayerMask.GetMask("Default", "UI"): names given one by one.
      .StaticMethod("GetMask", [](lua::Params names) {
        // lua::Params takes however many arguments the script passed. The strings are copied into
        // a vector because the engine function wants a list.
        std::vector<std::string> list;
        for (const Value& v : names.values) {
          // Anything that is not a string is skipped without an error: GetMask("UI", 5) asks for
          // "UI" alone. With no strings at all, the engine function is still called, with an empty
          // list.
          if (v.IsString()) list.push_back(v.ToString());
        }
        return LayerMask::GetMask(list);
      });
}

// Binds screenshots and image encoding. EncodeToJPG without a number leaves the quality to
// ImageConversion, and with one passes it on unchanged; EncodeToPNG has no such setting.
void BindCapture(lua::Binder& binder) {
  using engine::ScreenCapture;
  // The lambda gives scripts the form with just a path and leaves the rest to the engine's
  // default. The overload binds the function itself, so there every parameter has to be given,
  // because defaults are lost through a function pointer.
  binder.StaticClass("ScreenCapture")
      .StaticMethod("CaptureScreenshot", [](std::string_view path) { ScreenCapture::CaptureScreenshot(path); })
      .Overload(&ScreenCapture::CaptureScreenshot)
      .StaticMethod("CaptureScreenshotAsTexture", &ScreenCapture::CaptureScreenshotAsTexture);

  // The encoders on the texture class, as scripts call them.
  binder.Class<engine::Texture2D>("Texture2D")
      .Method("EncodeToPNG", [](const engine::Texture2D& t) { return engine::ImageConversion::EncodeToPNG(t); })
      .Method("EncodeToJPG", [](const engine::Texture2D& t) { return engine::ImageConversion::EncodeToJPG(t); })
      .Overload([](const engine::Texture2D& t, int quality) { return engine::ImageConversion::EncodeToJPG(t, quality); });
}

}  // namespace

// The only function here visible to other files; the Bind helpers are private to this one, so a
// new helper stays unknown to Lua until it is called from here. It must run before a Lua state is
// made: a class registered later has no metatable in that state, and pushing an object of it
// throws InvalidOperationException.
void RegisterRenderEngineBindings(lua::Binder& binder) {
  BindScreen(binder);
  // Ray, Bounds and Matrix4x4 are registered ahead of the camera, renderer and physics classes
  // that take or return them.
  BindMath(binder);
  BindCamera(binder);
  BindRenderState(binder);
  BindPhysics(binder);
  BindCapture(binder);
}

}  // namespace kx
