/*
 * Parses the asset's JSON record into the mark and the curve when the asset wakes, replacing the
 * curve only after every key has been read.
 */
#include "ui/ComponentCurveAsset.h"

#include <rapidjson/document.h>

#include <vector>

namespace kx {

void ComponentCurveAsset::Awake() {
  rapidjson::Document doc;
  doc.Parse(GetJson().c_str(), GetJson().size());
  if (doc.HasParseError() || !doc.IsObject()) return;
  if (doc.HasMember("mark") && doc["mark"].IsString()) mark.assign(doc["mark"].GetString(), doc["mark"].GetStringLength());
  if (!doc.HasMember("curve") || !doc["curve"].IsArray()) return;
  std::vector<engine::Keyframe> keys;
  for (const auto& key : doc["curve"].GetArray()) {
    if (!key.IsArray() || key.Size() < 2) return;
    // Tangents missing from a key of two or three elements stay 0, and elements past the fourth
    // are ignored.
    float v[4] = {0, 0, 0, 0};
    for (rapidjson::SizeType i = 0; i < key.Size() && i < 4; ++i) {
      if (!key[i].IsNumber()) return;
      v[i] = key[i].GetFloat();
    }
    keys.emplace_back(v[0], v[1], v[2], v[3]);
  }
  curve = engine::AnimationCurve(std::move(keys));
}

}  // namespace kx
