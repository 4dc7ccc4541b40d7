#include "platform/SafeAreaHelper.h"

#include "engine/render/Screen.h"

namespace kx {

engine::Rect SafeAreaHelper::rectInPercent() {
  const float width = static_cast<float>(engine::Screen::GetWidth());
  const float height = static_cast<float>(engine::Screen::GetHeight());
  const engine::Rect area = engine::Screen::GetSafeArea();
  if (area.x <= 0.0f && area.y <= 0.0f && area.width >= width && area.height >= height) {
    return engine::Rect(0.0f, 0.0f, 1.0f, 1.0f);
  }
  return engine::Rect(area.x / width, area.y / height, area.width / width, area.height / height);
}

}  // namespace kx
