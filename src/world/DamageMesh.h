#pragma once
// All flying damage numbers as one mesh in the interface layer: a fixed number of slots, each of
// numberDigit digit quads from the digit atlas, so showing or moving a number creates nothing.
//
// Slot s owns quads s x numberDigit .. s x numberDigit + numberDigit - 1; quad q owns vertices
// 4q .. 4q+3 (bottom right, bottom left, top left, top right) and indices 6q .. 6q+5 (4q, 4q+1,
// 4q+2, 4q+2, 4q+3, 4q). Digit i of a number (1 = units) is quad i - 1 of its slot.

#include <cstdint>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/Transform.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "world/DamageAsset.h"
#include "world/QuadMesh.h"

namespace kx {

class DamageMesh : public QuadMesh {
 public:
  static constexpr const char* BundleName = "mud/damage";
  static constexpr const char* AssetName = "DamageAsset";
  // What the asset may ask for is bounded: digits so that the largest number fits an int, slots
  // so that the buffers stay small.
  static constexpr int kMaxDigits = 9;
  static constexpr int kMaxSlots = 4096;
  // Damage() for a value it will not show (negative, or a value type beyond the atlas).
  static constexpr int kRefused = -2;

  // Loads the asset from its bundle; without it the mesh has no slots.
  explicit DamageMesh(engine::Transform* parent);
  // With an asset at hand (tests, tools).
  DamageMesh(engine::Transform* parent, DamageAsset* asset);

  void AllocateBuffer(int count);
  // The lowest free slot with the number written into it; -1 when every slot is used, kRefused
  // (logged) for a negative number or an unknown value type. A number with more digits than a
  // slot holds is shown as the largest one it can hold (logged).
  int Damage(int number, int valueType, float scale_value);
  void UpdateNumber(int startIndex, int index, int number, int count, int valueType, float scale_value);
  void UpdatePosition(int damageIndex, const engine::Vector3& pos);
  void UpdateColor(int damageIndex, float a);
  void OnComplete(int damageIndex);
  void Submit();
  static int GetNumberCount(int number);
  int GetStartIndex(int damageIndex) const { return damageIndex * m_numberDigit; }
  FlyCurveAsset* GetFlyCurveAsset() const;
  void Destory();

  DamageAsset* GetDamageAsset() const { return m_damageAsset.Get(); }
  int GetNumberDigit() const { return m_numberDigit; }
  int GetSlotCount() const { return static_cast<int>(m_cacheStates.size()); }
  const std::vector<std::int32_t>& GetCacheStates() const { return m_cacheStates; }

 private:
  void Build(engine::Transform* parent);
  bool SlotInRange(int damageIndex) const {
    return damageIndex >= 0 && static_cast<std::size_t>(damageIndex) < m_cacheStates.size();
  }

  engine::Ref<DamageAsset> m_damageAsset;
  int m_numberDigit = 0;
  std::vector<std::int32_t> m_cacheStates;
};

}  // namespace kx
