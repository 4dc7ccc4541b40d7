/*
 * Drives a launch from the first frame to the game scene as a chain of callbacks. The start task
 * waits for permissions and, where configured, for the OBB, then requests the remote
 * configuration; its arrival initialises the SDK, the SDK's success leads to the application
 * version check, then to the resource update, the server list and finally EnterGameScene. Each
 * stage is begun by the handler that ends the one before, so a handler that only opens a dialog
 * pauses the launch until a button handler resumes it. Telemetry steps are reported along the way.
 */
#include "launch/DefaultStartup.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>

#include "core/Logger.h"
#include "core/SingletonRegistry.h"
#include "core/StringFormat.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/RectTransformUtility.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"
#include "launch/AppConfig.h"
#include "launch/ClientConfig.h"
#include "launch/CollectionContants.h"
#include "launch/CollectionManager.h"
#include "launch/LaunchObserver.h"
#include "launch/StartupLanguageManager.h"
#include "launch/UpdateManager.h"
#include "platform/ProxyEvent.h"
#include "platform/SDKProxyManager.h"
#include "platform/SecretMasker.h"
#include "resources/LoadLevelOperation.h"
#include "resources/ResourceManager.h"
#include "script/LuaLauncher.h"
#include "script/LuaManager.h"
#include "script/binding/ScriptEvent.h"

namespace kx {

// Static, so the package list of the last successful update outlives the launcher object.
std::vector<ResPkgPtr> DefaultStartup::respkgs;
// True until the script framework has been started once in this process; destroying the launcher
// does not set it back.
bool DefaultStartup::m_firstEnterGame = true;
// Lets one launcher enter the game only once; OnDestroy clears it for the next launcher.
bool DefaultStartup::m_isEnterGame = false;

namespace {

constexpr const char* kTag = "[DefaultStartup] ";
// Progress reports go out at most once a minute of real time.
constexpr float kProgressReportSeconds = 60.0f;

// Called from both Start and Register, whichever comes first; the local static keeps the
// registration to one.
void EnsureRegistered() {
  static const bool registered = [] {
    SingletonRegistry::Register(&DefaultStartup::ResetStatics);
    return true;
  }();
  (void)registered;
}

// Retries may pass the same step again. The start-up collection filters the repeats, so handlers
// can call this without checking.
void Step(int id) { CollectionManager::GetStartupCollection()->Report(id); }

void AttributionEvent(const std::string& event) {
  CollectionManager::GetGameAFCollection()->Report(GameAFExceptionContants::event_name, event);
}

// A patch report: the fields given are set, the others keep their previous values.
void PatchReport(int type, int state, const std::optional<std::string>& patchId = std::nullopt,
                 const std::optional<std::string>& url = std::nullopt,
                 const std::optional<std::string>& extra = std::nullopt) {
  // The collection is shared by all patch and package reports, so a field not given here still
  // carries the value of an earlier report, possibly one about another file.
  PatchCollection& report = *CollectionManager::GetPatchCollection();
  report.EventType = type;
  if (patchId) report.PatchId = *patchId;
  if (url) report.PatchUrl = *url;
  if (extra) report.ExtraParam = *extra;
  report.Report(state);
}

const char* UpdateErrorName(UpdateError error) {
  switch (error) {
    case UpdateError::NetworkError: return "NetworkError";
    case UpdateError::FileWriteError: return "FileWriteError";
  }
  // Reached only by a value outside the enumerators. With no default label in the switch, a
  // compiler can warn when a new enumerator has no case.
  return "Unknown";
}

const char* DownloadErrorName(SegmentedDownloader::ErrorType type) {
  using E = SegmentedDownloader::ErrorType;
  switch (type) {
    case E::ContentRangeError: return "ContentRangeError";
    case E::WriteFileError: return "WriteFileError";
    case E::LowSpeedError: return "LowSpeedError";
    case E::WebRequestError: return "WebRequestError";
    case E::SegmentCRCError: return "SegmentCRCError";
  }
  return "Unknown";
}

// Accepts a text only when the whole of it is a number in range: "12" gives 12, while "", "12a",
// "+12" and an overflowing number give none.
std::optional<std::int64_t> ParseInt64(const std::string& text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Keeps empty pieces, and an empty text gives one empty piece, so callers may read element 0
// without a test. "a--b" cut at '-' gives "a", "" and "b".
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  for (;;) {
    const std::size_t next = text.find(separator, at);
    parts.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
    if (next == std::string::npos) return parts;
    at = next + 1;
  }
}

// A label that is unassigned or already destroyed is passed over, so handlers work with whatever
// part of the interface exists.
void SetText(const engine::Ref<engine::Text>& text, const std::string& value) {
  if (engine::Text* t = text.Get()) t->SetText(value);
}

// The observer is told only when the object exists, so a missing panel causes no event.
void Show(const engine::Ref<engine::GameObject>& object, bool shown) {
  if (engine::GameObject* o = object.Get()) {
    o->SetActive(shown);
    LaunchObserver::Panel(*o, shown);
  }
}

std::string FillPlaceholder(const std::string& text, const std::string& value) {
  // The texts are content: "{0}" is filled as a plain placeholder, so a stray brace in a text
  // cannot fail the dialog.
  std::string result = text;
  // The search resumes behind the inserted value, so a value that itself contains "{0}" is not
  // filled again and the loop ends.
  for (std::size_t at = result.find("{0}"); at != std::string::npos; at = result.find("{0}", at + value.size())) {
    result.replace(at, 3, value);
  }
  return result;
}

// A borrowed pointer that may be null. It is fetched afresh in each method and not kept, since
// loading the configuration again may replace the record.
const ClientConfig* Remote() { return AppConfigManager::GetClientConfig().get(); }

std::string Bool01(bool value) { return value ? "1" : "0"; }

}  // namespace

// ---- the start

void DefaultStartup::Start() {
  EnsureRegistered();
  StartCoroutine(StartTask());
}

engine::Task DefaultStartup::StartTask() {
  // This value skips the whole chain: no SDK subscription, no configuration and no update,
  // straight to the game.
  if (LuaLauncher::ChangeAccountType == 2) {
    EnterGameScene();
    co_return;
  }
  // The event outlives the launcher: the handler holds it weakly and the launcher removes it.
  m_sdkSubscription.token = SDKProxyManager::onMsgFromSDKProxy.Add([self = engine::Ref<DefaultStartup>(this)](
                                                                      const std::string& message) {
    DefaultStartup* launcher = self.Get();
    if (launcher == nullptr) return;
    try {
      launcher->OnMsgFromSDKProxy(message);
    } catch (const std::exception& e) {
      // The edge of the SDK's answers: a stalled launch says why here.
      Logger::LogError(std::string(kTag) + "OnMsgFromSDKProxy failed: " + e.what());
    }
  });

  const AppConfig* config = AppConfig::Instance();
  if (config == nullptr) {
    Logger::LogError(std::string(kTag) + "no app configuration, the launch cannot go on");
    co_return;
  }

  const std::string permissions = SDKProxyManager::Get("HasRequisiteSelfPermissions");
  // "0" and an empty answer both count as nothing to ask for. Any other answer sends the request
  // and waits, and OnMsgFromSDKProxy then either sets the flag or quits the application.
  if (permissions == "0" || permissions.empty()) {
    permissionCheckDone = true;
  } else {
    Logger::Log(std::string(kTag) + ProxyEvent::SDK_CHECK_REQUISITE_PERMISSIONS);
    SDKProxyManager::Send(ProxyEvent::SDK_CHECK_REQUISITE_PERMISSIONS, EmptyEventData{});
    while (!permissionCheckDone) co_await engine::WaitForNextFrame();
  }

  // The wait ends when an OBB message reports "100" percent. The package path is asked for only
  // after that.
  if (config->UseOBB) {
    Logger::Log(std::string(kTag) + ProxyEvent::SDK_CHECK_OBB);
    SDKProxyManager::Send(ProxyEvent::SDK_CHECK_OBB, EmptyEventData{});
    while (!obbCheckDone) co_await engine::WaitForNextFrame();
    Logger::Log(std::string(kTag) + "WaitForCheckOBB done!");
    ResourceManager::SetPackagePath(SDKProxyManager::Get("ObbPath"));
  }

  // The order matters: the paths are built by AppConfigManager after its own initialisation, and
  // all of them are assigned before UpdateManager is initialised.
  AppConfigManager::Initialize();
  UpdateManager::Locale = config->PatchLocale;
  UpdateManager::HomePath = AppConfigManager::BuildPatchesCacheHomePath();
  UpdateManager::CacheJsonPath = AppConfigManager::BuildPatchesCacheCacheJsonPath();
  UpdateManager::AppVersionDir = AppConfigManager::BuildPatchesCacheAppVersionHomePath();
  UpdateManager::LocaleDir = AppConfigManager::BuildPatchesCacheLocaleHomePath();
  UpdateManager::PatchesJsonPath = AppConfigManager::BuildPatchesCachePatchJsonPath();
  UpdateManager::PatchesHomePath = AppConfigManager::BuildPatchesCachePathesHomePath();
  UpdateManager::MainPkgsHomePath = AppConfigManager::BuildPatchesCacheMainPkgsHomePath();
  UpdateManager::Initialize();

  // The listener is set before loading starts, so that success or failure finds this launcher and
  // the chain can go on.
  AppConfigManager::ClientListener = this;
  AppConfigManager::m_sChannelCode = SDKProxyManager::Get("ChannelCode");
  AppConfigManager::LoadRemoteClientConfig();

  // A task of its own, so the splash closes after five frames however long the configuration
  // takes.
  StartCoroutine(SplashTask());
}

engine::Task DefaultStartup::SplashTask() {
  for (int frame = 0; frame < 5; ++frame) co_await engine::WaitForNextFrame();
  CloseSplash();
}

void DefaultStartup::CloseSplash() {
  Logger::Log(std::string(kTag) + "CloseSplash");
  SDKProxyManager::Send(ProxyEvent::SDK_CLOSE_SPLASH, EmptyEventData{});
}

// Runs once the remote configuration has arrived and again for each retry from the error dialog.
// The language is sent ahead of the init message, and the SDK's answer continues the launch in
// OnMsgFromSDKProxy.
void DefaultStartup::InitSDK() {
  Step(StartupContants::before_init_sdk);
  const AppConfig* config = AppConfig::Instance();
  SDKSetLanguageEventData language;
  language.language = config != nullptr ? config->GetSdkLanguageLogogram() : std::string();
  SDKProxyManager::Send(ProxyEvent::SDK_SET_LANGUAGE, language);

  SDKInitEventData init;
  init.is_use_https = Bool01(AppConfigManager::IsUseHttps());
  init.is_in_sh_state = Bool01(AppConfigManager::GetIsInReviewState());
  init.is_use_sh_url = Bool01(AppConfigManager::GetIsUseReviewUrl());
  init.isMainLand = Bool01(AppConfigManager::GetIsMainLand());
  init.is_preStatus = Bool01(AppConfigManager::IsPreStatus());
  init.is_showInitView = "1";
  // Without a remote record these two fields are simply left unset, and the init message still
  // goes out.
  if (const ClientConfig* remote = Remote()) {
    init.twitter_redirect_url = remote->twitter_callback_url;
    init.FBPermissions = remote->fb_permissions;
  }
  SDKProxyManager::Send(ProxyEvent::SDK_INIT, init);
}

void DefaultStartup::RetryInitSDK() {
  Show(sdkInitErrorDialog, false);
  InitSDK();
}

// Reads update_range as "lowest allowed-latest", taking a positive CheckVersion to mean that its
// first argument is higher. With "1.2.0-1.5.0", version 1.1.0 must update, 1.3.0 may update and
// 1.5.0 does neither.
DefaultStartup::UpdateType DefaultStartup::CheckUpdateVersion() {
  const ClientConfig* remote = Remote();
  const std::string range = remote != nullptr ? remote->update_range : std::string();
  const std::vector<std::string> parts = Split(range, '-');
  // A range without a dash, an empty one included, splits into a single part and counts as no
  // update. Parts after the second are ignored.
  if (parts.size() < 2) {
    Logger::LogWarning(std::string(kTag) + "update_range format error, skip update check");
    return UpdateType::None;
  }
  const std::string& version = engine::Application::Version();
  try {
    // The lower bound is tested first, since a version below it is normally below the upper bound
    // too and would otherwise be offered only the optional update.
    if (AppConfigManager::CheckVersion(parts[0], version) > 0) return UpdateType::Force;
    if (AppConfigManager::CheckVersion(parts[1], version) > 0) return UpdateType::Optional;
  } catch (const std::exception& e) {
    // Raised on with the value, so the log of the stalled launch names what the server sent.
    throw engine::FormatException("update_range \"" + range + "\": " + e.what());
  }
  return UpdateType::None;
}

// Either dialog ends the method without starting the resource update, so the launch stays here.
// Only a current version, or a configuration with UseAppUpdate off, goes on.
void DefaultStartup::CheckBuiltinAppUpdate() {
  Step(StartupContants::before_app_update);
  const AppConfig* config = AppConfig::Instance();
  if (config != nullptr && config->UseAppUpdate) {
    const UpdateType type = CheckUpdateVersion();
    if (type == UpdateType::Optional) {
      Show(appUpdateOptionalDialog, true);
      return;
    }
    if (type == UpdateType::Force) {
      Show(appUpdateForceDialog, true);
      return;
    }
  }
  CheckResUpdate();
}

void DefaultStartup::OpenURLForUpdate() {
  const ClientConfig* remote = Remote();
  const AppConfig* config = AppConfig::Instance();
  // The parts are joined as they stand: a base of "base/" with language "en" gives
  // "base/share_en.html". The base has to bring its own slash.
  engine::Application::OpenURL((remote != nullptr ? remote->app_download_url : std::string()) + "share_" +
                               (config != nullptr ? config->GetLanugageLogogram() : std::string()) + ".html");
}

void DefaultStartup::SkipAppUpdate() { engine::Application::Quit(); }
void DefaultStartup::Exit() { engine::Application::Quit(); }

// Every way through leads to the server list: directly when updates are off or no CDN is listed,
// otherwise through the update's callbacks.
void DefaultStartup::CheckResUpdate() {
  Step(StartupContants::before_res_update);
  const AppConfig* config = AppConfig::Instance();
  if (config == nullptr || !config->UseResUpdate) {
    ServerlistUpdate();
    return;
  }
  // A true result guarantees that the remote record exists and its cdn_list is not empty, which
  // the unchecked uses of remote below rely on. It also means that currentCDN has been chosen.
  if (!BuildCDNDialog()) {
    Show(resUpdateCdn, false);
    ServerlistUpdate();
    return;
  }
  const ClientConfig* remote = Remote();
  std::vector<std::string> domains;
  for (const std::string& entry : Split(remote->cdn_list, ',')) {
    const std::vector<std::string> parts = Split(entry, '$');
    // An entry without '$' still adds a domain, built from an empty text, so the positions match
    // those of the nodes in the dialog.
    domains.push_back(AppConfigManager::FixProtocol(parts.size() > 1 ? parts[1] : std::string()));
  }
  UpdateManager::Domains = std::move(domains);
  UpdateManager::CDNVersion = remote->res_version;
  // Two sources are set here: PatchesUrl follows the current domain, while ResCDNUrl follows the
  // node picked in the dialog. All these fields and the listener are in place before StartUpdate.
  UpdateManager::PatchesUrl = AppConfigManager::FixProtocol(AppConfigManager::GetCurDomain());
  UpdateManager::ResCDNUrl = AppConfigManager::FixProtocol(currentCDN);
  UpdateManager::ResPath = remote->res_path;
  UpdateManager::UpdateListener = this;
  UpdateManager::StartUpdate();
}

// Picks a node at random and, where the interface has a template and a toggle group, adds one
// toggle per node. The pick works without the interface as well.
bool DefaultStartup::BuildCDNDialog() {
  const ClientConfig* remote = Remote();
  if (remote == nullptr || remote->cdn_list.empty()) return false;
  const std::vector<std::string> entries = Split(remote->cdn_list, ',');
  // Split returned at least one entry, so the interval is not empty. The index must stay below the
  // entry count, because currentCDN is set only when an entry matches it.
  cdnNodeIndex = engine::Random::Range(0, static_cast<int>(entries.size()));

  engine::ToggleGroup* group = nullptr;
  if (engine::GameObject* dialog = selectNodeDialog.Get()) group = dialog->GetComponentInChildren<engine::ToggleGroup>(true);
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // label$url; an entry without '$' has no URL and is shown with an empty one.
    const std::vector<std::string> parts = Split(entries[i], '$');
    const std::string label = parts[0];
    const std::string url = parts.size() > 1 ? parts[1] : std::string();
    const bool chosen = static_cast<int>(i) == cdnNodeIndex;
    // Set before the template test below, so the choice stands even when no toggle can be made.
    if (chosen) currentCDN = url;
    engine::GameObject* templ = node.Get();
    if (templ == nullptr || group == nullptr) continue;
    engine::GameObject* entry = engine::Object::Instantiate(templ, group->GetGameObject()->GetTransform());
    engine::Toggle* toggle = entry->GetComponentInChildren<engine::Toggle>(true);
    if (toggle != nullptr) {
      // The template normally names the group itself; a copy without one joins it here.
      if (toggle->GetGroup() == nullptr) toggle->SetGroup(group);
      // Set silently and before the listener is attached, so building the list is not taken for a
      // node switch, which would stop the update.
      toggle->SetIsOnWithoutNotify(chosen);
    }
    if (engine::Text* text = entry->GetComponentInChildren<engine::Text>(true)) text->SetText(label);
    if (toggle != nullptr) {
      // The toggle may outlive the launcher, so the handler holds it weakly. The index and url are
      // captured by value, as the loop variables are gone when it runs.
      toggle->GetOnValueChanged().AddListener([self = engine::Ref<DefaultStartup>(this), i, url](bool on) {
        if (DefaultStartup* launcher = self.Get()) launcher->OnNodeToggled(i, url, on);
      });
    }
    entry->SetActive(true);
  }
  Show(resUpdateCdn, true);
  return true;
}

void DefaultStartup::OnNodeToggled(std::size_t index, const std::string& url, bool on) {
  // Choosing a node also turns the previous toggle off, which calls its handler; only the one
  // turned on counts.
  if (!on) return;
  cdnNodeIndex = static_cast<int>(index);
  currentCDN = url;
  HideSelectNodeDialog();
  // Sent with no id, url or extra text, so the report carries those of the patch in progress when
  // the node was switched.
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_line_switch);
  // The new address is set before the stop, because OnUpdateStop starts the update again and must
  // find it there.
  UpdateManager::ResCDNUrl = AppConfigManager::FixProtocol(currentCDN);
  UpdateManager::StopUpdate();
}

void DefaultStartup::ShowSelectNodeDialog() {
  Show(selectNodeDialog, true);
  Show(updateErrorDialog, false);
}

void DefaultStartup::HideSelectNodeDialog() { Show(selectNodeDialog, false); }

// All branches of the resource update meet here. Each of the three outcomes of the download ends
// in UpdateServerlistComplete.
void DefaultStartup::ServerlistUpdate() {
  Step(StartupContants::before_serverlist_update);
  ServerlistManager::Initialize();
  const ClientConfig* remote = Remote();
  ServerlistManager::RemoteUrl = AppConfigManager::FixProtocol(AppConfigManager::GetCurDomain());
  const std::string group = remote != nullptr ? remote->serverlist_group : std::string();
  // A configuration that names no group falls back to the channel code read from the SDK in
  // StartTask.
  ServerlistManager::Group = group.empty() ? AppConfigManager::m_sChannelCode : group;
  ServerlistManager::Version = remote != nullptr ? remote->server_list_version : std::string();
  ServerlistManager::LocalPath = AppConfigManager::BuildLocalServerlistZipPath();
  // The listener and the values above are set before the request, so that an early answer has
  // somewhere to go.
  ServerlistManager::ServerlistListener = this;
  ServerlistManager::UpdateServerlist();
}

// A failed download ends here too, so a missing server list does not hold up the launch. The path
// is mounted before the manager is shut down.
void DefaultStartup::UpdateServerlistComplete() {
  ServerlistManager::MountPath();
  ServerlistManager::Deinitialize();
  Step(StartupContants::wait_for_login_gui);
  EnterGameScene();
}

void DefaultStartup::EnterGameScene() {
  if (m_isEnterGame) return;
  m_isEnterGame = true;
  // On a later entry in the same process the framework already exists, so the launcher only
  // initialises LuaLauncher and resets its ready state instead of loading the scene.
  if (!m_firstEnterGame) {
    LuaLauncher::Initialize();
    LuaLauncher::GameReadyReset();
    return;
  }
  // The path is assigned first so that it is in place when the framework starts.
  LuaManager::defaultLuaPath = defaultLuaPath;
  LuaManager::InitLuaFramework();
  loadLevelOperation = ResourceManager::LoadLevelAsync(startScene, false);
  m_firstEnterGame = false;
}

void DefaultStartup::OnDestroy() {
  AppConfigManager::Deinitialize();
  UpdateManager::Deinitialize();
  ServerlistManager::Deinitialize();
  // A zero token means nothing was subscribed, as when StartTask took the short way into the game.
  // Clearing it afterwards prevents a second removal.
  if (m_sdkSubscription.token != 0) SDKProxyManager::onMsgFromSDKProxy.Remove(m_sdkSubscription.token);
  m_sdkSubscription.token = 0;
  // m_firstEnterGame is left alone, so the next launcher takes the short branch of EnterGameScene.
  m_isEnterGame = false;
}

// ---- the SDK's answers

void DefaultStartup::OnMsgFromSDKProxy(const std::string& str) {
  engine::Log::Info("~~~~~~~~~~~~~~~~~~~~~~~~~~~OnMsgFromSDKProxy " + SecretMasker::Mask(str));
  // A text that cannot be read throws from here, and the handler installed by StartTask logs it.
  const auto message = engine::JsonUtility::FromJson<ProxyEventObject<SDKCommonResult>>(str);
  const std::string& event = message.eventName;
  const SDKCommonResult& data = message.eventData;
  if (event == ProxyEvent::SDK_INIT) {
    if (data.code == ProxyEvent::CODE_SUCCESS) {
      // The step that moves the launch from the SDK stage to the version check.
      CheckBuiltinAppUpdate();
      LuaLauncher::ChangeAccountType = 0;
    } else if (sdkInitErrorDialog && sdkInitErrorMsg && SDKProxyManager::Get("IsSimpleSDK") == "1") {
      // A message that is no launcher text key is shown as it came, rather than stopping here.
      const auto& texts = StartupLanguageManager::Table();
      SetText(sdkInitErrorMsg, texts.contains(data.msg) ? StartupLanguageManager::GetText(data.msg) : data.msg);
      Show(sdkInitErrorDialog, true);
    }
  } else if (event == ProxyEvent::SDK_LOGOUT) {
    LuaLauncher::ChangeAccount();
  } else if (event == ProxyEvent::SDK_CHECK_REQUISITE_PERMISSIONS) {
    if (data.code == ProxyEvent::CODE_SUCCESS) {
      permissionCheckDone = true;
    } else {
      // A refused permission ends the application, so the wait in StartTask never has to handle
      // refusal.
      engine::Application::Quit();
    }
  } else if (event == ProxyEvent::SDK_CHECK_OBB) {
    OnOBBDownloadProgress(data.obj.currentSize, data.obj.totalSize, data.obj.speed);
    // Compared as text, so only exactly "100" ends the OBB wait. The sizes and the speed serve the
    // log line alone.
    if (data.obj.percent == "100") obbCheckDone = true;
  }
}

void DefaultStartup::OnOBBDownloadProgress(const std::string& curBytesStr, const std::string& totalBytesStr,
                                           const std::string& speedStr) {
  const auto current = ParseInt64(curBytesStr);
  const auto total = ParseInt64(totalBytesStr);
  // All three texts must be numbers for the line to be logged, although the speed is not printed.
  // Sizes "50" and "200" log a progress of 0.25.
  if (!current || !total || !ParseInt64(speedStr)) return;
  engine::Log::Info("progress:" + FloatToString(static_cast<float>(*current) / static_cast<float>(*total)));
}

// ---- the client configuration

void DefaultStartup::OnLoadRemoteAppCfgFailed(const std::string& /*errorInfo*/) { Show(remoteConfigErrorDialog, true); }
void DefaultStartup::OnLoadRemoteAppCfgSuccess() { InitSDK(); }

void DefaultStartup::OnShowBulletin() {
  // Without a script environment there is nobody to open the bulletin, and the call does nothing.
  if (LuaEnvEx* env = LuaManager::GetLuaEnv()) env->DoString("LibEntrance.OpenBulletin()", "chunk");
}

void DefaultStartup::OnShowBulletinEnd() {
  if (LuaEnvEx* env = LuaManager::GetLuaEnv()) env->DoString("LibEntrance.CloseBulletin()", "chunk");
}

void DefaultStartup::RetryRemoteClientConfig() {
  // The dialog is hidden before the new attempt, so that a failure reported at once can show it
  // again.
  Show(remoteConfigErrorDialog, false);
  AppConfigManager::LoadRemoteClientConfig();
}

// ---- the update

void DefaultStartup::OnCheckPatches() { Step(StartupContants::update_check_patches); }

void DefaultStartup::OnCheckPatchesError(const std::string& error) {
  SetText(updateErrorText, StartupLanguageManager::GetText(checkPatchesErrorString));
  // Nothing starts the next stage from here; the launch waits for RetryUpdate, ResetAndRetryUpdate
  // or a node switch.
  Show(updateErrorDialog, true);
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_check_failed,
              std::nullopt, std::nullopt, "CheckPatchesError:" + error);
  Step(StartupContants::update_check_patches_error);
}

void DefaultStartup::OnUpdateLocalResVersion(std::int32_t version) {
  engine::PlayerPrefs::SetInt("LocalResVersion", version);
  SetText(curVersionText, StartupLanguageManager::GetText(currentVersionString) + engine::Application::Version() + "." +
                              std::to_string(version));
}

void DefaultStartup::OnUpdateMaxResVersion(std::int32_t version) {
  engine::PlayerPrefs::SetInt("MaxResVersion", version);
  SetText(maxVersionText, StartupLanguageManager::GetText(latestVersionString) + engine::Application::Version() + "." +
                              std::to_string(version));
}

// The task gets a handle rather than this, since it can still be waiting when the launcher is
// destroyed.
engine::Task DefaultStartup::OnShouldStartDownload(std::int64_t totalBytes) {
  return AskForDownload(engine::Ref<DefaultStartup>(this), totalBytes);
}

// Runs on the update's object, not the launcher's, so it follows the launcher by its handle and
// ends when the launcher is gone.
engine::Task DefaultStartup::AskForDownload(engine::Ref<DefaultStartup> self, std::int64_t totalBytes) {
  const std::int64_t notifySize = AppConfigManager::GetResNotifySize();
  // Asks only when the total is larger than a positive threshold. With a threshold of 10 MB, a 20
  // MB update asks, while one of 10 MB or less starts at once, as does any size with a threshold
  // of zero.
  if (notifySize <= 0 || notifySize >= totalBytes) co_return;
  // This pointer is used only up to the wait below; afterwards the object may be gone, so the
  // condition looks it up again each time.
  DefaultStartup* launcher = self.Get();
  if (launcher == nullptr) co_return;
  SetText(launcher->shouldDownloadText,
          FillPlaceholder(StartupLanguageManager::GetText(launcher->shouldDownloadString), FormatSize(totalBytes)));
  Show(launcher->shouldDownloadDialog, true);
  // Ends on consent or when the launcher disappears. Without the second condition the update's
  // task would wait for ever on a dialog that no longer exists.
  co_await engine::WaitUntil([self] {
    const DefaultStartup* l = self.Get();
    return l == nullptr || l->shouldStartDownload;
  });
}

void DefaultStartup::OnNoPatch() {
  Step(StartupContants::update_no_patch);
  ServerlistUpdate();
}

void DefaultStartup::OnPatchDownloadStart(const std::string& patch, const std::string& url) {
  Show(resUpdate, true);
  // The flag covers repeated starts within one launcher; the attribution collection's stored mark
  // covers later launches.
  if (!af_patch_report) {
    AttributionEvent(GameAFExceptionContants::type_event_1);
    af_patch_report = true;
  }
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_download_start,
              patch, url);
}

void DefaultStartup::OnPatchDownloadFromBreakPoint(const std::string& patch, std::int64_t startBytes) {
  // The id is replaced but the url is left as the last started download set it; the resume
  // position goes into the extra text, as in "StartBytes:4096".
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_breakpoint_start,
              patch, std::nullopt, "StartBytes:" + std::to_string(startBytes));
  Step(StartupContants::update_breakpoint_download);
}

void DefaultStartup::OnPatchDownloadProgress(const std::string& patch, std::int64_t curBytes, std::int64_t totalBytes,
                                             std::int64_t speed) {
  UpdateResDownloadProgress(PatchCollectionContants::type_event_patch, patch, curBytes, totalBytes, speed);
}

void DefaultStartup::OnPatchDownloadError(const std::string& patch, UpdateError error, const std::string& errorDesc) {
  // The launcher's texts distinguish two causes, and any other error value falls back to the
  // general download message.
  const std::string& key = error == UpdateError::NetworkError     ? networkErrorString
                           : error == UpdateError::FileWriteError ? fileWriteErrorString
                                                                  : downloadErrorString;
  SetText(updateErrorText, StartupLanguageManager::GetText(key));
  Show(updateErrorDialog, true);
  // The player sees the translated text, while the report gets the error's name and its
  // description.
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_download_failed,
              patch, std::nullopt, std::string(UpdateErrorName(error)) + " " + errorDesc);
  Step(StartupContants::update_download_error);
}

void DefaultStartup::OnPatchDownloadFinish(const std::string& patch, std::uint32_t size) {
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_download_finsh,
              patch, std::nullopt, std::to_string(size));
  Step(StartupContants::update_download_success);
}

void DefaultStartup::OnPatchCrcInvalid(const std::string& patch, std::uint32_t crc) {
  SetText(updateErrorText, FillPlaceholder(StartupLanguageManager::GetText(crcInvalidString), patch));
  Show(updateErrorDialog, true);
  // The same state as a failed patch check in OnCheckPatchesError; the prefix of the extra text
  // tells the two apart.
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_check_failed,
              patch, std::nullopt, "PatchCrcInvalid:" + std::to_string(crc));
  Step(StartupContants::update_check_crc_invalid);
}

void DefaultStartup::OnPatchCrcFinish(const std::string& patch) {
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_check_success,
              patch);
  Step(StartupContants::update_check_crc_valid);
}

void DefaultStartup::OnPatchUpdateSuccess(const std::vector<ResPkgPtr>& pathes) {
  // Kept before mounting, so the static list also includes packages that are skipped or fail to
  // mount below.
  respkgs = pathes;
  Step(StartupContants::update_success);
  // A copy: a reaction below may start another update, which replaces the list.
  const std::vector<ResPkgPtr> list = respkgs;
  for (const ResPkgPtr& package : list) {
    if (package == nullptr || !package->IsEnginePatch()) continue;
    // The run-time type decides the report's type: 2 for a MainPkg and 1 for any other package.
    const int type = dynamic_cast<const MainPkg*>(package.get()) != nullptr ? PatchCollectionContants::type_event_main_pkg
                                                                            : PatchCollectionContants::type_event_patch;
    // Filled directly rather than through PatchReport because the report is sent only in some
    // branches. Url and extra text are emptied so that nothing from the last download clings to a
    // mount report.
    PatchCollection& report = *CollectionManager::GetPatchCollection();
    report.EventType = type;
    report.PatchId = package->Name;
    report.PatchUrl.clear();
    report.ExtraParam.clear();
    // A package that fails to mount is logged and reported, and the loop goes on, so the others
    // are still mounted and the launch continues.
    if (!ResourceManager::Mount(package->Path, 0, 0, "")) {
      Logger::LogError(std::string(kTag) + "Mount patch failed:" + package->Name);
      Step(StartupContants::update_mount_patch_failed);
      report.Report(PatchCollectionContants::patch_mount_failed);
      continue;
    }
    // Packages that were already there are mounted at every launch, but only new ones are
    // reported.
    if (package->IsNew) report.Report(PatchCollectionContants::patch_mount_success);
  }
  // One closing report on top of those for the packages. It names no id, so it carries the last
  // one set.
  if (patch_finish_report) {
    PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_mount_success);
  }
  AttributionEvent(GameAFExceptionContants::type_event_2);
  ServerlistUpdate();
}

// A stop is treated as a restart: switching the node sets a new address and stops the update, and
// this handler begins again with it.
void DefaultStartup::OnUpdateStop() {
  Step(StartupContants::update_stop);
  UpdateManager::StartUpdate();
}

void DefaultStartup::RetryUpdate() {
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_download_retry);
  Step(StartupContants::update_restart_download_patch);
  Show(updateErrorDialog, false);
  UpdateManager::StartUpdate();
}

// Differs from RetryUpdate only in calling UpdateManager::Reset before the new start.
void DefaultStartup::ResetAndRetryUpdate() {
  PatchReport(PatchCollectionContants::type_event_patch, PatchCollectionContants::patch_download_retry);
  Step(StartupContants::update_restart_download_patch);
  Show(updateErrorDialog, false);
  UpdateManager::Reset();
  UpdateManager::StartUpdate();
}

// ---- the main packages

void DefaultStartup::OnMainPkgDownloadStart(const std::string& pkg) {
  if (!af_patch_report) {
    AttributionEvent(GameAFExceptionContants::type_event_1);
    af_patch_report = true;
  }
  Show(resUpdate, true);
  // No url is given for a main package, so the report repeats the one already in the collection.
  PatchReport(PatchCollectionContants::type_event_main_pkg, PatchCollectionContants::patch_download_start,
              pkg);
}

void DefaultStartup::OnMainPkgDownloadProgress(const std::string& pkg, std::int64_t curBytes, std::int64_t totalBytes,
                                               std::int64_t speed) {
  UpdateResDownloadProgress(PatchCollectionContants::type_event_main_pkg, pkg, curBytes, totalBytes, speed);
}

void DefaultStartup::OnMainPkgDownloadError(const std::string& pkg, SegmentedDownloader::ErrorType type,
                                            std::int64_t /*code*/, const std::string& error) {
  // Only reported: unlike a patch error, a main package error opens no dialog here.
  PatchReport(PatchCollectionContants::type_event_main_pkg, PatchCollectionContants::patch_download_failed,
              pkg, std::nullopt, std::string(DownloadErrorName(type)) + " " + error);
  Step(StartupContants::update_download_error);
}

void DefaultStartup::OnMainPkgDownloadFinish(const std::string& pkg, std::uint32_t size) {
  PatchReport(PatchCollectionContants::type_event_main_pkg, PatchCollectionContants::patch_download_finsh,
              pkg, std::nullopt, std::to_string(size));
  Step(StartupContants::update_download_success);
}

// ---- progress

void DefaultStartup::UpdateResDownloadProgress(int type, const std::string& patch, std::int64_t curBytes,
                                               std::int64_t totalBytes, std::int64_t speed) {
  // Both sides are converted first, as dividing the integers would give 0 until the very end.
  const float fraction = static_cast<float>(curBytes) / static_cast<float>(totalBytes);
  if (engine::Scrollbar* bar = progressBar.Get()) bar->SetSize(fraction);
  // The percent format takes the fraction itself, whereas the report below multiplies it by 100.
  SetText(progressText, StringFormat("{0:P}", fraction));
  SetText(patchText, patch);
  SetText(sizeText, FormatSize(curBytes) + "/" + FormatSize(totalBytes));
  SetText(speedText, FormatSize(speed) + "/s");
  LaunchObserver::Progress(type, patch, curBytes, totalBytes, speed);

  const float now = static_cast<float>(engine::Time::RealtimeSinceStartup());
  // Everything above runs on each call, while the report and the step below are held back: after a
  // report at 100 seconds, a call at 130 is silent and one at 161 reports again. The timer is
  // shared by patches and main packages.
  if (now - resProgressReportTimer < kProgressReportSeconds) return;
  resProgressReportTimer = now;
  // The extra text is speed in KB/s, percent, KB done and KB in total. 204800 bytes per second
  // with 524288 of 2097152 bytes done gives 200, 25, 512 and 2048, each with two decimals.
  PatchReport(type, PatchCollectionContants::patch_download_status,
              patch, std::nullopt,
              StringFormat("{0:F2}:{1:F2}:{2:F2}:{3:F2}", static_cast<double>(speed) / 1024.0,
                                     static_cast<double>(fraction) * 100.0, static_cast<double>(curBytes) / 1024.0,
                                     static_cast<double>(totalBytes) / 1024.0));
  Step(StartupContants::update_download_patch);
}

// The limits are strict: 2621440 bytes become 2.50MB, but exactly 1048576 is still shown in KB and
// exactly 1024 in bytes.
std::string DefaultStartup::FormatSize(std::int64_t size) {
  // Fractions of the unit are kept ("2.50MB"), which the two decimals of "{0:N}" are there for.
  if (size > 1048576) return StringFormat("{0:N}MB", static_cast<double>(size) / 1048576.0);
  if (size > 1024) return StringFormat("{0:N}KB", static_cast<double>(size) / 1024.0);
  return StringFormat("{0:N}B", size);
}

// ---- the server list

void DefaultStartup::OnDownloadServerlistSuccess() {
  // Set only here, so after a failure or an unchanged list the flag keeps its earlier value.
  AppConfigManager::m_bServerListUpdateSuccess = true;
  Step(StartupContants::update_serverlist_success);
  UpdateServerlistComplete();
}

void DefaultStartup::OnDownloadServerlistFailed(const std::string& /*errorInfo*/) {
  Step(StartupContants::update_serverlist_error);
  UpdateServerlistComplete();
}

void DefaultStartup::OnDownloadServerlistNoUpdate() {
  Step(StartupContants::update_no_serverlist);
  UpdateServerlistComplete();
}

// ---- the bulletin web view

void DefaultStartup::OnEnable() { StartCoroutine(FollowWebView()); }

// Checks the web view's position once a frame and recomputes its insets only when it has moved,
// since the native page does not follow the transform by itself.
engine::Task DefaultStartup::FollowWebView() {
  native::webview::PageView* view = webview.Get();
  if (view == nullptr) co_return;
  engine::Vector3 remembered = view->GetTransform()->GetPosition();
  for (;;) {
    co_await engine::WaitForNextFrame();
    // Looked up again after each wait because the view can be destroyed in between; the task then
    // ends.
    view = webview.Get();
    if (view == nullptr) co_return;
    const engine::Vector3 now = view->GetTransform()->GetPosition();
    if (now != remembered) {
      UpdateWebViewInsets();
      remembered = now;
    }
  }
}

// Projects the view's rectangle to the screen, takes its bounding box and hands the distances from
// the four screen edges to the page.
void DefaultStartup::UpdateWebViewInsets() {
  native::webview::PageView* view = webview.Get();
  if (view == nullptr) return;
  const auto* rect = dynamic_cast<const engine::RectTransform*>(view->GetTransform());
  if (rect == nullptr) return;
  engine::Vector3 corners[4];
  rect->GetWorldCorners(corners);
  // The camera comes from the root canvas of the version label; if the label or a canvas is
  // missing it stays null and is passed on as such.
  const engine::Camera* camera = nullptr;
  if (engine::Text* text = maxVersionText.Get()) {
    if (engine::Canvas* canvas = text->GetGameObject()->GetComponentInParent<engine::Canvas>()) {
      if (engine::Canvas* top = canvas->GetRootCanvas()) camera = top->GetWorldCamera();
    }
  }
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (int i = 0; i < 4; ++i) {
    const engine::Vector2 p = engine::RectTransformUtility::WorldToScreenPoint(camera, corners[i]);
    // The first corner seeds all four limits, so the zeros above never take part. Comparing every
    // corner keeps the box right whatever order they come in.
    minX = i == 0 ? p.x : std::min(minX, p.x);
    maxX = i == 0 ? p.x : std::max(maxX, p.x);
    minY = i == 0 ? p.y : std::min(minY, p.y);
    maxY = i == 0 ? p.y : std::max(maxY, p.y);
  }
  // The page view lies over the same screen headless, so its own size is the screen's.
  const float w = static_cast<float>(engine::Screen::GetWidth());
  const float h = static_cast<float>(engine::Screen::GetHeight());
  // Protects the divisions below from a screen without a size.
  if (w <= 0 || h <= 0) return;
  native::webview::EdgeInsets insets;
  // Screen y grows upwards, so the top inset is measured from maxY. On a 1024 by 512 screen, a box
  // from (256, 128) to (896, 448) gives top 64, left 256, bottom 128 and right 128; the casts cut
  // off fractions.
  insets.top = static_cast<int>((1 - maxY / h) * h);
  insets.left = static_cast<int>(minX / w * w);
  insets.bottom = static_cast<int>(minY / h * h);
  insets.right = static_cast<int>((1 - maxX / w) * w);
  view->SetEdgeInsets(insets);
}

void DefaultStartup::WebViewLoadComplete(native::webview::PageView& webView, bool /*success*/,
                                         const std::string& /*errorMessage*/) {
  // Shown once loading has ended, whether or not it succeeded, as the result is not examined.
  webView.Show(true, native::webview::EdgeAnimation::None, 0.4f);
}

// ---- the socket error

void DefaultStartup::ShowSocketError(const std::string& err_msg) {
  // Without the dialog the message has nowhere to go, so neither the text nor the observer is
  // touched.
  if (!socketErrorDialog) return;
  SetText(socketErrorText, err_msg);
  // Shown as every dialog is, so whoever watches the launch hears it come as well as go.
  Show(socketErrorDialog, true);
}

void DefaultStartup::SureSocketError() {
  Show(socketErrorDialog, false);
  // Set before ChangeAccount runs, so that the call already sees the new type.
  LuaLauncher::ChangeAccountType = 1;
  LuaLauncher::ChangeAccount();
}

// ---- scenes

void DefaultStartup::RemapReferences(const engine::ObjectRemap& remap) {
  // Each object reference the class holds has to be listed in this method as well as in Register;
  // one left out would not be passed to the remap. Plain values such as texts and flags need no
  // entry.
  for (engine::Ref<engine::GameObject>* ref :
       {&resUpdate, &resUpdateCdn, &appUpdateForceDialog, &appUpdateOptionalDialog, &node, &remoteConfigErrorDialog,
        &updateErrorDialog, &shouldDownloadDialog, &selectNodeDialog, &sdkInitErrorDialog, &socketErrorDialog}) {
    remap.Apply(*ref);
  }
  for (engine::Ref<engine::Text>* ref : {&sdkInitErrorMsg, &updateErrorText, &shouldDownloadText, &socketErrorText,
                                         &maxVersionText, &curVersionText, &sizeText, &progressText, &speedText,
                                         &patchText}) {
    remap.Apply(*ref);
  }
  remap.Apply(progressBar);
  remap.Apply(webview);
}

void DefaultStartup::Register() {
  EnsureRegistered();
  using D = DefaultStartup;
  // The quoted names are what a stored scene refers to, so a member can be renamed freely but its
  // quoted name must stay.
  engine::ComponentRegistry::Register<DefaultStartup>()
      .Field("resUpdate", &D::resUpdate)
      .Field("resUpdateCdn", &D::resUpdateCdn)
      .Field("appUpdateForceDialog", &D::appUpdateForceDialog)
      .Field("appUpdateOptionalDialog", &D::appUpdateOptionalDialog)
      .Field("node", &D::node)
      .Field("remoteConfigErrorDialog", &D::remoteConfigErrorDialog)
      .Field("updateErrorDialog", &D::updateErrorDialog)
      .Field("shouldDownloadDialog", &D::shouldDownloadDialog)
      .Field("selectNodeDialog", &D::selectNodeDialog)
      .Field("sdkInitErrorDialog", &D::sdkInitErrorDialog)
      .Field("socketErrorDialog", &D::socketErrorDialog)
      .Field("sdkInitErrorMsg", &D::sdkInitErrorMsg)
      .Field("updateErrorText", &D::updateErrorText)
      .Field("shouldDownloadText", &D::shouldDownloadText)
      .Field("socketErrorText", &D::socketErrorText)
      .Field("maxVersionText", &D::maxVersionText)
      .Field("curVersionText", &D::curVersionText)
      .Field("sizeText", &D::sizeText)
      .Field("progressText", &D::progressText)
      .Field("speedText", &D::speedText)
      .Field("patchText", &D::patchText)
      .Field("progressBar", &D::progressBar)
      .Field("webview", &D::webview)
      .Field("startScene", &D::startScene)
      .Field("defaultLuaPath", &D::defaultLuaPath)
      .Field("patch_finish_report", &D::patch_finish_report)
      .Field("checkPatchesErrorString", &D::checkPatchesErrorString)
      .Field("crcInvalidString", &D::crcInvalidString)
      .Field("downloadErrorString", &D::downloadErrorString)
      .Field("networkErrorString", &D::networkErrorString)
      .Field("fileWriteErrorString", &D::fileWriteErrorString)
      .Field("shouldDownloadString", &D::shouldDownloadString)
      .Field("latestVersionString", &D::latestVersionString)
      .Field("currentVersionString", &D::currentVersionString);
}

// Restores the values the statics start with, so that after a registry reset the next launcher
// goes through a complete first entry.
void DefaultStartup::ResetStatics() {
  respkgs.clear();
  m_firstEnterGame = true;
  m_isEnterGame = false;
}

}  // namespace kx
