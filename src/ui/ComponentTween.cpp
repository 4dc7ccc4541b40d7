#include "ui/ComponentTween.h"

#include "engine/core/GameObject.h"
#include "engine/core/Time.h"

namespace kx {

namespace {

float LastKeyTime(const engine::AnimationCurve& curve) {
  return curve.GetLength() > 0 ? curve.GetKeys().back().time : 0.0f;
}

}  // namespace

void ComponentTween::Awake() {
  m_rectTrans = GetComponent<engine::RectTransform>();
  if (ComponentCurveAsset* asset = m_aniCurveAssets.Get()) m_aniCurve = asset->curve;
  if (m_aniCurve && m_aniCurve->GetLength() > 0) m_totalTime = LastKeyTime(*m_aniCurve);
}

void ComponentTween::Play(bool reverse) {
  if (!m_aniCurve) m_totalTime = 1.0f;
  m_counterTime = 0.0f;
  m_count = 0;
  m_isRun = true;
  m_reverse = reverse;
}

void ComponentTween::Play(const engine::AnimationCurve& aniCurve, bool reverse) {
  m_aniCurve = aniCurve;
  // A curve without keys gives a run of no length: it ends on its first step.
  m_totalTime = LastKeyTime(aniCurve);
  Play(reverse);
}

void ComponentTween::Play(ComponentCurveAsset* aniCurveAsset, bool reverse) {
  m_aniCurveAssets = aniCurveAsset;
  if (aniCurveAsset != nullptr) Play(engine::AnimationCurve(aniCurveAsset->curve), reverse);
}

void ComponentTween::OnKill(bool isComplete) {
  if (m_isRun) m_isRun = false;
  if (m_aniCurve && isComplete) UpdateTween(m_aniCurve->Evaluate(m_counterTime));
}

void ComponentTween::LateUpdate() {
  if (!m_isRun) return;
  if (m_counterTime < m_totalTime) {
    // No speed (or a backward one) holds the value where it is rather than never ending a run
    // or dividing by zero.
    if (!(m_velocity > 0.0f)) return;
    m_counterTime += engine::Time::DeltaTime() / m_velocity;
    const float k = m_counterTime;
    const float T = m_totalTime;
    float value;
    if (m_aniCurve) {
      value = m_reverse ? m_aniCurve->Evaluate(T) - m_aniCurve->Evaluate(T - k) : m_aniCurve->Evaluate(k);
    } else {
      const float r = k / T;
      value = m_reverse ? 1.0f - r * r * r : r * r * r;
    }
    m_curve = value;
    UpdateTween(value);
    return;
  }
  m_counterTime = 0.0f;
  ++m_count;
  if (m_count < m_loop) return;
  m_isRun = false;
  if (m_onCompleteFunc) {
    // A copy: the callback may set another one, or start the tween again.
    Action done = m_onCompleteFunc;
    done();
  }
}

}  // namespace kx
