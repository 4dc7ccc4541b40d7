/*
 * Runs one shake at a time in one of two styles, chosen by the preset's style_id. The curve style
 * moves a clock from 0 up to 1 and reads position and rotation offsets from the preset's curves;
 * the random style counts seconds down to 0 and jitters the position by a fading amount. Shake
 * records the resting pose that both styles build on, so offsets do not add up from frame to
 * frame. When the clock runs out, Restore puts that pose back and Stop frees the component for the
 * next request.
 */
#include "world/CameraShake.h"

#include <cmath>
#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Exceptions.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"

namespace kx {

void CameraShake::Register() {
  ShakeCurveAsset::Register();
  engine::ComponentRegistry::Register<CameraShake>()
      // [{"asset": {"$asset": "...", "type": "ShakeCurveAsset"}}, ...]: the presets by index.
      .Field("m_shakeCurveAssets", engine::ComponentFieldKind::Custom,
             [](CameraShake& self, const engine::FieldValue& v) {
               std::vector<engine::Ref<ShakeCurveAsset>> presets;
               for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
                 const engine::FieldItem* item = r.Find("asset");
                 engine::Object* const* object = item != nullptr ? std::get_if<engine::Object*>(item) : nullptr;
                 // An entry with no asset, or one of another type, is kept as a null reference so
                 // that later presets keep their index; Shake throws when such an entry is asked
                 // for.
                 presets.emplace_back(object != nullptr ? dynamic_cast<ShakeCurveAsset*>(*object) : nullptr);
               }
               self.m_shakeCurveAssets = std::move(presets);
             })
      .Field("Force", &CameraShake::Force)
      .Field("RotationAngle", &CameraShake::RotationAngle);
}

engine::Transform* CameraShake::Target() const {
  engine::Transform* target = m_shakeTransform.Get();
  return target != nullptr ? target : GetTransform();
}

void CameraShake::Start() { m_shakeTransform = GetTransform(); }

void CameraShake::Shake(int shakeID) {
  if (shakeID < 0 || static_cast<std::size_t>(shakeID) >= m_shakeCurveAssets.size()) {
    throw engine::IndexOutOfRangeException("CameraShake.Shake: no preset " + std::to_string(shakeID) + " of " +
                                           std::to_string(m_shakeCurveAssets.size()));
  }
  ShakeCurveAsset* preset = m_shakeCurveAssets[static_cast<std::size_t>(shakeID)].Get();
  if (preset == nullptr) {
    throw engine::InvalidOperationException("CameraShake.Shake: preset " + std::to_string(shakeID) + " is missing");
  }
  // With preset 2 running, a request for 1 is dropped, while 2 restarts and 3 takes over. Stop
  // sets the running index back to 0, so at rest every valid index passes.
  if (shakeID < m_runShakeID) return;
  engine::Transform* target = Target();
  // The old shake's offset must be undone before the pose is read below; otherwise the displaced
  // pose would become the new resting pose and the transform would drift with each interrupted
  // shake.
  if (m_shake) Restore();
  m_runShakeID = shakeID;
  m_shakeCurveAsset = preset;
  // Holds the shake's duration in seconds, not a speed: the curve style divides the frame time by
  // it, and the random style counts down from it.
  m_velocity = preset->totleTime;
  m_defaultPosition = target->GetPosition();
  m_defaultRotation = target->GetRotation();
  // Update may run before the first LateUpdate has worked out a pose, so the next pose starts as
  // the resting one.
  m_shakePosition = m_defaultPosition;
  m_shakeRotation = m_defaultRotation;
  is_code = preset->style_id > 0;
  if (is_code) {
    m_counterTime = m_velocity;
    m_totalTime = m_velocity;
    // The curves are sampled once, at the full duration, and the result serves as the largest
    // jitter on each axis.
    shakeDir = GetOffsetPosition(m_velocity);
  } else {
    m_counterTime = 0.0f;
    m_totalTime = 1.0f;
    shakeDir = GetOffsetPosition(0.0f);
  }
  m_shake = true;
}

// A curve without keys gives no offset on its axis.
float CameraShake::GetOffsetValue(const engine::AnimationCurve& curve, float time) {
  return curve.GetLength() == 0 ? 0.0f : curve.Evaluate(time);
}

engine::Vector3 CameraShake::GetOffsetPosition(float time) const {
  const ShakeCurveAsset* preset = m_shakeCurveAsset.Get();
  if (preset == nullptr) return {};
  return {GetOffsetValue(preset->curvePositionX, time), GetOffsetValue(preset->curvePositionY, time),
          GetOffsetValue(preset->curvePositionZ, time)};
}

engine::Quaternion CameraShake::GetOffsetRotaion(float time) const {
  const ShakeCurveAsset* preset = m_shakeCurveAsset.Get();
  if (preset == nullptr) return engine::Quaternion::Identity();
  return engine::Quaternion::Euler(GetOffsetValue(preset->curveRotationX, time),
                                   GetOffsetValue(preset->curveRotationY, time),
                                   GetOffsetValue(preset->curveRotationZ, time));
}

void CameraShake::Restore() const {
  Target()->SetPositionAndRotation(m_defaultPosition, m_defaultRotation);
}

void CameraShake::Stop() {
  m_shake = false;
  m_runShakeID = 0;
}

// While a shake runs, this overwrites whatever else moved the transform since the last frame.
void CameraShake::Update() {
  if (!m_shake) return;
  Target()->SetPositionAndRotation(m_shakePosition, m_shakeRotation);
}

void CameraShake::LateUpdate() {
  if (!m_shake) return;
  if (is_code) {
    UpdateShake();
    return;
  }
  // A preset of no duration would step by a division by zero (a clock of NaN never ends): it ends
  // at once instead.
  if (m_counterTime >= m_totalTime || !(m_velocity > 0.0f)) {
    Restore();
    Stop();
    return;
  }
  // The clock is a fraction of the duration: a 0.5 s preset at 0.02 s per frame gains 0.04 a
  // frame. The end test comes before this step, so the curves can be sampled slightly past 1.
  m_counterTime += engine::Time::UnscaledDeltaTime() / m_velocity;
  m_shakePosition = m_defaultPosition + GetOffsetPosition(m_counterTime);
  // Multiplying on the right turns the offset about the resting pose's own axes.
  m_shakeRotation = m_defaultRotation * GetOffsetRotaion(m_counterTime);
}

// The jitter fades in proportion to the time left: with 0.1 s of 0.4 s remaining, k is 0.25, and a
// shakeDir of 2 gives a range of -0.5 to 0.5. The absolute value keeps the range's lower bound
// below its upper one when a curve value is negative.
void CameraShake::UpdateShake() {
  if (m_counterTime > 0.0f && m_totalTime > 0.0f) {
    const float k = m_counterTime / m_totalTime;
    for (int axis = 0; axis < 3; ++axis) {
      const float amplitude = k * std::fabs(shakeDir[axis]);
      m_shakePosition[axis] = m_defaultPosition[axis] + engine::Random::Range(-amplitude, amplitude);
    }
    m_shakeRotation = m_defaultRotation;
    m_counterTime -= engine::Time::UnscaledDeltaTime();
    return;
  }
  Restore();
  m_counterTime = 0.0f;
  m_totalTime = 0.0f;
  Stop();
}

}  // namespace kx
