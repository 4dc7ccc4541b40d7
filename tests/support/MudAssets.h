#pragma once
// The overhead-bar and damage-number assets as a battle's bundles carry them, built in memory for the
// world's tests and benchmarks: a white 256 x 64 atlas, its sprites at the rectangles the caller
// measures, and the asset template that lists them; and the cameras the bars and numbers are
// projected through. Header only, so a benchmark needs no test library to use it.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundleBuilder.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/math/Color32.h"
#include "engine/math/Rect.h"
#include "engine/math/Vector3.h"
#include "engine/render/Camera.h"
#include "support/UiRootRig.h"

namespace kxtest {

constexpr int kMudAtlasWidth = 256;
constexpr int kMudAtlasHeight = 64;

// One "sprite" entry of an asset's "assets" list, keyed.
inline std::string MudSpriteEntry(int key, const std::string& path) {
  return R"({"key": )" + std::to_string(key) + R"(, "sprite": {"$asset": ")" + path + R"(", "type": "Sprite"}})";
}

// The bar bundle's assets: "mud/atlas.png", the sprites "mud/s0".."mud/s21" (key i at
// spriteRect(i): digits 0..9, then the bar's parts) and "mud/MUDAsset.template".
inline void AddBarAssets(engine::AssetBundleBuilder& b, const std::function<engine::Rect(int)>& spriteRect,
                         int maxMonsters, int maxBuildings) {
  std::vector<engine::Color32> pixels(kMudAtlasWidth * kMudAtlasHeight, engine::Color32(255, 255, 255, 255));
  b.AddTexture("mud/atlas.png", kMudAtlasWidth, kMudAtlasHeight, pixels);
  std::string assets;
  for (int i = 0; i < 22; ++i) {
    const std::string path = "mud/s" + std::to_string(i);
    b.AddSprite(path, "mud/atlas.png", spriteRect(i));
    if (i > 0) assets += ", ";
    assets += MudSpriteEntry(i, path);
  }
  b.AddTemplate("mud/MUDAsset.template",
                R"({"components": [{"class": "MUDAsset", "fields": {
                      "mainTexture": {"$asset": "mud/atlas.png", "type": "Texture2D"},
                      "assets": [)" + assets + R"(],
                      "m_hpEffectCurve": [{"time": 0, "value": 1, "outTangent": -1}, {"time": 1, "value": 0, "inTangent": -1}],
                      "m_hpEffectDuration": 0.5, "maxMonsterMUDCount": )" +
                    std::to_string(maxMonsters) + R"(, "maxBuildingMUDCount": )" + std::to_string(maxBuildings) +
                    R"(, "sortingOrder": 12}}]})",
                "MUDAsset");
}

// How a damage asset's numbers look and fly.
struct DamageAssetShape {
  std::function<engine::Rect(int digit, int valueType)> digitRect;
  int numberDigit = 5;
  int maxDamageCount = 100;
  std::string_view curvesPosition;  // the fly curve's "curvesPosition" array
};

// The damage bundle's assets: "mud/digits.png", the sprites "mud/d<type><digit>" for value types 0
// and 1 (each keyed by its digit), the fly curve "mud/fly.data" (y rises, alpha falls from 1 to 0
// over 2 s) and "mud/DamageAsset.template".
inline void AddDamageAssets(engine::AssetBundleBuilder& b, const DamageAssetShape& shape) {
  std::vector<engine::Color32> pixels(kMudAtlasWidth * kMudAtlasHeight, engine::Color32(255, 255, 255, 255));
  b.AddTexture("mud/digits.png", kMudAtlasWidth, kMudAtlasHeight, pixels);
  std::string assets;
  for (int type = 0; type < 2; ++type) {
    for (int d = 0; d < 10; ++d) {
      const std::string path = "mud/d" + std::to_string(type) + std::to_string(d);
      b.AddSprite(path, "mud/digits.png", shape.digitRect(d, type));
      if (!assets.empty()) assets += ", ";
      assets += MudSpriteEntry(d, path);
    }
  }
  b.AddData("mud/fly.data",
            R"({"curvesPosition": )" + std::string(shape.curvesPosition) + R"(,
                "curvesAlpha": [[0, 1, -0.5, -0.5], [2, 0, -0.5, -0.5]], "endTime": 2})",
            "FlyCurveAsset", "fly");
  b.AddTemplate("mud/DamageAsset.template",
                R"({"components": [{"class": "DamageAsset", "fields": {
                      "mainTexture": {"$asset": "mud/digits.png", "type": "Texture2D"},
                      "assets": [)" + assets + R"(],
                      "numberDigit": )" + std::to_string(shape.numberDigit) + R"(, "maxDamageCount": )" +
                    std::to_string(shape.maxDamageCount) + R"(, "sortingOrder": 20,
                      "defaultScaleX": 0.25, "defaultScaleY": 1,
                      "flyCurveAsset": {"$asset": "mud/fly.data", "type": "FlyCurveAsset"}}}]})",
                "DamageAsset");
}

// The "Main Camera" (tagged) at mainPosition, and under "UIRoot" the orthographic "UICamera", the
// "TopCamera" and the "FunctionCanvas" at canvasScale. Returns the main camera's object.
inline engine::GameObject* BuildMudCameras(const engine::Vector3& mainPosition,
                                           const engine::Vector3& canvasScale = {1.0f, 1.0f, 1.0f}) {
  using engine::GameObject;
  GameObject* main = GameObject::Create("Main Camera");
  main->SetTag("MainCamera");
  main->AddComponent<engine::Camera>();
  main->GetTransform()->SetPosition(mainPosition);
  const UiRootRig rig = BuildUiRoot();
  rig.uiCamera->SetOrthographic(true);
  rig.functionCanvas->GetTransform()->SetLocalScale(canvasScale);
  return main;
}

}  // namespace kxtest
