#pragma once
// The server list: a package published per product and server-list group on the configuration
// domain, downloaded when its published version differs from the cached one or the local copy is
// missing, kept as a local package file and mounted where the scripts read it. A static service
// whose per-frame work runs on the component of the scene object "ServerlistManager" (it does not
// outlive its scene). The launcher sets the inputs, starts it and listens; the repair can force a
// new download. Main thread only.
//
// A body that is not a zip archive (a captive portal's page answered with 200) never replaces the
// stored package: it fails the download instead. The package is replaced whole (temporary file,
// flush, rename) and, when it is mounted, unmounted first and mounted again in front afterwards;
// the cached version moves only once the new file is in place.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "launch/ListenerHandle.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"

namespace kx {

class AppCacheConfig;

class IServerlistListener {
 public:
  virtual ~IServerlistListener() = default;
  // A new package was downloaded and stored, and its version cached.
  virtual void OnDownloadServerlistSuccess() = 0;
  // The download failed; the argument is the error text. The stored package and version stay.
  virtual void OnDownloadServerlistFailed(const std::string& errorInfo) = 0;
  // No download was needed.
  virtual void OnDownloadServerlistNoUpdate() = 0;
};

class ServerlistManager : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(ServerlistManager)

 public:
  static constexpr const char* ObjectName = "ServerlistManager";
  static constexpr int kTimeoutSeconds = 30;
  // A longer body fails the download rather than filling memory.
  static constexpr std::size_t kMaxPackageBytes = std::size_t{64} << 20;
  // The error text of a body that is not a package.
  static constexpr const char* kNotAPackageError = "Server list package is not a zip archive";

  // Held weakly.
  static ListenerHandle<IServerlistListener> ServerlistListener;
  static std::string RemoteUrl;  // the configuration domain with its protocol
  static std::string Version;    // the published server-list version
  static std::string Group;      // the server-list group (the channel code when the configuration has none)
  static std::string LocalPath;  // the local package file

  // Creates the scene object with the component (a live one is kept) and loads the app cache
  // record; a record that cannot be read is replaced by a fresh one, so the need check asks for a
  // download and a successful download saves it.
  static void Initialize();
  // Drops the record and destroys the object, which stops its download.
  static void Deinitialize();
  // "UpdateServerlistZip": downloads when needed, otherwise answers OnDownloadServerlistNoUpdate.
  static void UpdateServerlist();
  // "DoForceUpdateServerlist": downloads whatever the versions.
  static void ForceUpdateServerlist();
  // Logs "servermanager:" + LocalPath and mounts it at the root of the virtual file system (a
  // failed mount is logged by the resource manager).
  static void MountPath();

  // With server-list updates allowed: Version differs from the cached one, or no file at LocalPath.
  static bool CheckNeedUpdateServerlist();
  static std::string BuildRemoteServerlistZipUrl();
  static ServerlistManager* GetInstance();
  // The cached version (empty without a record).
  static std::string LocalServerlistVersion();

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;

  static void Register();
  // Tests: the state of a fresh process.
  static void ResetStatics();

 private:
  engine::Task DoDownloadServerlistZip();
  // Replaces the stored package with body; the error text on failure, "" on success.
  static std::string WriteServerListZipFile(const std::string& body);

  static std::shared_ptr<AppCacheConfig> s_cache;
};

}  // namespace kx
