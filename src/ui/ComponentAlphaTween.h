#pragma once
// Runs the canvas group's alpha from its value at wake by a multiple of the tween value.

#include "engine/core/Ref.h"
#include "engine/ui/CanvasGroup.h"
#include "ui/ComponentTween.h"

namespace kx {

class ComponentAlphaTween : public ComponentTween {
  KX_COMPONENT(ComponentAlphaTween)

  void Awake() override;
  void OnDisable() override { Reset(); }
  void Reset() override;

  float m_multipleAlpha = 1.0f;

 protected:
  void UpdateTween(float value) override;

 private:
  float m_defautAlpha = 1.0f;
  engine::Ref<engine::CanvasGroup> m_canvasGroup;
};

}  // namespace kx
