/*
 * Compares the screen's shape with the design size and resizes a bar to cover the difference, or
 * stretches a bar over its parent. Each component does its work once in Start; UpdateCutout can be
 * called again after the screen size changes.
 */
#include "ui/UICutout.h"

#include "core/Util.h"
#include "core/UtilManager.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/render/Screen.h"
#include "engine/ui/RectTransform.h"

namespace kx {

// For a 1920x1080 design, a 2400x1080 screen gives (2400 / 1 - 1920) * 0.5 = 240 for each side,
// and a 1920x1200 screen gives 1200 - 1080 = 120 in height. Results are in design units.
float UICutout::GetCutoutSize(bool& isWidth) {
  const float sw = static_cast<float>(engine::Screen::GetWidth());
  const float sh = static_cast<float>(engine::Screen::GetHeight());
  const float gw = static_cast<float>(Util::GameWidth);
  const float gh = static_cast<float>(Util::GameHeight);
  const float hr = sh / gh;
  const float wr = sw / gw;
  if (hr > wr) {
    isWidth = false;
    return gw / sw * sh - gh;
  }
  isWidth = true;
  return (sw / hr - gw) * 0.5f;
}

void UICutout::UpdateCutout() {
  bool isWidth = false;
  const float extra = GetCutoutSize(isWidth);
  auto* rect = GetComponent<engine::RectTransform>();
  if (rect == nullptr) return;
  if (isWidth && isLeft) {
    // A screen of exactly the design shape counts as a width of 0, and the side bar then gets a
    // width of 1.
    rect->SetSizeDelta(engine::Vector2(extra == 0.0f ? 1.0f : extra, rect->GetSizeDelta().y));
  } else if (!isWidth && !isLeft) {
    rect->SetSizeDelta(engine::Vector2(rect->GetSizeDelta().x, extra));
  } else {
    // A bar for the other direction keeps its size and its active state.
    return;
  }
  GetGameObject()->SetActive(true);
}

void UICutout::Register() { engine::ComponentRegistry::Register<UICutout>().Field("isLeft", &UICutout::isLeft); }

void UICutoutLR::Start() {
  if (UtilManager::GetCutoutSize() <= 0) return;
  if (auto* rect = GetComponent<engine::RectTransform>()) {
    // Zero offsets put the edges on the anchors.
    rect->SetOffsetMin(engine::Vector2(0, 0));
    rect->SetOffsetMax(engine::Vector2(0, 0));
  }
}

void UICutoutLR::Register() { engine::ComponentRegistry::Register<UICutoutLR>(); }

}  // namespace kx
