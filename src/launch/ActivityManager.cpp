/*
 * Downloads one server's activity package, stores and mounts it, then reports the outcome to
 * subscribers. Initialize creates a persistent object and sends it a message, whose handler starts
 * the download coroutine. That coroutine polls the request once a frame, writes the body and ends
 * in Finish, which mounts, broadcasts and tears the object down. The static fields carry the
 * server, version and path between these steps, so the server and version have to be set before
 * Initialize. Only the subscriber list is guarded by a lock.
 */
#include "launch/ActivityManager.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include "core/SingletonRegistry.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/core/Stopwatch.h"
#include "engine/http/WebRequest.h"
#include "launch/AppConfigManager.h"
#include "resources/ResourceManager.h"
#include "vfs/PhysFS.h"

namespace kx {

// The defaults of these first three fields are repeated in ResetStatics, so a change has to be
// made in both places.
std::string ActivityManager::CurCdn = ActivityManager::kDefaultCdn;
std::int32_t ActivityManager::CurServerID = 396209999;
std::int32_t ActivityManager::CurRemoteVersion = 134;
std::string ActivityManager::LocalPath;
bool ActivityManager::s_downloading = false;

namespace {

engine::Ref<ActivityManager>& Held() {
  static engine::Ref<ActivityManager> held;
  return held;
}

// The lock covers both the list and the id counter.
struct Subscribers {
  std::mutex lock;
  int nextId = 1;
  std::vector<std::pair<int, ActivityManager::Subscriber>> list;
};

Subscribers& Subs() {
  static Subscribers subscribers;
  return subscribers;
}

constexpr std::int64_t kNanosPerSecond = 1000000000;

}  // namespace

void ActivityManager::Register() {
  // The static initializer runs once per process, so repeated Initialize calls register the reset
  // callback a single time.
  static const bool registered = (SingletonRegistry::Register(&ActivityManager::ResetStatics), true);
  (void)registered;
  engine::ComponentRegistry::Register<ActivityManager>();
}

// The id counter is left alone, so an id handed out before the reset cannot remove a subscription
// made after it.
void ActivityManager::ResetStatics() {
  CurCdn = kDefaultCdn;
  CurServerID = 396209999;
  CurRemoteVersion = 134;
  LocalPath.clear();
  s_downloading = false;
  Held().Reset();
  std::lock_guard lock(Subs().lock);
  Subs().list.clear();
}

int ActivityManager::SubscribeOnMsgFromActivity(Subscriber subscriber) {
  Subscribers& s = Subs();
  std::lock_guard lock(s.lock);
  const int id = s.nextId++;
  s.list.emplace_back(id, std::move(subscriber));
  return id;
}

void ActivityManager::UnsubscribeOnMsgFromActivity(int id) {
  Subscribers& s = Subs();
  std::lock_guard lock(s.lock);
  std::erase_if(s.list, [id](const auto& entry) { return entry.first == id; });
}

ActivityManager* ActivityManager::GetInstance() { return Held().Get(); }

std::string ActivityManager::BuildLocalPath(std::int32_t serverId) {
  // For server 7 this is the active cache home followed by "7/ployMenu.zip", so packages of
  // different servers do not overwrite each other.
  return AppConfigManager::BuildActiveCacheHome() + std::to_string(serverId) + "/ployMenu.zip";
}

std::string ActivityManager::BuildRemoteActivitylistZipUrl() {
  // For server 7 and version 12 the part after CurCdn is "/dynData/7/ploy.pkg?v=12".
  return CurCdn + "/dynData/" + std::to_string(CurServerID) + "/ploy.pkg?v=" + std::to_string(CurRemoteVersion);
}

void ActivityManager::Initialize() {
  Register();
  // Returning before LocalPath is assigned matters: the running download still writes to and
  // mounts that path.
  if (s_downloading) return;
  engine::Ref<ActivityManager>& held = Held();
  if (!held) {
    engine::GameObject* object = engine::GameObject::Create(ObjectName);
    held = object->AddComponent<ActivityManager>();
    engine::Object::DontDestroyOnLoad(object);
  }
  LocalPath = BuildLocalPath(CurServerID);
  // A folder that cannot be made is only logged; the download starts all the same.
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(LocalPath).parent_path(), error);
  if (error) engine::Log::Error("[ActivityManager] " + error.message() + ": " + LocalPath);
  UpdateActivitylist();
}

void ActivityManager::UpdateActivitylist() {
  ActivityManager* manager = GetInstance();
  engine::MessageRouter::SendMessage(manager != nullptr ? manager->GetGameObject() : nullptr, "UpdateActivitylistZip");
}

// Finish calls this from inside the download task, so the task must not use the manager
// afterwards. Called from outside during a download, it stops the task without telling subscribers
// any outcome.
void ActivityManager::Deinitialize() {
  engine::Ref<ActivityManager>& held = Held();
  if (ActivityManager* manager = held.Get()) {
    manager->StopAllCoroutines();
    engine::Object::Destroy(manager->GetGameObject());
  }
  held.Reset();
  s_downloading = false;
}

void ActivityManager::MountPath() {
  // In front, once: a package mounted earlier is taken away first.
  if (PhysFS::IsMounted(LocalPath)) ResourceManager::Unmount(LocalPath, "");
  ResourceManager::Mount(LocalPath, 0, 0, "");
}

bool ActivityManager::OnMessage(std::string_view method, const engine::MessageArgument& argument) {
  if (method == "UpdateActivitylistZip") {
    // Set before the coroutine starts, so that the coroutine's own end is what clears it last.
    s_downloading = true;
    StartCoroutine(DoDownloadActivitylistZip());
    return true;
  }
  if (method == "OnMsgFromActivity") {
    OnMsgFromActivity(argument.stringValue);
    return true;
  }
  return false;
}

void ActivityManager::OnMsgFromActivity(const std::string& strMsg) {
  // A snapshot: a subscriber may subscribe or unsubscribe while it is called.
  std::vector<Subscriber> snapshot;
  {
    // The lock is released before any callback runs, because a subscriber that subscribes or
    // unsubscribes takes it again. One removed during the round is still called from the snapshot.
    std::lock_guard lock(Subs().lock);
    for (const auto& entry : Subs().list) snapshot.push_back(entry.second);
  }
  for (const Subscriber& subscriber : snapshot) {
    try {
      subscriber(strMsg);
    } catch (const std::exception& e) {
      engine::Log::Error(std::string("[ActivityManager] ") + e.what());
    }
  }
}

std::string ActivityManager::WriteActivityListZipFile(const std::string& body) {
  if (!PhysFS::IsZipArchive(body)) return "the activity package is not a zip archive";
  const bool mounted = PhysFS::IsMounted(LocalPath);
  if (mounted) ResourceManager::Unmount(LocalPath, "");
  std::string error;
  const bool written = engine::WriteFileAtomically(LocalPath, body, error);
  // Mounted again even when the write failed, so the earlier package stays available.
  if (mounted) ResourceManager::Mount(LocalPath, 0, 0, "");
  return written ? std::string() : error;
}

engine::Task ActivityManager::DoDownloadActivitylistZip() {
  engine::WebRequest request(BuildRemoteActivitylistZipUrl(), "GET");
  auto body = std::make_shared<engine::DownloadHandlerBuffer>(kMaxPackageBytes);
  request.SetDownloadHandler(body);
  request.Send();
  // No total time-out, but a transfer that stalls fails.
  std::int64_t windowStart = engine::Stopwatch::NowNanoseconds();
  std::uint64_t windowBytes = 0;
  while (!request.IsDone()) {
    co_await engine::WaitForNextFrame();
    const std::int64_t now = engine::Stopwatch::NowNanoseconds();
    if (now - windowStart >= kStallSeconds * kNanosPerSecond) {
      // Progress is judged in consecutive windows of 60 seconds: 59 bytes or fewer in a window
      // abort the request, 60 let it go on. The loop then still waits for IsDone, and the error is
      // read after it.
      if (request.DownloadedBytes() - windowBytes < static_cast<std::uint64_t>(kStallSeconds)) request.Abort();
      windowStart = now;
      windowBytes = request.DownloadedBytes();
    }
  }
  std::string error = request.Error();
  if (error.empty()) error = WriteActivityListZipFile(body->Text());
  if (!error.empty()) engine::Log::Error("[ActivityManager] " + error);
  Finish(error.empty());
}

// The package is mounted before the message goes out, so subscribers can read it when they hear
// the result. Teardown comes last because sending needs the game object, and IsDownloading stays
// true until then.
void ActivityManager::Finish(bool success) {
  // Whatever came, a package stored by an earlier download is used.
  MountPath();
  engine::MessageRouter::SendMessage(GetGameObject(), "OnMsgFromActivity", success ? "true" : "false");
  Deinitialize();
}

}  // namespace kx
