/*
 * Keeps the registry of loaded asset bundles: it reads them from mounted packages, tracks who uses
 * them and unloads those no longer needed. A load first makes sure of the manifest, then asks for
 * the dependencies, then for the bundle itself, under the name the substitution table gives.
 * Synchronous loads return the asset at once and are counted by name; asynchronous ones queue an
 * operation that Step finishes on a later frame, once the bundle and its dependencies are
 * registered or have failed. Releasing a load only removes its claim, and GC does the unloading.
 * All of it works on the one State object that S() returns, without locks.
 */
#include "resources/ResourceManager.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>

#include "core/Logger.h"
#include "core/SingletonRegistry.h"
#include "core/StringFormat.h"
#include "engine/core/Application.h"
#include "engine/assets/AssetBundle.h"
#include "engine/core/Stopwatch.h"
#include "resources/LoadPriorityHelper.h"
#include "resources/LoadTask.h"
#include "resources/PriorityAssetBase.h"
#include "vfs/PhysFS.h"
#include "vfs/PhysFSException.h"
#include "vfs/PhysFSFileStream.h"

namespace kx {

namespace {

// Both limits are compared in Step. With callbacks of 4 ms and 7 ms, each is logged as slow, and
// the total of 11 ms ends the frame's work after the second.
constexpr float kSlowCallbackMs = 3.0f;
constexpr float kCallbackBudgetMs = 10.0f;

struct State {
  State() { m_FileName.reserve(256); }

  // Has no value until UpdatePackagePath or SetPackagePath gives one; a non-empty path set before
  // Initialize is kept.
  std::optional<std::string> m_PackagePath;
  std::uint32_t m_PackageOffset = 0;
  std::uint32_t m_PackageSize = 0;
  // Keyed by the substituted name. An entry may outlive its engine bundle, so look names up
  // through FindRegistered, which drops such entries.
  std::map<std::string, std::shared_ptr<LoadedAssetBundle>> m_LoadedAssetBundles;
  // Keyed by the substituted name, but the listed dependencies are spelled as in the manifest and
  // must go through GetAssetBundleName before they are looked up.
  std::map<std::string, std::vector<std::string>> m_Dependencies;
  engine::Ref<engine::AssetBundleManifest> m_AssetBundleManifest;
  // The names of the tasks in m_LoadingTasks. Both must change together: a name left behind here
  // would block every later asynchronous read of it.
  std::set<std::string> m_LoadingBundles;
  std::vector<std::shared_ptr<LoadTask>> m_LoadingTasks;
  // Operations that Step still has to advance. This list does not protect a bundle from GC;
  // m_ActiveOptions does.
  std::vector<std::shared_ptr<LoadOperation>> m_LoadingOperations;
  // Operations whose bundles are in use. They stay after completion, until UnloadAsyncLoadedBundle
  // or a clear removes them.
  std::vector<std::shared_ptr<LoadOperation>> m_ActiveOptions;
  // Outstanding synchronous loads per name. An entry is erased when its count reaches zero,
  // because GC looks at the keys and not at the counts.
  std::map<std::string, std::int32_t> m_ActiveSyncBundles;
  std::set<std::string> m_PreservedBundles;
  engine::Ref<engine::GameObject> m_HolderObject;
  std::string m_FileName;
  // Scratch marks for GC, meaningful only while it runs.
  std::set<std::string> flags;
  std::map<std::string, std::string> globalizationAssetBundleNames;
  LogMode m_LogMode = LogMode::All;
  ResourceManager::NameCallback CheckNameCallback;

  // Started from Initialize to Deinitialize. The holder's handle is already dead while its component
  // is being destroyed, so the component is recognised by its instance id.
  bool started = false;
  std::optional<int> holderComponentId;
  // Reads dropped by a clear, or superseded by a synchronous read of the same name: their bundles are
  // unloaded when they arrive, unless a new asynchronous load of the name takes the read over.
  std::vector<std::shared_ptr<LoadTask>> orphanedTasks;
  // Names whose latest asynchronous read failed: operations waiting for them complete with none.
  std::set<std::string> failedReads;
  // Counts clears, so that the per-frame step notices one made by a callback.
  std::uint64_t clearCount = 0;
  // The manifest bundle could not be read from the mounts as they are: it is not read again (nor its
  // error logged again) on every load, only once the mounts change.
  bool manifestUnreadable = false;
};

// Declared ahead because ResetForTests and S refer to each other.
State& S();

void ResetForTests() { S() = State(); }

State& S() {
  // Never destroyed: components may stop the service late. Tests reset it between cases.
  static State* state = (SingletonRegistry::Register(&ResetForTests), new State);
  return *state;
}

// Keeps the order of the remaining elements and moves the next one into the freed index, so a loop
// that erases must not advance its index as well.
template <class T>
void EraseAt(std::vector<T>& list, std::size_t index) {
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

// Removes and returns the task of that name, or null.
std::shared_ptr<LoadTask> TakeTask(std::vector<std::shared_ptr<LoadTask>>& list, const std::string& name) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (list[i]->BundleName() == name) {
      std::shared_ptr<LoadTask> task = list[i];
      EraseAt(list, i);
      return task;
    }
  }
  return nullptr;
}

}  // namespace

// ---- start and stop ----

void ResourceManager::Initialize() {
  State& s = S();
  if (s.started) return;
  PriorityAssetBase::RegisterClasses();
  LoadPriorityHelper::Register();
  // From here a second Initialize returns at the guard above, so there is one holder object per
  // start.
  s.started = true;
  engine::GameObject* holder = engine::GameObject::Create(HolderName);
  engine::Object::DontDestroyOnLoad(holder);
  s.m_HolderObject = holder;
  s.holderComponentId = holder->AddComponent<ResourceManager>()->GetInstanceID();
  // Stops the file system first, so that the package is mounted into an empty search path whatever
  // was mounted before.
  PhysFS::Deinitialize();
  PhysFS::Initialize();
  s.manifestUnreadable = false;
  UpdatePackagePath();
  // The path has a value here, since UpdatePackagePath leaves one on every route. A failed mount
  // is logged by Mount and the service stays started, so another package can still be mounted.
  Mount(*s.m_PackagePath, s.m_PackageOffset, s.m_PackageSize, MainAlias);
}

void ResourceManager::Deinitialize() {
  State& s = S();
  if (!s.started) return;
  // Cleared first, so that a call back into this method during the teardown returns at the guard.
  s.started = false;
  if (engine::AssetBundleManifest* manifest = s.m_AssetBundleManifest.Get()) engine::Object::Destroy(manifest);
  s.m_AssetBundleManifest.Reset();
  s.m_PreservedBundles.clear();
  s.m_PackagePath.reset();
  s.m_PackageOffset = 0;
  s.m_PackageSize = 0;
  s.manifestUnreadable = false;
  // Comes before the file system stops, so the bundles are unloaded while their mounts still
  // exist.
  DoClear(true);
  PhysFS::Deinitialize();
  // The pointer is taken before the handle is reset, and the object is destroyed last. By then
  // holderComponentId is empty, so the component's OnDestroy no longer matches and does not stop
  // the service again.
  engine::GameObject* holder = s.m_HolderObject.Get();
  s.m_HolderObject.Reset();
  s.holderComponentId.reset();
  engine::Object::Destroy(holder);
}

bool ResourceManager::IsInitialized() { return S().started; }

void ResourceManager::UpdatePackagePath() {
  State& s = S();
  // A path chosen by the caller wins. The lookup below is then skipped too, so offset and size
  // keep their present values, which are zero after a fresh start.
  if (s.m_PackagePath && !s.m_PackagePath->empty()) return;
  if (engine::Application::Platform() == engine::RuntimePlatform::Android) {
    // The package is a stored entry of the application package itself; its status is not consulted
    // (a failed lookup leaves the range as it was, and the mount reports the failure).
    const std::string apk = engine::Application::DataPath();
    PhysFS::ZIP_get_file_offset_length(apk, "main.zip", s.m_PackageOffset, s.m_PackageSize);
    s.m_PackagePath = apk;
  } else {
    s.m_PackagePath = engine::Application::DataPath() + "/main.zip";
  }
}

const std::optional<std::string>& ResourceManager::PackagePath() { return S().m_PackagePath; }
void ResourceManager::SetPackagePath(std::optional<std::string> path) { S().m_PackagePath = std::move(path); }
std::uint32_t ResourceManager::PackageOffset() { return S().m_PackageOffset; }
std::uint32_t ResourceManager::PackageSize() { return S().m_PackageSize; }

bool ResourceManager::Mount(const std::string& path, std::uint32_t offset, std::uint32_t length,
                            const std::string& alias) {
  if (!PhysFS::AddToSearchPath(path, false, offset, length, alias)) {
    KX_LOGGER_ERROR("[ResourceManager] Failed to mount: " + path);
    return false;
  }
  // Only a successful mount can make the manifest readable, so a failed one leaves the flag alone.
  // A manifest already held is kept and not read again from the new mount.
  S().manifestUnreadable = false;
  return true;
}

bool ResourceManager::Unmount(const std::string& path, const std::string& alias) {
  const bool removed = PhysFS::RemoveFromSearchPath(path, alias);
  if (removed) S().manifestUnreadable = false;
  return removed;
}

// ---- reading bundles ----

void ResourceManager::LoadAssetBundleManifest() {
  State& s = S();
  // Every load calls this, so it must cost little once the manifest is held or known to be
  // unreadable.
  if (s.m_AssetBundleManifest || s.manifestUnreadable) return;
  // Goes straight to the mounts, past the registry, the dependency step and the name substitution.
  engine::AssetBundle* bundle = LoadAssetBundleFromVFS(ManifestBundleName);
  if (bundle == nullptr) {
    // The read logged why; without a manifest the bundles load without their dependencies.
    s.manifestUnreadable = true;
    return;
  }
  auto* manifest = bundle->LoadAsset<engine::AssetBundleManifest>(engine::AssetBundleManifest::AssetName);
  if (manifest == nullptr) {
    KX_LOGGER_ERROR(std::string("[ResourceManager] Failed to load AssetBundleManifest from ") + ManifestBundleName);
    s.manifestUnreadable = true;
  } else {
    s.m_AssetBundleManifest = manifest;
  }
  // Only the manifest is wanted: the bundle is not registered, and the manifest outlives it.
  bundle->Unload(false);
}

engine::AssetBundleManifest* ResourceManager::GetManifest() { return S().m_AssetBundleManifest.Get(); }

engine::AssetBundle* ResourceManager::LoadAssetBundleFromVFS(const std::string& name) {
  State& s = S();
  std::uint64_t offset = 0;
  // Fills m_FileName and offset for the direct case. The name buffer is shared by all synchronous
  // reads, so its content holds only until the next one.
  const PhysFSFileState state = PhysFS::GetDirectFile(name, s.m_FileName, offset);
  switch (state) {
    case PhysFSFileState::DirectAccess:
      KX_LOGGER_LOG("[Sync]" + name + " use direct file");
      return engine::AssetBundle::LoadFromFile(s.m_FileName, 0, offset);
    case PhysFSFileState::Compressed: {
      KX_LOGGER_WARNING("[Sync]" + name + " will load from memory");
      try {
        PhysFSFileStream stream(name, PhysFSFileMode::Read);
        const std::int64_t length = stream.Length();
        // A negative length becomes an empty buffer instead of a huge unsigned size. With a length
        // of -1, a read count of 0 does not equal it, and the read ends in the error below.
        std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max<std::int64_t>(length, 0)));
        const std::int32_t read = stream.Read(buffer, 0, static_cast<std::int32_t>(buffer.size()));
        stream.Dispose();
        // A short read is refused, so the engine is not handed a truncated bundle.
        if (read == length) return engine::AssetBundle::LoadFromMemory(buffer);
        KX_LOGGER_ERROR("Error reading " + name + " " + std::to_string(read) + " readed, " + std::to_string(length) +
                        " expected");
        return nullptr;
      } catch (const PhysFSException& e) {
        KX_LOGGER_ERROR(std::string("PhysFSException ") + e.what());
        return nullptr;
      }
    }
    case PhysFSFileState::NotExists:
      KX_LOGGER_ERROR("[Sync]" + name + " file not exists");
      return nullptr;
  }
  // Reached only for a value that is none of the three cases above, which is why it is logged as a
  // number.
  KX_LOGGER_ERROR("PhysFS.GetDirectFile returns " + std::to_string(static_cast<int>(state)) + " " + name);
  return nullptr;
}

// Expects a name already substituted. Erasing a dead entry is what lets the next load read that
// bundle again; callers that iterate over the map must not call this inside the loop.
std::shared_ptr<LoadedAssetBundle> ResourceManager::FindRegistered(const std::string& name) {
  State& s = S();
  auto it = s.m_LoadedAssetBundles.find(name);
  if (it == s.m_LoadedAssetBundles.end()) return nullptr;
  // Destroyed behind the manager's back (an engine reset, a direct unload): not loaded any more.
  if (it->second->Get() == nullptr) {
    s.m_LoadedAssetBundles.erase(it);
    return nullptr;
  }
  return it->second;
}

// Records the manifest's list for the bundle and starts or performs a read of each entry. It does
// not look up the dependencies of a dependency, so the manifest's list has to be complete. A
// bundle without dependencies gets no record.
void ResourceManager::LoadDependencies(const std::string& name, bool async) {
  State& s = S();
  const std::string bundle = GetAssetBundleName(name);
  engine::AssetBundleManifest* manifest = s.m_AssetBundleManifest.Get();
  if (manifest == nullptr) return;
  const std::vector<std::string> dependencies = manifest->GetAllDependencies(bundle);
  if (dependencies.empty()) return;
  // Does nothing if the bundle already has a record, so the first list stays until a clear.
  s.m_Dependencies.try_emplace(bundle, dependencies);
  // A registered dependency is returned at once; one that GC unloaded meanwhile is read again.
  for (const std::string& dependency : dependencies) LoadAssetBundleInternal(dependency, async);
}

std::shared_ptr<LoadedAssetBundle> ResourceManager::LoadAssetBundleSync(const std::string& name) {
  // Also for a registered bundle, so that a dependency collected since is loaded again.
  LoadDependencies(name, false);
  // The results for the dependencies are not examined: one that cannot be read is logged, and the
  // bundle itself is still returned.
  return LoadAssetBundleInternal(name, false);
}

void ResourceManager::LoadAssetBundleAsync(const std::string& name) {
  // Dependencies are queued ahead of the bundle, but nothing relies on their order of arrival:
  // GetLoadedAssetBundleWithDependencies waits for the whole set.
  LoadDependencies(name, true);
  LoadAssetBundleInternal(name, true);
}

// Gives one bundle without its dependencies. A synchronous call returns it registered, or null on
// failure. An asynchronous call returns it only if it was registered already; null then means that
// a read is under way or has failed, and failedReads tells the two apart.
std::shared_ptr<LoadedAssetBundle> ResourceManager::LoadAssetBundleInternal(const std::string& name, bool async) {
  State& s = S();
  if (name.empty()) {
    // No read can start for it: operations waiting for the name complete with none on their next step.
    if (async) s.failedReads.insert(name);
    return nullptr;
  }
  const std::string bundle = GetAssetBundleName(name);
  if (std::shared_ptr<LoadedAssetBundle> registered = FindRegistered(bundle)) return registered;
  KX_LOGGER_LOG("LoadAssetBundleFromVFS: " + bundle);
  if (!async) {
    // A read of the name under way: take its bundle when it has arrived; otherwise read now and let
    // the late result be unloaded, so the name is never registered twice.
    if (std::shared_ptr<LoadTask> task = TakeTask(s.m_LoadingTasks, bundle)) {
      s.m_LoadingBundles.erase(bundle);
      // A task that finished without a bundle is simply dropped here, and the synchronous read
      // below tries again.
      if (engine::AssetBundle* arrived = task->AssetBundle()) return OnAssetBundleLoaded(bundle, arrived);
      if (!task->IsDone()) s.orphanedTasks.push_back(std::move(task));
    }
    // An abandoned read of this name may have its bundle by now, and registering that saves a
    // read. An unfinished one stays in the list for SweepOrphanedReads.
    for (std::size_t i = 0; i < s.orphanedTasks.size(); ++i) {
      if (s.orphanedTasks[i]->BundleName() != bundle) continue;
      if (engine::AssetBundle* arrived = s.orphanedTasks[i]->AssetBundle()) {
        EraseAt(s.orphanedTasks, i);
        return OnAssetBundleLoaded(bundle, arrived);
      }
    }
    // Orphans of this name that have a bundle were taken above, so this unloads finished ones of
    // other names and drops those that brought nothing.
    SweepOrphanedReads();
    if (engine::AssetBundle* read = LoadAssetBundleFromVFS(bundle)) return OnAssetBundleLoaded(bundle, read);
    return nullptr;
  }
  // One read per name: two asynchronous loads of "a" in the same frame share a single task, and
  // both operations wait for it.
  if (s.m_LoadingBundles.count(bundle) != 0) return nullptr;
  // A read dropped by a clear that has not finished (or has, with a bundle nobody took): use it
  // rather than start a second read whose bundle would clash with its own.
  if (std::shared_ptr<LoadTask> orphan = TakeTask(s.orphanedTasks, bundle)) {
    // An orphan that finished without a bundle is of no use. It is dropped, and a fresh read
    // starts below.
    if (!orphan->IsDone() || orphan->AssetBundle() != nullptr) {
      s.m_LoadingTasks.push_back(std::move(orphan));
      s.m_LoadingBundles.insert(bundle);
      s.failedReads.erase(bundle);
      return nullptr;
    }
  }
  auto task = std::make_shared<LoadTask>(bundle);
  // A started read clears an earlier failure, so operations wait for the new result. One that
  // cannot start is marked failed, otherwise they would wait for a bundle that no task will bring.
  if (task->Start()) {
    s.m_LoadingTasks.push_back(std::move(task));
    s.m_LoadingBundles.insert(bundle);
    s.failedReads.erase(bundle);
  } else {
    s.failedReads.insert(bundle);
  }
  return nullptr;
}

// Registers an arrived bundle under its substituted name and ends the waiting state of that name.
// If the name is already registered, the earlier bundle wins and the new one is unloaded, so
// callers must go on with the returned object and not with the pointer they passed.
std::shared_ptr<LoadedAssetBundle> ResourceManager::OnAssetBundleLoaded(const std::string& name,
                                                                        engine::AssetBundle* bundle) {
  State& s = S();
  s.m_LoadingBundles.erase(name);
  s.failedReads.erase(name);
  if (std::shared_ptr<LoadedAssetBundle> existing = FindRegistered(name)) {
    // The comparison matters when both are the same engine bundle: unloading it would destroy the
    // registered one.
    if (existing->Get() != bundle) bundle->Unload(false);
    return existing;
  }
  auto loaded = std::make_shared<LoadedAssetBundle>(bundle);
  s.m_LoadedAssetBundles.emplace(name, loaded);
  return loaded;
}

void ResourceManager::SweepOrphanedReads() {
  State& s = S();
  for (std::size_t i = 0; i < s.orphanedTasks.size();) {
    if (!s.orphanedTasks[i]->IsDone()) {
      ++i;
      continue;
    }
    // This copy keeps the task alive after it leaves the list, as its bundle and name are still
    // needed below.
    std::shared_ptr<LoadTask> task = s.orphanedTasks[i];
    EraseAt(s.orphanedTasks, i);
    if (engine::AssetBundle* late = task->AssetBundle()) {
      KX_LOGGER_LOG("[Unload]" + task->BundleName());
      late->Unload(false);
    }
  }
}

// ---- synchronous loads ----

void ResourceManager::TrackSyncLoadedBundle(const std::string& name) { ++S().m_ActiveSyncBundles[name]; }

// countName is the key under which the load is counted, and UnloadSyncLoadedBundle must be given
// the same one. The callback belongs to the priority passes and is not called when
// loadPriorityAssets is false.
engine::Object* ResourceManager::LoadAssetCore(const std::string& countName, const std::string& bundleName,
                                               const std::string& assetName, const engine::AssetType& type,
                                               bool loadPriorityAssets, AssetCallback callback) {
  LoadAssetBundleManifest();
  std::shared_ptr<LoadedAssetBundle> bundle = LoadAssetBundleSync(bundleName);
  if (!bundle) return nullptr;
  // Counted once the bundle is there, even if the asset is then not found in it; such a load also
  // has to be released.
  TrackSyncLoadedBundle(countName);
  engine::Object* asset = bundle->Get()->LoadAsset(assetName, type);
  if (loadPriorityAssets) {
    auto passes = std::make_shared<LoadAssetOperation>(bundle);
    passes->SetCallback(std::move(callback));
    // The passes run from Step. They are not added to m_ActiveOptions, so the count above is what
    // keeps the bundle from GC meanwhile.
    S().m_LoadingOperations.push_back(std::move(passes));
  }
  return asset;
}

engine::Object* ResourceManager::LoadAsset(const std::string& bundleName, const std::string& assetName,
                                           const engine::AssetType& type, bool loadPriorityAssets,
                                           AssetCallback callback) {
  // This overload counts under the substituted name, the path overload under the path as given.
  // With "a" replaced by "b", loading from bundle "a" counts "b", while loading path "a" counts
  // "a". GC protects bundle "b" in both cases.
  const std::string bundle = GetAssetBundleName(bundleName);
  return LoadAssetCore(bundle, bundle, assetName, type, loadPriorityAssets, std::move(callback));
}

engine::Object* ResourceManager::LoadAsset(const std::string& assetPath, const engine::AssetType& type,
                                           bool loadPriorityAssets, AssetCallback callback) {
  return LoadAssetCore(assetPath, assetPath, assetPath, type, loadPriorityAssets, std::move(callback));
}

// ---- asynchronous loads ----

std::shared_ptr<LoadAssetOperation> ResourceManager::LoadAssetAsync(const std::string& bundleName,
                                                                    const std::string& assetName,
                                                                    const engine::AssetType& type,
                                                                    AssetCallback callback) {
  State& s = S();
  const std::string bundle = GetAssetBundleName(bundleName);
  // Must come before the bundle load, which takes the dependency list from the manifest.
  LoadAssetBundleManifest();
  LoadAssetBundleAsync(bundle);
  auto operation = std::make_shared<LoadAssetOperation>(bundle, assetName, type);
  operation->SetCallback(std::move(callback));
  // Queued even if the bundle is registered already, so the callback comes from Step and not from
  // within this call. Operations are stepped in the order of their requests.
  s.m_LoadingOperations.push_back(operation);
  s.m_ActiveOptions.push_back(operation);
  return operation;
}

std::shared_ptr<LoadAssetOperation> ResourceManager::LoadAssetAsync(const std::string& assetPath,
                                                                    const engine::AssetType& type,
                                                                    AssetCallback callback) {
  State& s = S();
  LoadAssetBundleManifest();
  LoadAssetBundleAsync(assetPath);
  auto operation = std::make_shared<LoadAssetOperation>(assetPath, type);
  operation->SetCallback(std::move(callback));
  s.m_LoadingOperations.push_back(operation);
  s.m_ActiveOptions.push_back(operation);
  return operation;
}

std::shared_ptr<LoadLevelOperation> ResourceManager::LoadLevelAsync(const std::string& levelPath, bool isAdditive,
                                                                    AssetCallback callback) {
  State& s = S();
  LoadAssetBundleManifest();
  LoadAssetBundleAsync(levelPath);
  auto operation = std::make_shared<LoadLevelOperation>(levelPath, isAdditive);
  operation->SetCallback(std::move(callback));
  s.m_LoadingOperations.push_back(operation);
  // As with assets, the level's bundle stays protected from GC until this operation is released,
  // not merely until the level is loaded.
  s.m_ActiveOptions.push_back(operation);
  return operation;
}

// ---- releasing ----

void ResourceManager::UnloadSyncLoadedBundle(const std::string& name) {
  // Only lowers the count; the bundle stays loaded until GC runs. After two loads the first
  // release leaves 1 and the second erases the entry. An unknown name is ignored.
  State& s = S();
  auto it = s.m_ActiveSyncBundles.find(name);
  if (it == s.m_ActiveSyncBundles.end()) return;
  if (--it->second <= 0) s.m_ActiveSyncBundles.erase(it);
}

void ResourceManager::UnloadAsyncLoadedBundle(const LoadOperation* operation) {
  // Matches by address, so null or an operation already released changes nothing. An unfinished
  // operation stays in m_LoadingOperations and can still fire its callback.
  auto& active = S().m_ActiveOptions;
  active.erase(std::remove_if(active.begin(), active.end(),
                              [operation](const std::shared_ptr<LoadOperation>& o) { return o.get() == operation; }),
               active.end());
}

// The name need not be loaded yet. Only this bundle is kept, not its dependencies, which need
// their own call.
void ResourceManager::Preserve(const std::string& name) { S().m_PreservedBundles.insert(name); }

bool ResourceManager::IsPreserved(const std::string& registeredName) {
  const State& s = S();
  // The direct lookup settles the usual case. The scan covers a bundle preserved under its old
  // name: after Preserve("a") with "a" replaced by "b", the registered name "b" counts as
  // preserved.
  if (s.m_PreservedBundles.count(registeredName) != 0) return true;
  for (const std::string& name : s.m_PreservedBundles) {
    if (GetAssetBundleName(name) == registeredName) return true;
  }
  return false;
}

// Marks every name in use, then unloads the registered bundles that are neither marked nor
// preserved.
void ResourceManager::GC() {
  State& s = S();
  s.flags.clear();
  // A name in use protects itself and its recorded dependencies, under their registered names too.
  auto inUse = [&s](const std::string& name) {
    for (const std::string& key : {name, GetAssetBundleName(name)}) {
      s.flags.insert(key);
      auto deps = s.m_Dependencies.find(key);
      if (deps == s.m_Dependencies.end()) continue;
      for (const std::string& dependency : deps->second) {
        s.flags.insert(dependency);
        s.flags.insert(GetAssetBundleName(dependency));
      }
    }
  };
  for (const std::shared_ptr<LoadOperation>& operation : s.m_ActiveOptions) inUse(operation->BundleName());
  for (const auto& [name, count] : s.m_ActiveSyncBundles) inUse(name);

  // Collected first, because erasing from the map inside the loop over it would invalidate the
  // loop's iterator.
  std::vector<std::string> unused;
  for (const auto& [name, bundle] : s.m_LoadedAssetBundles) {
    if (s.flags.count(name) == 0 && !IsPreserved(name)) unused.push_back(name);
  }
  for (const std::string& name : unused) {
    KX_LOGGER_LOG("[Unload]" + name);
    auto it = s.m_LoadedAssetBundles.find(name);
    std::shared_ptr<LoadedAssetBundle> bundle = it->second;
    s.m_LoadedAssetBundles.erase(it);
    // With false, objects already loaded from the bundle stay alive; only the bundle itself goes.
    if (engine::AssetBundle* engineBundle = bundle->Get()) engineBundle->Unload(false);
  }
}

void ResourceManager::Clear() { DoClear(false); }

void ResourceManager::Clear(bool unloadAllLoadedObjects) { DoClear(unloadAllLoadedObjects); }

// Forgets all claims and reads, and unloads the bundles. With true, preserved bundles go as well,
// and so do the objects loaded from the bundles.
void ResourceManager::DoClear(bool unloadAllLoadedObjects) {
  State& s = S();
  if (unloadAllLoadedObjects) s.m_PreservedBundles.clear();
  std::vector<std::shared_ptr<LoadedAssetBundle>> dropped;
  for (auto it = s.m_LoadedAssetBundles.begin(); it != s.m_LoadedAssetBundles.end();) {
    if (unloadAllLoadedObjects || !IsPreserved(it->first)) {
      dropped.push_back(it->second);
      it = s.m_LoadedAssetBundles.erase(it);
    } else {
      ++it;
    }
  }
  s.m_ActiveOptions.clear();
  s.m_ActiveSyncBundles.clear();
  s.m_Dependencies.clear();
  // Reads under way run on; what they bring is unloaded when it arrives.
  for (std::shared_ptr<LoadTask>& task : s.m_LoadingTasks) s.orphanedTasks.push_back(std::move(task));
  s.m_LoadingTasks.clear();
  s.m_LoadingBundles.clear();
  // Operations dropped here are not stepped again, so their callbacks do not fire from Step, even
  // if a caller still holds the operation.
  s.m_LoadingOperations.clear();
  s.failedReads.clear();
  ++s.clearCount;
  // Last, once the tables are consistent: unloading destroys objects, whose teardown may call back.
  for (const std::shared_ptr<LoadedAssetBundle>& bundle : dropped) {
    if (engine::AssetBundle* engineBundle = bundle->Get()) engineBundle->Unload(unloadAllLoadedObjects);
  }
}

// ---- names ----

void ResourceManager::Globalization(const std::string& oldName, const std::string& newName) {
  // A later call for the same old name replaces the earlier one. Bundles already registered keep
  // their key, so the mapping belongs before the first load of the name.
  S().globalizationAssetBundleNames[oldName] = newName;
}

// A single lookup, not a chain: with "a" to "b" and "b" to "c", "a" gives "b". Loads may apply it
// again to a substituted name, which changes nothing as long as no new name is itself an old one.
std::string ResourceManager::GetAssetBundleName(const std::string& name) {
  const auto& names = S().globalizationAssetBundleNames;
  auto it = names.find(name);
  return it == names.end() ? name : it->second;
}

std::shared_ptr<LoadedAssetBundle> ResourceManager::GetLoadedAssetBundleWithDependencies(const std::string& name) {
  State& s = S();
  // Substituted as the bundle was registered, so an operation made under the old name still finds it.
  const std::string bundle = GetAssetBundleName(name);
  std::shared_ptr<LoadedAssetBundle> loaded = FindRegistered(bundle);
  if (!loaded) return nullptr;
  auto deps = s.m_Dependencies.find(bundle);
  if (deps == s.m_Dependencies.end()) return loaded;
  for (const std::string& dependency : deps->second) {
    if (dependency.empty()) continue;
    const std::string registered = GetAssetBundleName(dependency);
    // A failed dependency counts as settled. If one of two has failed and the other is registered,
    // the bundle is returned; while the other is still being read, the result is null and the
    // operation waits.
    if (!FindRegistered(registered) && !IsBundleReadFailed(registered)) return nullptr;
  }
  return loaded;
}

bool ResourceManager::IsBundleReadFailed(const std::string& name) {
  const State& s = S();
  const std::string bundle = GetAssetBundleName(name);
  // A failure counts only while no newer read of the name is under way, since that read may still
  // succeed.
  return s.failedReads.count(bundle) != 0 && s.m_LoadingBundles.count(bundle) == 0;
}

// ---- settings and tables ----

LogMode ResourceManager::logMode() { return S().m_LogMode; }
void ResourceManager::SetLogMode(LogMode mode) { S().m_LogMode = mode; }
const ResourceManager::NameCallback& ResourceManager::CheckNameCallback() { return S().CheckNameCallback; }
void ResourceManager::SetCheckNameCallback(NameCallback callback) { S().CheckNameCallback = std::move(callback); }
std::string& ResourceManager::FileName() { return S().m_FileName; }
void ResourceManager::SetFileName(std::string buffer) { S().m_FileName = std::move(buffer); }

// This and the other table getters return the live container, so do not load, collect or clear
// while iterating over it.
const std::map<std::string, std::shared_ptr<LoadedAssetBundle>>& ResourceManager::LoadedAssetBundles() {
  return S().m_LoadedAssetBundles;
}
const std::map<std::string, std::vector<std::string>>& ResourceManager::Dependencies() { return S().m_Dependencies; }
const std::map<std::string, std::int32_t>& ResourceManager::ActiveSyncBundles() { return S().m_ActiveSyncBundles; }
const std::set<std::string>& ResourceManager::PreservedBundles() { return S().m_PreservedBundles; }
const std::set<std::string>& ResourceManager::LoadingBundles() { return S().m_LoadingBundles; }
std::size_t ResourceManager::LoadingTaskCount() { return S().m_LoadingTasks.size(); }
std::size_t ResourceManager::LoadingOperationCount() { return S().m_LoadingOperations.size(); }
std::size_t ResourceManager::ActiveOperationCount() { return S().m_ActiveOptions.size(); }
bool ResourceManager::IsLoaded(const std::string& name) { return FindRegistered(GetAssetBundleName(name)) != nullptr; }

// ---- the per-frame step ----

void ResourceManager::Update() {
  const State& s = S();
  // Only the component made by Initialize drives the step, so an extra instance cannot run it
  // twice in a frame.
  if (!s.started || s.holderComponentId != GetInstanceID()) return;
  Step();
}

void ResourceManager::OnDestroy() {
  // Covers a holder destroyed from outside. When Deinitialize destroys it, the id is already empty
  // and this does nothing.
  if (S().holderComponentId == GetInstanceID()) Deinitialize();
}

void ResourceManager::Step() {
  State& s = S();
  // Finished reads are handled before operations, so an operation can use a bundle in the same
  // frame in which it arrived.
  SweepOrphanedReads();

  for (std::size_t i = 0; i < s.m_LoadingTasks.size();) {
    std::shared_ptr<LoadTask> task = s.m_LoadingTasks[i];
    if (engine::AssetBundle* bundle = task->AssetBundle()) {
      EraseAt(s.m_LoadingTasks, i);
      OnAssetBundleLoaded(task->BundleName(), bundle);
    } else if (task->IsDone()) {
      // The engine made no bundle (it logged why): the name may be read again, and the operations
      // waiting for it complete with none.
      EraseAt(s.m_LoadingTasks, i);
      s.m_LoadingBundles.erase(task->BundleName());
      s.failedReads.insert(task->BundleName());
      KX_LOGGER_ERROR("[Async]" + task->BundleName() + " finished with no bundle");
    } else {
      ++i;
    }
  }

  float totalMs = 0.0f;
  const std::uint64_t clears = s.clearCount;
  // An index, not an iterator, because a callback may append operations and so reallocate the
  // list. Those are reached in this same pass if the budget lasts.
  for (std::size_t i = 0; i < s.m_LoadingOperations.size();) {
    std::shared_ptr<LoadOperation> operation = s.m_LoadingOperations[i];
    // Being ready for the callback and being all done are separate: an operation may fire now and
    // stay listed for further passes.
    const bool ready = operation->Update();
    if (operation->IsAllDone()) {
      // Removed before the callback runs, so the callback finds the list in order. The local
      // shared pointer keeps the operation alive until then.
      EraseAt(s.m_LoadingOperations, i);
    } else {
      ++i;
    }
    if (ready) {
      const std::int64_t before = engine::Stopwatch::NowNanoseconds();
      operation->FireCallback();
      const float ms = static_cast<float>(engine::Stopwatch::NowNanoseconds() - before) / 1.0e6f;
      totalMs += ms;
      if (ms > kSlowCallbackMs) {
        KX_LOGGER_WARNING("FireCallback " + FloatToString(ms) + "ms \t" + operation->BundleName());
      }
      // A callback that cleared the lists: what is there now is stepped from the next frame.
      if (s.clearCount != clears) return;
    }
    // Tested after the work, so a single long callback is never cut short; it only postpones the
    // rest. Time spent in the operations' own Update is not counted. The next frame starts again
    // at the front of the list.
    if (totalMs > kCallbackBudgetMs) return;
  }
}

}  // namespace kx
