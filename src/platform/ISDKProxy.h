#pragma once
// What stands behind SDKProxyManager: the publisher SDK's Android proxy or the built-in fallback.

#include <string>

namespace kx {

class ISDKProxy {
 public:
  virtual ~ISDKProxy() = default;
  // Starts the SDK side; false when it is not available.
  virtual bool InitializeHandler() = 0;
  virtual void FinalizeHandler() = 0;
  virtual std::string Get(const std::string& key) = 0;
  virtual void Set(const std::string& key, const std::string& value) = 0;
  // One JSON message for the SDK; its answers come back through SDKProxyManager's message event.
  virtual void Send(const std::string& strJson) = 0;
};

}  // namespace kx
