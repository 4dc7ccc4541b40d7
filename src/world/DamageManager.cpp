/*
 * Turns a damage value into a timed flight and steps the flights together once per frame.
 * ShowDamage reserves a mesh slot and ties it to a flight record; LateStep ages the records,
 * writes their offsets and alpha into the mesh and then uploads it. The state is static and shared
 * by both paths, and a finished record moves to the free list as its slot is given back.
 */
#include "world/DamageManager.h"

#include "core/SingletonRegistry.h"
#include "core/UtilManager.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "engine/math/Quaternion.h"

namespace kx {

using engine::Vector3;

void DamageManager::InitManager() {
  SingletonRegistry::Register(&DamageManager::ResetStatics);
  m_mainCamera = UtilManager::GetMainCamera();
  m_uiCamera = UtilManager::GetUICamera();
}

void DamageManager::ResetStatics() {
  m_uiCamera.Reset();
  m_mainCamera.Reset();
  m_flyList.clear();
  m_flyFreeList.clear();
  m_curAssert.Reset();
  m_damageMesh.reset();
}

void DamageManager::ShowDamage(int damage, float x, float y, float z, float offset, int dirIndex, int valueType,
                               float scale_value) {
  SingletonRegistry::Register(&DamageManager::ResetStatics);
  if (!m_damageMesh) {
    DamageManager* manager = Instance();
    m_damageMesh = std::make_unique<DamageMesh>(manager != nullptr ? manager->GetTransform() : nullptr);
  }
  if (!m_curAssert) m_curAssert = m_damageMesh->GetFlyCurveAsset();
  const Vector3 world(x, y + offset, z);
  engine::Camera* main = m_mainCamera.Get();
  engine::Camera* ui = m_uiCamera.Get();
  // Without the two cameras the point is taken as it is.
  const Vector3 start = main != nullptr && ui != nullptr ? ui->ScreenToWorldPoint(main->WorldToScreenPoint(world)) : world;
  const int slot = m_damageMesh->Damage(damage, valueType, scale_value);
  if (slot == -1) {
    engine::Log::Warning("damage 好多!!!");
    return;
  }
  if (slot < 0) return;  // refused, logged by the mesh
  std::shared_ptr<FlyStyle> fly;
  if (!m_flyFreeList.empty()) {
    fly = std::move(m_flyFreeList.front());
    m_flyFreeList.erase(m_flyFreeList.begin());
  } else {
    fly = std::make_shared<FlyStyle>();
  }
  // A recycled record still holds its last flight, so slot, age, origin and direction are all
  // written again; rotateAngle is left as it is.
  fly->damageIndex = slot;
  fly->endTime = 0.0f;
  fly->originPos = start;
  fly->dirIndex = dirIndex;
  m_flyList.push_back(std::move(fly));
}

void DamageManager::ClearAll() { m_flyFreeList.clear(); }

void DamageManager::Destory() {
  if (!m_damageMesh) return;
  m_flyList.clear();
  m_flyFreeList.clear();
  m_damageMesh->Destory();
  m_damageMesh.reset();
}

// Curves 0, 1 and 2 give x, y and z; a shorter list leaves the remaining components at their
// default, and further curves are ignored.
Vector3 DamageManager::GetOffsetVector3(const std::vector<engine::AnimationCurve>& arr, float time) {
  Vector3 v;
  for (std::size_t i = 0; i < arr.size() && i < 3; ++i) v[static_cast<int>(i)] = arr[i].Evaluate(time);
  return v;
}

void DamageManager::LateUpdate() { LateStep(engine::Time::DeltaTime()); }

void DamageManager::LateStep(float deltaTime) {
  if (m_flyList.empty() || !m_damageMesh) return;
  // Counting down lets UpdateOneFly erase the current record without shifting those still to be
  // visited: removing 2 from 0..3 moves only 3, which is done already.
  for (std::size_t i = m_flyList.size(); i-- > 0;) UpdateOneFly(i, deltaTime);
  m_damageMesh->Submit();
}

void DamageManager::UpdateOneFly(std::size_t index, float deltaTime) {
  FlyStyle& fly = *m_flyList[index];
  const FlyCurveAsset* curves = m_curAssert.Get();
  // Age is tested before this step is added. With steps of 0.5 s a number is placed at 0, 0.5, 1
  // and 1.5, and the fifth step gives its slot back.
  if (curves == nullptr || fly.endTime >= FlightSeconds) {
    m_damageMesh->OnComplete(fly.damageIndex);
    m_flyFreeList.push_back(std::move(m_flyList[index]));
    m_flyList.erase(m_flyList.begin() + static_cast<std::ptrdiff_t>(index));
    return;
  }
  if (!curves->curvesPosition.empty()) {
    // A curve value of 150 becomes an offset of 1.5; dirIndex 2 with the default -15 degrees turns
    // it by -30 degrees about z.
    const Vector3 offset = GetOffsetVector3(curves->curvesPosition, fly.endTime) * 0.01f;
    const Vector3 turned =
        engine::Quaternion::Euler(0.0f, 0.0f, fly.rotateAngle * static_cast<float>(fly.dirIndex)) * offset;
    m_damageMesh->UpdatePosition(fly.damageIndex, fly.originPos + turned);
    m_damageMesh->UpdateColor(fly.damageIndex, curves->curvesAlpha.Evaluate(fly.endTime));
  }
  // The clock runs with or without position curves, so every number ends after its two seconds.
  fly.endTime += deltaTime;
}

}  // namespace kx
