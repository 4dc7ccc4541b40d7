#pragma once
// The publisher SDK's proxy over the Java class com.KX.framework.SDKProxyManager: each operation is
// one static call on it. The Java side answers later by sending "OnMsgFromSDKProxy" to the object
// "SDKProxyManager" through the Java bridge.

#include <memory>
#include <string>

#include "platform/ISDKProxy.h"

namespace engine {
class JavaClass;
}

namespace kx {

class AndroidSDKProxy : public ISDKProxy {
 public:
  static constexpr const char* kJniClassName = "com/KX/framework/SDKProxyManager";
  static constexpr const char* kClassName = "com.KX.framework.SDKProxyManager";

  // False at once when the class is missing (the road to the fallback SDK); else what InitSDKProxy
  // answers.
  bool InitializeHandler() override;
  void FinalizeHandler() override;
  std::string Get(const std::string& key) override;
  void Set(const std::string& key, const std::string& value) override;
  void Send(const std::string& strJson) override;

  // Tests: forget the class handle, which otherwise lives as long as the process.
  static void ResetClass();

 private:
  static std::shared_ptr<engine::JavaClass>& smAndroid();
};

}  // namespace kx
