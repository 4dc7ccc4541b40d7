#pragma once
// The static configuration service: the cache folders under the persistent data folder, every local
// path built from them, the rotation through the configuration domains, the protocol of addresses
// and version comparison. Its state is static and outlives its persistent object "AppConfigManager",
// which hosts the remote configuration's loading and receives its named messages
// ("LoadRemoteClientCfg", "DoShowBulletin").
//
// The remote configuration is a small package holding "clientConf.json", fetched from the
// configuration domains one after another and kept as "clientConf.pkg" in the user cache. A new
// package is written beside it and read on its own first: only one whose record reads replaces the
// cached file (unmounted meanwhile, mounted again in front), so a body that is not a package never
// replaces a good cache nor reads as a fresh success. Main thread only.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "launch/ListenerHandle.h"
#include "engine/core/MessageRouter.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"

namespace kx {

class ClientConfig;

class IClientConfigListener {
 public:
  virtual ~IClientConfigListener() = default;
  virtual void OnLoadRemoteAppCfgFailed(const std::string& errorInfo) = 0;
  virtual void OnLoadRemoteAppCfgSuccess() = 0;
  virtual void OnShowBulletin() = 0;
  virtual void OnShowBulletinEnd() = 0;
};

class AppConfigManager : public engine::ScriptComponent, public engine::IMessageReceiver {
  KX_COMPONENT(AppConfigManager)

 public:
  static constexpr const char* ObjectName = "AppConfigManager";

  // Makes the persistent object (one: a live one is kept), lays out the cache folders, starts the
  // domain rotation afresh and takes the protocol choice from AppConfig::Instance.
  static void Initialize();
  // Destroys the object; the static state stays.
  static void Deinitialize();
  // Creates, when missing and in this order, the app cache, user cache, patches cache, game cache and
  // active cache folders; the first error is logged and stops the rest.
  static void InitCacheHome();
  static AppConfigManager* GetInstance();

  // Folders end with '/'.
  static std::string BuildAppCacheHomePath();
  static std::string BuildUserCacheHomePath();
  static std::string BuildPatchesCacheHomePath();
  static std::string BuildGameCacheHomePath();
  static std::string BuildActiveCacheHome();
  static std::string BuildLocalServerlistZipPath();
  static std::string BuildLocalClientConfigZipPath();
  static std::string BuildPatchesCacheCacheJsonPath();
  static std::string BuildPatchesCacheAppVersionHomePath();
  static std::string BuildPatchesCacheLocaleHomePath();
  static std::string BuildPatchesCachePatchJsonPath();
  static std::string BuildPatchesCachePathesHomePath();
  static std::string BuildPatchesCacheMainPkgsHomePath();

  // The domain at the current index; "" before the first GetNextDomain or with no domains.
  static std::string GetCurDomain();
  // Moves to the next domain, wrapping to the first.
  static std::string GetNextDomain();
  // The address with its "https://" or "http://" prefix (case-sensitive) replaced by the chosen one.
  static std::string FixProtocol(const std::string& strUrl);
  static bool IsUseHttps() { return m_bUseHttps; }
  // 1, 0 or -1 comparing three dot-separated numbers position by position; 0 unless both have
  // exactly three parts. FormatException (OverflowException) for a part that is not a 32-bit number.
  static int CheckVersion(const std::string& version1, const std::string& version2);
  static int GetOSCode() { return 3; }
  // The number of configuration domains of the app configuration.
  static int GetDomainCount();

  // Remote client configuration. Results go to ClientListener (held weakly).
  static constexpr int kRemoteConfigTimeoutSeconds = 15;
  // What one configuration package may be; a longer body fails the request.
  static constexpr std::size_t kMaxRemoteConfigBytes = std::size_t{8} << 20;
  static ListenerHandle<IClientConfigListener> ClientListener;
  // "LoadRemoteClientCfg" to the service object, whose handler starts one load task.
  static void LoadRemoteClientConfig();
  // "DoShowBulletin" to the service object, whose handler runs DoShowBulletin.
  static void ShowBulletin();
  // Shows the bulletin inside its date window (never while in review). FormatException for a date
  // part that is not a date.
  static void DoShowBulletin();
  static bool CanShowBulletin() { return m_canShowBulletin; }
  // FixProtocol(next domain + "/version/" + product + "/client/" + channel + "/1/clientConf.pkg?v="
  // + now in ms); moves the domain rotation on.
  static std::string BuildRemoteConfigUrl();
  // FixProtocol(domain_dyn_conf + "/GameConfig/" + product + "/bulletin/" + channel + "_" + language
  // + ".html?v=" + version_bulletin), for the scripts that open the bulletin page; the record's
  // parts are empty before a client configuration was loaded.
  static std::string BuildBulletinUrl();
  // The loaded record; null before the first success. It stays for the process.
  static const std::shared_ptr<ClientConfig>& GetClientConfig();
  static void SetClientConfig(std::shared_ptr<ClientConfig> config);
  // "clientConf.json" of the package, written beside the cached one and read from it alone; none
  // when the package has none or cannot be read (logged).
  static std::optional<std::string> ReadRemoteClientCfgZipText(const std::string& data);
  static void UpdateReportSwitch();

  // Predicates over the loaded record (each false, or -1, without one).
  // res_notify_size (KiB, a 32-bit number) in bytes, computed in 64 bits; -1 when it does not parse.
  static std::int64_t GetResNotifySize();
  static bool GetIsAllowReportStart();
  static bool GetIsAllowReportPatch();
  static bool GetIsAllowReportException();
  static bool GetIsAllowReportPageEvent();
  static bool IsPreStatus();
  static bool GetIsInReviewState();
  static bool GetIsUseReviewUrl();
  static bool GetIsMainLand();

  bool OnMessage(std::string_view method, const engine::MessageArgument& argument) override;
  static bool IsServerListUpdateSuccess() { return m_bServerListUpdateSuccess; }

  static int m_DomainIndex;
  static bool m_bUseSDK;
  static std::string m_sChannelCode;
  static bool m_bUseHttps;
  static bool m_bServerListUpdateSuccess;
  static std::string m_sAppCacheHome;
  static std::string m_sPatchCacheHome;
  static std::string m_sPatchCacheMainpkgsHome;
  static std::string m_sPatchCachePatchesHome;
  static std::string m_sUserCacheHome;
  static std::string m_sGameCacheHome;
  static std::string m_sCurVersion;
  static std::string m_sActiveCacheHome;
  static bool m_canShowBulletin;

  static void Register();
  // Tests: the state of a fresh process.
  static void ResetStatics();

 private:
  engine::Task LoadRemoteClientConfigTask();
  static void StartLoadTask();
};

}  // namespace kx
