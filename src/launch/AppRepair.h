#pragma once
// Removes downloaded content and caches so that the next start fetches them again.

#include <string>
#include <vector>

namespace kx {

class AppRepair {
 public:
  static inline const std::string MSG_REPAIR_SERVERLIST = "msg_repair_serverlist";
  static inline const std::string MSG_REPAIR_PATCHES = "msg_repair_patches";
  static inline const std::string MSG_REPAIR_All = "msg_repair_all";

  // RemovePatchesPath, then RemoveGameCachePath. File-system errors reach the caller.
  static void RepairAll();
  static void RepairPatches() { RemovePatchesPath(); }
  // When the running version's patch folder (persistent/appcache/patches/<version>/) exists:
  // unmounts every package of the last update's list from the file system, then deletes the folder.
  static void RemovePatchesPath();
  // persistent/gamecache/ with its content, when it exists.
  static void RemoveGameCachePath();
  // persistent/appcache/usercache/ with its content, when it exists.
  static void RemoveUserCachePath();

  // The package paths the last update mounted (the update manager fills it).
  static std::vector<std::string>& UpdatedPackagePaths();

  static std::string PatchesVersionFolder();
  static std::string GameCacheFolder();
};

}  // namespace kx
