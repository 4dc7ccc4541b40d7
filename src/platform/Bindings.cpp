// The platform pieces that scripts see: the SDK door.

#include "engine/core/GameObject.h"
#include "platform/SDKProxyManager.h"
#include "script/binding/Bind.h"

namespace kx {

void RegisterPlatformBindings(lua::Binder& binder) {
  SDKProxyManager::Register();
  binder.Class<SDKProxyManager>("SDKProxyManager")
      .Base<engine::Component>()
      .StaticMethod("Initialize", &SDKProxyManager::Initialize)
      .StaticMethod("Deinitialize", &SDKProxyManager::Deinitialize)
      .StaticMethod("Send", [](const std::string& strJson) { SDKProxyManager::Send(strJson); })
      .StaticMethod("FinalizeHandler", &SDKProxyManager::FinalizeHandler)
      .StaticMethod("Get", &SDKProxyManager::Get)
      .StaticMethod("Set", &SDKProxyManager::Set)
      .StaticProperty("go", [] { return SDKProxyManager::go(); })
      .StaticEvent("onMsgFromSDKProxy", &SDKProxyManager::onMsgFromSDKProxy);
}

}  // namespace kx
