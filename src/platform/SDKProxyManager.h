#pragma once
// The one door between the system and the publisher SDK: small values by string key, JSON messages
// out. Behind it stands one ISDKProxy; without the publisher's Android SDK that is the built-in
// fallback SimpleSDK.

#include <map>
#include <memory>
#include <string>

namespace kx {

class ISDKProxy {
 public:
  virtual ~ISDKProxy() = default;
  virtual bool InitializeHandler() = 0;
  virtual void FinalizeHandler() = 0;
  virtual std::string Get(const std::string& key) = 0;
  virtual void Set(const std::string& key, const std::string& value) = 0;
  virtual void Send(const std::string& strJson) = 0;
};

// The fallback SDK: a fixed set of its own keys, the empty string for every other key.
class SimpleSDK : public ISDKProxy {
 public:
  bool InitializeHandler() override { return true; }
  void FinalizeHandler() override {}
  std::string Get(const std::string& key) override;
  // "ServerID", "Passport" and "Password" replace the value in use; other keys are ignored.
  void Set(const std::string& key, const std::string& value) override;
  // Logs the message; the commands it answers come with the launcher.
  void Send(const std::string& strJson) override;

  // The values of the active parameter set (settable, so tests pick their own).
  std::string channelCode = "kxrt";
  std::string adCode;
  std::string pcParamType = "PC";
  std::string md5;

 private:
  std::string m_serverId;
  std::string m_passport;
  std::string m_password;
};

class SDKProxyManager {
 public:
  // Makes the fallback SDK the proxy when none is set.
  static void Initialize();
  static void Deinitialize();
  // The value of an SDK property; the empty string without a proxy.
  static std::string Get(const std::string& key);
  static void Set(const std::string& key, const std::string& value);
  static void Send(const std::string& strJson);

  // Replaces the active proxy (tests install their own); its InitializeHandler is not called.
  static void SetProxy(std::shared_ptr<ISDKProxy> proxy);
  static ISDKProxy* GetProxy();
};

}  // namespace kx
