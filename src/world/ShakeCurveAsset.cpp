/*
 * Fills a shake preset from its JSON text when the asset awakes, taking each key on its own.
 */
#include "world/ShakeCurveAsset.h"

#include <rapidjson/document.h>

#include "world/CurveJson.h"

namespace kx {

void ShakeCurveAsset::Awake() {
  rapidjson::Document doc;
  doc.Parse(GetJson().c_str(), GetJson().size());
  // The object check must come before the lookups, as HasMember asserts on any other JSON type.
  if (doc.HasParseError() || !doc.IsObject()) return;
  const auto curve = [&doc](const char* name, engine::AnimationCurve& out) {
    if (doc.HasMember(name)) ReadCurve(doc[name], out);
  };
  curve("curvePositionX", curvePositionX);
  curve("curvePositionY", curvePositionY);
  curve("curvePositionZ", curvePositionZ);
  curve("curveRotationX", curveRotationX);
  curve("curveRotationY", curveRotationY);
  curve("curveRotationZ", curveRotationZ);
  if (doc.HasMember("totleTime") && doc["totleTime"].IsNumber()) totleTime = doc["totleTime"].GetFloat();
  // IsInt refuses 1.0, while totleTime accepts both 1 and 1.0.
  if (doc.HasMember("style_id") && doc["style_id"].IsInt()) style_id = doc["style_id"].GetInt();
}

}  // namespace kx
