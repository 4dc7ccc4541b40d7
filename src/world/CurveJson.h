#pragma once
// How data records write an animation curve: [[time, value, inTangent, outTangent], ...] (the
// tangents may be left out and read as 0).

#include <rapidjson/document.h>

#include <vector>

#include "engine/math/AnimationCurve.h"

namespace kx {

// False, leaving out as it was, when v is not of that shape.
inline bool ReadCurve(const rapidjson::Value& v, engine::AnimationCurve& out) {
  if (!v.IsArray()) return false;
  std::vector<engine::Keyframe> keys;
  for (const auto& key : v.GetArray()) {
    if (!key.IsArray() || key.Size() < 2) return false;
    float k[4] = {0, 0, 0, 0};
    for (rapidjson::SizeType i = 0; i < key.Size() && i < 4; ++i) {
      if (!key[i].IsNumber()) return false;
      k[i] = key[i].GetFloat();
    }
    keys.emplace_back(k[0], k[1], k[2], k[3]);
  }
  out = engine::AnimationCurve(std::move(keys));
  return true;
}

}  // namespace kx
