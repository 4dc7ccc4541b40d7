#pragma once
// The fallback SDK's working half: the account cache, the values in use, and the account-service
// flows, each a per-frame task on the one instance (object "SimpleSDKObject", surviving scene
// loads). Every flow ends in exactly one answer through SDKProxyManager::Receive.
//
// The account service (every mode but PC):
//   init      clientConf.json on the configuration domains in turn (each tried once per pass) for
//             the service domain, then init.do for the device id and the area list;
//   login     login.do, or glologin.do for an e-mail passport, then the second login at ZQDomain;
//   register  register.do, then the second login.
// Requests are GETs with a 15-second time-out; signatures are the service's MD5 over concatenated
// values. Addresses are logged with their secrets masked.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/ScriptComponent.h"
#include "engine/core/Task.h"
#include "platform/SDKRecords.h"

namespace kx {

enum class PCUseSDKType : int;

class SimpleSDKObject : public engine::ScriptComponent {
  KX_COMPONENT(SimpleSDKObject)

 public:
  static constexpr const char* kObjectName = "SimpleSDKObject";
  static constexpr int kRequestTimeoutSeconds = 15;
  // What one account-service reply may hold.
  static constexpr std::size_t kMaxReplyBytes = std::size_t{1} << 20;

  // Makes the object (an earlier one is destroyed first), makes sure the cache folder exists, loads
  // the account cache and takes its passport and password as the ones in use.
  static void Initialize();
  static void DeInitialize();
  static SimpleSDKObject* Instance();

  // The area data as JSON {"currAreaId", "areaList": [{"id", "name"}]}.
  static std::string AreaData();

  static void StartInit(PCUseSDKType mode);
  static void StartCheckUpdate();
  static void StartLogin(PCUseSDKType mode);
  static void StartRegister(PCUseSDKType mode);
  static void OnLayout();
  // The simulated expansion-file progress: 21 "doCheckObb" answers one frame apart, percent 0 to 100.
  static void CheckOBB();
  static void OnCheckOBB(SimpleSDKObject* instance);
  static void CheckRequisitePermissions();
  static void DoLogout();

  // The values in use.
  static const SDKParam& ChannelParam();
  static void SetChannelParam(SDKParam param);
  static const std::string& PlatformFlag();
  static void SetPlatformFlag(std::string flag);
  static const std::vector<std::string>& DomainList();
  static void SetDomainList(std::vector<std::string> domains);
  static const std::string& SDKChannelCode();
  static void SetSDKChannelCode(std::string code);
  static const std::string& MD5Key();
  static void SetMD5Key(std::string key);
  static const std::string& ZQMD5Key();
  static void SetZQMD5Key(std::string key);
  static const std::string& ZQDomain();
  static void SetZQDomain(std::string domain);
  static const std::string& ServerID();
  static void SetServerID(std::string id);
  static const std::string& Passport();
  static void SetPassport(std::string passport);
  static const std::string& Password();
  static void SetPassword(std::string password);
  static const std::string& OmCode();  // the cached device id
  static const SDKCacheConfig& CacheConfig();

  // The account-service addresses (each takes the time once, for its signature and its vtime).
  std::optional<std::string> GetCurDomain() const;
  std::optional<std::string> GetNextDomain();
  std::string BuildSDKConfigUrl();
  std::string BuildSDKInitUrl() const;
  std::string BuildSDKLoginUrl() const;
  std::string BuildSDKRegisterUrl() const;
  std::string BuildZQLoginUrl(const SDKLoginObject& obj) const;

  void DoStartInitSDK();
  void OnGetSDKConfig();
  void SDKLogin();
  void SDKRegister();

  void OnInitSuccess();
  void OnInitFailed(const std::string& msg);
  void OnLoginSuccess(const SDKLoginObject& obj);
  void OnZQLoginSuccess(const SDKLoginObject& obj);
  void OnLoginFailed(const std::string& msg);

  const std::optional<SDKConfig>& SDKCfg() const { return _SDKCfg; }
  int DomainIndex() const { return _domainIndex; }

  // The e-mail rule: ^\s*([A-Za-z0-9_-]+(\.\w+)*@(\w+\.)+\w{2,5})\s*$ (nothing longer than an
  // address may be is one).
  static bool IsEmail(std::string_view passport);
  // Percent-encoding of a URI data value (RFC 3986: all but A-Z a-z 0-9 - . _ ~).
  static std::string EscapeDataString(std::string_view value);

 protected:
  void Awake() override;
  void OnDestroy() override;

 private:
  engine::Task DoGetSDKConfig();
  engine::Task DoInitSDK();
  engine::Task DoSDKLogin();
  engine::Task DoSDKRegister();
  engine::Task DoZQLogin(SDKLoginObject obj);
  engine::Task RunCheckOBB();
  engine::Task DoAccountRequest(std::string url, bool isRegister);
  std::string AccountQuery(std::int64_t t) const;

  std::optional<SDKConfig> _SDKCfg;
  int _domainIndex = -1;
};

}  // namespace kx
