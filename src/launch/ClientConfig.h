#pragma once
// The remote client configuration: where a launched client's content, server list and bulletin
// are, which versions are current, which application versions must or may update, and which
// reports to send. 43 text fields read from the JSON object "clientConf.json" of the configuration
// package, keys matched by field name; a key the JSON leaves out leaves its field empty.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/FieldTable.h"

namespace kx {

class ClientConfig {
 public:
  std::string app_comment_url;
  std::string app_download_url;
  std::string app_version;
  std::string bulletin_date;
  std::string version_bulletin;
  std::string cdn_list;
  std::string res_url;
  std::string res_path;
  std::string res_version;
  std::string update_range;
  std::string res_notify_size;
  std::string domain_dyn_conf;
  std::string domain_gam;
  std::string domain_proxy;
  std::string backup_domain_list;
  std::string domain_login_record;
  std::string report_start;
  std::string report_patch;
  std::string report_exception;
  std::string report_page_event;
  std::string review_status;
  std::string review_version;
  std::string review_open_state;
  std::string review_cdn_list;
  std::string review_domain_proxy;
  std::string mainland_status;
  std::string serverlist_group;
  std::string server_list_sid;
  std::string server_list_version;
  std::string url_kefu;
  std::string website_url;
  std::string sdk_type;
  std::string open_https;
  std::string enable_pay;
  std::string voice_state;
  std::string twitter_callback_url;
  std::string fb_permissions;
  std::string func_open;
  std::string pre_status;
  std::string content;
  std::string uke_url;
  std::string uke_mk;
  std::string uke_appid;

  // A record read from the text, with res_path set to res_url and content to the text itself;
  // null (the parse error written to the engine log) when the text is not JSON or not an object.
  // Values that are not text are skipped.
  static std::shared_ptr<ClientConfig> FromJson(std::string_view sContent);

  static const engine::FieldTable<ClientConfig>& Fields();
};

}  // namespace kx
