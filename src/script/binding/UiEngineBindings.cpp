// The engine's interface classes as scripts see them: rect transforms, canvases, graphics (image,
// raw image, text), selectables and buttons, canvas groups, masks and scroll views, the event
// system with its event data and triggers, and the colour and rect-transform helpers.

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/PointerEventData.h"
#include "engine/ui/RectMask2D.h"
#include "engine/ui/ScrollRect.h"
#include "engine/math/Color.h"
#include "engine/math/ColorUtility.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Selectable.h"
#include "engine/render/Sprite.h"
#include "engine/ui/Text.h"
#include "script/binding/Bind.h"

namespace kx {

namespace {

using engine::Color;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;
using lua::Out;
using lua::Pick;

// What a script gets from button.onClick. It stores the button, not the event, and looks the event
// up again on each Get, so a handle kept after the button is destroyed ends in an exception; a
// stored UIEvent& would dangle instead. It stays an aggregate so that ClickEvent{&self} can build
// it.
struct ClickEvent {
  engine::Ref<engine::Button> button;
  // Const because the bound lambdas take the handle by const reference; the event it returns is
  // not const, so listeners can still be added and removed through it.
  engine::UIEvent& Get() const { return button->GetOnClick(); }  // NullReferenceException once destroyed
};

// scrollRect.onValueChanged, a handle on the view's own event like button.onClick.
struct ScrollEvent {
  // Held as in ClickEvent: Get has to go through the Ref on each call, so don't cache a
  // ScrollRectEvent& beside it.
  engine::Ref<engine::ScrollRect> view;
  engine::ScrollRect::ScrollRectEvent& Get() const { return view->GetOnValueChanged(); }
};

// Gives both corner getters one form that scripts can use: the engine calls fill an array supplied
// by the caller, while a vector can be returned by value. The lambdas in BindRectTransform fix the
// world flag, so it is not a script argument.
std::vector<Vector3> Corners(const RectTransform& rt, bool world) {
  // The getters are handed the array without a length argument, so its size has to stay at four.
  Vector3 corners[4];
  if (world) {
    rt.GetWorldCorners(corners);
  } else {
    // With the order promised to scripts, a 10 by 4 rect around a central pivot gives x,y pairs of
    // (-5,-2), (-5,2), (5,2), (5,-2).
    rt.GetLocalCorners(corners);
  }
  // The order is passed on unchanged, so scripts depend on the engine's own order: corners[0] and
  // corners[2] are opposite corners.
  return {corners[0], corners[1], corners[2], corners[3]};
}

// Registers the enums that the rect transform, canvas, graphic and selectable bindings work with.
// The script names are plain strings beside the C++ constants: the compiler checks the constant
// but not the spelling, and renaming a string breaks the scripts that use it. Enums for scroll
// views and the event system are registered next to their classes instead.
void BindEnums(lua::Binder& binder) {
  using engine::RectTransformAxis;
  using engine::RectTransformEdge;
  binder.Enum<RectTransformEdge>("RectTransformEdge")
      .Value("Left", RectTransformEdge::Left)
      .Value("Right", RectTransformEdge::Right)
      .Value("Top", RectTransformEdge::Top)
      .Value("Bottom", RectTransformEdge::Bottom);
  binder.Enum<RectTransformAxis>("RectTransformAxis")
      .Value("Horizontal", RectTransformAxis::Horizontal)
      .Value("Vertical", RectTransformAxis::Vertical);
  using engine::RenderMode;
  binder.Enum<RenderMode>("RenderMode")
      .Value("ScreenSpaceOverlay", RenderMode::ScreenSpaceOverlay)
      .Value("ScreenSpaceCamera", RenderMode::ScreenSpaceCamera)
      .Value("WorldSpace", RenderMode::WorldSpace);
  using engine::ImageType;
  binder.Enum<ImageType>("ImageType")
      .Value("Simple", ImageType::Simple)
      .Value("Sliced", ImageType::Sliced)
      .Value("Tiled", ImageType::Tiled)
      .Value("Filled", ImageType::Filled);
  using engine::FillMethod;
  binder.Enum<FillMethod>("FillMethod")
      .Value("Horizontal", FillMethod::Horizontal)
      .Value("Vertical", FillMethod::Vertical)
      .Value("Radial90", FillMethod::Radial90)
      .Value("Radial180", FillMethod::Radial180)
      .Value("Radial360", FillMethod::Radial360);
  using engine::TextAnchor;
  binder.Enum<TextAnchor>("TextAnchor")
      .Value("UpperLeft", TextAnchor::UpperLeft)
      .Value("UpperCenter", TextAnchor::UpperCenter)
      .Value("UpperRight", TextAnchor::UpperRight)
      .Value("MiddleLeft", TextAnchor::MiddleLeft)
      .Value("MiddleCenter", TextAnchor::MiddleCenter)
      .Value("MiddleRight", TextAnchor::MiddleRight)
      .Value("LowerLeft", TextAnchor::LowerLeft)
      .Value("LowerCenter", TextAnchor::LowerCenter)
      .Value("LowerRight", TextAnchor::LowerRight);
  using engine::HorizontalWrapMode;
  using engine::VerticalWrapMode;
  // Both wrap enums have an Overflow value, yet they are separate C++ types: this one goes with
  // Text.horizontalOverflow, the next with Text.verticalOverflow. Don't swap them or count on
  // equal numbers.
  binder.Enum<HorizontalWrapMode>("HorizontalWrapMode")
      .Value("Wrap", HorizontalWrapMode::Wrap)
      .Value("Overflow", HorizontalWrapMode::Overflow);
  binder.Enum<VerticalWrapMode>("VerticalWrapMode")
      .Value("Truncate", VerticalWrapMode::Truncate)
      .Value("Overflow", VerticalWrapMode::Overflow);
  using engine::SelectableTransition;
  binder.Enum<SelectableTransition>("SelectableTransition")
      .Value("None", SelectableTransition::None)
      .Value("ColorTint", SelectableTransition::ColorTint)
      .Value("SpriteSwap", SelectableTransition::SpriteSwap)
      .Value("Animation", SelectableTransition::Animation);
}

// A getter and setter pair makes a property that can be read and written. rect has just a getter,
// so scripts change the size through sizeDelta, the offsets or the two SetSize and SetInset
// methods, and then read the outcome from rect.
void BindRectTransform(lua::Binder& binder) {
  binder.Class<RectTransform>("RectTransform")
      .Base<engine::Transform>()
      .Property("anchorMin", &RectTransform::GetAnchorMin, &RectTransform::SetAnchorMin)
      .Property("anchorMax", &RectTransform::GetAnchorMax, &RectTransform::SetAnchorMax)
      .Property("pivot", &RectTransform::GetPivot, &RectTransform::SetPivot)
      .Property("anchoredPosition", &RectTransform::GetAnchoredPosition, &RectTransform::SetAnchoredPosition)
      .Property("anchoredPosition3D", &RectTransform::GetAnchoredPosition3D, &RectTransform::SetAnchoredPosition3D)
      .Property("sizeDelta", &RectTransform::GetSizeDelta, &RectTransform::SetSizeDelta)
      .Property("offsetMin", &RectTransform::GetOffsetMin, &RectTransform::SetOffsetMin)
      .Property("offsetMax", &RectTransform::GetOffsetMax, &RectTransform::SetOffsetMax)
      .Property("rect", &RectTransform::GetRect)
      // corners = rt:GetWorldCorners(): an array of the four corners, bottom-left first, clockwise.
      .Method("GetWorldCorners", [](const RectTransform& self) { return Corners(self, true); })
      .Method("GetLocalCorners", [](const RectTransform& self) { return Corners(self, false); })
      .Method("SetSizeWithCurrentAnchors", &RectTransform::SetSizeWithCurrentAnchors)
      .Method("SetInsetAndSizeFromParentEdge", &RectTransform::SetInsetAndSizeFromParentEdge)
      .Method("ForceUpdateRectTransforms", &RectTransform::ForceUpdateRectTransforms);
}

// isRootCanvas, rootCanvas and renderOrder have no setter here. ForceUpdateCanvases is static, so
// scripts call it on the class table: Canvas.ForceUpdateCanvases(). The setter of sortingLayerName
// is a lambda so that the argument is read from Lua as a std::string, and any further conversion
// for the engine call happens in C++.
void BindCanvas(lua::Binder& binder) {
  using engine::Canvas;
  binder.Class<Canvas>("Canvas")
      .Base<engine::Component>()
      .Property("renderMode", &Canvas::GetRenderMode, &Canvas::SetRenderMode)
      .Property("overrideSorting", &Canvas::GetOverrideSorting, &Canvas::SetOverrideSorting)
      .Property("sortingOrder", &Canvas::GetSortingOrder, &Canvas::SetSortingOrder)
      .Property("sortingLayerName", &Canvas::GetSortingLayerName,
                [](Canvas& self, const std::string& name) { self.SetSortingLayerName(name); })
      .Property("worldCamera", &Canvas::GetWorldCamera, &Canvas::SetWorldCamera)
      .Property("scaleFactor", &Canvas::GetScaleFactor, &Canvas::SetScaleFactor)
      .Property("referencePixelsPerUnit", &Canvas::GetReferencePixelsPerUnit, &Canvas::SetReferencePixelsPerUnit)
      .Property("planeDistance", &Canvas::GetPlaneDistance, &Canvas::SetPlaneDistance)
      .Property("isRootCanvas", &Canvas::IsRootCanvas)
      .Property("rootCanvas", &Canvas::GetRootCanvas)
      .Property("renderOrder", &Canvas::GetRenderOrder)
      .StaticMethod("ForceUpdateCanvases", &Canvas::ForceUpdateCanvases);
}

// Graphic is bound before Image, RawImage and Text, which name it as their base and so need no
// bindings of their own for color, material or raycastTarget. A member added to Graphic here is
// meant for all three; one that fits a single kind belongs in that class.
void BindGraphics(lua::Binder& binder) {
  using engine::Graphic;
  // material can be assigned, but mainTexture, canvas and rectTransform are getters only. To
  // change what is drawn, scripts assign sprite on an Image or texture on a RawImage.
  binder.Class<Graphic>("Graphic")
      .Base<engine::Component>()
      .Property("color", &Graphic::GetColor, &Graphic::SetColor)
      .Property("raycastTarget", &Graphic::GetRaycastTarget, &Graphic::SetRaycastTarget)
      .Property("material", &Graphic::GetMaterial, &Graphic::SetMaterial)
      .Property("mainTexture", &Graphic::GetMainTexture)
      .Property("canvas", &Graphic::GetCanvas)
      .Property("rectTransform", &Graphic::GetRectTransform)
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetMaterialDirty", &Graphic::SetMaterialDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty)
      .Method("Rebuild", &Graphic::Rebuild)
      .Method("GetPixelAdjustedRect", &Graphic::GetPixelAdjustedRect)
      .Method("CrossFadeColor", &Graphic::CrossFadeColor)
      .Method("CrossFadeAlpha", &Graphic::CrossFadeAlpha);

  using engine::Image;
  // type and fillMethod use the ImageType and FillMethod enums from BindEnums. The setters are
  // bound directly, so any limit on fillAmount, or any link between the fill properties and type,
  // is up to the engine class and not to this binding.
  binder.Class<Image>("Image")
      .Base<Graphic>()
      .Property("sprite", &Image::GetSprite, &Image::SetSprite)
      .Property("type", &Image::GetType, &Image::SetType)
      .Property("preserveAspect", &Image::GetPreserveAspect, &Image::SetPreserveAspect)
      .Property("fillCenter", &Image::GetFillCenter, &Image::SetFillCenter)
      .Property("fillMethod", &Image::GetFillMethod, &Image::SetFillMethod)
      .Property("fillAmount", &Image::GetFillAmount, &Image::SetFillAmount)
      .Property("fillOrigin", &Image::GetFillOrigin, &Image::SetFillOrigin)
      .Property("pixelsPerUnit", &Image::GetPixelsPerUnit)
      .Property("preferredWidth", &Image::GetPreferredWidth)
      .Property("preferredHeight", &Image::GetPreferredHeight)
      .Method("SetNativeSize", &Image::SetNativeSize);

  using engine::RawImage;
  // SetNativeSize is bound on Image and RawImage separately rather than on Graphic, so a Text does
  // not get it from its base.
  binder.Class<RawImage>("RawImage")
      .Base<Graphic>()
      .Property("texture", &RawImage::GetTexture, &RawImage::SetTexture)
      .Property("uvRect", &RawImage::GetUvRect, &RawImage::SetUvRect)
      .Method("SetNativeSize", &RawImage::SetNativeSize);

  using engine::Text;
  // The text setter takes a string_view, which does not own its characters. The view is good for
  // the length of the call only, so SetText must copy what it keeps and the lambda must not store
  // the view. The preferred sizes are getters only.
  binder.Class<Text>("Text")
      .Base<Graphic>()
      .Property("text", &Text::GetText, [](Text& self, std::string_view text) { self.SetText(text); })
      .Property("fontSize", &Text::GetFontSize, &Text::SetFontSize)
      .Property("alignment", &Text::GetAlignment, &Text::SetAlignment)
      .Property("lineSpacing", &Text::GetLineSpacing, &Text::SetLineSpacing)
      .Property("supportRichText", &Text::GetSupportRichText, &Text::SetSupportRichText)
      .Property("horizontalOverflow", &Text::GetHorizontalOverflow, &Text::SetHorizontalOverflow)
      .Property("verticalOverflow", &Text::GetVerticalOverflow, &Text::SetVerticalOverflow)
      .Property("preferredWidth", &Text::GetPreferredWidth)
      .Property("preferredHeight", &Text::GetPreferredHeight);

  // Slicing borders on the sprites the asset bindings expose.
  binder.Class<engine::Sprite>("Sprite")
      .Property("border", &engine::Sprite::GetBorder)
      .Method("SetBorder", &engine::Sprite::SetBorder);
}

// Binds ColorBlock and the click handle ahead of the properties that hand them out,
// Selectable.colors and Button.onClick, and Selectable ahead of Button, which derives from it.
// Keep a new type in front of its first use in the same way.
void BindSelectables(lua::Binder& binder) {
  using engine::ColorBlock;
  // Scripts can build a block with the empty constructor or read one from a selectable. Writing a
  // field changes a member of the block and does not call the selectable's setter; that runs when
  // the block is assigned: c = s.colors, c.fadeDuration = 0.2, s.colors = c.
  binder.Struct<ColorBlock>("ColorBlock")
      .Ctor<>()
      .Field("normalColor", &ColorBlock::normalColor)
      .Field("highlightedColor", &ColorBlock::highlightedColor)
      .Field("pressedColor", &ColorBlock::pressedColor)
      .Field("selectedColor", &ColorBlock::selectedColor)
      .Field("disabledColor", &ColorBlock::disabledColor)
      .Field("colorMultiplier", &ColorBlock::colorMultiplier)
      .Field("fadeDuration", &ColorBlock::fadeDuration);

  using engine::Selectable;
  // interactable is the value scripts set, while IsInteractable is a separate engine query, so
  // code should not assume that the two agree.
  binder.Class<Selectable>("Selectable")
      .Base<engine::Component>()
      .Property("interactable", &Selectable::GetInteractable, &Selectable::SetInteractable)
      .Property("targetGraphic", &Selectable::GetTargetGraphic, &Selectable::SetTargetGraphic)
      .Property("image", &Selectable::GetImage)
      .Property("transition", &Selectable::GetTransition, &Selectable::SetTransition)
      .Property("colors", &Selectable::GetColors, &Selectable::SetColors)
      .Method("IsInteractable", &Selectable::IsInteractable);

  // button.onClick is a handle on the button's own event: the listeners (script functions among
  // them) live as long as the button, never in a value the script holds.
  binder.Struct<ClickEvent>("UIEvent")
      .Method("AddListener", [](const ClickEvent& self, std::function<void()> listener) {
        // The returned id is what RemoveListener needs. Two std::function objects cannot be
        // compared, so a listener can't be found again by passing the same script function. A
        // script that drops the id is left with RemoveAllListeners, which also removes listeners
        // added by others.
        return self.Get().AddListener(std::move(listener));
      })
      .Method("RemoveListener", [](const ClickEvent& self, std::uint64_t id) { self.Get().RemoveListener(id); })
      .Method("RemoveAllListeners", [](const ClickEvent& self) { self.Get().RemoveAllListeners(); })
      .Method("Invoke", [](const ClickEvent& self) { self.Get().Invoke(); })
      .Property("listenerCount", [](const ClickEvent& self) { return self.Get().GetListenerCount(); });

  using engine::Button;
  // Each read of onClick builds a new handle, and all handles of one button lead to the same
  // event, so b.onClick:AddListener(f) works without keeping the handle. There is no setter, so a
  // script can't swap the event for another. Press goes through the button, whereas
  // onClick:Invoke() calls the event directly.
  binder.Class<Button>("Button")
      .Base<Selectable>()
      .Property("onClick", [](Button& self) { return ClickEvent{&self}; })
      .Method("Press", &Button::Press);
}

// ScrollRect comes last because it uses the two types bound just before it: the movement enum for
// movementType and the event handle for onValueChanged.
void BindGroupsMasksAndScrollViews(lua::Binder& binder) {
  using engine::CanvasGroup;
  // This interactable is the group's own and separate from Selectable.interactable: assigning one
  // does not call the setter of the other.
  binder.Class<CanvasGroup>("CanvasGroup")
      .Base<engine::Component>()
      .Property("alpha", &CanvasGroup::GetAlpha, &CanvasGroup::SetAlpha)
      .Property("interactable", &CanvasGroup::GetInteractable, &CanvasGroup::SetInteractable)
      .Property("blocksRaycasts", &CanvasGroup::GetBlocksRaycasts, &CanvasGroup::SetBlocksRaycasts)
      .Property("ignoreParentGroups", &CanvasGroup::GetIgnoreParentGroups, &CanvasGroup::SetIgnoreParentGroups);
  // Beyond the Component members only the rectTransform getter is bound, so a script that wants a
  // different area edits the RectTransform it returns.
  binder.Class<engine::RectMask2D>("RectMask2D")
      .Base<engine::Component>()
      .Property("rectTransform", &engine::RectMask2D::GetRectTransform);

  using engine::ScrollRectMovementType;
  // Scripts see a shorter name than the C++ type: they write MovementType.Clamped, not
  // ScrollRectMovementType.Clamped.
  binder.Enum<ScrollRectMovementType>("MovementType")
      .Value("Unrestricted", ScrollRectMovementType::Unrestricted)
      .Value("Elastic", ScrollRectMovementType::Elastic)
      .Value("Clamped", ScrollRectMovementType::Clamped);
  // Differs from UIEvent in two ways: its listeners receive a Vector2, and Invoke is not bound, so
  // scripts can listen for scrolling but can't raise the event through the handle.
  binder.Struct<ScrollEvent>("ScrollRectEvent")
      .Method("AddListener", [](const ScrollEvent& self, std::function<void(Vector2)> listener) {
        // The id has to go back to the event of the same view, since RemoveListener calls that
        // event alone.
        return self.Get().AddListener(std::move(listener));
      })
      .Method("RemoveListener", [](const ScrollEvent& self, std::uint64_t id) { self.Get().RemoveListener(id); })
      .Method("RemoveAllListeners", [](const ScrollEvent& self) { self.Get().RemoveAllListeners(); })
      .Property("listenerCount", [](const ScrollEvent& self) { return self.Get().GetListenerCount(); });
  using engine::ScrollRect;
  // A bare member pointer is ambiguous when a setter has several overloads, so the lambda for
  // normalizedPosition names the form that takes a whole Vector2; the two single-axis properties
  // have setters of their own. viewport can be assigned, but viewRect is a getter only.
  binder.Class<ScrollRect>("ScrollRect")
      .Base<engine::Component>()
      .Property("content", &ScrollRect::GetContent, &ScrollRect::SetContent)
      .Property("viewport", &ScrollRect::GetViewport, &ScrollRect::SetViewport)
      .Property("horizontal", &ScrollRect::GetHorizontal, &ScrollRect::SetHorizontal)
      .Property("vertical", &ScrollRect::GetVertical, &ScrollRect::SetVertical)
      .Property("movementType", &ScrollRect::GetMovementType, &ScrollRect::SetMovementType)
      .Property("elasticity", &ScrollRect::GetElasticity, &ScrollRect::SetElasticity)
      .Property("inertia", &ScrollRect::GetInertia, &ScrollRect::SetInertia)
      .Property("decelerationRate", &ScrollRect::GetDecelerationRate, &ScrollRect::SetDecelerationRate)
      .Property("scrollSensitivity", &ScrollRect::GetScrollSensitivity, &ScrollRect::SetScrollSensitivity)
      .Property("velocity", &ScrollRect::GetVelocity, &ScrollRect::SetVelocity)
      .Property("viewRect", &ScrollRect::GetViewRect)
      .Property("normalizedPosition", &ScrollRect::GetNormalizedPosition,
                [](ScrollRect& self, const Vector2& v) { self.SetNormalizedPosition(v); })
      .Property("horizontalNormalizedPosition", &ScrollRect::GetHorizontalNormalizedPosition,
                &ScrollRect::SetHorizontalNormalizedPosition)
      .Property("verticalNormalizedPosition", &ScrollRect::GetVerticalNormalizedPosition,
                &ScrollRect::SetVerticalNormalizedPosition)
      .Property("onValueChanged", [](ScrollRect& self) { return ScrollEvent{&self}; })
      .Method("StopMovement", &ScrollRect::StopMovement);
}

// Event data reaches scripts as copies: the event system's own data lives only as long as its
// pointer, and a script may keep what it was given.
void BindEventSystem(lua::Binder& binder) {
  using engine::PointerEventData;
  using engine::RaycastResult;
  // Nested in PointerEventData in C++ but a top-level name for scripts: InputButton.Left. It is
  // the type of the button field bound below.
  binder.Enum<PointerEventData::InputButton>("InputButton")
      .Value("Left", PointerEventData::InputButton::Left)
      .Value("Right", PointerEventData::InputButton::Right)
      .Value("Middle", PointerEventData::InputButton::Middle);
  // No constructor is bound, so scripts get results from RaycastAll or from the two raycast fields
  // of PointerEventData. isValid calls IsValid when read and can't be assigned; scripts should
  // test it before using the gameObject of a raycast that may have hit nothing.
  binder.Struct<RaycastResult>("RaycastResult")
      .Field("gameObject", &RaycastResult::gameObject)
      .Field("module", &RaycastResult::module)
      .Field("distance", &RaycastResult::distance)
      .Field("index", &RaycastResult::index)
      .Field("depth", &RaycastResult::depth)
      .Field("sortingLayer", &RaycastResult::sortingLayer)
      .Field("sortingOrder", &RaycastResult::sortingOrder)
      .Field("worldPosition", &RaycastResult::worldPosition)
      .Field("worldNormal", &RaycastResult::worldNormal)
      .Field("screenPosition", &RaycastResult::screenPosition)
      .Property("isValid", &RaycastResult::IsValid);
  // The empty constructor lets a script make its own event data, set position and pass it to
  // RaycastAll. pointerPress is bound through its getter and setter, not as a field, so an
  // assignment also runs whatever SetPointerPress does; lastPress can only be read. On data
  // received by a listener, writing a field changes the listener's copy and not the event system's
  // data.
  binder.Struct<PointerEventData>("PointerEventData")
      .Ctor<>()
      .Field("pointerEnter", &PointerEventData::pointerEnter)
      .Field("rawPointerPress", &PointerEventData::rawPointerPress)
      .Field("pointerDrag", &PointerEventData::pointerDrag)
      .Field("pointerCurrentRaycast", &PointerEventData::pointerCurrentRaycast)
      .Field("pointerPressRaycast", &PointerEventData::pointerPressRaycast)
      .Field("eligibleForClick", &PointerEventData::eligibleForClick)
      .Field("pointerId", &PointerEventData::pointerId)
      .Field("position", &PointerEventData::position)
      .Field("delta", &PointerEventData::delta)
      .Field("pressPosition", &PointerEventData::pressPosition)
      .Field("clickTime", &PointerEventData::clickTime)
      .Field("clickCount", &PointerEventData::clickCount)
      .Field("scrollDelta", &PointerEventData::scrollDelta)
      .Field("useDragThreshold", &PointerEventData::useDragThreshold)
      .Field("dragging", &PointerEventData::dragging)
      .Field("button", &PointerEventData::button)
      .Property("pointerPress", &PointerEventData::GetPointerPress, &PointerEventData::SetPointerPress)
      .Property("lastPress", &PointerEventData::GetLastPress)
      .Property("enterEventCamera", &PointerEventData::GetEnterEventCamera)
      .Property("pressEventCamera", &PointerEventData::GetPressEventCamera)
      .Property("used", &PointerEventData::IsUsed)
      .Method("Use", &PointerEventData::Use)
      .Method("IsPointerMoving", &PointerEventData::IsPointerMoving)
      .Method("IsScrolling", &PointerEventData::IsScrolling);

  using engine::EventSystem;
  // current is static and is read as EventSystem.current. IsPointerOverGameObject has two forms
  // under one name: default arguments are lost when a function is bound by pointer, so a lambda
  // serves the call without arguments and Overload adds the engine function with its full
  // parameter list. Overload takes no name, so it must stay directly behind the Method it extends.
  binder.Class<EventSystem>("EventSystem")
      .Base<engine::Component>()
      .StaticProperty("current", &EventSystem::GetCurrent, &EventSystem::SetCurrent)
      .Property("currentSelectedGameObject", &EventSystem::GetCurrentSelectedGameObject)
      .Property("firstSelectedGameObject", &EventSystem::GetFirstSelectedGameObject,
                &EventSystem::SetFirstSelectedGameObject)
      .Property("sendNavigationEvents", &EventSystem::GetSendNavigationEvents, &EventSystem::SetSendNavigationEvents)
      .Property("pixelDragThreshold", &EventSystem::GetPixelDragThreshold, &EventSystem::SetPixelDragThreshold)
      .Property("alreadySelecting", &EventSystem::IsAlreadySelecting)
      .Method("SetSelectedGameObject",
              [](EventSystem& self, engine::GameObject* selected) { self.SetSelectedGameObject(selected); })
      .Method("IsPointerOverGameObject", [](const EventSystem& self) { return self.IsPointerOverGameObject(); })
      .Overload(&EventSystem::IsPointerOverGameObject)
      // hits = eventSystem:RaycastAll(pointerEventData), front to back
      .Method("RaycastAll", [](const EventSystem& self, const PointerEventData& data) {
        // The engine call fills a vector supplied by the caller. A new one for each call keeps
        // earlier hits out, and a raycast without hits returns it empty.
        std::vector<RaycastResult> hits;
        self.RaycastAll(data, hits);
        return hits;
      });
  // eventCamera is a getter only; ignoreReversedGraphics is the one setting scripts can change
  // here.
  binder.Class<engine::GraphicRaycaster>("GraphicRaycaster")
      .Base<engine::Component>()
      .Property("ignoreReversedGraphics", &engine::GraphicRaycaster::GetIgnoreReversedGraphics,
                &engine::GraphicRaycaster::SetIgnoreReversedGraphics)
      .Property("eventCamera", &engine::GraphicRaycaster::GetEventCamera);

  using engine::EventTriggerType;
  // Scripts pass one of these as the first argument of EventTrigger's AddListener. The value
  // selects the event; whether the listener then receives data or nil depends on the C++ type of
  // the event data.
  binder.Enum<EventTriggerType>("EventTriggerType")
      .Value("PointerEnter", EventTriggerType::PointerEnter)
      .Value("PointerExit", EventTriggerType::PointerExit)
      .Value("PointerDown", EventTriggerType::PointerDown)
      .Value("PointerUp", EventTriggerType::PointerUp)
      .Value("PointerClick", EventTriggerType::PointerClick)
      .Value("Drag", EventTriggerType::Drag)
      .Value("Drop", EventTriggerType::Drop)
      .Value("Scroll", EventTriggerType::Scroll)
      .Value("UpdateSelected", EventTriggerType::UpdateSelected)
      .Value("Select", EventTriggerType::Select)
      .Value("Deselect", EventTriggerType::Deselect)
      .Value("Move", EventTriggerType::Move)
      .Value("InitializePotentialDrag", EventTriggerType::InitializePotentialDrag)
      .Value("BeginDrag", EventTriggerType::BeginDrag)
      .Value("EndDrag", EventTriggerType::EndDrag)
      .Value("Submit", EventTriggerType::Submit)
      .Value("Cancel", EventTriggerType::Cancel);
  using engine::EventTrigger;
  // AddListener is wrapped so that scripts deal with PointerEventData or nil and not with the
  // BaseEventData base class. triggerCount is the size of the engine's trigger list, cast from the
  // unsigned container size to int.
  binder.Class<EventTrigger>("EventTrigger")
      .Base<engine::Component>()
      // id = trigger:AddListener(EventTriggerType.PointerDown, function(eventData) ... end); eventData
      // is a copy of the pointer data, nil for the other events
      .Method("AddListener",
              [](EventTrigger& self, EventTriggerType type, std::function<void(std::optional<PointerEventData>)> listener) {
                // The inner lambda has the signature the engine calls and outlives this function,
                // so it must own the script's listener. Moving it into the capture does that
                // without a copy; a capture by reference would dangle by the time the first event
                // arrives.
                return self.AddListener(type, [listener = std::move(listener)](engine::BaseEventData& data) {
                  // Casts a pointer and not a reference: a mismatch is normal for events without
                  // pointer data and gives null here, where a reference cast would throw
                  // std::bad_cast.
                  const auto* pointer = dynamic_cast<const PointerEventData*>(&data);
                  // Dereferencing copies the data into the optional, so nothing the listener keeps
                  // points into the dispatch. The first branch is spelled out as an optional
                  // because both branches of the conditional need a common type, and nullopt alone
                  // does not supply one.
                  listener(pointer != nullptr ? std::optional<PointerEventData>(*pointer) : std::nullopt);
                });
              })
      .Property("triggerCount", [](const EventTrigger& self) { return static_cast<int>(self.GetTriggers().size()); });
}

// Binds two groups of static helpers that have no instances. Out<n> marks the C++ parameter
// through which a function returns a value, counted from zero: scripts leave it out of the call
// and get it as an extra result after the normal one.
void BindUtilities(lua::Binder& binder) {
  using engine::ColorUtility;
  // For Out<1> the text is parameter 0 and the colour parameter 1, so a script passes one argument
  // and receives two results. It should check ok before using the colour.
  binder.StaticClass("ColorUtility")
      // ok, color = ColorUtility.TryParseHtmlString("#ff8000")
      .StaticMethod("TryParseHtmlString", &ColorUtility::TryParseHtmlString, Out<1>{})
      .StaticMethod("ToHtmlStringRGB", &ColorUtility::ToHtmlStringRGB)
      .StaticMethod("ToHtmlStringRGBA", &ColorUtility::ToHtmlStringRGBA);

  using engine::RectTransformUtility;
  // For Out<3> the rect, point and camera are parameters 0 to 2 and the resulting point is
  // parameter 3. If the engine function gains or loses a parameter in front of it, the index must
  // change as well. As with colours, the point counts only when ok is true.
  binder.StaticClass("RectTransformUtility")
      // ok, localPoint = RectTransformUtility.ScreenPointToLocalPointInRectangle(rect, point, camera)
      .StaticMethod("ScreenPointToLocalPointInRectangle", &RectTransformUtility::ScreenPointToLocalPointInRectangle,
                    Out<3>{})
      .StaticMethod("ScreenPointToWorldPointInRectangle", &RectTransformUtility::ScreenPointToWorldPointInRectangle,
                    Out<3>{})
      .StaticMethod("RectangleContainsScreenPoint",
                    [](const RectTransform* rect, const Vector2& point) {
                      // Leaves the remaining argument to its default, which gives scripts a form
                      // with just rect and point; the Overload that follows binds the full
                      // parameter list under the same name.
                      return RectTransformUtility::RectangleContainsScreenPoint(rect, point);
                    })
      .Overload(&RectTransformUtility::RectangleContainsScreenPoint)
      .StaticMethod("WorldToScreenPoint", &RectTransformUtility::WorldToScreenPoint);
}

}  // namespace

// The entry point for all bindings above; the Bind functions are local to this source file, so a
// new one takes effect only once it is called from here.
void RegisterUiEngineBindings(lua::Binder& binder) {
  // Enums go first because later steps bind properties of these types, such as renderMode,
  // alignment and transition.
  BindEnums(binder);
  BindRectTransform(binder);
  BindCanvas(binder);
  // Runs before BindSelectables, whose targetGraphic and image properties hand out the classes
  // bound here.
  BindGraphics(binder);
  BindSelectables(binder);
  BindGroupsMasksAndScrollViews(binder);
  BindEventSystem(binder);
  BindUtilities(binder);
}

}  // namespace kx
