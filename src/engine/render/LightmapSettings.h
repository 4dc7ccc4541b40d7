#pragma once
// The scene's light maps: the mode and the entries that renderers point into by their light-map
// index. Headless nothing is lit; the state is what a renderer would read.

#include <vector>

#include "engine/core/Ref.h"
#include "engine/render/Texture2D.h"

namespace engine {

// Kept as the number it was set to; these are the values the engine knows.
enum class LightmapsMode : int { NonDirectional = 0, CombinedDirectional = 1 };

// One light map: its colour, and optionally its direction texture and shadow mask.
struct LightmapData {
  Ref<Texture2D> lightmapColor;
  Ref<Texture2D> lightmapDir;
  Ref<Texture2D> shadowMask;
};

class LightmapSettings {
 public:
  static LightmapsMode GetLightmapsMode();
  static void SetLightmapsMode(LightmapsMode mode);
  static const std::vector<LightmapData>& GetLightmaps();
  static void SetLightmaps(std::vector<LightmapData> lightmaps);
  static void Reset();  // non-directional, no light maps
};

}  // namespace engine
