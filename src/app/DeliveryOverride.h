#pragma once
// kxclient's --delivery: a delivery network on this machine stands in for the configured one. The
// configuration domains are replaced in the app configuration before the launch; the delivery
// nodes come with the remote client configuration, so this listener sits between the
// configuration service and the launcher: when a record has been read it points every node of
// its cdn_list at the local network (each node's path kept) and keeps the launch on plain HTTP,
// then tells the launcher. Install is called once a frame and wraps whatever launcher listener
// is set (a soft restart sets a new one). Main thread only.

#include <string>

#include "launch/AppConfigManager.h"
#include "launch/ListenerHandle.h"

namespace kxapp {

class DeliveryOverride : public kx::IClientConfigListener {
 public:
  // "127.0.0.1:PORT"
  explicit DeliveryOverride(std::string address) : m_address(std::move(address)) {}
  ~DeliveryOverride() override;

  void Install();
  // The list with each entry's node address replaced: "label$[scheme://]host[:port][/path]"
  // becomes "label$" + address + "/path"; an entry without '$' is kept as it is.
  static std::string RewriteNodes(const std::string& cdnList, const std::string& address);

  void OnLoadRemoteAppCfgFailed(const std::string& errorInfo) override;
  void OnLoadRemoteAppCfgSuccess() override;
  void OnShowBulletin() override;
  void OnShowBulletinEnd() override;

 private:
  std::string m_address;
  kx::ListenerHandle<kx::IClientConfigListener> m_inner;
};

}  // namespace kxapp
