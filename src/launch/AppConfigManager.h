#pragma once
// The static configuration service: the cache folders under the persistent data folder, every local
// path built from them, the rotation through the configuration domains, the protocol of addresses
// and version comparison. Its state is static and outlives its persistent object "AppConfigManager",
// which later hosts the remote configuration's loading and receives its named messages.
// Main thread only.

#include <string>

#include "engine/core/ScriptComponent.h"

namespace kx {

class AppConfigManager : public engine::ScriptComponent {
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
};

}  // namespace kx
