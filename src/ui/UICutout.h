#pragma once
// Fits a bar to a screen of another shape than the design resolution: a side bar takes half the
// extra width of a wide screen, a top bar the extra height of a tall one.

#include "engine/core/Component.h"

namespace kx {

class UICutout : public engine::Component {
  KX_COMPONENT(UICutout)

  void Start() override { UpdateCutout(); }
  void UpdateCutout();
  // The extra size, and whether it is a width.
  static float GetCutoutSize(bool& isWidth);

  static void Register();

  bool isLeft = false;
};

// Makes a bar fill its parent's rectangle on a screen with a cut-out.
class UICutoutLR : public engine::Component {
  KX_COMPONENT(UICutoutLR)

  void Start() override;
  void Update() override {}

  static void Register();
};

}  // namespace kx
