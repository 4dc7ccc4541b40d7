#include "ui/ComponentCurveAsset.h"

#include <rapidjson/document.h>

#include <vector>

namespace kx {

void ComponentCurveAsset::Awake() {
  rapidjson::Document doc;
  doc.Parse(GetJson().c_str(), GetJson().size());
  if (doc.HasParseError() || !doc.IsObject()) return;
  if (auto it = doc.FindMember("mark"); it != doc.MemberEnd() && it->value.IsString())
    mark.assign(it->value.GetString(), it->value.GetStringLength());
  auto it = doc.FindMember("curve");
  if (it == doc.MemberEnd() || !it->value.IsArray()) return;
  std::vector<engine::Keyframe> keys;
  for (const auto& key : it->value.GetArray()) {
    if (!key.IsArray() || key.Size() < 2) return;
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
