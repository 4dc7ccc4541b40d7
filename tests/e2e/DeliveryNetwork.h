#pragma once
// The delivery network of the end-to-end tests: a real nginx on 127.0.0.1 that serves the demo
// app's client configuration (at the path the launch asks for), which kxclient is pointed at with
// ClientOptions::delivery, and the channel's server list. Without delivery nodes in the
// configuration the launch skips the update.

#include <map>
#include <string>

#include "app/ClientOptions.h"
#include "native/zip/ZipWriter.h"
#include "support/NginxServer.h"

namespace kxtest {

class DeliveryNetwork {
 public:
  // The demo's built-in app configuration and the fallback SDK's PC channel.
  static constexpr const char* kProduct = "vek_us_cn";
  static constexpr const char* kChannel = "kxrt_pc";

  explicit DeliveryNetwork(const NginxServer::Options& options = {}) : m_nginx(options) {
    PublishConfig({});
    // The server list of the channel (the configuration names no group of its own).
    native::zip::ZipWriter list;
    list.AddStored("serverlist.json", R"({"servers": [{"name": "demo", "address": "127.0.0.1"}]})");
    m_nginx.WriteFile(std::string("version/") + kProduct + "/client/" + kChannel + "/1/server_list.zip", list.Finish());
  }

  // The client configuration: these values over the defaults (plain HTTP, no delivery nodes).
  void PublishConfig(const std::map<std::string, std::string>& values) {
    std::map<std::string, std::string> record = {{"open_https", "0"}, {"update_range", "1.0.0-1.0.0"},
                                                 {"server_list_version", "1"}};
    for (const auto& [key, value] : values) record[key] = value;
    std::string json = "{";
    for (const auto& [key, value] : record) {
      if (json.size() > 1) json += ',';
      json.append("\"").append(key).append("\":\"").append(value).append("\"");
    }
    native::zip::ZipWriter zip;
    zip.AddStored("clientConf.json", json + "}");
    m_nginx.WriteFile(std::string("version/") + kProduct + "/client/" + kChannel + "/1/clientConf.pkg", zip.Finish());
  }

  kxapp::ServerAddress Address() const { return kxapp::ServerAddress{"127.0.0.1", m_nginx.Port()}; }
  const NginxServer& Nginx() const { return m_nginx; }

 private:
  NginxServer m_nginx;
};

}  // namespace kxtest
