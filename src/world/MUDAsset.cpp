/*
 * Registers the asset's fields, with custom readers for the curve and the sprite list, and finds
 * sprites by their position.
 */
#include "world/MUDAsset.h"

#include "engine/core/ComponentRegistry.h"
#include "ui/TweenFields.h"

namespace kx {

void MUDAsset::Register() {
  engine::ComponentRegistry::Register<MUDAsset>()
      .Field("m_hpEffectCurve", engine::ComponentFieldKind::Custom,
             [](MUDAsset& self, const engine::FieldValue& v) { self.m_hpEffectCurve = fields::Curve(v); })
      .Field("m_hpEffectDuration", &MUDAsset::m_hpEffectDuration)
      .Field("mainTexture", &MUDAsset::mainTexture)
      .Field("assets", engine::ComponentFieldKind::Custom,
             [](MUDAsset& self, const engine::FieldValue& v) {
               // Built apart and moved in at the end, so reading the field again replaces the list
               // instead of adding to it.
               std::vector<MUD> entries;
               const std::vector<engine::Ref<engine::Sprite>> sprites = fields::Sprites(v);
               const engine::FieldRecords& records = engine::detail::FieldRecordList(v);
               // Sprites and records are joined by index, which relies on a record for each
               // sprite.
               for (std::size_t i = 0; i < sprites.size(); ++i) {
                 MUD& entry = entries.emplace_back();
                 entry.key = static_cast<int>(fields::Number(records[i], "key"));
                 entry.sprite = sprites[i];
               }
               self.assets = std::move(entries);
             })
      .Field("maxMonsterMUDCount", &MUDAsset::maxMonsterMUDCount)
      .Field("maxBuildingMUDCount", &MUDAsset::maxBuildingMUDCount)
      .Field("sortingOrder", &MUDAsset::sortingOrder);
}

engine::Sprite* MUDAsset::GetSprite(int key) const {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (key < 0 || static_cast<std::size_t>(key) >= assets.size()) return nullptr;
  return assets[static_cast<std::size_t>(key)].sprite.Get();
}

}  // namespace kx
