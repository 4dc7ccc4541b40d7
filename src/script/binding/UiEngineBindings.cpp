// The engine's interface classes as scripts see them: rect transforms, canvases, graphics (image,
// raw image, text), selectables and buttons, and the colour and rect-transform helpers.

#include <cstdint>
#include <functional>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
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

struct ClickEvent {
  engine::Ref<engine::Button> button;
  engine::UIEvent& Get() const { return button->GetOnClick(); }  // NullReferenceException once destroyed
};

std::vector<Vector3> Corners(const RectTransform& rt, bool world) {
  Vector3 corners[4];
  if (world) {
    rt.GetWorldCorners(corners);
  } else {
    rt.GetLocalCorners(corners);
  }
  return {corners[0], corners[1], corners[2], corners[3]};
}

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

void BindGraphics(lua::Binder& binder) {
  using engine::Graphic;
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
  binder.Class<RawImage>("RawImage")
      .Base<Graphic>()
      .Property("texture", &RawImage::GetTexture, &RawImage::SetTexture)
      .Property("uvRect", &RawImage::GetUvRect, &RawImage::SetUvRect)
      .Method("SetNativeSize", &RawImage::SetNativeSize);

  using engine::Text;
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

void BindSelectables(lua::Binder& binder) {
  using engine::ColorBlock;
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
        return self.Get().AddListener(std::move(listener));
      })
      .Method("RemoveListener", [](const ClickEvent& self, std::uint64_t id) { self.Get().RemoveListener(id); })
      .Method("RemoveAllListeners", [](const ClickEvent& self) { self.Get().RemoveAllListeners(); })
      .Method("Invoke", [](const ClickEvent& self) { self.Get().Invoke(); })
      .Property("listenerCount", [](const ClickEvent& self) { return self.Get().GetListenerCount(); });

  using engine::Button;
  binder.Class<Button>("Button")
      .Base<Selectable>()
      .Property("onClick", [](Button& self) { return ClickEvent{&self}; })
      .Method("Press", &Button::Press);
}

void BindUtilities(lua::Binder& binder) {
  using engine::ColorUtility;
  binder.StaticClass("ColorUtility")
      // ok, color = ColorUtility.TryParseHtmlString("#ff8000")
      .StaticMethod("TryParseHtmlString", &ColorUtility::TryParseHtmlString, Out<1>{})
      .StaticMethod("ToHtmlStringRGB", &ColorUtility::ToHtmlStringRGB)
      .StaticMethod("ToHtmlStringRGBA", &ColorUtility::ToHtmlStringRGBA);

  using engine::RectTransformUtility;
  binder.StaticClass("RectTransformUtility")
      // ok, localPoint = RectTransformUtility.ScreenPointToLocalPointInRectangle(rect, point, camera)
      .StaticMethod("ScreenPointToLocalPointInRectangle", &RectTransformUtility::ScreenPointToLocalPointInRectangle,
                    Out<3>{})
      .StaticMethod("ScreenPointToWorldPointInRectangle", &RectTransformUtility::ScreenPointToWorldPointInRectangle,
                    Out<3>{})
      .StaticMethod("RectangleContainsScreenPoint",
                    [](const RectTransform* rect, const Vector2& point) {
                      return RectTransformUtility::RectangleContainsScreenPoint(rect, point);
                    })
      .Overload(&RectTransformUtility::RectangleContainsScreenPoint)
      .StaticMethod("WorldToScreenPoint", &RectTransformUtility::WorldToScreenPoint);
}

}  // namespace

void RegisterUiEngineBindings(lua::Binder& binder) {
  BindEnums(binder);
  BindRectTransform(binder);
  BindCanvas(binder);
  BindGraphics(binder);
  BindSelectables(binder);
  BindUtilities(binder);
}

}  // namespace kx
