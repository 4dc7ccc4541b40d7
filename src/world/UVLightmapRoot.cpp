/*
 * Applies baked light maps to a set of renderers. Registration turns loose field records into the
 * renderer list and three optional texture lists; LoadLightMap later writes each record's index
 * and scale offset to its renderer and then installs the textures in the engine-wide light-map
 * settings. Those settings are static, so they are shared by all roots rather than held per
 * instance.
 */
#include "world/UVLightmapRoot.h"

#include <string>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Log.h"
#include "engine/render/LightmapSettings.h"
#include "engine/render/Renderer.h"
#include "ui/TweenFields.h"

namespace kx {

namespace {

// A missing key or a value that is not a float list yields a default vector instead of failing.
engine::Vector4 Vector(const engine::FieldRecordItem& record, const char* key) {
  const engine::FieldItem* item = record.Find(key);
  const auto* v = item != nullptr ? std::get_if<std::vector<float>>(item) : nullptr;
  if (v == nullptr) return {};
  return {fields::At(*v, 0), fields::At(*v, 1), fields::At(*v, 2), fields::At(*v, 3)};
}

UVLightmapRoot::Textures TextureList(const engine::FieldValue& v) {
  // No value stays distinct from an empty list: without a light list LoadLightMap leaves the
  // engine's light maps alone, while an empty one replaces them with nothing.
  if (std::holds_alternative<std::monostate>(v)) return std::nullopt;
  std::vector<engine::Ref<engine::Texture2D>> out;
  for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
    const engine::FieldItem* item = r.Find("texture");
    engine::Object* const* o = item != nullptr ? std::get_if<engine::Object*>(item) : nullptr;
    // A missing or wrongly typed texture still takes a slot, because the three lists are matched
    // by position and skipping one would shift all that follow.
    out.emplace_back(o != nullptr ? dynamic_cast<engine::Texture2D*>(*o) : nullptr);
  }
  return out;
}

// Gives null for an absent list, an index past its end or a texture that no longer exists, so the
// direction and shadow-mask lists may be shorter than the light list.
engine::Texture2D* At(const UVLightmapRoot::Textures& list, std::size_t i) {
  return list && i < list->size() ? (*list)[i].Get() : nullptr;
}

}  // namespace

void UVLightmapRoot::LoadLightMap() {
  for (const LightMapRendererInfo& info : m_LightMapRendererInfoList) {
    engine::GameObject* go = info.m_go.Get();
    engine::Renderer* renderer = go != nullptr ? go->GetComponent<engine::Renderer>() : nullptr;
    if (renderer == nullptr) {
      engine::Log::Error("UVLightmapRoot: light-map record without a renderer (" +
                             (go != nullptr ? go->GetName() : std::string("missing object")) + ")",
                         this);
      // One broken record does not stop the others from being set.
      continue;
    }
    renderer->SetLightmapIndex(info.m_KXLightMapIndex);
    renderer->SetLightmapScaleOffset(info.m_ScaleOffset);
  }
  // Renderers keep the indices set above even when there are no textures to install.
  if (!m_lightmap_light_Texs) return;
  engine::LightmapSettings::SetLightmapsMode(static_cast<engine::LightmapsMode>(m_lightmapsMode));
  engine::LightmapSettings::SetLightmaps({});
  std::vector<engine::LightmapData> lightmaps;
  // The light list decides the count: with 3 light and 2 direction textures, the third entry has a
  // null lightmapDir, and extra direction textures would be ignored.
  for (std::size_t i = 0; i < m_lightmap_light_Texs->size(); ++i) {
    engine::LightmapData& data = lightmaps.emplace_back();
    data.lightmapColor = (*m_lightmap_light_Texs)[i];
    data.lightmapDir = At(m_lightmap_dir_Texs, i);
    data.shadowMask = At(m_lightmap_shadowmask_Texs, i);
  }
  engine::LightmapSettings::SetLightmaps(std::move(lightmaps));
}

void UVLightmapRoot::RemapReferences(const engine::ObjectRemap& remap) {
  // Only m_go points at another object in a record; the remaining members are plain numbers and
  // vectors.
  for (LightMapRendererInfo& info : m_LightMapRendererInfoList) remap.Apply(info.m_go);
}

void UVLightmapRoot::Register() {
  engine::ComponentRegistry::Register<UVLightmapRoot>()
      .Field("m_LightMapRendererInfoList", engine::ComponentFieldKind::Custom,
             [](UVLightmapRoot& self, const engine::FieldValue& v) {
               // Built aside and moved in at the end, so setting the field replaces the old
               // records instead of adding to them.
               std::vector<LightMapRendererInfo> list;
               for (const engine::FieldRecordItem& r : engine::detail::FieldRecordList(v)) {
                 LightMapRendererInfo& info = list.emplace_back();
                 const engine::FieldItem* go = r.Find("m_go");
                 engine::Object* const* o = go != nullptr ? std::get_if<engine::Object*>(go) : nullptr;
                 // An object that is not a GameObject becomes null here, and LoadLightMap then
                 // logs the record as a missing object.
                 info.m_go = o != nullptr ? dynamic_cast<engine::GameObject*>(*o) : nullptr;
                 info.m_EngineLightMapIndex = static_cast<std::int32_t>(fields::Number(r, "m_EngineLightMapIndex"));
                 info.m_EngineScaleOffset = Vector(r, "m_EngineScaleOffset");
                 info.m_KXScaleOffset = Vector(r, "m_KXScaleOffset");
                 info.m_KXLightMapIndex = static_cast<std::int32_t>(fields::Number(r, "m_KXLightMapIndex"));
                 info.m_ScaleOffset = Vector(r, "m_ScaleOffset");
                 info.m_ScaleInLightMap = fields::Number(r, "m_ScaleInLightMap");
               }
               self.m_LightMapRendererInfoList = std::move(list);
             })
      .Field("m_lightmap_light_Texs", engine::ComponentFieldKind::Custom,
             [](UVLightmapRoot& self, const engine::FieldValue& v) { self.m_lightmap_light_Texs = TextureList(v); })
      .Field("m_lightmap_dir_Texs", engine::ComponentFieldKind::Custom,
             [](UVLightmapRoot& self, const engine::FieldValue& v) { self.m_lightmap_dir_Texs = TextureList(v); })
      .Field("m_lightmap_shadowmask_Texs", engine::ComponentFieldKind::Custom,
             [](UVLightmapRoot& self, const engine::FieldValue& v) { self.m_lightmap_shadowmask_Texs = TextureList(v); })
      .Field("m_lightmapsMode", &UVLightmapRoot::m_lightmapsMode);
}

}  // namespace kx
