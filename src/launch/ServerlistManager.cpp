/*
 * Decides whether the server-list package must be fetched, downloads it, stores it and mounts it.
 * The static calls send a message to the scene object, and OnMessage starts the download as a
 * coroutine there, so Initialize has to come first and the public strings must be filled before a
 * check or a download. Held() and s_cache are the shared state: the live component and the record
 * with the version last stored. A download runs from the URL through the zip check and the file
 * swap to the cached version, and ends in one listener call for success or failure.
 */
#include "launch/ServerlistManager.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/SingletonRegistry.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "engine/http/WebRequest.h"
#include "launch/AppCacheConfig.h"
#include "launch/AppConfig.h"
#include "resources/ResourceManager.h"
#include "vfs/PhysFS.h"

namespace kx {

ListenerHandle<IServerlistListener> ServerlistManager::ServerlistListener;
std::string ServerlistManager::RemoteUrl;
std::string ServerlistManager::Version;
std::string ServerlistManager::Group;
std::string ServerlistManager::LocalPath;
std::shared_ptr<AppCacheConfig> ServerlistManager::s_cache;

namespace {

// The reference sits inside a function so that it is built on first use, whatever the order in
// which other statics are set up.
engine::Ref<ServerlistManager>& Held() {
  static engine::Ref<ServerlistManager> held;
  return held;
}

}  // namespace

void ServerlistManager::Register() {
  // The comma expression runs the registration and yields true, and the static makes it happen
  // once however often Register is called. The component registration below is repeated on each
  // call.
  static const bool registered = (SingletonRegistry::Register(&ServerlistManager::ResetStatics), true);
  (void)registered;
  engine::ComponentRegistry::Register<ServerlistManager>();
}

void ServerlistManager::ResetStatics() {
  ServerlistListener = nullptr;
  RemoteUrl.clear();
  Version.clear();
  Group.clear();
  LocalPath.clear();
  s_cache.reset();
  Held().Reset();
}

ServerlistManager* ServerlistManager::GetInstance() { return Held().Get(); }

void ServerlistManager::Initialize() {
  Register();
  engine::Ref<ServerlistManager>& held = Held();
  // An existing component is kept, so a second Initialize makes no second object, but the record
  // is read again from storage either way.
  if (!held) {
    engine::GameObject* object = engine::GameObject::Create(ObjectName);
    held = object->AddComponent<ServerlistManager>();
  }
  s_cache = AppCacheConfig::Load();
  if (!s_cache) s_cache = std::make_shared<AppCacheConfig>();
}

void ServerlistManager::Deinitialize() {
  s_cache.reset();
  engine::Ref<ServerlistManager>& held = Held();
  if (ServerlistManager* manager = held.Get()) {
    // The coroutines stop before the object is destroyed, so a download under way can't resume and
    // call the listener after s_cache has been dropped.
    manager->StopAllCoroutines();
    engine::Object::Destroy(manager->GetGameObject());
  }
  held.Reset();
}

void ServerlistManager::UpdateServerlist() {
  engine::MessageRouter::SendMessage(GetInstance() ? GetInstance()->GetGameObject() : nullptr, "UpdateServerlistZip");
}

void ServerlistManager::ForceUpdateServerlist() {
  engine::MessageRouter::SendMessage(GetInstance() ? GetInstance()->GetGameObject() : nullptr,
                                     "DoForceUpdateServerlist");
}

bool ServerlistManager::OnMessage(std::string_view method, const engine::MessageArgument&) {
  if (method == "UpdateServerlistZip") {
    // With no download needed the listener still gets an answer, so a caller waiting for the check
    // isn't left hanging.
    if (CheckNeedUpdateServerlist()) {
      StartCoroutine(DoDownloadServerlistZip());
    } else if (ServerlistListener != nullptr) {
      ServerlistListener->OnDownloadServerlistNoUpdate();
    }
    return true;
  }
  if (method == "DoForceUpdateServerlist") {
    // CheckNeedUpdateServerlist is bypassed here, so neither equal versions nor the
    // UseServerListUpdate switch holds the download back.
    StartCoroutine(DoDownloadServerlistZip());
    return true;
  }
  return false;
}

std::string ServerlistManager::LocalServerlistVersion() { return s_cache ? s_cache->LocalServerlistVersion : ""; }

bool ServerlistManager::CheckNeedUpdateServerlist() {
  const AppConfig* config = AppConfig::Instance();
  if (config == nullptr || !config->UseServerListUpdate) return false;
  std::error_code error;
  // The versions are compared as text and for difference, not order: cached "12" against published
  // "11" also asks for a download. The file is looked up when they match, and the error_code
  // overload keeps a failed lookup from throwing; it then counts as missing.
  return Version != LocalServerlistVersion() || !std::filesystem::exists(LocalPath, error);
}

std::string ServerlistManager::BuildRemoteServerlistZipUrl() {
  const AppConfig* config = AppConfig::Instance();
  // With product "p", group "g" and version "7" the part after RemoteUrl is
  // "/version/p/client/g/1/server_list.zip?v=7". RemoteUrl therefore carries no trailing slash.
  const std::string url = RemoteUrl + "/version/" + (config ? config->ProductCode : std::string()) + "/client/" +
                          Group + "/1/server_list.zip?v=" + Version;
  engine::Log::Info("BuildRemoteServerlistZipUrl = " + url);
  return url;
}

void ServerlistManager::MountPath() {
  engine::Log::Info("servermanager:" + LocalPath);
  // In front, once: a package mounted earlier (a repair's new download) is taken away first.
  if (PhysFS::IsMounted(LocalPath)) ResourceManager::Unmount(LocalPath, "");
  ResourceManager::Mount(LocalPath, 0, 0, "");
}

std::string ServerlistManager::WriteServerListZipFile(const std::string& body) {
  // Checked before the disk or the mount is touched, so a rejected body leaves the stored package
  // mounted as it was.
  if (!PhysFS::IsZipArchive(body)) return kNotAPackageError;
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(LocalPath).parent_path(), ec);
  // A mounted package is never rewritten under the file system's feet.
  const bool mounted = PhysFS::IsMounted(LocalPath);
  if (mounted) ResourceManager::Unmount(LocalPath, "");
  std::string error;
  const bool written = engine::WriteFileAtomically(LocalPath, body, error);
  // Mounted again whether or not the write succeeded: after a failure the earlier package goes
  // back into use. A package that wasn't mounted before stays unmounted until MountPath.
  if (mounted) ResourceManager::Mount(LocalPath, 0, 0, "");
  return written ? std::string() : error;
}

engine::Task ServerlistManager::DoDownloadServerlistZip() {
  // Copied before the wait, because Version is a public static that may be set anew while the
  // request runs. The record must name the version that was asked for.
  const std::string version = Version;
  engine::WebRequest request(BuildRemoteServerlistZipUrl(), "GET");
  auto buffer = std::make_shared<engine::DownloadHandlerBuffer>(kMaxPackageBytes);
  request.SetDownloadHandler(buffer);
  request.SetTimeout(kTimeoutSeconds);
  co_await request.Send();

  std::string error = request.Error();
  // The body is looked at when the request itself reported no error, so a transport error isn't
  // replaced by the zip check's message.
  if (error.empty()) error = WriteServerListZipFile(buffer->Text());
  if (!error.empty()) {
    engine::Log::Error("[ServerlistManager] " + error);
    if (ServerlistListener != nullptr) ServerlistListener->OnDownloadServerlistFailed(error);
    co_return;
  }
  if (s_cache) {
    s_cache->LocalServerlistVersion = version;
    try {
      s_cache->Save();
    } catch (const std::exception& e) {
      // The package is in place; the old version only means one more download next time.
      engine::Log::Error(std::string("[ServerlistManager] ") + e.what());
    }
  }
  if (ServerlistListener != nullptr) ServerlistListener->OnDownloadServerlistSuccess();
}

}  // namespace kx
