#include "platform/SafeAreaHelper.h"

#include <optional>

#include "core/SingletonRegistry.h"
#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaObject.h"
#include "engine/render/Screen.h"

namespace kx {

namespace {

// The class handle: made on first use and kept.
std::optional<engine::JavaClass>& HelperClass() {
  // Empty until Helper fills it. The static below registers Reset once, on the first call.
  static std::optional<engine::JavaClass> helperClass;
  static const bool registered = [] {
    SingletonRegistry::Register(&SafeAreaHelper::Reset);
    return true;
  }();
  (void)registered;
  return helperClass;
}

const engine::JavaClass& Helper() {
  auto& helperClass = HelperClass();
  if (!helperClass) {
    // Checked before the handle is made, so a real class takes precedence. Once made, the handle
    // is reused and this check is not repeated until Reset.
    if (!engine::JavaBridge::HasClass(SafeAreaHelper::kJavaClass)) {
      engine::JavaBridge::RegisterClass(SafeAreaHelper::DesktopClass());
    }
    helperClass.emplace(SafeAreaHelper::kJavaClass);
  }
  return *helperClass;
}

// DesktopPaddings fills this by position, so the order left, top, right, bottom must stay.
struct Paddings {
  float left = 0.0f, top = 0.0f, right = 0.0f, bottom = 0.0f;
};

// The engine's safe area as paddings in the natural frame: the inverse of the orientation table of
// rectInPercent, so that both give back the engine's rectangle.
Paddings DesktopPaddings() {
  const float width = static_cast<float>(engine::Screen::GetWidth());
  const float height = static_cast<float>(engine::Screen::GetHeight());
  // Avoids dividing by zero while the screen has no size; zero paddings stand for the full screen.
  if (width <= 0.0f || height <= 0.0f) return {};
  const engine::Rect area = engine::Screen::GetSafeArea();
  // The rectangle's y counts from the bottom edge. On a 2000 by 1000 screen, an area of x 100, y
  // 0, width 1900, height 1000 gives left 0.05 and zero for the rest. In LandscapeLeft that
  // becomes the natural top padding, which rectInPercent turns back into (0.05, 0, 0.95, 1).
  const float left = area.x / width;
  const float bottom = area.y / height;
  const float right = (width - area.x - area.width) / width;
  const float top = (height - area.y - area.height) / height;
  switch (engine::Screen::GetOrientation()) {
    case engine::ScreenOrientation::PortraitUpsideDown:
      return {right, bottom, left, top};
    case engine::ScreenOrientation::LandscapeLeft:
      return {bottom, left, top, right};
    case engine::ScreenOrientation::LandscapeRight:
      return {top, right, bottom, left};
    default:
      return {left, top, right, bottom};
  }
}

bool DesktopHasCutout() {
  const engine::Rect area = engine::Screen::GetSafeArea();
  return area.x > 0.0f || area.y > 0.0f || area.width < static_cast<float>(engine::Screen::GetWidth()) ||
         area.height < static_cast<float>(engine::Screen::GetHeight());
}

}  // namespace

std::shared_ptr<engine::JavaClassStandIn> SafeAreaHelper::DesktopClass() {
  auto cls = std::make_shared<engine::JavaClassStandIn>(kJavaClass);
  // Makes one getter per side from a member pointer. The paddings are measured anew at each call,
  // so an orientation change needs no refresh.
  const auto padding = [](float Paddings::*side) {
    return [side](const engine::JavaArguments& args) {
      args.ExpectCount(0);
      return engine::JavaValue(DesktopPaddings().*side);
    };
  };
  cls->StaticMethod("updateCutoutRect",
                    [](const engine::JavaArguments& args) {
                      args.ExpectCount(0);
                      return engine::JavaValue(DesktopHasCutout());
                    })
      .StaticMethod("getPaddingLeft", padding(&Paddings::left))
      .StaticMethod("getPaddingTop", padding(&Paddings::top))
      .StaticMethod("getPaddingRight", padding(&Paddings::right))
      .StaticMethod("getPaddingButtom", padding(&Paddings::bottom));
  return cls;
}

engine::Rect SafeAreaHelper::rectInPercent() {
  const engine::JavaClass& helper = Helper();
  // Called before the getters, as its answer decides whether the paddings are asked for at all.
  if (!helper.CallStatic<bool>("updateCutoutRect")) return engine::Rect(0.0f, 0.0f, 1.0f, 1.0f);
  const float left = helper.CallStatic<float>("getPaddingLeft");
  const float top = helper.CallStatic<float>("getPaddingTop");
  const float right = helper.CallStatic<float>("getPaddingRight");
  // Looked up by name: the spelling must match the one registered in DesktopClass.
  const float bottom = helper.CallStatic<float>("getPaddingButtom");
  // Both sizes are in the natural frame, which is why the landscape cases below swap them.
  const float w = 1.0f - left - right;
  const float h = 1.0f - top - bottom;
  switch (engine::Screen::GetOrientation()) {
    case engine::ScreenOrientation::PortraitUpsideDown:
      return engine::Rect(right, top, w, h);
    case engine::ScreenOrientation::LandscapeLeft:
      return engine::Rect(top, left, h, w);
    case engine::ScreenOrientation::LandscapeRight:
      return engine::Rect(bottom, right, h, w);
    default:
      return engine::Rect(left, bottom, w, h);
  }
}

void SafeAreaHelper::Reset() { HelperClass().reset(); }

}  // namespace kx
