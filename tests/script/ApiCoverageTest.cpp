// The script API, the script utilities, the interface widgets' grey states and the app
// configuration's fields, as scripts see them.

#include <gtest/gtest.h>

#include "BindingCoverage.h"

namespace {

using namespace kxtest::coverage;
using kxtest::Exposed;

// Lists, class by class, the names that scripts reach in the script API, the utilities, tweens,
// two widgets and the app configuration, and passes the list to the shared exposure check. A row
// joins a class and a member to the kind of binding expected: a static function, a method, or a
// field or property, static or not. The class is part of the entry, so GetCutoutSize stands under
// both Util and UtilManager as two separate bindings, and Kill is a static of UtilManager but a
// method of Tween. The table is plain data; the test below adds no rule of its own.
const Exposed kRows[] = {
    {"LuaApi", "fourCorners", kStaticField},
    {"LuaApi", "GlobalFindTransform", kStatic}, {"LuaApi", "FindTransform", kStatic},
    {"LuaApi", "FindGameObject", kStatic}, {"LuaApi", "FindChild_Text", kStatic},
    {"LuaApi", "FindTransformByIndex", kStatic}, {"LuaApi", "CreateGameObject", kStatic},
    {"LuaApi", "Instantiate", kStatic}, {"LuaApi", "Destroy", kStatic},
    {"LuaApi", "DontDestoryOnLoad", kStatic}, {"LuaApi", "SetParent", kStatic},
    {"LuaApi", "SetSiblingIndex", kStatic}, {"LuaApi", "SetLayer", kStatic},
    {"LuaApi", "GetComponent", kStatic}, {"LuaApi", "SetActive", kStatic},
    {"LuaApi", "SetActiveNegate", kStatic}, {"LuaApi", "UISetActive", kStatic},
    {"LuaApi", "SetText", kStatic}, {"LuaApi", "SetTimeText", kStatic},
    {"LuaApi", "SetPosition", kStatic}, {"LuaApi", "GetPosition", kStatic},
    {"LuaApi", "SetLocalPositionX", kStatic}, {"LuaApi", "SetLocalPositionY", kStatic},
    {"LuaApi", "SetLocalPositionZ", kStatic}, {"LuaApi", "SetLocalPositionXY", kStatic},
    {"LuaApi", "GetLocalPositionXY", kStatic}, {"LuaApi", "GetLocalPositionX", kStatic},
    {"LuaApi", "SetLocalEulerAngles", kStatic}, {"LuaApi", "GetLocalEulerAngles", kStatic},
    {"LuaApi", "SetLocalScale", kStatic}, {"LuaApi", "SetLocalScaleXY", kStatic},
    {"LuaApi", "SetLocalScaleXYZ", kStatic}, {"LuaApi", "GetLocalScale", kStatic},
    {"LuaApi", "SetUIPivot", kStatic}, {"LuaApi", "GetAnchoredPositionX", kStatic},
    {"LuaApi", "GetAnchoredPosition", kStatic}, {"LuaApi", "SetAnchoredPosition", kStatic},
    {"LuaApi", "SetSizeDeltaXY", kStatic}, {"LuaApi", "GetSizeDeltaXY", kStatic},
    {"LuaApi", "SetRectTransformSize", kStatic}, {"LuaApi", "GetWorldCorners", kStatic},
    {"LuaApi", "ContainPositionXY", kStatic}, {"LuaApi", "ContainPosition", kStatic},
    {"LuaApi", "SetImage", kStatic}, {"LuaApi", "SetUIImage", kStatic}, {"LuaApi", "GetSprite", kStatic},
    {"LuaApi", "SetGraphicColor", kStatic}, {"LuaApi", "SetGraphicAlpha", kStatic},
    {"LuaApi", "SetGraphicRaycastTarget", kStatic}, {"LuaApi", "SetUIGrayEnabled", kStatic},
    {"LuaApi", "SetUIInteractable", kStatic}, {"LuaApi", "SetSortingOrder", kStatic},
    {"LuaApi", "UpdateSortingOrder", kStatic}, {"LuaApi", "SetCameraRect", kStatic},
    {"LuaApi", "GetRayCastTransform", kStatic}, {"LuaApi", "WorldToScreenPoint", kStatic},
    {"LuaApi", "GetAnimatorClipLength", kStatic},

    {"Util", "GameWidth", kStaticField}, {"Util", "GameHeight", kStaticField},
    {"Util", "scaleWidth", kStaticField}, {"Util", "scaleHeight", kStaticField},
    {"Util", "DeviceWidth", kStaticField}, {"Util", "DeviceHeight", kStaticField},
    {"Util", "Print", kStatic}, {"Util", "Warn", kStatic}, {"Util", "Error", kStatic},
    {"Util", "IsEditor", kStatic}, {"Util", "Quit", kStatic}, {"Util", "GetCalcScore", kStatic},
    {"Util", "UpdateDesignContentScale", kStatic}, {"Util", "SetResolutionLow", kStatic},
    {"Util", "SetResolutionHigh", kStatic}, {"Util", "GetCutoutSize", kStatic},
    {"Util", "ExchangeFullChars", kStatic}, {"Util", "ScreenShot", kStatic},
    {"Util", "SerializeStringList", kStatic}, {"Util", "DeserializeStringList", kStatic},
    {"Util", "GetBytes", kStatic},

    {"UtilManager", "GetUIRoot", kStatic}, {"UtilManager", "GetMainCamera", kStatic},
    {"UtilManager", "GetUICamera", kStatic}, {"UtilManager", "GetTopCamera", kStatic},
    {"UtilManager", "GetFunctionCanvas", kStatic}, {"UtilManager", "GetMask", kStatic},
    {"UtilManager", "GetUIScale", kStatic}, {"UtilManager", "InitCutoutSize", kStatic},
    {"UtilManager", "GetCutoutSize", kStatic}, {"UtilManager", "ScreenPointToLocalPointInRectangle", kStatic},
    {"UtilManager", "SetModelColorGray", kStatic}, {"UtilManager", "ClearAll", kStatic},
    {"UtilManager", "Bit", kStatic}, {"UtilManager", "GetSystemLanguage", kStatic},
    {"UtilManager", "IsEmulator", kStatic}, {"UtilManager", "CalcScore", kStatic},
    {"UtilManager", "IsIos", kStatic}, {"UtilManager", "DoLocalMoveXY", kStatic},
    {"UtilManager", "DoLocalMoveY", kStatic}, {"UtilManager", "DoLocalMoveX", kStatic},
    {"UtilManager", "DoLocalMoveZ", kStatic}, {"UtilManager", "DoLocalMove", kStatic},
    {"UtilManager", "DoMove", kStatic}, {"UtilManager", "DoScaleXY", kStatic},
    {"UtilManager", "DoScaleXYZ", kStatic}, {"UtilManager", "DoLocalRotate", kStatic},
    {"UtilManager", "DoLocalShake", kStatic}, {"UtilManager", "DOShakeScale", kStatic},
    {"UtilManager", "DoLocalKill", kStatic}, {"UtilManager", "Kill", kStatic},
    {"UtilManager", "DoNumber", kStatic},
    {"Tween", "Kill", kMethod}, {"Tween", "isActive", kProp},

    {"UIImage", "Gray", kProp}, {"UIImage", "sprite", kProp},
    {"UIText", "Gray", kProp}, {"UIText", "TimeFormat", kProp}, {"UIText", "text", kProp},

    {"AppConfig", "Instance", kStaticProp}, {"AppConfig", "Locale", kField},
    {"AppConfig", "ResDebugServer", kField}, {"AppConfig", "ResDebugVFS", kField},
    {"AppConfig", "ResDebugAssets", kField}, {"AppConfig", "ProductCode", kField},
    {"AppConfig", "DefaultLanguage", kField}, {"AppConfig", "DomainList", kField},
};

// The array is passed whole, with no count beside it, so a row added to any group is taken in
// without a change here. Names must be given letter for letter, because Lua keys are
// case-sensitive: DOShakeScale and DoLocalShake differ in their prefix, GetRayCastTransform and
// SetGraphicRaycastTarget in their capitals. The kind matters as well: AppConfig.Instance is
// listed as a static property, while Locale and the other AppConfig rows are instance fields,
// which a script reads from an object. Rows hold no parameter types, so what a call does with its
// arguments is outside this table.
TEST(ApiCoverage, MembersAreExposed) { kxtest::ExpectExposed(kRows); }

}  // namespace
