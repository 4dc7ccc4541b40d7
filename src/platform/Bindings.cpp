// The platform pieces that scripts see: the SDK door and the image picker.

#include "engine/core/GameObject.h"
#include "platform/ImagePicker.h"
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

  ImagePicker::Register();
  binder.Class<ImagePicker>("ImagePicker")
      .Base<engine::Component>()
      .Field("onResult", &ImagePicker::onResult)
      .Method("Open", &ImagePicker::Open)
      .Method("OnImagePickerResult", &ImagePicker::OnImagePickerResult);
}

}  // namespace kx
