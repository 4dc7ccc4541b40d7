#pragma once
// The overhead bars' authored asset (the template "MUDAsset" of the bundle "mud/mud"): the atlas,
// its sprites by position (digits 0-9, then the bar pieces, 22 or more), the health flash's alpha
// curve and duration, the slot counts of the two meshes and the sorting order. In a template:
//
//   {"class": "MUDAsset", "fields": {"mainTexture": {"$ref": ...},
//    "assets": [{"key": 0, "sprite": {"$ref": ...}}, ...],
//    "m_hpEffectCurve": [{"time": 0, "value": 1}, {"time": 1, "value": 0}], "maxMonsterMUDCount": 100}}

#include <vector>

#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/AnimationCurve.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace kx {

struct MUD {
  int key = 0;  // a label; the lookup goes by position
  engine::Ref<engine::Sprite> sprite;
};

class MUDAsset : public engine::ScriptComponent {
  KX_COMPONENT(MUDAsset)
 public:
  MUDAsset() = default;
  MUDAsset(const MUDAsset& other) = default;
  static void Register();

  engine::Texture2D* GetMainTexture() const { return mainTexture.Get(); }
  // The sprite at that position; none outside the array.
  engine::Sprite* GetSprite(int key) const;
  int GetMaxMonsterMUDCount() const { return maxMonsterMUDCount; }
  int GetMaxBuildingCount() const { return maxBuildingMUDCount; }
  int GetSortingOrder() const { return sortingOrder; }
  const engine::AnimationCurve& GetHpEffectCurve() const { return m_hpEffectCurve; }
  float GetHpEffectDuration() const { return m_hpEffectDuration; }

  engine::AnimationCurve m_hpEffectCurve;
  float m_hpEffectDuration = 0.5f;
  engine::Ref<engine::Texture2D> mainTexture;
  std::vector<MUD> assets;
  int maxMonsterMUDCount = 100;
  int maxBuildingMUDCount = 6;
  int sortingOrder = 10;
};

}  // namespace kx
