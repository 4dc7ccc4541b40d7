#pragma once
// A camera or panel shake preset (a data record, loaded from bundles by its class name):
//
//   {"curvePositionX": [[time, value, in, out], ...], "curvePositionY": ..., "curvePositionZ": ...,
//    "curveRotationX": ..., "curveRotationY": ..., "curveRotationZ": ...,   // Euler degrees
//    "totleTime": 0.5, "style_id": 0}
//
// style_id above 0 selects the random style, whose amplitudes are the position curves at totleTime;
// otherwise the curves run over normalised time 0 to 1 for totleTime seconds.

#include <cstdint>

#include "engine/assets/DataAsset.h"
#include "engine/math/AnimationCurve.h"

namespace kx {

class ShakeCurveAsset : public engine::DataAsset {
  KX_DATA_ASSET(ShakeCurveAsset, engine::DataAsset)

 public:
  static void Register() { engine::DataAsset::RegisterClass<ShakeCurveAsset>(); }

  engine::AnimationCurve curvePositionX;
  engine::AnimationCurve curvePositionY;
  engine::AnimationCurve curvePositionZ;
  engine::AnimationCurve curveRotationX;
  engine::AnimationCurve curveRotationY;
  engine::AnimationCurve curveRotationZ;
  float totleTime = 0.0f;
  std::int32_t style_id = 0;

 protected:
  // Reads the record; a key that is missing or malformed leaves its member as it is.
  void Awake() override;
};

}  // namespace kx
