// The members of the screen, camera, rendering-state, physics and capture classes that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Names the rendering, physics and capture members that scripts depend on, grouped by area, and
// checks them all in one test. The kind follows how each class is bound, not how a script call
// looks: New is kCtor for Ray, Bounds and MaterialPropertyBlock, but kStatic for Mesh, Material
// and RenderTexture. One class may also mix kinds: Bounds has center and extents as fields but
// size, min and max as properties, and RaycastHit has distance as a field but collider as a
// property. Turning a field into a property, or the reverse, therefore means changing its row.
const Exposed kRows[] = {
    // screen
    {"Screen", "width", kStaticProp}, {"Screen", "height", kStaticProp},
    {"Screen", "currentResolution", kStaticProp}, {"Screen", "SetResolution", kStatic},
    {"Screen", "dpi", kStaticProp}, {"Screen", "safeArea", kStaticProp},
    {"Screen", "sleepTimeout", kStaticProp}, {"Screen", "orientation", kStaticProp},
    {"Screen", "fullScreen", kStaticProp},
    {"Resolution", "width", kField}, {"Resolution", "height", kField}, {"Resolution", "refreshRate", kField},
    {"SleepTimeout", "NeverSleep", kStaticProp}, {"SleepTimeout", "SystemSetting", kStaticProp},
    {"ScreenOrientation", "Portrait", kEnum}, {"ScreenOrientation", "LandscapeLeft", kEnum},
    // math used by the queries
    {"Ray", "New", kCtor}, {"Ray", "origin", kField}, {"Ray", "direction", kProp}, {"Ray", "GetPoint", kMethod},
    {"Bounds", "New", kCtor}, {"Bounds", "center", kField}, {"Bounds", "extents", kField},
    {"Bounds", "size", kProp}, {"Bounds", "min", kProp}, {"Bounds", "max", kProp},
    {"Bounds", "Contains", kMethod}, {"Bounds", "Encapsulate", kMethod}, {"Bounds", "IntersectRay", kMethod},
    {"Matrix4x4", "identity", kStaticProp}, {"Matrix4x4", "inverse", kProp},
    {"Matrix4x4", "MultiplyPoint", kMethod}, {"Matrix4x4", "MultiplyPoint3x4", kMethod},
    {"Matrix4x4", "MultiplyVector", kMethod}, {"Matrix4x4", "TRS", kStatic},
    // cameras
    {"Camera", "main", kStaticProp}, {"Camera", "allCameras", kStaticProp},
    {"Camera", "allCamerasCount", kStaticProp}, {"Camera", "fieldOfView", kProp},
    {"Camera", "nearClipPlane", kProp}, {"Camera", "farClipPlane", kProp},
    {"Camera", "orthographic", kProp}, {"Camera", "orthographicSize", kProp}, {"Camera", "aspect", kProp},
    {"Camera", "rect", kProp}, {"Camera", "pixelRect", kProp}, {"Camera", "pixelWidth", kProp},
    {"Camera", "pixelHeight", kProp}, {"Camera", "depth", kProp}, {"Camera", "cullingMask", kProp},
    {"Camera", "clearFlags", kProp}, {"Camera", "backgroundColor", kProp}, {"Camera", "targetTexture", kProp},
    {"Camera", "worldToCameraMatrix", kProp}, {"Camera", "projectionMatrix", kProp},
    {"Camera", "enabled", kProp}, {"Camera", "WorldToScreenPoint", kMethod},
    {"Camera", "WorldToViewportPoint", kMethod}, {"Camera", "ScreenToWorldPoint", kMethod},
    {"Camera", "ViewportToWorldPoint", kMethod}, {"Camera", "ScreenToViewportPoint", kMethod},
    {"Camera", "ViewportToScreenPoint", kMethod}, {"Camera", "ScreenPointToRay", kMethod},
    {"Camera", "ViewportPointToRay", kMethod}, {"Camera", "ResetAspect", kMethod}, {"Camera", "Render", kMethod},
    {"CameraClearFlags", "Skybox", kEnum}, {"CameraClearFlags", "SolidColor", kEnum},
    {"CameraClearFlags", "Depth", kEnum}, {"CameraClearFlags", "Nothing", kEnum},
    {"RenderTexture", "New", kStatic}, {"RenderTexture", "width", kProp}, {"RenderTexture", "height", kProp},
    {"RenderTexture", "active", kStaticProp}, {"RenderTexture", "Release", kMethod},
    // rendering state
    {"Shader", "PropertyToID", kStatic}, {"Shader", "EnableKeyword", kStatic},
    {"Mesh", "New", kStatic}, {"Mesh", "vertices", kProp}, {"Mesh", "normals", kProp}, {"Mesh", "uv", kProp},
    {"Mesh", "colors", kProp}, {"Mesh", "triangles", kProp}, {"Mesh", "bounds", kProp},
    {"Mesh", "vertexCount", kProp}, {"Mesh", "SetTriangles", kMethod}, {"Mesh", "RecalculateBounds", kMethod},
    {"Mesh", "RecalculateNormals", kMethod}, {"Mesh", "Clear", kMethod},
    {"Material", "New", kStatic}, {"Material", "shaderName", kProp}, {"Material", "color", kProp},
    {"Material", "mainTexture", kProp}, {"Material", "renderQueue", kProp},
    {"Material", "enableInstancing", kProp}, {"Material", "shaderKeywords", kProp},
    {"Material", "HasProperty", kMethod}, {"Material", "GetFloat", kMethod}, {"Material", "SetFloat", kMethod},
    {"Material", "GetInt", kMethod}, {"Material", "SetInt", kMethod}, {"Material", "GetColor", kMethod},
    {"Material", "SetColor", kMethod}, {"Material", "GetVector", kMethod}, {"Material", "SetVector", kMethod},
    {"Material", "GetTexture", kMethod}, {"Material", "SetTexture", kMethod},
    {"Material", "EnableKeyword", kMethod}, {"Material", "DisableKeyword", kMethod},
    {"Material", "IsKeywordEnabled", kMethod}, {"Material", "CopyPropertiesFromMaterial", kMethod},
    {"MaterialPropertyBlock", "New", kCtor}, {"MaterialPropertyBlock", "SetFloat", kMethod},
    {"MaterialPropertyBlock", "SetColor", kMethod}, {"MaterialPropertyBlock", "SetVector", kMethod},
    {"MaterialPropertyBlock", "GetFloat", kMethod}, {"MaterialPropertyBlock", "Clear", kMethod},
    {"MaterialPropertyBlock", "isEmpty", kProp},
    {"SortingLayer", "NameToID", kStatic}, {"SortingLayer", "IDToName", kStatic},
    {"Renderer", "enabled", kProp}, {"Renderer", "sortingOrder", kProp}, {"Renderer", "sortingLayerName", kProp},
    {"Renderer", "sortingLayerID", kProp}, {"Renderer", "material", kProp}, {"Renderer", "sharedMaterial", kProp},
    {"Renderer", "materials", kProp}, {"Renderer", "sharedMaterials", kProp}, {"Renderer", "bounds", kProp},
    {"Renderer", "isVisible", kProp}, {"Renderer", "SetPropertyBlock", kMethod},
    {"Renderer", "GetPropertyBlock", kMethod},
    {"MeshFilter", "mesh", kProp}, {"MeshFilter", "sharedMesh", kProp},
    {"MeshRenderer", "material", kProp}, {"MeshRenderer", "sortingOrder", kProp},
    {"SkinnedMeshRenderer", "sharedMesh", kProp}, {"SkinnedMeshRenderer", "bones", kProp},
    {"SkinnedMeshRenderer", "rootBone", kProp}, {"SkinnedMeshRenderer", "sharedMaterial", kProp},
    {"LineRenderer", "positionCount", kProp}, {"LineRenderer", "startWidth", kProp},
    {"LineRenderer", "endWidth", kProp}, {"LineRenderer", "startColor", kProp}, {"LineRenderer", "endColor", kProp},
    {"LineRenderer", "useWorldSpace", kProp}, {"LineRenderer", "loop", kProp},
    {"LineRenderer", "numCapVertices", kProp}, {"LineRenderer", "alignment", kProp},
    {"LineRenderer", "textureMode", kProp}, {"LineRenderer", "SetPosition", kMethod},
    {"LineRenderer", "GetPosition", kMethod}, {"LineRenderer", "SetPositions", kMethod},
    {"LineAlignment", "TransformZ", kEnum}, {"LineTextureMode", "Tile", kEnum},
    {"TrailRenderer", "time", kProp}, {"TrailRenderer", "emitting", kProp}, {"TrailRenderer", "startWidth", kProp},
    {"TrailRenderer", "endWidth", kProp}, {"TrailRenderer", "startColor", kProp},
    {"TrailRenderer", "endColor", kProp}, {"TrailRenderer", "minVertexDistance", kProp},
    {"TrailRenderer", "Clear", kMethod}, {"TrailRenderer", "material", kProp},
    // physics
    {"Collider", "enabled", kProp}, {"Collider", "isTrigger", kProp}, {"Collider", "bounds", kProp},
    {"Collider", "attachedRigidbody", kProp}, {"Collider", "Raycast", kMethod},
    {"Collider", "ClosestPoint", kMethod},
    {"BoxCollider", "center", kProp}, {"BoxCollider", "size", kProp}, {"BoxCollider", "isTrigger", kProp},
    {"SphereCollider", "center", kProp}, {"SphereCollider", "radius", kProp},
    {"CapsuleCollider", "radius", kProp}, {"CapsuleCollider", "height", kProp},
    {"CapsuleCollider", "direction", kProp}, {"PlaneCollider", "size", kProp},
    {"RaycastHit", "point", kField}, {"RaycastHit", "normal", kField}, {"RaycastHit", "distance", kField},
    {"RaycastHit", "collider", kProp}, {"RaycastHit", "transform", kProp}, {"RaycastHit", "gameObject", kProp},
    {"Physics", "Raycast", kStatic}, {"Physics", "RaycastAll", kStatic}, {"Physics", "Linecast", kStatic},
    {"Physics", "queriesHitTriggers", kStaticProp}, {"Physics", "DefaultRaycastLayers", kStaticProp},
    {"Physics", "AllLayers", kStaticProp},
    {"QueryTriggerInteraction", "Ignore", kEnum},
    {"LayerMask", "NameToLayer", kStatic}, {"LayerMask", "LayerToName", kStatic}, {"LayerMask", "GetMask", kStatic},
    // capture
    {"ScreenCapture", "CaptureScreenshot", kStatic}, {"ScreenCapture", "CaptureScreenshotAsTexture", kStatic},
    {"Texture2D", "EncodeToPNG", kMethod}, {"Texture2D", "EncodeToJPG", kMethod},
};

// Some members are listed under a base class and again under a derived one, such as sortingOrder
// on Renderer and MeshRenderer, or isTrigger on Collider and BoxCollider. These rows are not
// duplicates: each asks for the member through a different class name, so keep both. The table is
// also not a full list of what scripts can call. Texture2D.New, for example, is used by the render
// bindings test but has no row here, so a missing row does not mean that a member is unused.
// Before removing a binding, search the scripts as well as this table.
TEST(RenderEngineCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
