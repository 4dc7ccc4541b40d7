/*
 * Keeps one light-map mode and list for the whole process, created on first use and reached by
 * every accessor through State.
 */
#include "engine/render/LightmapSettings.h"

namespace engine {

namespace {

struct LightmapState {
  LightmapsMode mode = LightmapsMode::NonDirectional;
  std::vector<LightmapData> lightmaps;
};

LightmapState& State() {
  static LightmapState state;
  return state;
}

}  // namespace

LightmapsMode LightmapSettings::GetLightmapsMode() { return State().mode; }
void LightmapSettings::SetLightmapsMode(LightmapsMode mode) { State().mode = mode; }
// Refers to the shared list itself, so a later SetLightmaps or Reset changes what the caller sees.
const std::vector<LightmapData>& LightmapSettings::GetLightmaps() { return State().lightmaps; }
void LightmapSettings::SetLightmaps(std::vector<LightmapData> lightmaps) { State().lightmaps = std::move(lightmaps); }
void LightmapSettings::Reset() { State() = LightmapState(); }

}  // namespace engine
