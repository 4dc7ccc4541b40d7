/*
 * Brings the local main packages and patches up to the published patch list and hands the full
 * package list to the listener. The static calls become messages to a persistent object, whose
 * OnMessage starts or stops coroutines. DoUpdate obtains the list, builds the patch chain, works
 * out what is missing, downloads main packages before patches and publishes the result. The
 * version cache, the current list, the chain and the finished packages are shared through S(), and
 * values needed across a wait are copied out first. The paths and URLs must be set before
 * Initialize or StartUpdate uses them.
 */
#include "launch/UpdateManager.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <system_error>
#include <utility>

#include "audio/AudioController.h"
#include "core/Logger.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"
#include "engine/http/WebRequest.h"
#include "launch/CollectionManager.h"
#include "launch/Collections.h"
#include "launch/PatchDownload.h"
#include "launch/SafeFiles.h"

namespace kx {

namespace fs = std::filesystem;

ListenerHandle<IUpdateListener> UpdateManager::UpdateListener;
std::string UpdateManager::CDNVersion;
std::string UpdateManager::ResCDNUrl;
std::string UpdateManager::PatchesUrl;
std::string UpdateManager::ResPath;
std::vector<std::string> UpdateManager::Domains;
std::string UpdateManager::HomePath;
std::string UpdateManager::CacheJsonPath;
std::string UpdateManager::AppVersionDir;
std::string UpdateManager::LocaleDir;
std::string UpdateManager::PatchesJsonPath;
std::string UpdateManager::PatchesHomePath;
std::string UpdateManager::MainPkgsHomePath;
std::string UpdateManager::Locale;
UpdateManager::DelegateCheckPatches UpdateManager::CheckPatchesDelegate;
std::int32_t UpdateManager::CheckPatchesTimeout = 10;

namespace {

// config is empty while no usable patch list is held, and that emptiness is how FetchPatchesList
// tells its caller it failed. respkgs is replaced at the end of a successful run, so an aborted
// run leaves the previous list standing.
struct State {
  UpdateCacheDataConfig cache;
  std::optional<PatchesConfig> config;
  std::vector<PatchPtr> chain;
  std::vector<ResPkgPtr> respkgs;
  engine::Ref<UpdateManager> held;
};

State& S() {
  static State state;
  return state;
}

// An untyped patch has no prefix: "" stays "", while "zh" gives "zh_", as in "zh_4.pkg".
std::string Prefix(const std::string& type) { return type.empty() ? std::string() : type + "_"; }

std::optional<std::string> ReadText(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Returns -1 for a missing or unreadable file, which keeps it apart from an empty file of length 0
// and from any expected size.
std::int64_t LengthOf(const std::string& path) {
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return -1;
  const auto size = fs::file_size(path, ec);
  return ec ? -1 : static_cast<std::int64_t>(size);
}

void RemoveTree(const std::string& path) {
  try {
    SafeRemoveTree(path);
  } catch (const std::exception& e) {
    Logger::LogError(std::string("[UpdateManager] ") + e.what());
  }
}

}  // namespace

void UpdateManager::Register() {
  static const bool registered = (SingletonRegistry::Register(&UpdateManager::ResetStatics), true);
  (void)registered;
  engine::ComponentRegistry::Register<UpdateManager>();
}

void UpdateManager::ResetStatics() {
  UpdateListener = nullptr;
  CDNVersion.clear();
  ResCDNUrl.clear();
  PatchesUrl.clear();
  ResPath.clear();
  Domains.clear();
  HomePath.clear();
  CacheJsonPath.clear();
  AppVersionDir.clear();
  LocaleDir.clear();
  PatchesJsonPath.clear();
  PatchesHomePath.clear();
  MainPkgsHomePath.clear();
  Locale.clear();
  CheckPatchesDelegate = nullptr;
  CheckPatchesTimeout = 10;
  S().cache = UpdateCacheDataConfig();
  S().config.reset();
  S().chain.clear();
  S().respkgs.clear();
  S().held.Reset();
}

const std::vector<ResPkgPtr>& UpdateManager::respkgs() { return S().respkgs; }
const UpdateCacheDataConfig& UpdateManager::CacheData() { return S().cache; }
UpdateManager* UpdateManager::GetInstance() { return S().held.Get(); }

// Pieces are joined as they stand: with ResPath "res/" and version "1.2.0" the folder is
// "res/1.2.0/". ResPath needs its own trailing slash, and the base URLs must already fit in front
// of it.
std::string UpdateManager::ResFolder() { return ResPath + engine::Application::Version() + "/"; }
std::string UpdateManager::PatchBaseUrl() { return ResCDNUrl + ResFolder(); }
std::string UpdateManager::PatchesListUrl() { return PatchesUrl + ResFolder() + "Patches.json?v=" + CDNVersion; }

void UpdateManager::SafeCreateDirectory(const std::string& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return;
  fs::create_directories(path, ec);
  if (ec) Logger::LogError("[UpdateManager] " + ec.message() + ": " + path);
}

// A folder that can't be created is logged by SafeCreateDirectory and the loop goes on to the
// next, so the result is true either way.
bool UpdateManager::EnsureFolders() {
  for (const std::string* folder : {&HomePath, &AppVersionDir, &PatchesHomePath, &MainPkgsHomePath}) {
    SafeCreateDirectory(*folder);
  }
  return true;
}

void UpdateManager::Initialize() {
  Register();
  // With a live instance the cache isn't read again, so values changed in memory aren't
  // overwritten by the file.
  if (S().held) return;
  EnsureFolders();
  S().cache = UpdateCacheDataConfig::Load(CacheJsonPath);
  engine::GameObject* object = engine::GameObject::Create(ObjectName);
  engine::Object::DontDestroyOnLoad(object);
  S().held = object->AddComponent<UpdateManager>();
  // The sound engine looks for banks in every downloaded package.
  AudioController::SetPackagePathsSource([] {
    std::vector<std::string> paths;
    for (const ResPkgPtr& pkg : S().respkgs) paths.push_back(pkg->Path);
    return paths;
  });
}

void UpdateManager::Deinitialize() {
  // Resets the copy in memory; the file isn't written, and the next Initialize loads it again.
  S().cache = UpdateCacheDataConfig();
  CheckPatchesDelegate = nullptr;
  if (UpdateManager* manager = S().held.Get()) {
    manager->ForceStop();
    engine::Object::Destroy(manager->GetGameObject());
  }
  S().held.Reset();
}

namespace {
// Routes through the scene object so that the coroutines belong to the component and end with it.
void Send(const char* message) {
  UpdateManager* manager = UpdateManager::GetInstance();
  engine::MessageRouter::SendMessage(manager ? manager->GetGameObject() : nullptr, message);
}
}  // namespace

void UpdateManager::StartUpdate() { Send("OnStartUpdate"); }
void UpdateManager::Reset() { Send("OnReset"); }
void UpdateManager::StopUpdate() { Send("OnStopUpdate"); }
void UpdateManager::CheckPatches() { Send("OnCheckPatches"); }

bool UpdateManager::OnMessage(std::string_view method, const engine::MessageArgument&) {
  if (method == "OnStartUpdate") {
    // Any run in progress is stopped first, so two updates can't write the same files or both move
    // the cached version.
    ForceStop();
    if (UpdateListener) UpdateListener->OnCheckPatches();
    StartCoroutine(DoUpdate());
    return true;
  }
  if (method == "OnReset") {
    ForceStop();
    // Version 0 makes the next run take the first-install path in BuildPatchList. The main
    // packages are left alone, and EnsureFolders creates the removed patches folder again when
    // that run starts.
    S().cache.LocalResVersion = 0;
    SaveCache();
    RemoveTree(PatchesHomePath);
    return true;
  }
  if (method == "OnStopUpdate") {
    ForceStop();
    if (UpdateListener) UpdateListener->OnUpdateStop();
    return true;
  }
  if (method == "OnCheckPatches") {
    // Unlike the start, this stops nothing: a check may run beside an update, which is why
    // DoUpdate keeps its own copies of the lists.
    StartCoroutine(DoCheckPatches());
    return true;
  }
  return false;
}

void UpdateManager::ForceStop() {
  // The tasks' frames hold the current request and file: stopping them releases both.
  StopAllCoroutines();
  if (MainPkgUpdater* updater = _mainPkgUpdater.Get()) {
    // Cleared before the updater is told to stop, so a callback that gets back into ForceStop
    // finds nothing left to stop.
    _mainPkgUpdater = nullptr;
    updater->ForceStop();
    // Deferred: the stop may come from inside one of the updater's own callbacks.
    engine::Object::Destroy(updater);
  }
}

void UpdateManager::SaveCache() { S().cache.Save(CacheJsonPath); }

void UpdateManager::ReportNetworkError(const std::string& errorUrl, long code, const std::string& error) {
  const auto& report = CollectionManager::GetExceptionCollection();
  report->ErrorUrl = errorUrl;
  report->ErrorCode = std::to_string(code);
  report->ErrorInfo = error;
  report->Report();
}

void UpdateManager::UpdateLocalPatchVersion(const Patch& patch) {
  // The cached version moves upwards here and not down. From 3, patch 5 is saved and announced; a
  // patch of version 4 or 5 after that changes nothing and causes no second call to the listener.
  if (S().cache.LocalResVersion >= patch.Version) return;
  S().cache.LocalResVersion = patch.Version;
  SaveCache();
  if (UpdateListener) UpdateListener->OnUpdateLocalResVersion(patch.Version);
}

// Adds the patch to the shared chain when the current list names it. A missing one is logged and
// leaves the chain as it is.
bool UpdateManager::FindPatch(const std::string& name) {
  if (PatchPtr patch = S().config ? S().config->FindPatchByName(name) : nullptr) {
    S().chain.push_back(std::move(patch));
    Logger::Log("[UpdateManager] add patch:" + name);
    return true;
  }
  Logger::Log("[UpdateManager] fail to find patch:" + name);
  return false;
}

// Needs a parsed list in S().config, which it reads unchecked. The chain is built from names: a
// first install takes one package "0_<max>.pkg" per type, while a later run takes the package of
// the first install and then one step for each version after it. With first 3 and max 5 that is
// "0_3.pkg", "4.pkg" and "5.pkg".
bool UpdateManager::BuildPatchList() {
  State& s = S();
  s.chain.clear();
  const std::int32_t maxVersion = s.config->MaxVersion;
  if (UpdateListener) UpdateListener->OnUpdateMaxResVersion(maxVersion);
  Logger::Log("[UpdateManager] local res version:" + std::to_string(s.cache.LocalResVersion) +
              " max version:" + std::to_string(maxVersion));
  // Copied: a listener may start another run, which replaces the list.
  const std::vector<std::string> types = s.config->PatchTypes;
  bool outcome = true;
  if (s.cache.LocalResVersion == 0) {
    // Nothing is installed and nothing is published, so an empty chain is a success and not a
    // failed search.
    if (maxVersion == 0) return true;
    // Remembered because later runs must name the same starting package: the published maximum
    // will have moved on, but the file on disk is still "0_" plus this number.
    s.cache.MaxResVersionFirstDownload = maxVersion;
    SaveCache();
    for (const std::string& type : types) outcome = FindPatch(Prefix(type) + "0_" + std::to_string(maxVersion) + ".pkg");
  } else {
    const std::int32_t first = s.cache.MaxResVersionFirstDownload;
    for (const std::string& type : types) {
      outcome = FindPatch(Prefix(type) + "0_" + std::to_string(first) + ".pkg");
      if (!outcome) continue;
      // Counts in 64 bits, so that stepping past a maximum equal to the largest 32-bit value ends
      // the loop instead of overflowing.
      for (std::int64_t i = std::int64_t{first} + 1; i <= maxVersion; ++i) {
        outcome = FindPatch(Prefix(type) + std::to_string(i) + ".pkg");
        if (!outcome) break;
      }
    }
  }
  Logger::Log("[UpdateManager] patches count:" + std::to_string(s.chain.size()));
  return outcome;
}

engine::Task UpdateManager::FetchPatchesList() {
  const std::string url = PatchesListUrl();
  Logger::Log("[UpdateManager] " + url);
  engine::WebRequest request(url, "GET");
  auto body = std::make_shared<engine::DownloadHandlerBuffer>(kMaxPatchesBytes);
  request.SetDownloadHandler(body);
  request.SetTimeout(kPatchesTimeoutSeconds);
  co_await request.Send();
  if (request.GetResult() != engine::WebRequest::Result::Success) {
    ReportNetworkError("GET:" + url, request.ResponseCode(), request.Error());
    co_return;
  }
  const std::string text = body->Text();
  std::optional<PatchesConfig> config = PatchesConfig::FromJSON(text, {MainPkgsHomePath, PatchesHomePath});
  // Leaves S().config empty, as the request failure above does; DoUpdate reads that as a failed
  // list and tells the listener.
  if (!config) co_return;
  S().config = std::move(config);
  std::string error;
  if (!engine::WriteFileAtomically(PatchesJsonPath, text, error)) {
    // Usable for this run; the version stays, so the next start asks again.
    Logger::LogError("[UpdateManager] " + error);
    co_return;
  }
  // Saved after the list file is in place. The other way round, a failed write would leave a new
  // version number beside an old list, and the next run would trust it.
  S().cache.PatchesResVersion = CDNVersion;
  SaveCache();
}

// Results go into the caller's vector, which has to outlive the waits; DoUpdate keeps it in its
// own frame and awaits the task there.
engine::Task UpdateManager::BuildNeedDownloadPatchList(std::vector<PatchPtr>& need) {
  const std::vector<PatchPtr> chain = S().chain;
  for (const PatchPtr& patch : chain) {
    patch->IsNew = false;
    // The length is compared first because it is cheap: a missing file gives -1 and is marked for
    // download without a checksum run. Equal lengths still need the CRC, as the content may
    // differ.
    if (LengthOf(patch->Path) == std::int64_t{patch->Size}) {
      co_await PatchDownload::GenCrc(patch);
      patch->IsNew = patch->CurCrc != patch->Crc;
    } else {
      patch->IsNew = true;
    }
    if (patch->IsNew) {
      need.push_back(patch);
    } else {
      // A patch found intact counts as installed without a download, so a lost or reset version
      // number recovers from the files themselves.
      UpdateLocalPatchVersion(*patch);
    }
  }
}

engine::Task UpdateManager::DoUpdate() {
  State& s = S();
  // Dropped first so that the tests of s.config below speak about this run. A check made before
  // the new list arrives is answered with "not started".
  s.config.reset();

  if (s.cache.LastAppVersion == engine::Application::Version()) {
    EnsureFolders();
  } else {
    // Packages belong to one application version, so a different one clears the whole home folder.
    // The cache is saved after the folders exist again, with both numbers at 0 to force a first
    // install.
    RemoveTree(HomePath);
    EnsureFolders();
    s.cache.LastAppVersion = engine::Application::Version();
    s.cache.LocalResVersion = 0;
    s.cache.MaxResVersionFirstDownload = 0;
    SaveCache();
  }
  if (UpdateListener) UpdateListener->OnUpdateLocalResVersion(s.cache.LocalResVersion);

  // The stored list is reused when it was saved for the version now published, which spares a
  // request. If the file is missing or doesn't parse, config stays empty and the fetch below takes
  // over.
  if (!s.cache.PatchesResVersion.empty() && s.cache.PatchesResVersion == CDNVersion) {
    if (const std::optional<std::string> text = ReadText(PatchesJsonPath)) {
      s.config = PatchesConfig::FromJSON(*text, {MainPkgsHomePath, PatchesHomePath});
    }
  }
  if (!s.config) co_await FetchPatchesList();
  if (!s.config) {
    if (UpdateListener) UpdateListener->OnCheckPatchesError("PatchesParse");
    co_return;
  }
  // Held for the run: a check or a listener may replace the current list meanwhile.
  const std::vector<MainPkgPtr> mainPkgs = s.config->MainPkgs;
  if (!BuildPatchList()) {
    if (UpdateListener) UpdateListener->OnCheckPatchesError("BuildPatchList");
    co_return;
  }
  const std::vector<PatchPtr> chain = s.chain;
  if (mainPkgs.empty() && chain.empty()) {
    if (UpdateListener) UpdateListener->OnNoPatch();
    co_return;
  }

  const std::vector<MainPkgPtr> needMain = MainPkgUpdater::BuildNeedDownloadList(mainPkgs);
  std::int64_t total = MainPkgUpdater::GetNeedDownloadSize(needMain);
  std::vector<PatchPtr> needPatches;
  co_await BuildNeedDownloadPatchList(needPatches);
  for (const PatchPtr& patch : needPatches) {
    const std::int64_t partial = LengthOf(patch->Path + ".tmp");
    // A partial file reduces the size shown to the player: 100 bytes with 30 in the .tmp file add
    // 70. A .tmp of 100 or more can't be a usable part and counts as the full 100, as does a
    // missing one.
    total += (partial >= 0 && partial < std::int64_t{patch->Size}) ? std::int64_t{patch->Size} - partial
                                                                   : std::int64_t{patch->Size};
  }

  // The run is suspended here until the listener's task finishes, so the listener can ask the
  // player before any package is downloaded.
  if (UpdateListener) co_await UpdateListener->OnShouldStartDownload(total);
  if (UpdateListener) UpdateListener->OnMainPkgStartUpdate();

  if (!mainPkgs.empty()) {
    std::vector<std::string> nodes;
    for (const std::string& domain : Domains) nodes.push_back(domain + ResFolder());
    MainPkgUpdater* updater = GetGameObject()->AddComponent<MainPkgUpdater>();
    _mainPkgUpdater = updater;
    // The cast gives null when the update listener doesn't also implement the updater's interface,
    // or when there is no listener.
    co_await updater->Download(needMain, std::move(nodes), CDNVersion,
                               dynamic_cast<MainPkgUpdater::Listener*>(UpdateListener.Get()));
    // Starts as true so that an updater which disappeared during the wait counts as a failure, not
    // as a finished download.
    bool failed = true;
    if (MainPkgUpdater* done = _mainPkgUpdater.Get()) {
      failed = done->HasFailed();
      _mainPkgUpdater = nullptr;
      engine::Object::Destroy(done);
    }
    // A package that could not even start was reported; going on would hand out a missing file.
    if (failed) co_return;
  }
  if (UpdateListener) UpdateListener->OnMainPkgCompleteUpdate();

  PatchDownload::Context context;
  context.listener = UpdateListener;
  context.patchBase = PatchBaseUrl();
  context.cdnVersion = CDNVersion;
  context.report = &UpdateManager::ReportNetworkError;
  for (const PatchPtr& patch : needPatches) {
    // Ready is the result of DownloadPatch, so it is cleared first; a value left from an earlier
    // run would pass for success. The first failure ends the run, while patches finished before it
    // keep their recorded version.
    patch->Ready = false;
    co_await PatchDownload::DownloadPatch(patch, context);
    if (!patch->Ready) co_return;
    UpdateLocalPatchVersion(*patch);
  }

  std::vector<ResPkgPtr> list(mainPkgs.begin(), mainPkgs.end());
  // Main packages come first and the patches follow in chain order. The whole chain goes in,
  // including patches that needed no download.
  list.insert(list.end(), chain.begin(), chain.end());
  s.respkgs = std::move(list);
  if (UpdateListener) UpdateListener->OnPatchUpdateSuccess(s.respkgs);
}

// Asks for the published list and compares it without storing anything, so a running update and
// the cached version aren't affected. Without a delegate no request is made.
engine::Task UpdateManager::DoCheckPatches() {
  if (!CheckPatchesDelegate) co_return;
  const auto answer = [](bool hasUpdate, const std::string& message) {
    // Copied: the delegate may replace itself.
    const DelegateCheckPatches delegate = CheckPatchesDelegate;
    if (delegate) delegate(hasUpdate, message);
  };
  if (!S().config) {
    answer(false, "UpdateManager not started");
    co_return;
  }
  // Taken before the wait, since an update started meanwhile resets the shared config.
  const std::int32_t current = S().config->MaxVersion;
  const std::string url = PatchesListUrl();
  engine::WebRequest request(url, "GET");
  auto body = std::make_shared<engine::DownloadHandlerBuffer>(kMaxPatchesBytes);
  request.SetDownloadHandler(body);
  request.SetTimeout(CheckPatchesTimeout);
  co_await request.Send();
  if (request.GetResult() != engine::WebRequest::Result::Success) {
    ReportNetworkError("GET:" + url, request.ResponseCode(), request.Error());
    answer(false, "RequestError:" + request.Error());
    co_return;
  }
  const std::string text = body->Text();
  const std::optional<PatchesConfig> config = PatchesConfig::FromJSON(text, {MainPkgsHomePath, PatchesHomePath});
  if (!config) {
    answer(false, "JsonParseError:" + text);
  } else if (config->MaxVersion == current) {
    answer(false, "MaxVersion same:" + std::to_string(current));
  } else {
    answer(true, "");
  }
}

}  // namespace kx
