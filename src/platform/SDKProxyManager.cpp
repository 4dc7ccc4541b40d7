#include "platform/SDKProxyManager.h"

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "engine/core/Log.h"
#include "engine/render/Screen.h"
#include "platform/DeviceInfo.h"

namespace kx {

namespace {

std::shared_ptr<ISDKProxy>& Proxy() {
  static std::shared_ptr<ISDKProxy> proxy;
  static const bool registered = [] {
    SingletonRegistry::Register([] { Proxy().reset(); });
    return true;
  }();
  (void)registered;
  return proxy;
}

}  // namespace

std::string SimpleSDK::Get(const std::string& key) {
  const DeviceInfo& device = DeviceInfo::Current();
  if (key == "ChannelCode") return channelCode;
  if (key == "ADCode") return adCode;
  if (key == "ServerID") return m_serverId;
  if (key == "PCParamType") return pcParamType;
  if (key == "DeviceMac" || key == "DeviceID") return device.deviceName;
  if (key == "DeviceModel") return device.deviceModel;
  if (key == "SystemVersion") return "Linux";
  if (key == "Passport") return m_passport;
  if (key == "Password") return m_password;
  if (key == "resolution") return fmt::format("{0}*{1}", engine::Screen::GetWidth(), engine::Screen::GetHeight());
  if (key == "MD5") return md5;
  if (key == "IsSimpleSDK") return "1";
  return "";
}

void SimpleSDK::Set(const std::string& key, const std::string& value) {
  if (key == "ServerID") {
    m_serverId = value;
  } else if (key == "Passport") {
    m_passport = value;
  } else if (key == "Password") {
    m_password = value;
  }
}

void SimpleSDK::Send(const std::string& strJson) { engine::Log::Info("AndroidSDKProxy.send " + strJson); }

void SDKProxyManager::Initialize() {
  if (Proxy()) return;
  auto fallback = std::make_shared<SimpleSDK>();
  fallback->InitializeHandler();
  Proxy() = std::move(fallback);
}

void SDKProxyManager::Deinitialize() {
  if (!Proxy()) return;
  Proxy()->FinalizeHandler();
  Proxy().reset();
}

std::string SDKProxyManager::Get(const std::string& key) { return Proxy() ? Proxy()->Get(key) : std::string(); }

void SDKProxyManager::Set(const std::string& key, const std::string& value) {
  if (Proxy()) Proxy()->Set(key, value);
}

void SDKProxyManager::Send(const std::string& strJson) {
  if (Proxy()) Proxy()->Send(strJson);
}

void SDKProxyManager::SetProxy(std::shared_ptr<ISDKProxy> proxy) { Proxy() = std::move(proxy); }

ISDKProxy* SDKProxyManager::GetProxy() { return Proxy().get(); }

}  // namespace kx
