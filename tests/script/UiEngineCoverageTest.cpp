// The engine's interface classes and helpers that scripts see.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists the interface classes, their enums and the two static helper classes as class, member and
// kind triples, and checks the table in one test. Members that come from a base are repeated under
// the derived class where scripts rely on them there: color under Graphic, Image and Text,
// interactable under Selectable and Button, and Transform members under RectTransform. A member
// name alone is not unique, since Overflow belongs to both wrap modes and Horizontal to both
// RectTransformAxis and FillMethod, so the class is part of a row's identity. ColorBlock is the
// one class here with a constructor row.
const Exposed kRows[] = {
    // rect transforms
    {"RectTransform", "anchorMin", kProp}, {"RectTransform", "anchorMax", kProp},
    {"RectTransform", "pivot", kProp}, {"RectTransform", "anchoredPosition", kProp},
    {"RectTransform", "anchoredPosition3D", kProp}, {"RectTransform", "sizeDelta", kProp},
    {"RectTransform", "offsetMin", kProp}, {"RectTransform", "offsetMax", kProp},
    {"RectTransform", "rect", kProp}, {"RectTransform", "GetWorldCorners", kMethod},
    {"RectTransform", "GetLocalCorners", kMethod}, {"RectTransform", "SetSizeWithCurrentAnchors", kMethod},
    {"RectTransform", "SetInsetAndSizeFromParentEdge", kMethod},
    {"RectTransform", "ForceUpdateRectTransforms", kMethod},
    // inherited from Transform and Component
    {"RectTransform", "localPosition", kProp}, {"RectTransform", "SetParent", kMethod},
    {"RectTransform", "gameObject", kProp},
    {"RectTransformEdge", "Left", kEnum}, {"RectTransformEdge", "Right", kEnum},
    {"RectTransformEdge", "Top", kEnum}, {"RectTransformEdge", "Bottom", kEnum},
    {"RectTransformAxis", "Horizontal", kEnum}, {"RectTransformAxis", "Vertical", kEnum},
    // canvases
    {"Canvas", "renderMode", kProp}, {"Canvas", "overrideSorting", kProp}, {"Canvas", "sortingOrder", kProp},
    {"Canvas", "sortingLayerName", kProp}, {"Canvas", "worldCamera", kProp}, {"Canvas", "scaleFactor", kProp},
    {"Canvas", "referencePixelsPerUnit", kProp}, {"Canvas", "planeDistance", kProp},
    {"Canvas", "isRootCanvas", kProp}, {"Canvas", "rootCanvas", kProp}, {"Canvas", "renderOrder", kProp},
    {"Canvas", "enabled", kProp}, {"Canvas", "ForceUpdateCanvases", kStatic},
    {"RenderMode", "ScreenSpaceOverlay", kEnum}, {"RenderMode", "ScreenSpaceCamera", kEnum},
    {"RenderMode", "WorldSpace", kEnum},
    // graphics
    {"Graphic", "color", kProp}, {"Graphic", "raycastTarget", kProp}, {"Graphic", "material", kProp},
    {"Graphic", "mainTexture", kProp}, {"Graphic", "canvas", kProp}, {"Graphic", "rectTransform", kProp},
    {"Graphic", "SetVerticesDirty", kMethod}, {"Graphic", "SetMaterialDirty", kMethod},
    {"Graphic", "SetAllDirty", kMethod}, {"Graphic", "Rebuild", kMethod},
    {"Graphic", "GetPixelAdjustedRect", kMethod}, {"Graphic", "CrossFadeColor", kMethod},
    {"Graphic", "CrossFadeAlpha", kMethod},
    {"Image", "sprite", kProp}, {"Image", "type", kProp}, {"Image", "preserveAspect", kProp},
    {"Image", "fillCenter", kProp}, {"Image", "fillMethod", kProp}, {"Image", "fillAmount", kProp},
    {"Image", "fillOrigin", kProp}, {"Image", "pixelsPerUnit", kProp}, {"Image", "preferredWidth", kProp},
    {"Image", "preferredHeight", kProp}, {"Image", "SetNativeSize", kMethod}, {"Image", "color", kProp},
    {"ImageType", "Simple", kEnum}, {"ImageType", "Sliced", kEnum}, {"ImageType", "Tiled", kEnum},
    {"ImageType", "Filled", kEnum},
    {"FillMethod", "Horizontal", kEnum}, {"FillMethod", "Vertical", kEnum}, {"FillMethod", "Radial90", kEnum},
    {"FillMethod", "Radial180", kEnum}, {"FillMethod", "Radial360", kEnum},
    {"RawImage", "texture", kProp}, {"RawImage", "uvRect", kProp}, {"RawImage", "SetNativeSize", kMethod},
    {"Text", "text", kProp}, {"Text", "fontSize", kProp}, {"Text", "alignment", kProp},
    {"Text", "lineSpacing", kProp}, {"Text", "supportRichText", kProp}, {"Text", "horizontalOverflow", kProp},
    {"Text", "verticalOverflow", kProp}, {"Text", "preferredWidth", kProp}, {"Text", "preferredHeight", kProp},
    {"Text", "color", kProp},
    {"TextAnchor", "UpperLeft", kEnum}, {"TextAnchor", "UpperCenter", kEnum}, {"TextAnchor", "UpperRight", kEnum},
    {"TextAnchor", "MiddleLeft", kEnum}, {"TextAnchor", "MiddleCenter", kEnum},
    {"TextAnchor", "MiddleRight", kEnum}, {"TextAnchor", "LowerLeft", kEnum}, {"TextAnchor", "LowerCenter", kEnum},
    {"TextAnchor", "LowerRight", kEnum},
    {"HorizontalWrapMode", "Wrap", kEnum}, {"HorizontalWrapMode", "Overflow", kEnum},
    {"VerticalWrapMode", "Truncate", kEnum}, {"VerticalWrapMode", "Overflow", kEnum},
    {"Sprite", "border", kProp}, {"Sprite", "SetBorder", kMethod},
    // selectables
    {"Selectable", "interactable", kProp}, {"Selectable", "targetGraphic", kProp}, {"Selectable", "image", kProp},
    {"Selectable", "transition", kProp}, {"Selectable", "colors", kProp},
    {"Selectable", "IsInteractable", kMethod},
    {"SelectableTransition", "None", kEnum}, {"SelectableTransition", "ColorTint", kEnum},
    {"SelectableTransition", "SpriteSwap", kEnum}, {"SelectableTransition", "Animation", kEnum},
    {"ColorBlock", "New", kCtor}, {"ColorBlock", "normalColor", kField}, {"ColorBlock", "highlightedColor", kField},
    {"ColorBlock", "pressedColor", kField}, {"ColorBlock", "selectedColor", kField},
    {"ColorBlock", "disabledColor", kField}, {"ColorBlock", "colorMultiplier", kField},
    {"ColorBlock", "fadeDuration", kField},
    {"Button", "onClick", kProp}, {"Button", "Press", kMethod}, {"Button", "interactable", kProp},
    {"UIEvent", "AddListener", kMethod}, {"UIEvent", "RemoveListener", kMethod},
    {"UIEvent", "RemoveAllListeners", kMethod}, {"UIEvent", "Invoke", kMethod},
    {"UIEvent", "listenerCount", kProp},
    // helpers
    {"ColorUtility", "TryParseHtmlString", kStatic}, {"ColorUtility", "ToHtmlStringRGB", kStatic},
    {"ColorUtility", "ToHtmlStringRGBA", kStatic},
    {"RectTransformUtility", "ScreenPointToLocalPointInRectangle", kStatic},
    {"RectTransformUtility", "ScreenPointToWorldPointInRectangle", kStatic},
    {"RectTransformUtility", "RectangleContainsScreenPoint", kStatic},
    {"RectTransformUtility", "WorldToScreenPoint", kStatic},
};

// An enum row holds a name and no number, so renumbering an enumerator would not show here, and
// neither would a property that became read-only, since kProp does not tell the two apart.
// Behaviour such as clamping, error texts and event delivery needs tests that run scripts. A new
// enumerator or member is covered only once it has a row; nothing in this file derives the table
// from the bindings.
TEST(UiEngineCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
