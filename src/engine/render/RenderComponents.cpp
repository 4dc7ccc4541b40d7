/*
 * Registers the camera, mesh filter, renderer and collider classes with ComponentRegistry, giving
 * each a set of named fields that can be written from and read back as a FieldValue. Each block in
 * RegisterRenderComponents registers one class and adds fields to the builder it gets back, mostly
 * through the helper templates above it, which pair a getter with a setter. A write converts the
 * FieldValue to a typed value and passes it to the setter, so whatever the setter does beyond
 * storing also happens here. A read takes the getter's result and converts it the other way.
 */
#include "engine/render/RenderComponents.h"

#include "engine/physics/BoxCollider.h"
#include "engine/render/Camera.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/physics/PlaneCollider.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "engine/physics/SphereCollider.h"
#include "engine/render/TrailRenderer.h"

namespace engine {

namespace {

// Colours come as four numbers (r, g, b, a) or three (alpha 1).
Color ToColor(const FieldValue& v) {
  // get_if gives null when the value holds another type, so the size is read only for a float
  // list. The three-number form has to be caught first, because the general path below asks for
  // four: {1, 0, 0} becomes opaque red.
  const auto* f = std::get_if<std::vector<float>>(&v);
  if (f != nullptr && f->size() == 3) return {(*f)[0], (*f)[1], (*f)[2], 1.0f};
  const std::vector<float>& c = detail::FieldVector(v, 4);
  return {c[0], c[1], c[2], c[3]};
}

// Writes four numbers even if the colour was set from three, so {1, 0, 0} reads back as {1, 0, 0,
// 1}.
FieldValue FromColor(const Color& c) { return std::vector<float>{c.r, c.g, c.b, c.a}; }

// A field set and read through a component's setter and getter, converted like a member of type V.
template <class V, class T, class Get, class Set>
void Property(ComponentClassBuilder<T>& b, std::string name, Get get, Set set) {
  // V cannot be deduced from the arguments, so callers name it; it selects the converter and the
  // field kind. The lambdas capture the member pointers by value because they are used after this
  // function has returned. The cast on the read side lets a getter return a type that merely
  // converts to V.
  b.Field(std::move(name), FieldConverter<V>::kind,
          [set](T& c, const FieldValue& v) {
            // Converted into a local first, since the component's own member is reachable only
            // through its setter.
            V value{};
            FieldConverter<V>::Set(value, v);
            (c.*set)(value);
          },
          [get](const T& c) { return FieldConverter<V>::Get(static_cast<V>((c.*get)())); });
}

template <class T, class Get, class Set>
void ColorProperty(ComponentClassBuilder<T>& b, std::string name, Get get, Set set) {
  // Has its own field kind and goes through ToColor, so colour fields accept three numbers as well
  // as four.
  b.Field(std::move(name), ComponentFieldKind::Color,
          [set](T& c, const FieldValue& v) { (c.*set)(ToColor(v)); },
          [get](const T& c) { return FromColor((c.*get)()); });
}

// An object-reference field through a setter taking a raw pointer.
template <class U, class T, class Get, class Set>
void ObjectProperty(ComponentClassBuilder<T>& b, std::string name, Get get, Set set) {
  // U is the type the reference is converted to, while the getter hands the object back as a plain
  // Object*. U must therefore derive from Object, and the getter must return something with Get(),
  // such as a Ref.
  b.Field(std::move(name), ComponentFieldKind::ObjectRef,
          [set](T& c, const FieldValue& v) {
            // The converter fills a Ref, but the setters take a raw pointer, so a local Ref
            // bridges the two.
            Ref<U> r;
            FieldConverter<Ref<U>>::Set(r, v);
            (c.*set)(r.Get());
          },
          [get](const T& c) { return FieldValue(static_cast<Object*>((c.*get)().Get())); });
}

// Fields common to the renderer classes. It is a template on the concrete class because the
// builder is typed by it; a field added here appears on all four renderers registered below.
template <class T>
void RendererFields(ComponentClassBuilder<T>& b) {
  Property<int>(b, "sortingOrder", &T::GetSortingOrder, &T::SetSortingOrder);
  Property<int>(b, "sortingLayerID", &T::GetSortingLayerID, &T::SetSortingLayerID);
  // The conversion is written out here, with a local string holding the name until the setter is
  // called.
  b.Field("sortingLayerName", ComponentFieldKind::String,
          [](T& c, const FieldValue& v) {
            std::string name;
            FieldConverter<std::string>::Set(name, v);
            c.SetSortingLayerName(name);
          },
          [](const T& c) { return FieldValue(c.GetSortingLayerName()); });
  Property<bool>(b, "receiveShadows", &T::GetReceiveShadows, &T::SetReceiveShadows);
  ObjectProperty<Material>(b, "sharedMaterial", &T::GetSharedMaterial, &T::SetSharedMaterial);
}

}  // namespace

// Each block has its own scope, so the name b can be reused for a builder of a different type. The
// field names are plain strings independent of the C++ names: renaming a method does not rename
// its field, and changing a string changes the name the field is registered under.
void RegisterRenderComponents() {
  {
    auto b = ComponentRegistry::Register<Camera>();
    Property<float>(b, "fieldOfView", &Camera::GetFieldOfView, &Camera::SetFieldOfView);
    Property<float>(b, "nearClipPlane", &Camera::GetNearClipPlane, &Camera::SetNearClipPlane);
    Property<float>(b, "farClipPlane", &Camera::GetFarClipPlane, &Camera::SetFarClipPlane);
    Property<bool>(b, "orthographic", &Camera::GetOrthographic, &Camera::SetOrthographic);
    Property<float>(b, "orthographicSize", &Camera::GetOrthographicSize, &Camera::SetOrthographicSize);
    Property<float>(b, "depth", &Camera::GetDepth, &Camera::SetDepth);
    Property<std::int32_t>(b, "cullingMask", &Camera::GetCullingMask, &Camera::SetCullingMask);
    // The enum type itself is passed as V, so its converter decides how the value is represented.
    Property<CameraClearFlags>(b, "clearFlags", &Camera::GetClearFlags, &Camera::SetClearFlags);
    ColorProperty(b, "backgroundColor", &Camera::GetBackgroundColor, &Camera::SetBackgroundColor);
    // A Rect travels as four floats in the order x, y, width, height. The write and read lambdas
    // must keep the same order, or a value read out and written back would change.
    b.Field("rect", ComponentFieldKind::Vector4,
            [](Camera& c, const FieldValue& v) {
              const std::vector<float>& r = detail::FieldVector(v, 4);
              c.SetRect({r[0], r[1], r[2], r[3]});
            },
            [](const Camera& c) {
              const Rect& r = c.GetRect();
              return FieldValue(std::vector<float>{r.x, r.y, r.width, r.height});
            });
    ObjectProperty<RenderTexture>(b, "targetTexture", &Camera::GetTargetTexture, &Camera::SetTargetTexture);
  }
  {
    auto b = ComponentRegistry::Register<MeshFilter>();
    // Uses the shared mesh because GetMesh() would make a copy on a mere read, and being non-const
    // it could not be called through the const reference the read lambda receives. Writing a
    // different mesh also destroys the filter's own copy, if it made one.
    ObjectProperty<Mesh>(b, "sharedMesh", &MeshFilter::GetSharedMesh, &MeshFilter::SetSharedMesh);
  }
  {
    auto b = ComponentRegistry::Register<MeshRenderer>();
    // No mesh field here: a MeshRenderer gets its mesh from the MeshFilter on the same object.
    RendererFields(b);
  }
  {
    auto b = ComponentRegistry::Register<SkinnedMeshRenderer>();
    RendererFields(b);
    // Unlike MeshRenderer, this class carries its mesh itself, so the mesh is a field of the
    // renderer.
    ObjectProperty<Mesh>(b, "sharedMesh", &SkinnedMeshRenderer::GetSharedMesh, &SkinnedMeshRenderer::SetSharedMesh);
    ObjectProperty<Transform>(b, "rootBone", &SkinnedMeshRenderer::GetRootBone, &SkinnedMeshRenderer::SetRootBone);
    Property<bool>(b, "updateWhenOffscreen", &SkinnedMeshRenderer::GetUpdateWhenOffscreen,
                   &SkinnedMeshRenderer::SetUpdateWhenOffscreen);
  }
  {
    auto b = ComponentRegistry::Register<LineRenderer>();
    RendererFields(b);
    Property<float>(b, "startWidth", &LineRenderer::GetStartWidth, &LineRenderer::SetStartWidth);
    Property<float>(b, "endWidth", &LineRenderer::GetEndWidth, &LineRenderer::SetEndWidth);
    Property<float>(b, "widthMultiplier", &LineRenderer::GetWidthMultiplier, &LineRenderer::SetWidthMultiplier);
    ColorProperty(b, "startColor", &LineRenderer::GetStartColor, &LineRenderer::SetStartColor);
    ColorProperty(b, "endColor", &LineRenderer::GetEndColor, &LineRenderer::SetEndColor);
    Property<bool>(b, "useWorldSpace", &LineRenderer::GetUseWorldSpace, &LineRenderer::SetUseWorldSpace);
    Property<bool>(b, "loop", &LineRenderer::GetLoop, &LineRenderer::SetLoop);
    // Only the number of points is a field; the positions themselves are not registered here.
    Property<int>(b, "positionCount", &LineRenderer::GetPositionCount, &LineRenderer::SetPositionCount);
    Property<int>(b, "numCapVertices", &LineRenderer::GetNumCapVertices, &LineRenderer::SetNumCapVertices);
    Property<LineAlignment>(b, "alignment", &LineRenderer::GetAlignment, &LineRenderer::SetAlignment);
    Property<LineTextureMode>(b, "textureMode", &LineRenderer::GetTextureMode, &LineRenderer::SetTextureMode);
  }
  {
    auto b = ComponentRegistry::Register<TrailRenderer>();
    // Width and colour fields are listed again for the trail, because RendererFields covers only
    // what all the renderers share.
    RendererFields(b);
    Property<float>(b, "time", &TrailRenderer::GetTime, &TrailRenderer::SetTime);
    Property<float>(b, "minVertexDistance", &TrailRenderer::GetMinVertexDistance, &TrailRenderer::SetMinVertexDistance);
    Property<bool>(b, "emitting", &TrailRenderer::GetEmitting, &TrailRenderer::SetEmitting);
    Property<bool>(b, "autodestruct", &TrailRenderer::GetAutodestruct, &TrailRenderer::SetAutodestruct);
    Property<float>(b, "startWidth", &TrailRenderer::GetStartWidth, &TrailRenderer::SetStartWidth);
    Property<float>(b, "endWidth", &TrailRenderer::GetEndWidth, &TrailRenderer::SetEndWidth);
    ColorProperty(b, "startColor", &TrailRenderer::GetStartColor, &TrailRenderer::SetStartColor);
    ColorProperty(b, "endColor", &TrailRenderer::GetEndColor, &TrailRenderer::SetEndColor);
  }
  {
    // The colliders have no shared helper like RendererFields, so isTrigger and center are
    // repeated in each block; a new common collider field has to be added to all four.
    auto b = ComponentRegistry::Register<BoxCollider>();
    Property<bool>(b, "isTrigger", &BoxCollider::GetIsTrigger, &BoxCollider::SetIsTrigger);
    Property<Vector3>(b, "center", &BoxCollider::GetCenter, &BoxCollider::SetCenter);
    Property<Vector3>(b, "size", &BoxCollider::GetSize, &BoxCollider::SetSize);
  }
  {
    auto b = ComponentRegistry::Register<SphereCollider>();
    Property<bool>(b, "isTrigger", &SphereCollider::GetIsTrigger, &SphereCollider::SetIsTrigger);
    Property<Vector3>(b, "center", &SphereCollider::GetCenter, &SphereCollider::SetCenter);
    Property<float>(b, "radius", &SphereCollider::GetRadius, &SphereCollider::SetRadius);
  }
  {
    auto b = ComponentRegistry::Register<CapsuleCollider>();
    Property<bool>(b, "isTrigger", &CapsuleCollider::GetIsTrigger, &CapsuleCollider::SetIsTrigger);
    Property<Vector3>(b, "center", &CapsuleCollider::GetCenter, &CapsuleCollider::SetCenter);
    Property<float>(b, "radius", &CapsuleCollider::GetRadius, &CapsuleCollider::SetRadius);
    Property<float>(b, "height", &CapsuleCollider::GetHeight, &CapsuleCollider::SetHeight);
    Property<int>(b, "direction", &CapsuleCollider::GetDirection, &CapsuleCollider::SetDirection);
  }
  {
    auto b = ComponentRegistry::Register<PlaneCollider>();
    Property<bool>(b, "isTrigger", &PlaneCollider::GetIsTrigger, &PlaneCollider::SetIsTrigger);
    Property<Vector3>(b, "center", &PlaneCollider::GetCenter, &PlaneCollider::SetCenter);
    // A plane's size has two components, so it is registered as Vector2 where the box uses
    // Vector3.
    Property<Vector2>(b, "size", &PlaneCollider::GetSize, &PlaneCollider::SetSize);
  }
}

}  // namespace engine
