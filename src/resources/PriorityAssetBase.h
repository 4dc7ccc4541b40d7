#pragma once
// Priority assets: small data assets packed beside a bundle's main asset, each carrying one asset
// (in practice a sprite) under its own name, in three kinds that the priority passes of a load
// bring in one after the other. UI images that should show such a sprite carry a
// LoadPriorityHelper naming the priority asset; until it arrives they show a shared transparent
// placeholder.
//
// In a bundle a priority asset is a data record of class Priority1Asset, Priority2Asset or
// Priority3Asset whose key "asset" refers to the carried asset:
//   {"asset": {"$asset": "ui/icons/coin", "type": "Sprite"}}
//
// UI images are the engine's images (engine::Image and its subclasses), reached through an
// ImageAccess; tests may install another one, which replaces it until the next reset. Main thread
// only.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/assets/DataAsset.h"
#include "engine/core/Ref.h"
#include "engine/render/Sprite.h"

namespace kx {

class PriorityAssetBase : public engine::DataAsset {
  KX_DATA_ASSET(PriorityAssetBase, engine::DataAsset)

 public:
  // How a component is read and filled as a UI image; the engine's images unless replaced.
  struct ImageAccess {
    std::function<bool(const engine::Component*)> isImage;
    std::function<engine::Sprite*(const engine::Component*)> getSprite;
    std::function<void(engine::Component*, engine::Sprite*)> setSprite;
  };
  static void SetImageAccess(ImageAccess access);
  static bool IsImage(const engine::Component* component);

  // Registers the three kinds with the bundles' data classes (again: nothing changes).
  static void RegisterClasses();

  // Gives a UI image the shared placeholder (made on first use).
  static void BeforeLoad(engine::Component* component);
  // Gives a UI image this asset's sprite, when it carries one.
  void RestoreAsset(engine::Component* component) const;
  // Records a UI image's current sprite as the carried asset (used when priority assets are made).
  void TrackAsset(engine::Component* component);

  // The carried asset.
  engine::Ref<engine::Object> asset;

  // A priority asset's name -> the latest one created under it; entries are replaced, never removed.
  static std::map<std::string, engine::Ref<PriorityAssetBase>, std::less<>> AssetMap;
  // The 1x1 transparent placeholder; none until first needed.
  static engine::Ref<engine::Sprite> DefaultSprite;

 protected:
  // The creation step: the asset enters AssetMap and fills the images that wait for it.
  void Awake() override;
};

class Priority1Asset : public PriorityAssetBase {
  KX_DATA_ASSET(Priority1Asset, PriorityAssetBase)
};

class Priority2Asset : public PriorityAssetBase {
  KX_DATA_ASSET(Priority2Asset, PriorityAssetBase)
};

class Priority3Asset : public PriorityAssetBase {
  KX_DATA_ASSET(Priority3Asset, PriorityAssetBase)
};

}  // namespace kx
