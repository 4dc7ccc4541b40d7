/*
 * Tells the component registry which interface components exist and which of their fields can be
 * read and written by name. Each field becomes a pair of callables: one converts a FieldValue and
 * hands it to the component's setter, the other wraps the getter's result in a FieldValue. Small
 * templates build these pairs for plain values and object references, and two more add the field
 * sets shared by graphics and by selectables. The registration function then applies them class by
 * class, with hand-written pairs where a field has its own format.
 */
#include "engine/ui/UiComponents.h"

#include <functional>
#include <string>
#include <type_traits>

#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/math/ColorUtility.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Scrollbar.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace engine {
namespace {

// A field read and written through the component's own getter and setter, so that setting it by
// name has every effect the setter has (dirty meshes, moved children).
template <class V, class T, class Get, class Set>
void Property(ComponentClassBuilder<T>& builder, std::string name, Get get, Set set) {
  // The field kind comes from FieldConverter<V>, so V decides how the field is described as well
  // as how it is converted. To expose a property of a new type, FieldConverter has to support that
  // type first.
  builder.Field(
      std::move(name), FieldConverter<V>::kind,
      [set](T& t, const FieldValue& value) {
        // The value is converted into a local before the setter runs, so a conversion that throws
        // leaves the component as it was.
        V v{};
        FieldConverter<V>::Set(v, value);
        // std::invoke accepts a member function pointer as well as a lambda taking the component
        // first, and both forms are used below. It also lets a pointer to a base class member work
        // on a derived T.
        std::invoke(set, t, v);
      },
      [get](const T& t) { return FieldConverter<V>::Get(static_cast<V>(std::invoke(get, t))); });
}

// An object reference through a setter taking U*.
template <class U, class T, class Get, class Set>
void ObjectProperty(ComponentClassBuilder<T>& builder, std::string name, Get get, Set set) {
  // The reference is resolved through a temporary Ref<U>, and the setter gets the plain pointer
  // from it. On reading, the pointer is upcast to Object*, so U has to be a complete type derived
  // from Object where this is instantiated; a forward declaration is not enough.
  builder.Field(
      std::move(name), ComponentFieldKind::ObjectRef,
      [set](T& t, const FieldValue& value) {
        Ref<U> ref;
        FieldConverter<Ref<U>>::Set(ref, value);
        std::invoke(set, t, ref.Get());
      },
      [get](const T& t) { return FieldValue(static_cast<Object*>(std::invoke(get, t))); });
}

// Three or four numbers, or a colour text.
Color ColorFromField(const FieldValue& value) {
  // Text and number lists are told apart by the alternative the FieldValue holds, so a text never
  // falls through to the number branch: if it does not parse, it is reported at once.
  if (const auto* text = std::get_if<std::string>(&value)) {
    Color c;
    if (!ColorUtility::TryParseHtmlString(*text, c)) detail::ThrowFieldValue("a colour", value);
    return c;
  }
  const auto* numbers = std::get_if<std::vector<float>>(&value);
  // The size has to be settled here because the components are read by position below. Two or five
  // numbers are rejected just like a value that is no list.
  if (numbers == nullptr || (numbers->size() != 3 && numbers->size() != 4)) detail::ThrowFieldValue("a colour", value);
  const std::vector<float>& f = *numbers;
  // Alpha defaults to opaque: 0.2, 0.4, 0.6 gives alpha 1, while 0.2, 0.4, 0.6, 0.5 keeps 0.5.
  return {f[0], f[1], f[2], f.size() == 4 ? f[3] : 1.0f};
}

// Fields common to Image, RawImage and Text. The color is registered by hand because it accepts
// two written forms, whereas reading gives four numbers, r, g, b, a, whichever form was written.
template <class T>
void GraphicFields(ComponentClassBuilder<T>& b) {
  b.Field("color", ComponentFieldKind::Color, [](T& t, const FieldValue& v) { t.SetColor(ColorFromField(v)); },
          [](const T& t) {
            const Color& c = t.GetColor();
            return FieldValue(std::vector<float>{c.r, c.g, c.b, c.a});
          });
  Property<bool>(b, "raycastTarget", &T::GetRaycastTarget, &T::SetRaycastTarget);
  ObjectProperty<Material>(b, "material", &T::GetMaterial, &T::SetMaterial);
}

// Fields common to the selectable controls. It is a template because each builder is typed by its
// concrete class, so the shared fields are added anew for each class rather than once for the
// base.
template <class T>
void SelectableFields(ComponentClassBuilder<T>& b) {
  Property<bool>(b, "interactable", &T::GetInteractable, &T::SetInteractable);
  Property<SelectableTransition>(b, "transition", &T::GetTransition, &T::SetTransition);
  ObjectProperty<Graphic>(b, "targetGraphic", &T::GetTargetGraphic, &T::SetTargetGraphic);
}

}  // namespace

// Each block scopes its own builder b, so the short name can be reused and a field cannot land on
// the previous class by mistake. The quoted names are what templates and scenes refer to, so
// renaming one breaks the data that uses it, even when the C++ method keeps its name.
void RegisterUiComponents() {
  {
    auto b = ComponentRegistry::Register<RectTransform>();
    // The rectangle's own fields are added on top of what is inherited under the name "Transform",
    // which is why no general transform field is repeated here.
    b.Inherit("Transform");
    Property<Vector2>(b, "anchorMin", &RectTransform::GetAnchorMin, &RectTransform::SetAnchorMin);
    Property<Vector2>(b, "anchorMax", &RectTransform::GetAnchorMax, &RectTransform::SetAnchorMax);
    Property<Vector2>(b, "pivot", &RectTransform::GetPivot, &RectTransform::SetPivot);
    Property<Vector2>(b, "sizeDelta", &RectTransform::GetSizeDelta, &RectTransform::SetSizeDelta);
    Property<Vector2>(b, "anchoredPosition", &RectTransform::GetAnchoredPosition, &RectTransform::SetAnchoredPosition);
  }
  {
    auto b = ComponentRegistry::Register<Canvas>();
    // Enum properties take the same route as numbers: FieldConverter<RenderMode> decides which
    // written values are accepted.
    Property<RenderMode>(b, "renderMode", &Canvas::GetRenderMode, &Canvas::SetRenderMode);
    Property<bool>(b, "overrideSorting", &Canvas::GetOverrideSorting, &Canvas::SetOverrideSorting);
    Property<int>(b, "sortingOrder", &Canvas::GetSortingOrder, &Canvas::SetSortingOrder);
    // The setter is a lambda rather than a member pointer, so SetSortingLayerName is called as an
    // ordinary function with the converted string.
    Property<std::string>(b, "sortingLayerName", &Canvas::GetSortingLayerName,
                          [](Canvas& c, const std::string& name) { c.SetSortingLayerName(name); });
    Property<float>(b, "scaleFactor", &Canvas::GetScaleFactor, &Canvas::SetScaleFactor);
    Property<float>(b, "referencePixelsPerUnit", &Canvas::GetReferencePixelsPerUnit,
                    &Canvas::SetReferencePixelsPerUnit);
    Property<float>(b, "planeDistance", &Canvas::GetPlaneDistance, &Canvas::SetPlaneDistance);
    ObjectProperty<Camera>(b, "worldCamera", &Canvas::GetWorldCamera, &Canvas::SetWorldCamera);
  }
  {
    auto b = ComponentRegistry::Register<Image>();
    GraphicFields(b);
    ObjectProperty<Sprite>(b, "sprite", &Image::GetSprite, &Image::SetSprite);
    Property<ImageType>(b, "type", &Image::GetType, &Image::SetType);
    Property<bool>(b, "preserveAspect", &Image::GetPreserveAspect, &Image::SetPreserveAspect);
    Property<bool>(b, "fillCenter", &Image::GetFillCenter, &Image::SetFillCenter);
    Property<FillMethod>(b, "fillMethod", &Image::GetFillMethod, &Image::SetFillMethod);
    Property<float>(b, "fillAmount", &Image::GetFillAmount, &Image::SetFillAmount);
    Property<int>(b, "fillOrigin", &Image::GetFillOrigin, &Image::SetFillOrigin);
  }
  {
    auto b = ComponentRegistry::Register<RawImage>();
    GraphicFields(b);
    // The reference type is plain Object, so this field does not narrow the value to one
    // particular texture class.
    ObjectProperty<Object>(b, "texture", &RawImage::GetTexture, &RawImage::SetTexture);
    // A rectangle is written as a list of four numbers, in the order x, y, width, height. The last
    // two are a size and not the far corner: the area from x 0.5 to 1 over the full height is 0.5,
    // 0, 0.5, 1. The getter below returns the same order, so a value read can be written back.
    b.Field("uvRect", ComponentFieldKind::Vector4,
            [](RawImage& r, const FieldValue& v) {
              const std::vector<float>& f = detail::FieldVector(v, 4);
              r.SetUvRect({f[0], f[1], f[2], f[3]});
            },
            [](const RawImage& r) {
              const Rect& u = r.GetUvRect();
              return FieldValue(std::vector<float>{u.x, u.y, u.width, u.height});
            });
  }
  {
    auto b = ComponentRegistry::Register<Text>();
    GraphicFields(b);
    Property<std::string>(b, "text", &Text::GetText, [](Text& t, const std::string& s) { t.SetText(s); });
    Property<std::string>(b, "font", &Text::GetFont, [](Text& t, const std::string& s) { t.SetFont(s); });
    Property<int>(b, "fontSize", &Text::GetFontSize, &Text::SetFontSize);
    Property<TextAnchor>(b, "alignment", &Text::GetAlignment, &Text::SetAlignment);
    Property<float>(b, "lineSpacing", &Text::GetLineSpacing, &Text::SetLineSpacing);
    Property<bool>(b, "supportRichText", &Text::GetSupportRichText, &Text::SetSupportRichText);
    Property<HorizontalWrapMode>(b, "horizontalOverflow", &Text::GetHorizontalOverflow, &Text::SetHorizontalOverflow);
    Property<VerticalWrapMode>(b, "verticalOverflow", &Text::GetVerticalOverflow, &Text::SetVerticalOverflow);
  }
  {
    auto b = ComponentRegistry::Register<Selectable>();
    SelectableFields(b);
  }
  {
    auto b = ComponentRegistry::Register<Button>();
    SelectableFields(b);
  }
  {
    auto b = ComponentRegistry::Register<Dropdown>();
    SelectableFields(b);
    // Change listeners should not count on hearing of a value set by name, since it goes through
    // SetValueWithoutNotify.
    Property<int>(b, "value", &Dropdown::GetValue, &Dropdown::SetValueWithoutNotify);
  }
  {
    auto b = ComponentRegistry::Register<Toggle>();
    SelectableFields(b);
    // As with the dropdown, the state is set through the variant without notification.
    Property<bool>(b, "isOn", &Toggle::IsOn, &Toggle::SetIsOnWithoutNotify);
    ObjectProperty<ToggleGroup>(b, "group", &Toggle::GetGroup, &Toggle::SetGroup);
    // A second Graphic reference, separate from the targetGraphic that SelectableFields has
    // already added.
    ObjectProperty<Graphic>(b, "graphic", &Toggle::GetGraphic, &Toggle::SetGraphic);
  }
  {
    auto b = ComponentRegistry::Register<ToggleGroup>();
    // The member toggles are not a field: they join the group by registering themselves, so a
    // scene links them from the toggle's side through "group".
    Property<bool>(b, "allowSwitchOff", &ToggleGroup::GetAllowSwitchOff, &ToggleGroup::SetAllowSwitchOff);
  }
  {
    auto b = ComponentRegistry::Register<Scrollbar>();
    SelectableFields(b);
    Property<float>(b, "value", &Scrollbar::GetValue, &Scrollbar::SetValue);
    Property<float>(b, "size", &Scrollbar::GetSize, &Scrollbar::SetSize);
  }
  {
    auto b = ComponentRegistry::Register<CanvasGroup>();
    Property<float>(b, "alpha", &CanvasGroup::GetAlpha, &CanvasGroup::SetAlpha);
    // The same name as the selectables' field but a different flag. The two cannot collide,
    // because each builder belongs to one class.
    Property<bool>(b, "interactable", &CanvasGroup::GetInteractable, &CanvasGroup::SetInteractable);
    Property<bool>(b, "blocksRaycasts", &CanvasGroup::GetBlocksRaycasts, &CanvasGroup::SetBlocksRaycasts);
    Property<bool>(b, "ignoreParentGroups", &CanvasGroup::GetIgnoreParentGroups, &CanvasGroup::SetIgnoreParentGroups);
  }
  {
    auto b = ComponentRegistry::Register<GraphicRaycaster>();
    Property<bool>(b, "ignoreReversedGraphics", &GraphicRaycaster::GetIgnoreReversedGraphics,
                   &GraphicRaycaster::SetIgnoreReversedGraphics);
  }
  {
    auto b = ComponentRegistry::Register<EventSystem>();
    Property<bool>(b, "sendNavigationEvents", &EventSystem::GetSendNavigationEvents,
                   &EventSystem::SetSendNavigationEvents);
    Property<int>(b, "pixelDragThreshold", &EventSystem::GetPixelDragThreshold, &EventSystem::SetPixelDragThreshold);
    // Refers to a whole GameObject instead of a component, which works because ObjectProperty only
    // needs an Object type.
    ObjectProperty<GameObject>(b, "firstSelectedGameObject", &EventSystem::GetFirstSelectedGameObject,
                               &EventSystem::SetFirstSelectedGameObject);
  }
  // These two are registered without fields of their own here, so no builder is kept.
  ComponentRegistry::Register<EventTrigger>();
  ComponentRegistry::Register<RectMask2D>();
  {
    auto b = ComponentRegistry::Register<ScrollRect>();
    ObjectProperty<RectTransform>(b, "content", &ScrollRect::GetContent, &ScrollRect::SetContent);
    ObjectProperty<RectTransform>(b, "viewport", &ScrollRect::GetViewport, &ScrollRect::SetViewport);
    Property<bool>(b, "horizontal", &ScrollRect::GetHorizontal, &ScrollRect::SetHorizontal);
    Property<bool>(b, "vertical", &ScrollRect::GetVertical, &ScrollRect::SetVertical);
    Property<ScrollRectMovementType>(b, "movementType", &ScrollRect::GetMovementType, &ScrollRect::SetMovementType);
    Property<float>(b, "elasticity", &ScrollRect::GetElasticity, &ScrollRect::SetElasticity);
    Property<bool>(b, "inertia", &ScrollRect::GetInertia, &ScrollRect::SetInertia);
    Property<float>(b, "decelerationRate", &ScrollRect::GetDecelerationRate, &ScrollRect::SetDecelerationRate);
    Property<float>(b, "scrollSensitivity", &ScrollRect::GetScrollSensitivity, &ScrollRect::SetScrollSensitivity);
  }
}

}  // namespace engine
