/*
 * Builds the cache paths, rotates through the configuration domains and loads the remote client
 * configuration into one shared static record. A load travels from a named message through
 * OnMessage and StartLoadTask to a coroutine, which downloads a package, reads it under a pending
 * name and then moves it over the cached file. A failed attempt starts a new task for the next
 * domain, and the listener hears of failure after the last one. The loaded record then drives the
 * protocol, the report switches, the review check and the bulletin window. AppConfig's instance
 * has to be set before Initialize, which takes the protocol from it.
 */
#include "launch/AppConfigManager.h"

#include <charconv>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#include "core/Exceptions.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Ref.h"
#include "core/Logger.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/Date.h"
#include "engine/http/WebRequest.h"
#include "launch/AppConfig.h"
#include "launch/ClientConfig.h"
#include "launch/CollectionContants.h"
#include "launch/CollectionManager.h"
#include "launch/SafeFiles.h"
#include "resources/ResourceManager.h"
#include "vfs/PhysFS.h"
#include "vfs/PhysFSFileStream.h"

namespace kx {

// Index into AppConfig's DomainList; -1 means no domain was taken yet, so the first GetNextDomain
// lands on 0.
int AppConfigManager::m_DomainIndex = -1;
bool AppConfigManager::m_bUseSDK = false;
std::string AppConfigManager::m_sChannelCode;
// Read by FixProtocol. Initialize sets it from AppConfig, and a loaded record's open_https
// replaces that choice.
bool AppConfigManager::m_bUseHttps = false;
bool AppConfigManager::m_bServerListUpdateSuccess = false;
// Names of single folders without slashes; the Build functions below add the separators.
std::string AppConfigManager::m_sAppCacheHome = "appcache";
std::string AppConfigManager::m_sPatchCacheHome = "patches";
std::string AppConfigManager::m_sPatchCacheMainpkgsHome = "mainpkgs";
// The inner "patches" folder, inside a version's folder; m_sPatchCacheHome is the outer one that
// holds the versions.
std::string AppConfigManager::m_sPatchCachePatchesHome = "patches";
std::string AppConfigManager::m_sUserCacheHome = "usercache";
std::string AppConfigManager::m_sGameCacheHome = "gamecache";
std::string AppConfigManager::m_sCurVersion;
std::string AppConfigManager::m_sActiveCacheHome = "activecache";
bool AppConfigManager::m_canShowBulletin = false;
ListenerHandle<IClientConfigListener> AppConfigManager::ClientListener;

namespace {

// The reference lives in a function so that it exists at first use, whatever the order of static
// initialisation. That first use also hands ResetStatics to the SingletonRegistry, once per
// process.
engine::Ref<AppConfigManager>& Held() {
  static engine::Ref<AppConfigManager> held;
  static const bool registered = [] {
    SingletonRegistry::Register([] { AppConfigManager::ResetStatics(); });
    return true;
  }();
  (void)registered;
  return held;
}

// The one place the loaded record is kept. Code that calls out to a listener takes its own
// shared_ptr copy first, so a replaced record stays alive until that code is done.
std::shared_ptr<ClientConfig>& RemoteRecord() {
  static std::shared_ptr<ClientConfig> record;
  return record;
}

// Where a new configuration package waits, beside the cached one, until its record has read.
std::string PendingClientConfigPath() { return AppConfigManager::BuildUserCacheHomePath() + "clientConf.pending.pkg"; }
constexpr const char* kClientConfigFile = "clientConf.json";

// The pending package becomes the cached one: unmounted while it is replaced, mounted again in
// front either way.
void CommitClientConfigPackage() {
  // Both paths lie in the user cache folder, so the rename stays within one folder and needs no
  // copy of the data.
  const std::string cached = AppConfigManager::BuildLocalClientConfigZipPath();
  const std::string pending = PendingClientConfigPath();
  if (PhysFS::IsMounted(cached)) ResourceManager::Unmount(cached, "");
  std::error_code error;
  std::filesystem::rename(pending, cached, error);
  if (error) {
    engine::Log::Error("[AppConfigManager] cannot replace " + cached + ": " + error.message());
    // The earlier cached file is still in place here and is mounted again below; just the pending
    // one is dropped. The call reuses error, which is why the message is logged first.
    std::filesystem::remove(pending, error);
  } else {
    FlushDirectory(std::filesystem::path(cached).parent_path().string());
  }
  ResourceManager::Mount(cached, 0, 0, "");
}

// A local date-time in one of the accepted forms, as Unix milliseconds under the device's offset.
std::int64_t ParseLocalDateTime(const std::string& text) {
  static const char* const kForms[] = {"%Y-%m-%d %H:%M:%S", "%Y-%m-%dT%H:%M:%S", "%Y-%m-%d %H:%M",
                                       "%Y/%m/%d %H:%M:%S", "%Y/%m/%d %H:%M",     "%Y-%m-%d",
                                       "%Y/%m/%d"};
  // A form counts when it consumes the whole text, so "%Y-%m-%d" does not accept a text that goes
  // on with a time. tm starts from zero for each form: a failed try leaves nothing behind, and a
  // date without a time means midnight.
  for (const char* form : kForms) {
    std::tm tm{};
    const char* end = ::strptime(text.c_str(), form, &tm);
    if (end == nullptr || *end != '\0') continue;
    // timegm reads the fields as if they were UTC, and the offset then shifts the result. With an
    // offset of 480 minutes, 480 * 60000 = 28,800,000 ms are taken off, so a text saying 08:00
    // becomes 00:00 UTC.
    const std::int64_t seconds = ::timegm(&tm);
    return seconds * 1000 - std::int64_t{engine::Date::LocalOffsetMinutes()} * 60000;
  }
  throw FormatException("String '" + text + "' was not recognized as a valid DateTime.");
}

// Takes the switch as a pointer to member, so one test serves all the "0" switches. Without a
// record nothing is off: the callers, which negate this, then allow the reports and answer true
// for mainland. An empty or unknown value also counts as on.
bool IsOff(const std::string ClientConfig::*field) {
  const auto& record = RemoteRecord();
  return record && (*record).*field == "0";
}

// Points into the current AppConfig instance, so use it at once and do not keep it across a change
// of instance. Null without an instance.
const std::vector<std::string>* Domains() {
  const AppConfig* config = AppConfig::Instance();
  return config != nullptr ? &config->DomainList : nullptr;
}

// Strict: the whole text must be digits with an optional leading minus. "12a", "+1", " 1" and ""
// give FormatException, "2147483648" gives OverflowException.
std::int32_t ToInt32(const std::string& text) {
  std::int32_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  // Tested before the general check, which would otherwise report an out-of-range number as badly
  // formed.
  if (ec == std::errc::result_out_of_range) throw OverflowException("Value was either too large or too small for an Int32.");
  if (ec != std::errc() || ptr != end || text.empty()) {
    throw FormatException("Input string was not in a correct format: '" + text + "'");
  }
  return value;
}

// Gives one part more than there are dots and keeps empty parts: "1..2" becomes "1", "", "2", and
// an empty text becomes one empty part. CheckVersion relies on this when it counts parts.
std::vector<std::string> SplitDots(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
    if (dot == std::string::npos) return parts;
    start = dot + 1;
  }
}

}  // namespace

// Drops the reference without destroying the object, which is Deinitialize's work. The folder
// names keep their values.
void AppConfigManager::ResetStatics() {
  Held().Reset();
  m_DomainIndex = -1;
  m_bUseSDK = false;
  m_sChannelCode.clear();
  m_bUseHttps = false;
  m_bServerListUpdateSuccess = false;
  m_sCurVersion.clear();
  m_canShowBulletin = false;
  ClientListener = nullptr;
  RemoteRecord().reset();
}

void AppConfigManager::Register() { engine::ComponentRegistry::Register<AppConfigManager>(); }

int AppConfigManager::GetDomainCount() {
  const std::vector<std::string>* domains = Domains();
  return domains != nullptr ? static_cast<int>(domains->size()) : 0;
}

const std::shared_ptr<ClientConfig>& AppConfigManager::GetClientConfig() { return RemoteRecord(); }

// Replaces the record and nothing else: the protocol choice and the report switches follow when
// the load task or UpdateReportSwitch sets them.
void AppConfigManager::SetClientConfig(std::shared_ptr<ClientConfig> config) { RemoteRecord() = std::move(config); }

void AppConfigManager::LoadRemoteClientConfig() {
  AppConfigManager* manager = GetInstance();
  engine::MessageRouter::SendMessage(manager != nullptr ? manager->GetGameObject() : nullptr, "LoadRemoteClientCfg");
}

void AppConfigManager::ShowBulletin() {
  AppConfigManager* manager = GetInstance();
  engine::MessageRouter::SendMessage(manager != nullptr ? manager->GetGameObject() : nullptr, "DoShowBulletin");
}

// Returns true for a name it handles, even when the bulletin failed, and false for other names.
bool AppConfigManager::OnMessage(std::string_view method, const engine::MessageArgument&) {
  if (method == "LoadRemoteClientCfg") {
    StartLoadTask();
    return true;
  }
  if (method == "DoShowBulletin") {
    try {
      DoShowBulletin();
    } catch (const std::exception& e) {
      // A window the server wrote wrongly: logged with its value, so a missing bulletin says why.
      const std::shared_ptr<ClientConfig>& record = RemoteRecord();
      Logger::LogError("[AppConfigManager] DoShowBulletin failed for bulletin_date \"" +
                       (record ? record->bulletin_date : std::string()) + "\": " + e.what());
    }
    return true;
  }
  return false;
}

// Runs the load as a coroutine on the persistent object, so nothing starts before Initialize or
// after Deinitialize. The load task calls this again for the next domain, and each attempt gets
// its own request and address.
void AppConfigManager::StartLoadTask() {
  if (AppConfigManager* manager = GetInstance()) manager->StartCoroutine(manager->LoadRemoteClientConfigTask());
}

std::string AppConfigManager::BuildRemoteConfigUrl() {
  const AppConfig* config = AppConfig::Instance();
  const std::string domain = GetNextDomain();
  // The millisecond stamp makes the address differ from call to call, so a cache keyed by address
  // does not answer with an older package.
  return FixProtocol(domain + "/version/" + (config != nullptr ? config->ProductCode : std::string()) + "/client/" +
                     m_sChannelCode + "/1/clientConf.pkg?v=" + std::to_string(engine::Date::UnixMillisecondsNow()));
}

std::string AppConfigManager::BuildBulletinUrl() {
  const AppConfig* config = AppConfig::Instance();
  const std::shared_ptr<ClientConfig>& record = RemoteRecord();
  const std::string domain = record ? record->domain_dyn_conf : std::string();
  const std::string version = record ? record->version_bulletin : std::string();
  // Here v is the record's bulletin version, not the time, so the address stays the same until
  // that version changes.
  return FixProtocol(domain + "/GameConfig/" + (config != nullptr ? config->ProductCode : std::string()) +
                     "/bulletin/" + m_sChannelCode + "_" + (config != nullptr ? config->DefaultLanguage : std::string()) +
                     ".html?v=" + version);
}

std::optional<std::string> AppConfigManager::ReadRemoteClientCfgZipText(const std::string& data) {
  const std::string pending = PendingClientConfigPath();
  // Tells the handler below whether there is a mount to take away; writing the file or mounting it
  // may be what threw.
  bool mounted = false;
  try {
    engine::WriteFileAtomically(pending, data);
    // Mounted in front only for this read, which nothing else can interleave with: the main thread
    // reads the one file and takes the mount away again.
    if (!ResourceManager::Mount(pending, 0, 0, "")) return std::nullopt;
    mounted = true;
    std::optional<std::string> text;
    // The cached package can be mounted too and holds a file of the same name. Without this check,
    // a pending package lacking the file would be answered from the cached one.
    if (PhysFS::GetRealDir(kClientConfigFile) == pending) {
      PhysFSFileStream stream(kClientConfigFile, PhysFSFileMode::Read);
      std::vector<std::uint8_t> bytes(static_cast<std::size_t>(stream.Length()));
      std::size_t at = 0;
      // A read may return fewer bytes than asked for, so it repeats from where it stopped. If the
      // data ends early, the text holds just the bytes that came.
      while (at < bytes.size()) {
        const std::int32_t n = stream.Read(bytes, static_cast<std::int32_t>(at), static_cast<std::int32_t>(bytes.size() - at));
        if (n <= 0) break;
        at += static_cast<std::size_t>(n);
      }
      // Closed before the unmount, because PhysFS does not remove an archive while a file in it is
      // open.
      stream.Close();
      text = std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
    }
    ResourceManager::Unmount(pending, "");
    return text;
  } catch (const std::exception& e) {
    KX_LOGGER_EXCEPTION(e);
    if (mounted) ResourceManager::Unmount(pending, "");
    return std::nullopt;
  }
}

engine::Task AppConfigManager::LoadRemoteClientConfigTask() {
  // Building the address also moves the rotation on, so m_DomainIndex below refers to the domain
  // this attempt used.
  const std::string url = BuildRemoteConfigUrl();
  engine::Log::Info("[AppConfigManager] RemoteConfigUrl:" + url);
  engine::WebRequest request(url, "GET");
  auto body = std::make_shared<engine::DownloadHandlerBuffer>(kMaxRemoteConfigBytes);
  request.SetDownloadHandler(body);
  request.SetTimeout(kRemoteConfigTimeoutSeconds);
  CollectionManager::GetStartupCollection()->Report(StartupContants::send_w001);
  co_await request.Send();

  // With three domains the indices run 0, 1, 2, and 2 + 1 >= 3 marks the last. With no domains the
  // index is 0 and 1 >= 0 holds, so the retries end after one attempt.
  const bool lastDomain = m_DomainIndex + 1 >= GetDomainCount();
  if (request.GetResult() != engine::WebRequest::Result::Success) {
    const auto& report = CollectionManager::GetExceptionCollection();
    report->ErrorUrl = "GET:" + url;
    report->ErrorCode = std::to_string(request.ResponseCode());
    report->ErrorInfo = request.Error();
    report->Report();
    // A failure before the last domain is reported to the collection but not to the listener,
    // which gets one final answer.
    if (!lastDomain) {
      StartLoadTask();
    } else if (ClientListener != nullptr) {
      ClientListener->OnLoadRemoteAppCfgFailed(request.Error());
    }
    co_return;
  }

  CollectionManager::GetStartupCollection()->Report(StartupContants::receive_w001);
  if (const std::optional<std::string> text = ReadRemoteClientCfgZipText(body->Text())) {
    RemoteRecord() = ClientConfig::FromJson(*text);
    // The record is tested before the commit, so a package whose JSON gives no record leaves the
    // cached file alone.
    if (RemoteRecord()) CommitClientConfigPackage();
  }
  std::error_code ignored;
  // After a commit the rename has already moved the file and there is nothing to remove; otherwise
  // this clears the rejected package. A failure here does not affect the result.
  std::filesystem::remove(PendingClientConfigPath(), ignored);

  if (const std::shared_ptr<ClientConfig> record = RemoteRecord()) {
    // From here on FixProtocol follows the server's choice; any value but "1" means plain http.
    m_bUseHttps = record->open_https == "1";
    CollectionManager::GetStartupCollection()->Report(StartupContants::parse_w001_success);
    // The new switches are set before the listener runs, so reports made from its callback already
    // obey them. The report just above still went out under the earlier switches.
    UpdateReportSwitch();
    if (ClientListener != nullptr) ClientListener->OnLoadRemoteAppCfgSuccess();
    co_return;
  }
  if (!lastDomain) {
    StartLoadTask();
  } else if (ClientListener != nullptr) {
    ClientListener->OnLoadRemoteAppCfgFailed("Client Config invalid");
  }
}

// Copies the record's switches into the four collections. They do not follow the record by
// themselves, so call this after changing it.
void AppConfigManager::UpdateReportSwitch() {
  CollectionManager::GetStartupCollection()->SetSwitch(GetIsAllowReportStart());
  CollectionManager::GetPatchCollection()->SetSwitch(GetIsAllowReportPatch());
  CollectionManager::GetExceptionCollection()->SetSwitch(GetIsAllowReportException());
  CollectionManager::GetPageEventCollection()->SetSwitch(GetIsAllowReportPageEvent());
}

std::int64_t AppConfigManager::GetResNotifySize() {
  const auto& record = RemoteRecord();
  if (!record) return -1;
  const std::string& text = record->res_notify_size;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Accepts a plain number and nothing after it: "2048" gives 2,097,152 bytes, "2048K" gives -1.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return -1;
  // Widened before multiplying, since 2,097,152 * 1024 is already 2^31, one more than a 32-bit int
  // holds.
  return std::int64_t{value} * 1024;
}

bool AppConfigManager::GetIsAllowReportStart() { return !IsOff(&ClientConfig::report_start); }
bool AppConfigManager::GetIsAllowReportPatch() { return !IsOff(&ClientConfig::report_patch); }
bool AppConfigManager::GetIsAllowReportException() { return !IsOff(&ClientConfig::report_exception); }
bool AppConfigManager::GetIsAllowReportPageEvent() { return !IsOff(&ClientConfig::report_page_event); }
bool AppConfigManager::GetIsMainLand() { return !IsOff(&ClientConfig::mainland_status); }

// This flag and the review ones need an explicit "1", unlike the "0" switches above, so a missing
// record or an empty value means no.
bool AppConfigManager::IsPreStatus() {
  const auto& record = RemoteRecord();
  return record && record->pre_status == "1";
}

bool AppConfigManager::GetIsUseReviewUrl() {
  const auto& record = RemoteRecord();
  return record && record->review_open_state == "1";
}

// True when the running version is the one under review and that one is newer than app_version.
// With review_version 1.3.0 and app_version 1.2.0, a running 1.3.0 is in review and a running
// 1.2.0 is not. A malformed number in a three-part version throws from CheckVersion.
bool AppConfigManager::GetIsInReviewState() {
  const auto& record = RemoteRecord();
  return record && record->review_status == "1" && CheckVersion(record->review_version, record->app_version) > 0 &&
         CheckVersion(record->review_version, engine::Application::Version()) == 0;
}

void AppConfigManager::DoShowBulletin() {
  // Ends the bulletin step without showing anything; the listener is still told, so a start-up
  // waiting for OnShowBulletinEnd can go on.
  const auto close = [] {
    if (ClientListener != nullptr) ClientListener->OnShowBulletinEnd();
    m_canShowBulletin = false;
  };
  if (GetIsInReviewState()) {
    engine::Log::Info("Inreview, skip bulletin");
    close();
    return;
  }
  CollectionManager::GetStartupCollection()->Report(StartupContants::before_show_bulletin);
  const std::shared_ptr<ClientConfig> record = RemoteRecord();
  const std::string window = record ? record->bulletin_date : std::string();
  const std::size_t split = window.find('_');
  // The window is "start_end" with exactly one underscore. An empty value, none or a second one
  // means there is no bulletin, not an error.
  if (window.empty() || split == std::string::npos || window.find('_', split + 1) != std::string::npos) {
    close();
    return;
  }
  const std::int64_t start = ParseLocalDateTime(window.substr(0, split));
  const std::int64_t end = ParseLocalDateTime(window.substr(split + 1));
  const std::int64_t now = engine::Date::UnixMillisecondsNow();
  // Both ends are outside the window: for 1000 to 2000, the bulletin shows from 1001 to 1999.
  if (now <= start || end <= now) {
    m_canShowBulletin = false;
    if (ClientListener != nullptr) ClientListener->OnShowBulletinEnd();
    return;
  }
  // The listener runs before the flag is set, so CanShowBulletin asked from inside this callback
  // still gives the earlier value.
  if (ClientListener != nullptr) ClientListener->OnShowBulletin();
  m_canShowBulletin = true;
}

AppConfigManager* AppConfigManager::GetInstance() { return Held().Get(); }

void AppConfigManager::Initialize() {
  engine::Ref<AppConfigManager>& held = Held();
  // A second call keeps the live object but still lays out the folders, restarts the rotation and
  // goes back to AppConfig's protocol.
  if (!held) {
    engine::GameObject* object = engine::GameObject::Create(ObjectName);
    held = object->AddComponent<AppConfigManager>();
    // Keeps the object across scene changes, which would otherwise end a load in progress.
    engine::Object::DontDestroyOnLoad(object);
  }
  InitCacheHome();
  m_DomainIndex = -1;
  const AppConfig* config = AppConfig::Instance();
  m_bUseHttps = config != nullptr && config->UseHttps;
}

void AppConfigManager::Deinitialize() {
  engine::Ref<AppConfigManager>& held = Held();
  if (AppConfigManager* manager = held.Get()) engine::Object::Destroy(manager->GetGameObject());
  // Cleared at once, so GetInstance returns null from here on and no new load task starts.
  held.Reset();
}

void AppConfigManager::InitCacheHome() {
  for (const std::string& folder : {BuildAppCacheHomePath(), BuildUserCacheHomePath(), BuildPatchesCacheHomePath(),
                                    BuildGameCacheHomePath(), BuildActiveCacheHome()}) {
    std::error_code error;
    // An existing folder is not an error, so this can run at each start.
    std::filesystem::create_directories(folder, error);
    if (error) {
      engine::Log::Error(error.message() + ": " + folder);
      return;
    }
  }
}

std::string AppConfigManager::BuildAppCacheHomePath() {
  return engine::Application::PersistentDataPath() + "/" + m_sAppCacheHome + "/";
}
std::string AppConfigManager::BuildUserCacheHomePath() { return BuildAppCacheHomePath() + m_sUserCacheHome + "/"; }
std::string AppConfigManager::BuildPatchesCacheHomePath() { return BuildAppCacheHomePath() + m_sPatchCacheHome + "/"; }
// Lies beside the app cache, not inside it, so deleting either tree leaves the other.
std::string AppConfigManager::BuildGameCacheHomePath() {
  return engine::Application::PersistentDataPath() + "/" + m_sGameCacheHome + "/";
}
std::string AppConfigManager::BuildActiveCacheHome() { return BuildGameCacheHomePath() + m_sActiveCacheHome + "/"; }
std::string AppConfigManager::BuildLocalServerlistZipPath() { return BuildUserCacheHomePath() + "server_list.pkg"; }
std::string AppConfigManager::BuildLocalClientConfigZipPath() { return BuildUserCacheHomePath() + "clientConf.pkg"; }
// Sits above the version folders, so it is shared by all app versions; with Locale "en" the name
// is "en_cache.json".
std::string AppConfigManager::BuildPatchesCacheCacheJsonPath() {
  const AppConfig* config = AppConfig::Instance();
  return BuildPatchesCacheHomePath() + (config != nullptr ? config->Locale : std::string()) + "_cache.json";
}
// Each app version has its own folder, so patches of one version are not mixed with another's.
std::string AppConfigManager::BuildPatchesCacheAppVersionHomePath() {
  return BuildPatchesCacheHomePath() + engine::Application::Version() + "/";
}
std::string AppConfigManager::BuildPatchesCacheLocaleHomePath() { return BuildPatchesCacheAppVersionHomePath(); }
std::string AppConfigManager::BuildPatchesCachePatchJsonPath() {
  return BuildPatchesCacheAppVersionHomePath() + "Patches.json";
}
// For version 1.2.0 this ends in "appcache/patches/1.2.0/patches/".
std::string AppConfigManager::BuildPatchesCachePathesHomePath() {
  return BuildPatchesCacheAppVersionHomePath() + m_sPatchCachePatchesHome + "/";
}
std::string AppConfigManager::BuildPatchesCacheMainPkgsHomePath() {
  return BuildPatchesCacheAppVersionHomePath() + m_sPatchCacheMainpkgsHome + "/";
}

std::string AppConfigManager::GetCurDomain() {
  const std::vector<std::string>* domains = Domains();
  // The sign is tested before the cast, which would turn -1 into a huge index.
  if (domains == nullptr || m_DomainIndex < 0 || static_cast<std::size_t>(m_DomainIndex) >= domains->size()) return "";
  return (*domains)[static_cast<std::size_t>(m_DomainIndex)];
}

std::string AppConfigManager::GetNextDomain() {
  const std::vector<std::string>* domains = Domains();
  const std::size_t count = domains != nullptr ? domains->size() : 0;
  ++m_DomainIndex;
  // With no domains the index still becomes 0, and GetCurDomain then returns "" because 0 is not
  // below the count.
  if (m_DomainIndex < 0 || static_cast<std::size_t>(m_DomainIndex) >= count) m_DomainIndex = 0;
  return GetCurDomain();
}

std::string AppConfigManager::FixProtocol(const std::string& strUrl) {
  std::string_view rest = strUrl;
  if (rest.starts_with("https://")) rest.remove_prefix(8);
  if (rest.starts_with("http://")) rest.remove_prefix(7);
  return (IsUseHttps() ? "https://" : "http://") + std::string(rest);
}

// Parts compare as numbers, so 1.10.0 is above 1.9.0. Because 0 also stands for a version without
// three parts, it does not prove equality. Parsing stops at the first difference: "2.0.x" against
// "1.0.0" gives 1 without reading the "x".
int AppConfigManager::CheckVersion(const std::string& version1, const std::string& version2) {
  const std::vector<std::string> a = SplitDots(version1);
  const std::vector<std::string> b = SplitDots(version2);
  if (a.size() != 3 || b.size() != 3) return 0;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::int32_t x = ToInt32(a[i]);
    const std::int32_t y = ToInt32(b[i]);
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

}  // namespace kx
