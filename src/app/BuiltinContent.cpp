/*
 * Reads bundles straight out of the content package and registers what they hold, so that it stays
 * available after the bundles are unloaded. Both public functions open their bundle through
 * OpenStoredBundle, take the text they need and unload the bundle again. The launcher scene goes
 * to the scene manager as a function that builds it at each load, while records and texts go to
 * the built-in resources under their short names. A bundle the package does not have gives a count
 * of 0 without an error.
 */
#include "app/BuiltinContent.h"

#include "config/ExtraConfig.h"
#include "engine/assets/AssetBundle.h"
#include "engine/assets/BuiltinResources.h"
#include "engine/assets/DataAsset.h"
#include "engine/assets/ObjectTreeLoader.h"
#include "engine/assets/SceneManager.h"
#include "engine/assets/TextAsset.h"
#include "vfs/PhysFS.h"

namespace kxapp {

namespace {

// "builtin/vek_us_cn.data" -> "vek_us_cn".
std::string ShortName(const std::string& path) {
  // The folder is cut off first, so dots in it do not matter. The name then ends at its first dot,
  // which removes double endings too: "builtin/a.data.json" gives "a". A name without a dot is
  // kept whole.
  const std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.substr(0, name.find('.'));
}

// A stored entry of the package, read in place; null with the reason when it cannot be.
engine::AssetBundle* OpenStoredBundle(const std::string& packagePath, const char* name, BuiltinContentResult& result) {
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
  // A failing status with a length of 0 means there is no entry, while one with a length means the
  // entry exists but is compressed. The absent case must be tested first, because it is not an
  // error.
  const int status = kx::PhysFS::ZIP_get_file_offset_length(packagePath, name, offset, length);
  if (status != 0 && length == 0) return nullptr;  // no such entry (the package's own faults are checked later)
  if (status != 0) {
    result.error = std::string("its built-in bundle \"") + name + "\" is compressed; it must be stored";
    return nullptr;
  }
  // The offset lets the bundle be read within the package file. The caller has to unload what it
  // gets.
  engine::AssetBundle* bundle = engine::AssetBundle::LoadFromFile(packagePath, 0, offset);
  if (bundle == nullptr) result.error = std::string("its built-in bundle \"") + name + "\" cannot be read";
  return bundle;
}

}  // namespace

BuiltinContentResult RegisterLauncherScene(const std::string& packagePath) {
  BuiltinContentResult result;
  engine::AssetBundle* bundle = OpenStoredBundle(packagePath, kLauncherSceneBundle, result);
  if (bundle == nullptr) return result;
  const std::vector<std::string> scenes = bundle->GetAllScenePaths();
  // Only the first scene is used. Its text and damage report are copied before the unload, and the
  // checks follow it, so the bundle is released on the failing paths too.
  std::optional<std::string> json = scenes.empty() ? std::nullopt : bundle->SceneText(scenes.front());
  const std::string damage = scenes.empty() ? std::string() : bundle->SceneDamage(scenes.front());
  bundle->Unload(true);
  if (!json) {
    result.error = std::string("its built-in bundle \"") + kLauncherSceneBundle + "\" holds no scene";
    return result;
  }
  if (!damage.empty()) {
    result.error = std::string("its launcher scene \"") + kLauncherSceneBundle + "\" is damaged: " + damage;
    return result;
  }
  // Copied out, so every load of "main" builds it afresh, also after the bundles were unloaded.
  engine::SceneManager::RegisterBuiltInScene("main", [json = std::move(*json)] {
    engine::ObjectTreeLoader::BuildScene(
        json,
        [](std::string_view path, const engine::AssetType& type) -> engine::Object* {
          // Runs at each scene load and searches the bundles loaded at that moment; the first one
          // that has the asset wins. Scene bundles are skipped, as they hold no assets to load by
          // path.
          for (engine::AssetBundle* loaded : engine::AssetBundle::GetAllLoadedAssetBundles()) {
            if (loaded->IsStreamedSceneAssetBundle()) continue;
            if (engine::Object* asset = loaded->LoadAsset(path, type)) return asset;
          }
          return nullptr;
        },
        std::string("the launcher scene \"") + kLauncherSceneBundle + "\"");
  });
  result.registered = 1;
  return result;
}

BuiltinContentResult RegisterBuiltinContent(const std::string& packagePath) {
  BuiltinContentResult result;
  // The classes the records may name.
  kx::ExtraConfig::RegisterClass();
  engine::AssetBundle* bundle = OpenStoredBundle(packagePath, kBuiltinBundle, result);
  if (bundle == nullptr) return result;
  for (const std::string& path : bundle->GetAllAssetNames()) {
    // Each path is tried as a data record first and as a text second. Anything else is passed over
    // and not counted.
    if (const auto* record =
            dynamic_cast<const engine::DataAsset*>(bundle->LoadAsset(path, engine::AssetType::Of<engine::DataAsset>()))) {
      engine::BuiltinResources::AddData(ShortName(path), std::string(record->GetClassName()), record->GetJson());
      ++result.registered;
    } else if (const auto* text = dynamic_cast<const engine::TextAsset*>(
                   bundle->LoadAsset(path, engine::AssetType::Of<engine::TextAsset>()))) {
      // Texts are copied out: the bundle is unloaded below.
      engine::BuiltinResources::Add(ShortName(path), [content = text->GetText()]() -> engine::Object* {
        // Each request makes a new text asset from the captured copy, so it does not depend on the
        // bundle.
        return engine::Object::New<engine::TextAsset>(content);
      });
      ++result.registered;
    }
  }
  bundle->Unload(true);
  return result;
}

}  // namespace kxapp
