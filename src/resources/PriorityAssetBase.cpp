/*
 * Brings priority assets and the UI images that show their sprites together, whichever comes
 * first. A new asset enters AssetMap and then fills the images already waiting, while images that
 * appear later find it through the map. Images are read and filled through one replaceable set of
 * functions. That set, the map, the placeholder and the waiting list are shared state, cleared
 * together by one registered reset.
 */
#include "resources/PriorityAssetBase.h"

#include <vector>

#include "core/SingletonRegistry.h"
#include "engine/math/Color32.h"
#include "engine/math/Rect.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Image.h"
#include "engine/math/Vector2.h"
#include "resources/LoadPriorityHelper.h"

namespace kx {

std::map<std::string, engine::Ref<PriorityAssetBase>, std::less<>> PriorityAssetBase::AssetMap;
engine::Ref<engine::Sprite> PriorityAssetBase::DefaultSprite;

namespace {

// The engine's interface images, UIImage included.
PriorityAssetBase::ImageAccess EngineImages() {
  // The two unchecked casts rely on isImage having answered true, so callers go through IsImage
  // first.
  return {[](const engine::Component* c) { return dynamic_cast<const engine::Image*>(c) != nullptr; },
          [](const engine::Component* c) { return static_cast<const engine::Image*>(c)->GetSprite(); },
          [](engine::Component* c, engine::Sprite* s) { static_cast<engine::Image*>(c)->SetSprite(s); }};
}

PriorityAssetBase::ImageAccess& Access() {
  static PriorityAssetBase::ImageAccess access = EngineImages();
  return access;
}

void ResetForTests() {
  Access() = EngineImages();
  PriorityAssetBase::AssetMap.clear();
  PriorityAssetBase::DefaultSprite.Reset();
  LoadPriorityHelper::ClearWaiting();
}

// The static's initializer runs once, so the reset is registered a single time however many entry
// points call this.
void EnsureResetRegistered() {
  static const bool registered = (SingletonRegistry::Register(&ResetForTests), true);
  (void)registered;
}

}  // namespace

void PriorityAssetBase::SetImageAccess(ImageAccess access) {
  EnsureResetRegistered();
  Access() = std::move(access);
}

// The liveness test comes first, so a destroyed component never reaches the callback; with no
// isImage installed, nothing counts as an image.
bool PriorityAssetBase::IsImage(const engine::Component* component) {
  const ImageAccess& access = Access();
  return engine::Object::IsAlive(component) && access.isImage && access.isImage(component);
}

void PriorityAssetBase::RegisterClasses() {
  static const bool registered = [] {
    engine::DataAsset::RegisterClass<PriorityAssetBase>();
    engine::DataAsset::RegisterClass<Priority1Asset>();
    engine::DataAsset::RegisterClass<Priority2Asset>();
    engine::DataAsset::RegisterClass<Priority3Asset>();
    return true;
  }();
  (void)registered;
  EnsureResetRegistered();
}

void PriorityAssetBase::BeforeLoad(engine::Component* component) {
  if (!IsImage(component)) return;
  EnsureResetRegistered();
  if (!DefaultSprite) {
    auto* texture = engine::Object::New<engine::Texture2D>(1, 1);
    texture->SetPixel32(0, 0, engine::Color32(0, 0, 0, 0));
    texture->Apply();
    DefaultSprite = engine::Sprite::Create(texture, engine::Rect(0, 0, 1, 1), engine::Vector2(0, 0));
  }
  Access().setSprite(component, DefaultSprite.Get());
}

void PriorityAssetBase::RestoreAsset(engine::Component* component) const {
  if (!IsImage(component)) return;
  // The carried asset may be none or something other than a sprite; the image then keeps what it
  // shows, such as the placeholder.
  auto* sprite = dynamic_cast<engine::Sprite*>(asset.Get());
  if (sprite == nullptr) return;
  Access().setSprite(component, sprite);
}

void PriorityAssetBase::TrackAsset(engine::Component* component) {
  if (!IsImage(component)) return;
  const ImageAccess& access = Access();
  // Without a getSprite function the carried asset is cleared, not left as it was.
  asset = access.getSprite ? access.getSprite(component) : nullptr;
}

void PriorityAssetBase::Awake() {
  EnsureResetRegistered();
  // Loaded from a bundle, the record's reference is set before this runs.
  if (engine::Object* carried = GetReference("asset")) asset = carried;
  // Both the carried asset and the map entry must be in place before the waiting images are
  // filled: RestoreAsset reads the first, and a helper created during that walk finds the second
  // instead of joining the list. A later asset of the same name takes over the entry.
  AssetMap[GetName()] = this;
  LoadPriorityHelper::RestoreWaiting(*this);
}

}  // namespace kx
