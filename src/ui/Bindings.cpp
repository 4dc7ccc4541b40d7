// The interface widgets that scripts reach: the grey state of images and texts, and the texts'
// time-format switch.

#include "script/binding/Bind.h"
#include "ui/CustomInputModule.h"
#include "ui/UIImage.h"
#include "ui/UIText.h"

namespace kx {

void RegisterUiBindings(lua::Binder& binder) {
  // Scripts add them by class name too, so the component registry must know them.
  UIImage::Register();
  UIText::Register();
  // The input module is placed by scenes, not reached by scripts: registered, not bound.
  CustomInputModule::Register();
  binder.Class<UIImage>("UIImage").Base<engine::Image>().Property("Gray", &UIImage::GetGray, &UIImage::SetGray);
  binder.Class<UIText>("UIText")
      .Base<engine::Text>()
      .Property("Gray", &UIText::GetGray, &UIText::SetGray)
      .Property("TimeFormat", &UIText::GetTimeFormat, &UIText::SetTimeFormat);
}

}  // namespace kx
