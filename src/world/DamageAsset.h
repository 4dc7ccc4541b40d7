#pragma once
// The flying damage numbers' authored assets: the digit atlas with its limits (the template
// "DamageAsset" of the bundle "mud/damage") and the flight curves (a data record):
//
//   {"class": "DamageAsset", "fields": {"mainTexture": {"$asset": ...},
//    "assets": [{"key": 0, "sprite": {"$asset": ...}}, ...],   // ten digits per value type
//    "numberDigit": 5, "maxDamageCount": 100, "flyCurveAsset": {"$asset": ..., "type": "FlyCurveAsset"}}}
//
//   FlyCurveAsset: {"curvesPosition": [[[time, value, in, out], ...], ...],   // x, y, z offsets
//                   "curvesAlpha": [[time, value, in, out], ...], "endTime": 2}

#include <cstdint>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/AnimationCurve.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace kx {

class FlyCurveAsset : public engine::DataAsset {
  KX_DATA_ASSET(FlyCurveAsset, engine::DataAsset)

 public:
  std::vector<engine::AnimationCurve> curvesPosition;  // up to three: x, y, z
  std::vector<engine::AnimationCurve> curvesScale;     // not used by the flight
  std::vector<engine::AnimationCurve> curvesRotation;  // not used by the flight
  engine::AnimationCurve curvesAlpha;
  std::int32_t endTime = 0;  // not used: a flight lasts 2 s

 protected:
  // Reads the record; a key that is missing or malformed leaves its member as it is.
  void Awake() override;
};

struct Damage {
  std::int32_t key = 0;  // a label; the lookup goes by position
  engine::Ref<engine::Sprite> sprite;
};

class DamageAsset : public engine::ScriptComponent {
  KX_COMPONENT(DamageAsset)
 public:
  DamageAsset() = default;
  DamageAsset(const DamageAsset& other) = default;
  static void Register();

  // The sprite of a digit of a value type; none outside the array.
  engine::Sprite* GetSprite(int digit, int valueType) const;
  // Whole sets of ten digits in the array.
  int ValueTypeCount() const { return static_cast<int>(assets.size() / 10); }

  engine::Ref<engine::Texture2D> mainTexture;
  std::vector<Damage> assets;
  std::int32_t numberDigit = 5;
  std::int32_t maxDamageCount = 100;
  std::int32_t sortingOrder = 20;
  float defaultScaleX = 0.25f;
  float defaultScaleY = 1.0f;
  engine::Ref<FlyCurveAsset> flyCurveAsset;
};

}  // namespace kx
