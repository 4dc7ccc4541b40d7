#pragma once
// Re-applies stored light-map data to the renderers below a scene object: each record gives its
// object's renderer a light-map index and scale-offset, and the light-map textures become the
// engine's light maps. Nothing in the system calls LoadLightMap; the scene or the scripts do.
//
// In a template or scene: "m_LightMapRendererInfoList": [{"m_go": <object>, "m_KXLightMapIndex": 0,
// "m_ScaleOffset": [sx, sy, ox, oy], ...}], the three texture lists as [{"texture": <reference>}]
// (a list left out is absent), "m_lightmapsMode": the engine's light-map mode.

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/core/GameObject.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/math/Vector4.h"
#include "engine/render/Texture2D.h"

namespace kx {

class UVLightmapRoot : public engine::ScriptComponent {
  KX_COMPONENT(UVLightmapRoot)

 public:
  struct LightMapRendererInfo {
    engine::Ref<engine::GameObject> m_go;
    std::int32_t m_EngineLightMapIndex = 0;
    engine::Vector4 m_EngineScaleOffset;
    engine::Vector4 m_KXScaleOffset;
    std::int32_t m_KXLightMapIndex = 0;
    engine::Vector4 m_ScaleOffset;
    float m_ScaleInLightMap = 0.0f;
  };
  using Textures = std::optional<std::vector<engine::Ref<engine::Texture2D>>>;

  std::vector<LightMapRendererInfo> m_LightMapRendererInfoList;
  Textures m_lightmap_light_Texs;
  Textures m_lightmap_dir_Texs;
  Textures m_lightmap_shadowmask_Texs;
  std::int32_t m_lightmapsMode = 0;

  // A record whose object is gone or has no renderer is a scene error: logged, and the others
  // still get theirs.
  void LoadLightMap();

  void RemapReferences(const engine::ObjectRemap& remap) override;

  static void Register();
};

}  // namespace kx
