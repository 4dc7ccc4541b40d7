#pragma once
// Animates an interface object on up to four channels at once (anchored position, scale, canvas-group
// alpha, rotation). A channel has two keys (a straight line) or three (a quadratic Bezier curve
// through the middle key) and a curve from time to the path's parameter. The whole plays forwards or
// backwards, loops, pauses and continues, and raises its events when it ends or completes a pass.

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UIEvent.h"

namespace kx {

class SimpleTween : public engine::Component {
  KX_COMPONENT(SimpleTween)

  enum class TweenType { Position = 0, Scale = 1, Alpha = 2, Rotation = 3 };

  // One channel's clock and its apply function.
  class TweenOperation {
   public:
    TweenOperation(const engine::AnimationCurve& aniCurve, float velocity, std::function<void(float)> tweenFun);

    // One step while running; the value goes to the apply function.
    void UpdateTween();
    bool isDone() const { return !m_isRun; }
    void Play();
    void ReversePlay();
    void Pause() { m_isRun = false; }
    void Connitue() { m_isRun = true; }
    void Reset();
    void Reset(const engine::AnimationCurve& aniCurve, float velocity);

    float Value() const { return m_curve; }

   private:
    bool isFinish() const { return m_counterTween > m_totalTween; }

    engine::AnimationCurve m_aniCurve;
    float m_velocity = 1.0f;
    bool m_reverse = false;
    float m_curve = 0.0f;
    float m_counterTween = 0.0f;
    float m_totalTween = 0.0f;
    bool m_isRun = false;
    std::function<void(float)> m_tweenFun;
  };

  // A channel is set up from its list when the list is not empty and the channel's curve (the given
  // one, which replaces it, or the one it has) has keys. A three-key list has its middle key
  // replaced in place by the curve's control point.
  void SetTweenPosition(std::vector<engine::Vector2>* positionslist, const engine::AnimationCurve* anicurve);
  void SetTweenScale(std::vector<engine::Vector2>* scaleslist, const engine::AnimationCurve* anicurve);
  void SetTweenAlpha(std::vector<float>* alphaslist, const engine::AnimationCurve* anicurve);
  void SetTweenRotation(std::vector<engine::Vector3>* rotationlist, const engine::AnimationCurve* anicurve);
  void Play();
  void ReversePlay();
  void Pause();
  void Connitue();
  void Reset();

  bool IsRunning() const { return isRun; }
  const TweenOperation* Operation(TweenType type) const;

  void Awake() override;
  void OnEnable() override;
  void LateUpdate() override;

  static void Register();

  // Set in the editor.
  engine::AnimationCurve positionCurve;
  std::vector<engine::Vector2> positions;
  engine::AnimationCurve scaleCurve;
  std::vector<engine::Vector2> scales;
  engine::AnimationCurve alphaCurve;
  std::vector<float> alphas;
  engine::AnimationCurve rotationCurve;
  std::vector<engine::Vector3> rotations;  // local Euler degrees
  bool Immediately = false;
  float velocity = 1.0f;
  bool reverse = false;
  bool loop = false;
  engine::UIEvent onFinish;
  engine::UIEvent onLoopFinish;

  // The control point of a quadratic Bezier curve from p0 to p2 that passes through p1 (at the
  // parameter 0.5 when the keys are evenly spaced); p1 itself when a neighbour equals it.
  static engine::Vector2 ControlPoint(const engine::Vector2& p0, const engine::Vector2& p1, const engine::Vector2& p2);
  static engine::Vector3 ControlPoint(const engine::Vector3& p0, const engine::Vector3& p1, const engine::Vector3& p2);
  static float ControlPoint(float a, float b, float c);

 private:
  bool ExecuteTween(TweenType tweentype);
  void SetUp(TweenType type, const engine::AnimationCurve& curve, std::function<void(float)> apply);

  engine::Ref<engine::CanvasGroup> m_canvasGroup;
  engine::Ref<engine::RectTransform> m_rectTrans;
  bool isRun = false;
  // The channels' apply functions hold their component, so a copy (a clone) starts without them
  // and sets them up again when it wakes.
  struct Operations {
    std::map<TweenType, std::unique_ptr<TweenOperation>> map;
    Operations() = default;
    Operations(const Operations&) {}
    Operations& operator=(const Operations&) {
      map.clear();
      return *this;
    }
  };
  Operations m_tweens;
};

}  // namespace kx
