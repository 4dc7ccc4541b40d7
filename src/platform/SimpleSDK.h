#pragma once
// The fallback SDK, used when the publisher's Android SDK is missing or does not start. It is a
// built-in configuration asset ("simplesdk_cn" or "simplesdk_us", chosen by the regional
// configuration) that answers on SDKProxyManager's message event like the real SDK: SDK values
// from the asset and the device, five commands (and the expansion-file check), a small account
// cache, and in every mode but PC the account service (SimpleSDKObject).
//
// The asset's record:
//   {"paramAndroid": {SDKParam}, "paramIOS": {...}, "paramPC": {...}, "PCUseParamType": 0 | 1 | 2,
//    "domainlist": ["host", ...], "SDKChannleCode": "...", "platformFlag": "...",
//    "MD5Key": "...", "ZQ_MD5Key": "...", "ZQDomain": "..."}
// The signing keys and the second-login domain have no values built into the code: they come from
// the asset only.

#include <memory>
#include <string>
#include <vector>

#include "engine/assets/DataAsset.h"
#include "platform/ISDKProxy.h"
#include "platform/SDKRecords.h"

namespace kx {

enum class PCUseSDKType : int { PC = 0, Android = 1, IOS = 2 };

class SimpleSDK : public engine::DataAsset, public ISDKProxy {
  KX_DATA_ASSET(SimpleSDK, engine::DataAsset)

 public:
  SDKParam paramAndroid;
  SDKParam paramIOS;  // kept with the asset; this system never uses it
  SDKParam paramPC;
  PCUseSDKType PCUseParamType = PCUseSDKType::PC;
  std::vector<std::string> domainlist;
  std::string SDKChannleCode = "PLQ_cn_cn";
  std::string platformFlag;  // empty keeps "sdk_android"
  std::string MD5Key;
  std::string ZQ_MD5Key;
  std::string ZQDomain;

  // A copy of the built-in data record the regional configuration names (the Chinese one when
  // there is no regional configuration); a default fallback, in PC mode, with a warning when there
  // is no such record.
  static std::shared_ptr<SimpleSDK> Load();

  // Always true: starts SimpleSDKObject and takes the parameter set, platform flag, domains,
  // channel code and keys from this asset.
  bool InitializeHandler() override;
  void FinalizeHandler() override;
  std::string Get(const std::string& key) override;
  // "ServerID", "Passport" and "Password" replace the value in use (nothing is saved); other keys
  // are ignored.
  void Set(const std::string& key, const std::string& value) override;
  // Logs "AndroidSDKProxy.send " + the message (secrets masked) and dispatches on its eventName.
  // Never throws: a message that is not a JSON object or has no eventName is logged and gets no
  // answer, and so does any command it does not know.
  void Send(const std::string& strJson) override;

  static const char* ModeName(PCUseSDKType mode);

  static void RegisterClass();
  // Registers a built-in resource of this class from its record's JSON.
  static void AddBuiltin(const std::string& name, const std::string& json);

 protected:
  void Awake() override;
};

}  // namespace kx
