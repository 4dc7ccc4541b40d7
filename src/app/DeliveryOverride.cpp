/*
 * Wraps the configuration listener that is currently set and passes all four of its callbacks on
 * to it. Only the success callback does more: it changes the shared client configuration first, so
 * the wrapped listener already finds the local nodes and plain HTTP. Install puts the wrapper in
 * place, and the destructor puts the wrapped listener back.
 */
#include "app/DeliveryOverride.h"

#include "engine/core/Log.h"
#include "launch/ClientConfig.h"

namespace kxapp {

DeliveryOverride::~DeliveryOverride() {
  // A listener set by someone else since then stays in place.
  if (kx::AppConfigManager::ClientListener == this) kx::AppConfigManager::ClientListener = m_inner;
}

void DeliveryOverride::Install() {
  kx::IClientConfigListener* current = kx::AppConfigManager::ClientListener.Get();
  // Wrapping itself would make each callback notify itself without end.
  if (current == nullptr || current == this) return;
  m_inner = current;
  kx::AppConfigManager::ClientListener = this;
}

std::string DeliveryOverride::RewriteNodes(const std::string& cdnList, const std::string& address) {
  std::string out;
  std::size_t at = 0;
  for (;;) {
    const std::size_t comma = cdnList.find(',', at);
    std::string entry = cdnList.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
    if (const std::size_t dollar = entry.find('$'); dollar != std::string::npos) {
      std::string url = entry.substr(dollar + 1);
      if (const std::size_t scheme = url.find("://"); scheme != std::string::npos) url = url.substr(scheme + 3);
      const std::size_t slash = url.find('/');
      entry = entry.substr(0, dollar + 1) + address + (slash == std::string::npos ? std::string() : url.substr(slash));
    }
    out += entry;
    if (comma == std::string::npos) return out;
    out += ',';
    at = comma + 1;
  }
}

void DeliveryOverride::OnLoadRemoteAppCfgFailed(const std::string& errorInfo) {
  m_inner.Notify(&kx::IClientConfigListener::OnLoadRemoteAppCfgFailed, errorInfo);
}

void DeliveryOverride::OnLoadRemoteAppCfgSuccess() {
  if (const std::shared_ptr<kx::ClientConfig>& record = kx::AppConfigManager::GetClientConfig()) {
    record->open_https = "0";
    if (!record->cdn_list.empty()) {
      record->cdn_list = RewriteNodes(record->cdn_list, m_address);
      engine::Log::Info("kxclient: the delivery nodes are at " + m_address + ": " + record->cdn_list);
    }
  }
  // Set even when there is no record, and before the wrapped listener is told.
  kx::AppConfigManager::m_bUseHttps = false;
  m_inner.Notify(&kx::IClientConfigListener::OnLoadRemoteAppCfgSuccess);
}

void DeliveryOverride::OnShowBulletin() { m_inner.Notify(&kx::IClientConfigListener::OnShowBulletin); }
void DeliveryOverride::OnShowBulletinEnd() { m_inner.Notify(&kx::IClientConfigListener::OnShowBulletinEnd); }

}  // namespace kxapp
