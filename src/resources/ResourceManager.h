#pragma once
// The single owner of the engine's asset bundles. It mounts the base package into the virtual file
// system under the alias "main", reads bundles out of it (straight from the package file when the zip
// entry is stored, through memory when it is compressed), loads each bundle's dependencies as the
// manifest bundle "main" lists them, loads assets and scenes, and keeps every bundle registered until
// an explicit garbage collection (GC) or clear.
//
// A static service: its state is static, and one persistent object "ResourceManager" carries the
// component whose per-frame step completes the asynchronous reads and steps the load operations,
// firing their callbacks within a budget (each callback over 3 ms is reported; callbacks stop for
// the frame once their sum passes 10 ms).
//
// What keeps a registered bundle from GC: a synchronous load's count (until UnloadSyncLoadedBundle),
// an asynchronous load's operation (until UnloadAsyncLoadedBundle / LoadOperation::Unload), both with
// the dependencies recorded for the bundle, and Preserve (the bundle alone, not its dependencies).
// Clear() unloads every bundle that is not preserved, in use or not, keeping the objects loaded from
// them; Clear(true) unloads everything together with its objects.
//
// Bundle names come from content and are virtual paths of the file system: a name that is absolute
// or holds a ".." part is refused by it (and reported as a missing file), never resolved on the
// real file system.
//
// Main thread only; no locks.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/assets/AssetBundleManifest.h"
#include "engine/assets/AssetType.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/GameObject.h"
#include "resources/LoadAssetOperation.h"
#include "resources/LoadLevelOperation.h"
#include "resources/LoadOperation.h"
#include "resources/LoadedAssetBundle.h"

namespace kx {

// A setting that scripts read and write; the manager does not consult it.
enum class LogMode : std::int32_t { All = 0, JustErrors = 1 };
enum class LogType : std::int32_t { Info = 0, Warning = 1, Error = 2 };

class ResourceManager : public engine::ScriptComponent {
  KX_COMPONENT(ResourceManager)

 public:
  using AssetCallback = std::function<void(engine::Object*)>;
  using NameCallback = std::function<void(const std::string&)>;

  // The holder object's name and the alias of the base package.
  static constexpr const char* HolderName = "ResourceManager";
  static constexpr const char* MainAlias = "main";
  static constexpr const char* ManifestBundleName = "main";

  // Starts the service (nothing when started): creates the holder object, restarts the virtual file
  // system, finds the base package and mounts it under "main" (a failed mount is only logged).
  static void Initialize();
  // Stops it (nothing when stopped): forgets the manifest, the preserved names and the package,
  // unloads everything with its objects, shuts the virtual file system down and destroys the holder.
  static void Deinitialize();
  static bool IsInitialized();

  // The base package's file; none at start (then the data path's "main.zip", or on Android the
  // stored "main.zip" entry of the application package).
  static const std::optional<std::string>& PackagePath();
  static void SetPackagePath(std::optional<std::string> path);
  static std::uint32_t PackageOffset();
  static std::uint32_t PackageSize();

  // In front of the search path. On failure logs "[ResourceManager] Failed to mount: " + path.
  static bool Mount(const std::string& path, std::uint32_t offset, std::uint32_t length, const std::string& alias);
  static bool Unmount(const std::string& path, const std::string& alias);

  // Loads the manifest out of the bundle "main" unless one is held (every load runs this first).
  static void LoadAssetBundleManifest();
  static engine::AssetBundleManifest* GetManifest();

  // Synchronous loads: the asset, or none (also when the bundle cannot be read: nothing is counted
  // then). Each load counts the bundle as in use. With loadPriorityAssets the bundle's priority
  // passes run over the next frames and the callback is called once after the third, with none.
  // The two-name form applies the bundle-name substitution first.
  static engine::Object* LoadAsset(const std::string& bundleName, const std::string& assetName,
                                   const engine::AssetType& type, bool loadPriorityAssets = false,
                                   AssetCallback callback = {});
  // The bundle and the asset share the path; the count is kept under the path as given.
  static engine::Object* LoadAsset(const std::string& assetPath, const engine::AssetType& type,
                                   bool loadPriorityAssets = false, AssetCallback callback = {});
  template <class T>
  static T* LoadAsset(const std::string& bundleName, const std::string& assetName) {
    return dynamic_cast<T*>(LoadAsset(bundleName, assetName, engine::AssetType::Of<T>()));
  }

  // Asynchronous loads. The operation is stepped every frame until it is all done and keeps its
  // bundle and the bundle's recorded dependencies in use until it is released (or a clear runs). It
  // always completes: when its bundle cannot be read it completes with none (logged).
  static std::shared_ptr<LoadAssetOperation> LoadAssetAsync(const std::string& bundleName,
                                                            const std::string& assetName,
                                                            const engine::AssetType& type,
                                                            AssetCallback callback = {});
  static std::shared_ptr<LoadAssetOperation> LoadAssetAsync(const std::string& assetPath,
                                                            const engine::AssetType& type,
                                                            AssetCallback callback = {});
  // Loads the first scene of the scene bundle at levelPath.
  static std::shared_ptr<LoadLevelOperation> LoadLevelAsync(const std::string& levelPath, bool isAdditive,
                                                            AssetCallback callback = {});

  // Releases one synchronous load of the name; the bundle stays registered until GC.
  static void UnloadSyncLoadedBundle(const std::string& name);
  // The operation's bundle stops counting as in use.
  static void UnloadAsyncLoadedBundle(const LoadOperation* operation);
  static void Preserve(const std::string& name);
  static void GC();
  static void Clear();
  // true: full clear (the preserved names too, with the objects loaded from the bundles).
  static void Clear(bool unloadAllLoadedObjects);
  // Sets (or replaces) the substitution of a bundle name.
  static void Globalization(const std::string& oldName, const std::string& newName);

  static LogMode logMode();
  static void SetLogMode(LogMode mode);
  static const NameCallback& CheckNameCallback();
  static void SetCheckNameCallback(NameCallback callback);
  // The shared real-path buffer of the direct-file queries (capacity 256 at start).
  static std::string& FileName();
  static void SetFileName(std::string buffer);

  // What the manager holds, for tests and the debug view.
  static const std::map<std::string, std::shared_ptr<LoadedAssetBundle>>& LoadedAssetBundles();
  static const std::map<std::string, std::vector<std::string>>& Dependencies();
  static const std::map<std::string, std::int32_t>& ActiveSyncBundles();
  static const std::set<std::string>& PreservedBundles();
  static const std::set<std::string>& LoadingBundles();
  static std::size_t LoadingTaskCount();
  static std::size_t LoadingOperationCount();
  static std::size_t ActiveOperationCount();
  static bool IsLoaded(const std::string& name);

  // Used by the load operations. The registered bundle of the name (after substitution), but only
  // when every dependency recorded for it is registered too or could not be read (skipped as a
  // synchronous load skips it); else none.
  static std::shared_ptr<LoadedAssetBundle> GetLoadedAssetBundleWithDependencies(const std::string& name);
  static std::string GetAssetBundleName(const std::string& name);
  // The latest asynchronous read of the bundle failed and no other read of it is under way.
  static bool IsBundleReadFailed(const std::string& name);

 protected:
  // The per-frame step.
  void Update() override;
  // Stops the service when the holder goes (for example when the application quits).
  void OnDestroy() override;

 private:
  static void UpdatePackagePath();
  static engine::AssetBundle* LoadAssetBundleFromVFS(const std::string& name);
  static void LoadDependencies(const std::string& name, bool async);
  static std::shared_ptr<LoadedAssetBundle> LoadAssetBundleSync(const std::string& name);
  static void LoadAssetBundleAsync(const std::string& name);
  static std::shared_ptr<LoadedAssetBundle> LoadAssetBundleInternal(const std::string& name, bool async);
  static std::shared_ptr<LoadedAssetBundle> OnAssetBundleLoaded(const std::string& name, engine::AssetBundle* bundle);
  static void TrackSyncLoadedBundle(const std::string& name);
  static engine::Object* LoadAssetCore(const std::string& countName, const std::string& bundleName,
                                       const std::string& assetName, const engine::AssetType& type,
                                       bool loadPriorityAssets, AssetCallback callback);
  static void DoClear(bool unloadAllLoadedObjects);
  static std::shared_ptr<LoadedAssetBundle> FindRegistered(const std::string& name);
  static bool IsPreserved(const std::string& registeredName);
  static void SweepOrphanedReads();
  static void Step();
};

}  // namespace kx
