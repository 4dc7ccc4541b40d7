#pragma once
// Shakes a transform (its own: the main camera, or an interface panel) by one of its authored
// presets, in unscaled time so a shake runs while the game's time scale is 0. The late step works
// out the next pose and the next frame's step puts it on the transform; at the end the pose from
// before the shake comes back exactly. A running shake of a higher index wins over a request of a
// lower one.

#include <cstdint>
#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Transform.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "world/ShakeCurveAsset.h"

namespace kx {

class CameraShake : public engine::ScriptComponent {
  KX_COMPONENT(CameraShake)

 public:
  static void Register();

  // Starts preset `shakeID` (an index into m_shakeCurveAssets). IndexOutOfRangeException outside
  // the presets, InvalidOperationException for a preset that is missing; neither changes anything.
  void Shake(int shakeID);
  // The random style's late step.
  void UpdateShake();
  void UpdateShakeTwo() {}

  static float GetOffsetValue(const engine::AnimationCurve& curve, float time);
  engine::Vector3 GetOffsetPosition(float time) const;
  engine::Quaternion GetOffsetRotaion(float time) const;

  bool IsShaking() const { return m_shake; }
  bool IsCode() const { return is_code; }
  int GetRunShakeID() const { return m_runShakeID; }
  float GetCounterTime() const { return m_counterTime; }
  float GetTotalTime() const { return m_totalTime; }
  const engine::Vector3& GetShakeDir() const { return shakeDir; }
  const engine::Vector3& GetDefaultPosition() const { return m_defaultPosition; }
  const engine::Quaternion& GetDefaultRotation() const { return m_defaultRotation; }
  engine::Transform* GetShakeTransform() const { return m_shakeTransform.Get(); }

  void Start() override;
  void Update() override;
  void LateUpdate() override;

  std::vector<engine::Ref<ShakeCurveAsset>> m_shakeCurveAssets;
  float Force = 1.0f;
  float RotationAngle = 10.0f;

 private:
  // The transform moved: the one set at start, else (before the first frame) the component's own.
  engine::Transform* Target() const;
  void Restore() const;
  void Stop();

  bool m_shake = false;
  bool is_code = false;
  engine::Ref<engine::Transform> m_shakeTransform;
  engine::Vector3 shakeDir;
  engine::Ref<ShakeCurveAsset> m_shakeCurveAsset;
  float m_velocity = 0.0f;
  float m_counterTime = 0.0f;
  float m_totalTime = 1.0f;
  bool m_isRun = false;
  std::int32_t m_runShakeID = 0;
  engine::Vector3 m_shakePosition;
  engine::Quaternion m_shakeRotation = engine::Quaternion::Identity();
  engine::Vector3 m_defaultPosition;
  engine::Quaternion m_defaultRotation = engine::Quaternion::Identity();
};

}  // namespace kx
