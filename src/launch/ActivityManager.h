#pragma once
// The activity package of one game server ("ploy.pkg", content for its current events): fetched,
// kept in the game cache under the server's id, mounted, and its outcome ("true" or "false") told
// to the subscribers. A static service whose work runs on the component of the persistent object
// "ActivityManager", made for one download and destroyed after it. Nothing in the system starts
// it: a caller sets the server and version and calls Initialize. Main thread only, except
// subscribing, which any thread may do.
//
// The GET has no total time-out but fails when it moves less than a byte a second for a minute.
// A body that is not a zip archive counts as a failed download and never replaces the stored
// package, which is replaced whole (temporary file, flush, rename) and never while mounted.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/MessageRouter.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"

namespace kx {

class ActivityManager : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(ActivityManager)

 public:
  static constexpr const char* ObjectName = "ActivityManager";
  // The built-in content address; a deployment sets CurCdn to its own delivery network.
  static constexpr const char* kDefaultCdn = "https://cdn.example.com/GameConfig/vek_us_cn";
  static constexpr std::int64_t kStallSeconds = 60;
  // A longer body fails the download rather than filling memory.
  static constexpr std::size_t kMaxPackageBytes = std::size_t{256} << 20;

  static std::string CurCdn;
  static std::int32_t CurServerID;
  static std::int32_t CurRemoteVersion;
  static std::string LocalPath;

  using Subscriber = std::function<void(const std::string&)>;
  // From any thread. The id removes the subscription; subscribers are called on the main thread.
  static int SubscribeOnMsgFromActivity(Subscriber subscriber);
  static void UnsubscribeOnMsgFromActivity(int id);

  // Makes the object, sets LocalPath for CurServerID, makes its folder and starts the download.
  // Nothing while a download runs.
  static void Initialize();
  // "UpdateActivitylistZip": starts the download task.
  static void UpdateActivitylist();
  static void Deinitialize();
  // Mounts LocalPath at the root, in front (a failed mount is logged by the resource manager).
  static void MountPath();
  static std::string BuildRemoteActivitylistZipUrl();
  static std::string BuildLocalPath(std::int32_t serverId);
  static bool IsDownloading() { return s_downloading; }
  static ActivityManager* GetInstance();

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;
  // Raises the event with the text.
  void OnMsgFromActivity(const std::string& strMsg);

  static void Register();
  // Tests: the state of a fresh process.
  static void ResetStatics();

 private:
  engine::Task DoDownloadActivitylistZip();
  // The error text, or "" once the body is in place.
  static std::string WriteActivityListZipFile(const std::string& body);
  void Finish(bool success);

  static bool s_downloading;
};

}  // namespace kx
