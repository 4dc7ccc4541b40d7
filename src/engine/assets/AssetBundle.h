#pragma once
// An asset bundle: one bundle file (engine/assets/AssetBundleFile.h) loaded from a file at an offset or
// from memory, and the assets and scenes it holds.
//
// Loading reads and checks the whole bundle (header, table of contents, payload ranges; the CRC-32
// when one is given) and keeps its bytes; assets are created on first use and kept, so a second load
// of an asset gives the same object while it lives. Assets are engine objects owned by the object
// table: TextAsset, Texture2D, Sprite, DataAsset (and registered subclasses), AssetBundleManifest
// (bundle "main"), and templates.
//
// Templates: a template asset is a GameObject hierarchy built from the bundle's JSON tree under
// one inactive holder object, "AssetBundle templates" (kept across scene loads, in the
// DontDestroyOnLoad scene). Its components never awake; Object::Instantiate(template) gives an
// active clone (named "<name>(Clone)") whose components awake as usual, with references inside the
// tree remapped to the clone and references to assets kept.
//
// Scenes: a bundle of scenes ("streamed scene bundle") holds no assets. While it is loaded its scenes
// can be loaded by the SceneManager by path or name, without regard to case ("scenes/Arena.scene",
// "scenes/Arena" or "Arena"), single or additive, synchronously or asynchronously.
//
// Failures (unreadable file, damaged bundle, CRC mismatch, a bundle of the same name already
// loaded) give null and log an error naming the bundle's source. Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/AssetBundleFile.h"
#include "engine/assets/AssetBundleRequest.h"
#include "engine/assets/AssetType.h"
#include "engine/core/Object.h"
#include "engine/core/Ref.h"

namespace engine {

class AssetBundle final : public Object {
  struct Key {};  // only this class makes bundles (Object::New needs a public constructor)
  struct Data;

 public:
  static constexpr std::string_view StaticClassName = "AssetBundle";

  // crc 0 skips the check. The offset is where the bundle starts inside the file.
  static AssetBundle* LoadFromFile(const std::string& path, std::uint32_t crc = 0, std::uint64_t offset = 0);
  // `bytes` may run past the end of the bundle (the header says where it ends); what the bundle
  // needs is copied before this returns.
  static AssetBundle* LoadFromMemory(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);
  // The file is read when the request completes; the memory is copied now.
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::string& path, std::uint32_t crc = 0,
                                                                     std::uint64_t offset = 0);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromMemoryAsync(std::span<const std::uint8_t> bytes,
                                                                       std::uint32_t crc = 0);

  static std::vector<AssetBundle*> GetAllLoadedAssetBundles();  // in load order
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  AssetBundle(Key, std::shared_ptr<const Data> data, std::string source);
  ~AssetBundle() override;

  // The bundle's name is its Object name (from its table of contents).
  const std::string& GetSource() const { return m_source; }

  // By full path, else by path without extension, else by short name, all without regard to case;
  // of the type (the first entry in table order that can be one). Null when there is none, or when the asset fails to load (logged).
  // Throws ArgumentException for an empty name. A scene bundle has no assets (error logged).
  Object* LoadAsset(std::string_view name, const AssetType& type);
  Object* LoadAsset(std::string_view name) { return LoadAsset(name, AssetType::Any()); }
  template <class T>
  T* LoadAsset(std::string_view name) {
    return static_cast<T*>(LoadAsset(name, AssetType::Of<T>()));
  }
  // Every asset of the type, in table order.
  std::vector<Object*> LoadAllAssets(const AssetType& type);
  std::vector<Object*> LoadAllAssets() { return LoadAllAssets(AssetType::Any()); }
  template <class T>
  std::vector<T*> LoadAllAssets() {
    std::vector<T*> out;
    for (Object* o : LoadAllAssets(AssetType::Of<T>())) out.push_back(static_cast<T*>(o));
    return out;
  }
  // Complete on the next frame with what the synchronous forms would give then (none when the
  // bundle was unloaded meanwhile). Empty names throw at once.
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name, const AssetType& type);
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
    return LoadAssetAsync(name, AssetType::Any());
  }
  template <class T>
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name) {
    return LoadAssetAsync(name, AssetType::Of<T>());
  }
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync(const AssetType& type);

  bool Contains(std::string_view name) const;  // an asset of that path or short name
  std::vector<std::string> GetAllAssetNames() const;  // paths, in table order
  std::vector<std::string> GetAllScenePaths() const;
  // Why the scene of that path or name cannot be built (its text is damaged); empty when it can, or
  // when the bundle holds no such scene. A damaged scene still loads, as an empty one, so a caller
  // that must not take it for its content asks first.
  std::string SceneDamage(std::string_view name) const;
  // The JSON of the scene of that path or name, for a caller that builds it after the bundle is
  // gone (a scene the application carries built in); none when the bundle holds no such scene.
  std::optional<std::string> SceneText(std::string_view name) const;
  bool IsStreamedSceneAssetBundle() const;
  const BundleContents& GetContents() const;

  // Destroys the bundle object; with true also every object loaded from it that still lives
  // (clones made from its templates are not loaded from it and stay). A second call does nothing.
  void Unload(bool unloadAllLoadedObjects);

 protected:
  // Whatever destroys the bundle (Unload, Object::Destroy, an engine reset) unregisters it.
  void DestroyNow() override;

 private:
  static AssetBundle* Open(std::span<const std::uint8_t> bytes, std::vector<std::uint8_t>* owned,
                           const std::string& source, std::uint32_t crc);
  // This bundle's assets first (when there is one), then every other loaded bundle's.
  static Object* FindAnywhere(AssetBundle* first, std::string_view path, const AssetType& type);
  Object* Find(std::string_view name, const AssetType& type);
  Object* Materialize(std::size_t index);
  Object* Create(const BundleEntry& entry);
  bool CheckAssetsUsable(const char* what) const;
  void Detach();

  std::shared_ptr<const Data> m_data;
  std::string m_source;
  std::vector<Ref<Object>> m_loaded;  // per entry
  std::vector<bool> m_loading;        // per entry: breaks reference cycles between assets
  int m_sceneSourceId = 0;
  bool m_detached = false;
};

}  // namespace engine
