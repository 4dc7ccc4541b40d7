// The script API and the script utilities: LuaApi, Util and UtilManager, and the tween handle that
// the tween helpers hand out.

#include "core/Util.h"
#include "core/UtilManager.h"
#include "native/tween/Tween.h"
#include "script/LuaApi.h"
#include "script/binding/Bind.h"
#include "ui/UIImage.h"

namespace kx {

namespace {

using engine::Object;
using lua::ObjectArg;
using lua::Out;
using lua::Pick;

// Registers the static members of LuaApi under the names scripts call, spelled exactly as in C++,
// so "DontDestoryOnLoad" keeps that spelling: changing the string breaks the scripts that call it.
// The Out lists hold zero-based positions in the C++ parameter list, and those parameters come
// back as extra results after the return value. For WorldToScreenPoint(cam, x, y, z, pos_x, pos_y)
// that is Out<4, 5>, and for GetRayCastTransform Out<3> makes trans follow the bool. When a
// parameter is inserted in front of an output, the numbers must move with it.
void BindLuaApi(lua::Binder& binder) {
  // Overload carries no name and extends the method registered just before it, so an entry must
  // not be slipped in between a StaticMethod and its Overload lines. Pick names one signature
  // wherever the C++ function has several, because the bare address would be ambiguous. A member
  // bound here without Pick stops compiling once it gains a second C++ form. GetSprite is told
  // apart by the object's class (sprite or texture), and SetGraphicColor by count: four arguments
  // for the channels, two for the colour text.
  binder.StaticClass("LuaApi")
      .StaticField("fourCorners", &LuaApi::fourCorners)
      .StaticMethod("GlobalFindTransform", &LuaApi::GlobalFindTransform)
      .StaticMethod("FindTransform", &LuaApi::FindTransform)
      .StaticMethod("FindGameObject", &LuaApi::FindGameObject)
      .StaticMethod("FindChild_Text", &LuaApi::FindChild_Text)
      .StaticMethod("FindTransformByIndex", &LuaApi::FindTransformByIndex)
      .StaticMethod("CreateGameObject", &LuaApi::CreateGameObject)
      .StaticMethod("Instantiate", &LuaApi::Instantiate)
      .StaticMethod("Destroy", &LuaApi::Destroy)
      .StaticMethod("DontDestoryOnLoad", &LuaApi::DontDestoryOnLoad)
      .StaticMethod("SetParent", &LuaApi::SetParent)
      .StaticMethod("SetSiblingIndex", &LuaApi::SetSiblingIndex)
      .StaticMethod("SetLayer", &LuaApi::SetLayer)
      .StaticMethod("GetComponent", Pick<engine::Component*(const ObjectArg&, const lua::TypeToken&, bool)>(&LuaApi::GetComponent))
      .Overload(Pick<engine::Component*(const ObjectArg&, const std::string&)>(&LuaApi::GetComponent))
      .StaticMethod("SetActive", &LuaApi::SetActive)
      .StaticMethod("SetActiveNegate", &LuaApi::SetActiveNegate)
      .StaticMethod("UISetActive", &LuaApi::UISetActive)
      // By count, then by Lua type: a number takes the float form, a string the text form.
      .StaticMethod("SetText", Pick<void(const ObjectArg&, float)>(&LuaApi::SetText))
      .Overload(Pick<void(const ObjectArg&, const std::string&)>(&LuaApi::SetText))
      .Overload(Pick<void(const ObjectArg&, const std::string&, const std::string&)>(&LuaApi::SetText))
      .StaticMethod("SetTimeText", &LuaApi::SetTimeText)
      .StaticMethod("SetPosition", &LuaApi::SetPosition)
      .StaticMethod("GetPosition", &LuaApi::GetPosition)
      .StaticMethod("SetLocalPositionX", &LuaApi::SetLocalPositionX)
      .StaticMethod("SetLocalPositionY", &LuaApi::SetLocalPositionY)
      .StaticMethod("SetLocalPositionZ", &LuaApi::SetLocalPositionZ)
      .StaticMethod("SetLocalPositionXY", &LuaApi::SetLocalPositionXY)
      .StaticMethod("GetLocalPositionXY", &LuaApi::GetLocalPositionXY)
      .StaticMethod("GetLocalPositionX", &LuaApi::GetLocalPositionX)
      .StaticMethod("SetLocalEulerAngles", &LuaApi::SetLocalEulerAngles)
      .StaticMethod("GetLocalEulerAngles", &LuaApi::GetLocalEulerAngles)
      .StaticMethod("SetLocalScale", &LuaApi::SetLocalScale)
      .StaticMethod("SetLocalScaleXY", &LuaApi::SetLocalScaleXY)
      .StaticMethod("SetLocalScaleXYZ", &LuaApi::SetLocalScaleXYZ)
      .StaticMethod("GetLocalScale", &LuaApi::GetLocalScale)
      .StaticMethod("SetUIPivot", &LuaApi::SetUIPivot)
      .StaticMethod("GetAnchoredPositionX", &LuaApi::GetAnchoredPositionX)
      .StaticMethod("GetAnchoredPosition", &LuaApi::GetAnchoredPosition)
      .StaticMethod("SetAnchoredPosition", &LuaApi::SetAnchoredPosition)
      .StaticMethod("SetSizeDeltaXY", &LuaApi::SetSizeDeltaXY)
      .StaticMethod("GetSizeDeltaXY", &LuaApi::GetSizeDeltaXY, Out<1, 2>{})  // w, h = ...
      .StaticMethod("SetRectTransformSize", &LuaApi::SetRectTransformSize)
      .StaticMethod("GetWorldCorners", &LuaApi::GetWorldCorners, Out<1, 2, 3, 4>{})
      .StaticMethod("ContainPositionXY", &LuaApi::ContainPositionXY)
      .StaticMethod("ContainPosition", &LuaApi::ContainPosition)
      .StaticMethod("SetImage", &LuaApi::SetImage)
      .StaticMethod("SetUIImage", &LuaApi::SetUIImage)
      .StaticMethod("GetSprite", Pick<engine::Sprite*(engine::Sprite*)>(&LuaApi::GetSprite))
      .Overload(Pick<engine::Sprite*(engine::Texture2D*)>(&LuaApi::GetSprite))
      .StaticMethod("SetGraphicColor", Pick<void(const ObjectArg&, float, float, float)>(&LuaApi::SetGraphicColor))
      .Overload(Pick<void(const ObjectArg&, const std::string&)>(&LuaApi::SetGraphicColor))
      .StaticMethod("SetGraphicAlpha", &LuaApi::SetGraphicAlpha)
      .StaticMethod("SetGraphicRaycastTarget", &LuaApi::SetGraphicRaycastTarget)
      .StaticMethod("SetUIGrayEnabled", &LuaApi::SetUIGrayEnabled)
      .StaticMethod("SetUIInteractable", &LuaApi::SetUIInteractable)
      .StaticMethod("SetSortingOrder", &LuaApi::SetSortingOrder)
      .StaticMethod("UpdateSortingOrder", &LuaApi::UpdateSortingOrder)
      .StaticMethod("SetCameraRect", &LuaApi::SetCameraRect)
      .StaticMethod("GetRayCastTransform", &LuaApi::GetRayCastTransform, Out<3>{})  // hit, trans = ...
      .StaticMethod("WorldToScreenPoint", &LuaApi::WorldToScreenPoint, Out<4, 5>{})
      .StaticMethod("GetAnimatorClipLength", &LuaApi::GetAnimatorClipLength);
}

// Registers Util as a purely static class. The size and scale fields are bound by address, so the
// binding refers to the C++ variables themselves and not to copies taken at registration. The
// functions are handed over without Pick, which holds only as long as each has a single C++
// signature.
void BindUtil(lua::Binder& binder) {
  // GetCutoutSize is the entry with an output parameter, and that is its first one: Out<0> takes
  // it out of what the script passes and puts it behind the return value. UtilManager binds a
  // GetCutoutSize of its own without an Out list, so the two are called differently from scripts.
  binder.StaticClass("Util")
      .StaticField("GameWidth", &Util::GameWidth)
      .StaticField("GameHeight", &Util::GameHeight)
      .StaticField("scaleWidth", &Util::scaleWidth)
      .StaticField("scaleHeight", &Util::scaleHeight)
      .StaticField("DeviceWidth", &Util::DeviceWidth)
      .StaticField("DeviceHeight", &Util::DeviceHeight)
      .StaticMethod("Print", &Util::Print)
      .StaticMethod("Warn", &Util::Warn)
      .StaticMethod("Error", &Util::Error)
      .StaticMethod("IsEditor", &Util::IsEditor)
      .StaticMethod("Quit", &Util::Quit)
      .StaticMethod("GetCalcScore", &Util::GetCalcScore)
      .StaticMethod("UpdateDesignContentScale", &Util::UpdateDesignContentScale)
      .StaticMethod("SetResolutionLow", &Util::SetResolutionLow)
      .StaticMethod("SetResolutionHigh", &Util::SetResolutionHigh)
      .StaticMethod("GetCutoutSize", &Util::GetCutoutSize, Out<0>{})  // size, isWidth = ...
      .StaticMethod("ExchangeFullChars", &Util::ExchangeFullChars)
      .StaticMethod("ScreenShot", &Util::ScreenShot)
      .StaticMethod("SerializeStringList", &Util::SerializeStringList)
      .StaticMethod("DeserializeStringList", &Util::DeserializeStringList)
      .StaticMethod("GetBytes", &Util::GetBytes);
}

// Registers two classes in one go: the tween handle, then UtilManager, whose Do... helpers create
// the movements that such a handle stands for. Scripts meet Tween as a value they are given: no
// constructor is registered for it here.
void BindUtilManager(lua::Binder& binder) {
  // Both properties have a getter and no setter, so scripts can ask for the state but not assign
  // it. Kill goes through a lambda that fixes the argument to false. Scripts therefore call it
  // with no argument, and binding the member directly would expose that parameter to them.
  binder.Class<native::tween::Tween>("Tween")
      .Property("isActive", &native::tween::Tween::IsActive)
      .Property("isPlaying", &native::tween::Tween::IsPlaying)
      .Method("Kill", [](native::tween::Tween& self) { self.Kill(false); });

  // The base is declared so that a UtilManager object also offers what is bound on Component, such
  // as the YieldAndCallback that BindExtensions adds there. The members listed here are static and
  // need no instance. ScreenPointToLocalPointInRectangle returns its fourth and fifth parameters
  // as results after its own return value, hence Out<3, 4>.
  binder.Class<UtilManager>("UtilManager")
      .Base<engine::Component>()
      .StaticMethod("GetUIRoot", &UtilManager::GetUIRoot)
      .StaticMethod("GetMainCamera", &UtilManager::GetMainCamera)
      .StaticMethod("GetUICamera", &UtilManager::GetUICamera)
      .StaticMethod("GetTopCamera", &UtilManager::GetTopCamera)
      .StaticMethod("GetFunctionCanvas", &UtilManager::GetFunctionCanvas)
      .StaticMethod("GetMask", &UtilManager::GetMask)
      .StaticMethod("GetUIScale", &UtilManager::GetUIScale)
      .StaticMethod("InitCutoutSize", &UtilManager::InitCutoutSize)
      .StaticMethod("GetCutoutSize", &UtilManager::GetCutoutSize)
      .StaticMethod("ScreenPointToLocalPointInRectangle", &UtilManager::ScreenPointToLocalPointInRectangle,
                    Out<3, 4>{})
      .StaticMethod("SetModelColorGray", &UtilManager::SetModelColorGray)
      .StaticMethod("ClearAll", &UtilManager::ClearAll)
      .StaticMethod("Bit", &UtilManager::Bit)
      .StaticMethod("GetSystemLanguage", &UtilManager::GetSystemLanguage)
      .StaticMethod("IsEmulator", &UtilManager::IsEmulator)
      .StaticMethod("CalcScore", &UtilManager::CalcScore)
      .StaticMethod("IsIos", &UtilManager::IsIos)
      .StaticMethod("DoLocalMoveXY", &UtilManager::DoLocalMoveXY)
      .StaticMethod("DoLocalMoveY", &UtilManager::DoLocalMoveY)
      .StaticMethod("DoLocalMoveX", &UtilManager::DoLocalMoveX)
      .StaticMethod("DoLocalMoveZ", &UtilManager::DoLocalMoveZ)
      .StaticMethod("DoLocalMove", &UtilManager::DoLocalMove)
      .StaticMethod("DoMove", &UtilManager::DoMove)
      .StaticMethod("DoScaleXY", &UtilManager::DoScaleXY)
      .StaticMethod("DoScaleXYZ", &UtilManager::DoScaleXYZ)
      .StaticMethod("DoLocalRotate", &UtilManager::DoLocalRotate)
      .StaticMethod("DoLocalShake", &UtilManager::DoLocalShake)
      .StaticMethod("DOShakeScale", &UtilManager::DOShakeScale)
      .StaticMethod("DoLocalKill", &UtilManager::DoLocalKill)
      .StaticMethod("Kill", &UtilManager::Kill)
      .StaticMethod("DoNumber", &UtilManager::DoNumber);
}

}  // namespace

// The entry point of these bindings: the three functions it calls sit in the unnamed namespace and
// cannot be reached from another source file. A new group of API classes needs its own call here,
// or scripts will not see it.
void RegisterApiBindings(lua::Binder& binder) {
  BindLuaApi(binder);
  BindUtil(binder);
  BindUtilManager(binder);
}

}  // namespace kx
