/*
 * Forwards each SDK operation as one static Java call through a class handle shared by all proxy
 * objects. InitializeHandler makes that handle; before then, or after ResetClass, the other
 * operations do nothing and Get answers an empty text.
 */
#include "platform/AndroidSDKProxy.h"

#include "core/SingletonRegistry.h"
#include "engine/bridge/JavaBridge.h"
#include "engine/bridge/JavaObject.h"

namespace kx {

std::shared_ptr<engine::JavaClass>& AndroidSDKProxy::smAndroid() {
  static std::shared_ptr<engine::JavaClass> handle;
  // The initializer of this static runs once, so ResetClass is registered a single time however
  // often the handle is read.
  static const bool registered = [] {
    SingletonRegistry::Register(&AndroidSDKProxy::ResetClass);
    return true;
  }();
  (void)registered;
  return handle;
}

void AndroidSDKProxy::ResetClass() { smAndroid().reset(); }

bool AndroidSDKProxy::InitializeHandler() {
  // Checked before the handle is made, so a failed first start leaves the later calls as no-ops.
  if (!engine::JavaBridge::HasClass(kJniClassName)) return false;
  if (!smAndroid()) smAndroid() = std::make_shared<engine::JavaClass>(kClassName);
  return smAndroid()->CallStatic<bool>("InitSDKProxy");
}

void AndroidSDKProxy::FinalizeHandler() {
  // The handle is kept after closing, so Get, Set and Send still reach the Java class.
  if (smAndroid()) smAndroid()->CallStatic("CloseSDKProxy");
}

std::string AndroidSDKProxy::Get(const std::string& key) {
  return smAndroid() ? smAndroid()->CallStatic<std::string>("GetSDKValue", key) : std::string();
}

void AndroidSDKProxy::Set(const std::string& key, const std::string& value) {
  if (smAndroid()) smAndroid()->CallStatic("SetSDKValue", key, value);
}

void AndroidSDKProxy::Send(const std::string& strJson) {
  if (smAndroid()) smAndroid()->CallStatic("SendToSDKProxy", strJson);
}

}  // namespace kx
