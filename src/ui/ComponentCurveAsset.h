#pragma once
// An authored easing curve for the component tweens, with a mark to tell assets apart. In a bundle
// its record is {"mark": "...", "curve": [[time, value, inTangent, outTangent], ...]}.

#include <string>

#include "engine/assets/DataAsset.h"
#include "engine/math/AnimationCurve.h"

namespace kx {

class ComponentCurveAsset : public engine::DataAsset {
  KX_DATA_ASSET(ComponentCurveAsset, engine::DataAsset)

  std::string mark;
  engine::AnimationCurve curve;

 protected:
  // Reads the record; a key that is missing or malformed leaves its member as it is.
  void Awake() override;
};

// A marker type of the tween family; it carries nothing.
class ComponentTweenTimeline {};

}  // namespace kx
