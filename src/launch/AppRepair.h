#pragma once
// Removes downloaded content and caches so that the next start fetches them again, and can fetch
// the server list anew. The static operations need no instance; a server-list repair is heard by an
// AppRepair component that a caller set as the server list's listener.

#include <functional>
#include <string>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "launch/ServerlistManager.h"

namespace kx {

class AppRepair : public engine::ScriptComponent, public IServerlistListener {
  KX_COMPONENT(AppRepair)

 public:
  using AppRepairDelegate = std::function<void(const std::string& msgName, bool ret, const std::string& msgInfo)>;

  static inline const std::string MSG_REPAIR_SERVERLIST = "msg_repair_serverlist";
  static inline const std::string MSG_REPAIR_PATCHES = "msg_repair_patches";
  static inline const std::string MSG_REPAIR_All = "msg_repair_all";

  // RemovePatchesPath, then RemoveGameCachePath. File-system errors reach the caller.
  static void RepairAll();
  static void RepairPatches() { RemovePatchesPath(); }
  // The sound manager's Deinitialize first; then, when the running version's patch folder
  // (persistent/appcache/patches/<version>/) exists: unmounts every package of the update's last
  // package list (UpdateManager::respkgs) from the file system and deletes the folder.
  static void RemovePatchesPath();
  // persistent/gamecache/ with its content, when it exists.
  static void RemoveGameCachePath();
  // persistent/appcache/usercache/ with its content, when it exists.
  static void RemoveUserCachePath();

  // Clears the server-list success flag, starts the server list and forces its download; the
  // outcome reaches the server list's listener.
  static void RepairServerlist();

  // Told ("msg_repair_serverlist", true, "") once a server-list repair completed, whatever the
  // download's outcome; may be empty.
  AppRepairDelegate appRepairDelegate;

  void OnDownloadServerlistSuccess() override;
  void OnDownloadServerlistFailed(const std::string& errorInfo) override;
  void OnDownloadServerlistNoUpdate() override;

  static void Register();

  static std::string PatchesVersionFolder();
  static std::string GameCacheFolder();

 private:
  // Mounts the server list, ends its service and tells the delegate.
  void UpdateServerlistComplete();
};

}  // namespace kx
