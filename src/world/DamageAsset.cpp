/*
 * Fills the damage number assets from authored data and finds digit sprites in them. The flight
 * curves are parsed from the asset's JSON text in Awake, while the digit atlas is filled through
 * registered component fields. GetSprite then relies on the order of the atlas entries, ten to a
 * value type.
 */
#include "world/DamageAsset.h"

#include <rapidjson/document.h>

#include "engine/core/ComponentRegistry.h"
#include "world/CurveJson.h"
#include "ui/TweenFields.h"

namespace kx {

namespace {

// All or nothing: curves collect in a local list, and one malformed curve returns before out is
// touched. HasMember is tested first because rapidjson's operator[] asserts on a missing name.
void ReadCurves(const rapidjson::Document& doc, const char* name, std::vector<engine::AnimationCurve>& out) {
  if (!doc.HasMember(name) || !doc[name].IsArray()) return;
  std::vector<engine::AnimationCurve> curves;
  for (const auto& c : doc[name].GetArray()) {
    if (!ReadCurve(c, curves.emplace_back())) return;
  }
  out = std::move(curves);
}

}  // namespace

void FlyCurveAsset::Awake() {
  rapidjson::Document doc;
  doc.Parse(GetJson().c_str(), GetJson().size());
  if (doc.HasParseError() || !doc.IsObject()) return;
  ReadCurves(doc, "curvesPosition", curvesPosition);
  ReadCurves(doc, "curvesScale", curvesScale);
  ReadCurves(doc, "curvesRotation", curvesRotation);
  if (doc.HasMember("curvesAlpha")) {
    engine::AnimationCurve alpha;
    if (ReadCurve(doc["curvesAlpha"], alpha)) curvesAlpha = std::move(alpha);
  }
  // IsInt accepts whole-number notation only: 2 is read, while 2.0 is a double to rapidjson and
  // leaves endTime as it was.
  if (doc.HasMember("endTime") && doc["endTime"].IsInt()) endTime = doc["endTime"].GetInt();
}

void DamageAsset::Register() {
  engine::DataAsset::RegisterClass<FlyCurveAsset>();
  engine::ComponentRegistry::Register<DamageAsset>()
      .Field("mainTexture", &DamageAsset::mainTexture)
      .Field("assets", engine::ComponentFieldKind::Custom,
             [](DamageAsset& self, const engine::FieldValue& v) {
               std::vector<Damage> entries;
               const std::vector<engine::Ref<engine::Sprite>> sprites = fields::Sprites(v);
               const engine::FieldRecords& records = engine::detail::FieldRecordList(v);
               // Sprites and records come from the same value and are paired by index, so this
               // needs fields::Sprites to return no more entries than there are records.
               for (std::size_t i = 0; i < sprites.size(); ++i) {
                 Damage& entry = entries.emplace_back();
                 entry.key = static_cast<std::int32_t>(fields::Number(records[i], "key"));
                 entry.sprite = sprites[i];
               }
               self.assets = std::move(entries);
             })
      .Field("numberDigit", &DamageAsset::numberDigit)
      .Field("maxDamageCount", &DamageAsset::maxDamageCount)
      .Field("sortingOrder", &DamageAsset::sortingOrder)
      .Field("defaultScaleX", &DamageAsset::defaultScaleX)
      .Field("defaultScaleY", &DamageAsset::defaultScaleY)
      .Field("flyCurveAsset", &DamageAsset::flyCurveAsset);
}

engine::Sprite* DamageAsset::GetSprite(int digit, int valueType) const {
  // A digit above 9 must be refused, or digit 10 of type 0 would read digit 0 of type 1.
  if (digit < 0 || digit > 9 || valueType < 0) return nullptr;
  // Digit 7 of value type 2 is entry 27. An incomplete last set still resolves the digits it has:
  // with 25 entries, ValueTypeCount gives 2, yet digit 3 of type 2 finds entry 23.
  const std::size_t index = static_cast<std::size_t>(digit) + static_cast<std::size_t>(valueType) * 10;
  return index < assets.size() ? assets[index].sprite.Get() : nullptr;
}

}  // namespace kx
