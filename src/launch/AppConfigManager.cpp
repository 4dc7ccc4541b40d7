#include "launch/AppConfigManager.h"

#include <charconv>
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
#include "launch/AppConfig.h"

namespace kx {

int AppConfigManager::m_DomainIndex = -1;
bool AppConfigManager::m_bUseSDK = false;
std::string AppConfigManager::m_sChannelCode;
bool AppConfigManager::m_bUseHttps = false;
bool AppConfigManager::m_bServerListUpdateSuccess = false;
std::string AppConfigManager::m_sAppCacheHome = "appcache";
std::string AppConfigManager::m_sPatchCacheHome = "patches";
std::string AppConfigManager::m_sPatchCacheMainpkgsHome = "mainpkgs";
std::string AppConfigManager::m_sPatchCachePatchesHome = "patches";
std::string AppConfigManager::m_sUserCacheHome = "usercache";
std::string AppConfigManager::m_sGameCacheHome = "gamecache";
std::string AppConfigManager::m_sCurVersion;
std::string AppConfigManager::m_sActiveCacheHome = "activecache";
bool AppConfigManager::m_canShowBulletin = false;

namespace {

engine::Ref<AppConfigManager>& Held() {
  static engine::Ref<AppConfigManager> held;
  static const bool registered = [] {
    SingletonRegistry::Register([] { AppConfigManager::ResetStatics(); });
    return true;
  }();
  (void)registered;
  return held;
}

const std::vector<std::string>* Domains() {
  const AppConfig* config = AppConfig::Instance();
  return config != nullptr ? &config->DomainList : nullptr;
}

std::int32_t ToInt32(const std::string& text) {
  std::int32_t value = 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  const auto [ptr, ec] = std::from_chars(begin, end, value);
  if (ec == std::errc::result_out_of_range) throw OverflowException("Value was either too large or too small for an Int32.");
  if (ec != std::errc() || ptr != end || text.empty()) {
    throw FormatException("Input string was not in a correct format: '" + text + "'");
  }
  return value;
}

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

void AppConfigManager::ResetStatics() {
  Held().Reset();
  m_DomainIndex = -1;
  m_bUseSDK = false;
  m_sChannelCode.clear();
  m_bUseHttps = false;
  m_bServerListUpdateSuccess = false;
  m_sCurVersion.clear();
  m_canShowBulletin = false;
}

void AppConfigManager::Register() { engine::ComponentRegistry::Register<AppConfigManager>(); }

AppConfigManager* AppConfigManager::GetInstance() { return Held().Get(); }

void AppConfigManager::Initialize() {
  engine::Ref<AppConfigManager>& held = Held();
  if (!held) {
    engine::GameObject* object = engine::GameObject::Create(ObjectName);
    held = object->AddComponent<AppConfigManager>();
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
  held.Reset();
}

void AppConfigManager::InitCacheHome() {
  for (const std::string& folder : {BuildAppCacheHomePath(), BuildUserCacheHomePath(), BuildPatchesCacheHomePath(),
                                    BuildGameCacheHomePath(), BuildActiveCacheHome()}) {
    std::error_code error;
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
std::string AppConfigManager::BuildGameCacheHomePath() {
  return engine::Application::PersistentDataPath() + "/" + m_sGameCacheHome + "/";
}
std::string AppConfigManager::BuildActiveCacheHome() { return BuildGameCacheHomePath() + m_sActiveCacheHome + "/"; }
std::string AppConfigManager::BuildLocalServerlistZipPath() { return BuildUserCacheHomePath() + "server_list.pkg"; }
std::string AppConfigManager::BuildLocalClientConfigZipPath() { return BuildUserCacheHomePath() + "clientConf.pkg"; }
std::string AppConfigManager::BuildPatchesCacheCacheJsonPath() {
  const AppConfig* config = AppConfig::Instance();
  return BuildPatchesCacheHomePath() + (config != nullptr ? config->Locale : std::string()) + "_cache.json";
}
std::string AppConfigManager::BuildPatchesCacheAppVersionHomePath() {
  return BuildPatchesCacheHomePath() + engine::Application::Version() + "/";
}
std::string AppConfigManager::BuildPatchesCacheLocaleHomePath() { return BuildPatchesCacheAppVersionHomePath(); }
std::string AppConfigManager::BuildPatchesCachePatchJsonPath() {
  return BuildPatchesCacheAppVersionHomePath() + "Patches.json";
}
std::string AppConfigManager::BuildPatchesCachePathesHomePath() {
  return BuildPatchesCacheAppVersionHomePath() + m_sPatchCachePatchesHome + "/";
}
std::string AppConfigManager::BuildPatchesCacheMainPkgsHomePath() {
  return BuildPatchesCacheAppVersionHomePath() + m_sPatchCacheMainpkgsHome + "/";
}

std::string AppConfigManager::GetCurDomain() {
  const std::vector<std::string>* domains = Domains();
  if (domains == nullptr || m_DomainIndex < 0 || static_cast<std::size_t>(m_DomainIndex) >= domains->size()) return "";
  return (*domains)[static_cast<std::size_t>(m_DomainIndex)];
}

std::string AppConfigManager::GetNextDomain() {
  const std::vector<std::string>* domains = Domains();
  const std::size_t count = domains != nullptr ? domains->size() : 0;
  ++m_DomainIndex;
  if (m_DomainIndex < 0 || static_cast<std::size_t>(m_DomainIndex) >= count) m_DomainIndex = 0;
  return GetCurDomain();
}

std::string AppConfigManager::FixProtocol(const std::string& strUrl) {
  std::string_view rest = strUrl;
  if (rest.starts_with("https://")) rest.remove_prefix(8);
  if (rest.starts_with("http://")) rest.remove_prefix(7);
  return (IsUseHttps() ? "https://" : "http://") + std::string(rest);
}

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
