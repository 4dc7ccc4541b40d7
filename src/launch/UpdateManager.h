#pragma once
// The content update of the installed application version: reads the patch list (from the node or
// its local copy), works out the main packages and patches still needed, lets the listener confirm
// the size, fetches the main packages over every node and then the patches one by one, verifies
// them and hands the listener the whole package list to mount (main packages first, then the patch
// chain, so later entries win). A static service whose per-frame work runs on the component of the
// persistent scene object "UpdateManager"; its start, reset, stop and check requests are named
// messages to that component. Main thread only.
//
// The version cache moves only after the file it describes is durably in place: the patch list is
// written atomically before PatchesResVersion changes, and a patch raises LocalResVersion only once
// it is renamed into place and verified.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "launch/ListenerHandle.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/Ref.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"
#include "launch/IUpdateListener.h"
#include "launch/MainPkgUpdater.h"
#include "launch/PatchesConfig.h"
#include "launch/ResPkg.h"
#include "launch/UpdateCacheDataConfig.h"

namespace kx {

class UpdateManager : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(UpdateManager)

 public:
  static constexpr const char* ObjectName = "UpdateManager";
  static constexpr int kPatchesTimeoutSeconds = 30;
  // A longer patch list fails its request rather than filling memory.
  static constexpr std::size_t kMaxPatchesBytes = std::size_t{16} << 20;

  using DelegateCheckPatches = std::function<void(bool hasUpdate, const std::string& message)>;

  // Receives every event (held weakly). It also receives the main-package events when it
  // implements MainPkgUpdater::Listener.
  static ListenerHandle<IUpdateListener> UpdateListener;
  static std::string CDNVersion;
  static std::string ResCDNUrl;
  static std::string PatchesUrl;
  static std::string ResPath;
  static std::vector<std::string> Domains;
  static std::string HomePath;
  static std::string CacheJsonPath;
  static std::string AppVersionDir;
  static std::string LocaleDir;
  static std::string PatchesJsonPath;
  static std::string PatchesHomePath;  // ends with a separator
  static std::string MainPkgsHomePath;  // ends with a separator
  static std::string Locale;           // kept for the caller; the update does not read it
  static DelegateCheckPatches CheckPatchesDelegate;
  static std::int32_t CheckPatchesTimeout;

  // The package list of the last successful run: main packages in file order, then the patch chain.
  static const std::vector<ResPkgPtr>& respkgs();

  // Nothing while the object lives. Otherwise makes the missing folders, loads the version cache and
  // creates the persistent object with the component.
  static void Initialize();
  // Drops the version cache and the check delegate, and destroys the object (which stops any run).
  static void Deinitialize();
  static void SafeCreateDirectory(const std::string& path);
  static void StartUpdate();   // "OnStartUpdate"
  static void Reset();         // "OnReset"
  static void StopUpdate();    // "OnStopUpdate"
  static void CheckPatches();  // "OnCheckPatches"

  static UpdateManager* GetInstance();
  // The version cache as last saved or loaded (defaults before Initialize).
  static const UpdateCacheDataConfig& CacheData();
  // The resource folder on the nodes: ResPath + application version + "/".
  static std::string ResFolder();
  static std::string PatchBaseUrl();
  static std::string PatchesListUrl();

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;
  void OnDestroy() override { ForceStop(); }

  static void Register();
  // Tests: the state of a fresh process.
  static void ResetStatics();

 private:
  void ForceStop();
  engine::Task DoUpdate();
  engine::Task FetchPatchesList();
  engine::Task BuildNeedDownloadPatchList(std::vector<PatchPtr>& need);
  engine::Task DoCheckPatches();
  // The chain of the current list; false when the type handled last was broken.
  static bool BuildPatchList();
  static bool FindPatch(const std::string& name);
  static void UpdateLocalPatchVersion(const Patch& patch);
  static void SaveCache();
  static bool EnsureFolders();
  static void ReportNetworkError(const std::string& errorUrl, long code, const std::string& error);

  engine::Ref<MainPkgUpdater> _mainPkgUpdater;
};

}  // namespace kx
