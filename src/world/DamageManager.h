#pragma once
// Flying damage numbers: a value shown at a world point rises along the flight curves and fades
// out over two seconds. The point is projected into the interface camera's world, a slot of the
// damage mesh reserved, and every live number moved and faded late in each frame; the flight
// records are pooled. The mesh is made on the first number.

#include <list>
#include <memory>
#include <vector>

#include "core/ManagerTemplate.h"
#include "engine/core/Ref.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "world/DamageAsset.h"
#include "world/DamageMesh.h"

namespace kx {

struct FlyStyle {
  std::int32_t damageIndex = 0;
  float endTime = 0.0f;  // seconds flown so far
  engine::Vector3 originPos;
  std::int32_t dirIndex = 0;
  float rotateAngle = -15.0f;  // degrees per direction step
  float scale_value = 0.5f;    // not used by the flight
};

class DamageManager : public ManagerTemplate<DamageManager> {
  KX_COMPONENT(DamageManager)

 public:
  // A flight lasts this long whatever the curves say.
  static constexpr float FlightSeconds = 2.0f;

  static void ShowDamage(int damage, float x, float y, float z, float offset, int dirIndex, int valueType,
                         float scale_value);
  // Empties the free list only: live numbers fly on.
  static void ClearAll();
  static void Destory();
  static engine::Vector3 GetOffsetVector3(const std::vector<engine::AnimationCurve>& arr, float time);

  // The late step: every live number from the last to the first, then one upload.
  static void LateStep(float deltaTime);

  static DamageMesh* GetDamageMesh() { return m_damageMesh.get(); }
  static const std::vector<std::shared_ptr<FlyStyle>>& FlyList() { return m_flyList; }
  static const std::vector<std::shared_ptr<FlyStyle>>& FlyFreeList() { return m_flyFreeList; }
  static FlyCurveAsset* GetCurveAsset() { return m_curAssert.Get(); }
  static void SetCurveAsset(FlyCurveAsset* asset) { m_curAssert = asset; }

  void LateUpdate() override;

 protected:
  void InitManager() override;

 private:
  static void UpdateOneFly(std::size_t index, float deltaTime);
  static void ResetStatics();

  static inline engine::Ref<engine::Camera> m_uiCamera;
  static inline engine::Ref<engine::Camera> m_mainCamera;
  static inline std::vector<std::shared_ptr<FlyStyle>> m_flyList;
  static inline std::vector<std::shared_ptr<FlyStyle>> m_flyFreeList;
  static inline engine::Ref<FlyCurveAsset> m_curAssert;
  static inline std::unique_ptr<DamageMesh> m_damageMesh;
};

}  // namespace kx
