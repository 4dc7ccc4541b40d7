// The interface widgets that scripts reach: the grey states of images and texts, the texts'
// time-format switch, and the panel framework (UIManager and the panels' LuaUIBehaviour).

#include "script/binding/Bind.h"
#include "ui/CustomInputModule.h"
#include "ui/EventTriggerListener.h"
#include "ui/LuaUIBehaviour.h"
#include "ui/UIImage.h"
#include "ui/UIManager.h"
#include "ui/UIText.h"

namespace kx {

namespace {

using lua::Out;
using lua::Pick;

void BindPanels(lua::Binder& binder) {
  using B = LuaUIBehaviour;
  using engine::Button;
  using engine::GameObject;
  using engine::Transform;
  binder.Class<B>("LuaUIBehaviour")
      .Method("AddClick", Pick<void(Button*, B::Action)>(&B::AddClick))
      .Overload(Pick<void(Transform*, B::Action)>(&B::AddClick))
      .Overload(Pick<void(GameObject*, B::Action, Button*)>(&B::AddClick))
      .Method("AddEvent", Pick<void(Button*, LuaUIBehaviouraEvent)>(&B::AddEvent))
      .Overload(Pick<void(Transform*, LuaUIBehaviouraEvent)>(&B::AddEvent))
      .Overload(Pick<void(GameObject*, LuaUIBehaviouraEvent, Button*)>(&B::AddEvent))
      .Method("RemoveClick", Pick<void(GameObject*)>(&B::RemoveClick))
      .Overload(Pick<void(Transform*)>(&B::RemoveClick))
      .Overload(Pick<void(Button*)>(&B::RemoveClick))
      .Method("Reset", &B::Reset);

  binder.Class<UIManager>("UIManager")
      .Base<engine::Component>()
      .StaticMethod("CreateUI", &UIManager::CreateUI, Out<8, 9>{})  // panel, behaviour = CreateUI(...)
      // The canvas argument is accepted and ignored.
      .StaticMethod("ShowUI", [](std::int32_t uiID, const lua::LuaRef&) { UIManager::ShowUI(uiID); })
      .Overload([](std::int32_t uiID) { UIManager::ShowUI(uiID); })
      .StaticMethod("HideUI", &UIManager::HideUI)
      .StaticMethod("DestroyUI", &UIManager::DestroyUI)
      .StaticMethod("Enlarge", &UIManager::Enlarge)
      .StaticMethod("LeftToCenter", &UIManager::LeftToCenter);
}

}  // namespace

void RegisterUiBindings(lua::Binder& binder) {
  // Scripts add them by class name too, so the component registry must know them.
  UIImage::Register();
  UIText::Register();
  // The input module is placed by scenes, not reached by scripts: registered, not bound.
  CustomInputModule::Register();
  EventTriggerListener::Register();
  binder.Class<UIImage>("UIImage").Base<engine::Image>().Property("Gray", &UIImage::GetGray, &UIImage::SetGray);
  binder.Class<UIText>("UIText")
      .Base<engine::Text>()
      .Property("Gray", &UIText::GetGray, &UIText::SetGray)
      .Property("TimeFormat", &UIText::GetTimeFormat, &UIText::SetTimeFormat);
  BindPanels(binder);
}

}  // namespace kx
