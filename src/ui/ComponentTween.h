#pragma once
// A value run late in each frame from 0 towards 1 (or along an authored curve), a given number of
// times, handed to the subclass that applies it to the object: canvas-group alpha, local position,
// Euler angles or local scale. Scripts start and stop it; a callback tells them when all runs are
// done. Without a curve the value follows a cubic ease over one second.

#include <cstdint>
#include <functional>
#include <optional>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"
#include "engine/ui/RectTransform.h"
#include "ui/ComponentCurveAsset.h"

namespace kx {

class ComponentTween : public engine::Component {
  KX_COMPONENT(ComponentTween)

  using Action = std::function<void()>;

  virtual void Play(bool reverse);
  virtual void Play(ComponentCurveAsset* aniCurveAsset, bool reverse);
  void Play(const engine::AnimationCurve& aniCurve, bool reverse);
  // Stops without the completion callback; when complete, applies the curve's value at the time
  // reached (not its end value).
  void OnKill(bool isComplete);
  virtual void Reset() {}

  float GetVelocity() const { return m_velocity; }
  void SetVelocity(float velocity) { m_velocity = velocity; }
  std::int32_t GetLoop() const { return m_loop; }
  void SetLoop(std::int32_t loop) { m_loop = loop; }
  bool IsDone() const { return !m_isRun; }
  void SetOnCompleteFunc(Action action) { m_onCompleteFunc = std::move(action); }

  float GetCurveValue() const { return m_curve; }
  std::int32_t GetCount() const { return m_count; }

  void Awake() override;
  void LateUpdate() override;
  void OnDestroy() override { m_onCompleteFunc = nullptr; }

  // Set in the editor.
  engine::Ref<ComponentCurveAsset> m_aniCurveAssets;
  std::optional<engine::AnimationCurve> m_aniCurve;

 protected:
  virtual void UpdateTween(float /*value*/) {}

  Action m_onCompleteFunc;
  engine::Ref<engine::RectTransform> m_rectTrans;
  float m_velocity = 1.0f;
  float m_curve = 0.0f;
  float m_counterTime = 0.0f;
  float m_totalTime = 1.0f;
  bool m_isRun = false;
  std::int32_t m_count = 0;
  std::int32_t m_loop = 1;
  bool m_reverse = false;
};

}  // namespace kx
