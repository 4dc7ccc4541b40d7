/*
 * Turns the text of the remote client configuration into a ClientConfig record. FromJson makes an
 * empty record, has the JSON reader fill it in place, and only then sets two fields itself, so
 * those two do not depend on what the text says for them. Fields supplies the table that pairs
 * each JSON key with the member that holds its text. A failed read yields no record at all, so a
 * caller sees either a finished configuration or null.
 */
#include "launch/ClientConfig.h"

#include <exception>

#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"

namespace kx {

const engine::FieldTable<ClientConfig>& ClientConfig::Fields() {
  // Built on the first call and shared from then on, so the returned reference stays valid for the
  // rest of the process. The quoted names are the JSON keys: renaming a member is harmless, but
  // changing a quoted name changes which key is matched.
  static const auto table = engine::FieldTable<ClientConfig>()
                                .Add("app_comment_url", &ClientConfig::app_comment_url)
                                .Add("app_download_url", &ClientConfig::app_download_url)
                                .Add("app_version", &ClientConfig::app_version)
                                .Add("bulletin_date", &ClientConfig::bulletin_date)
                                .Add("version_bulletin", &ClientConfig::version_bulletin)
                                .Add("cdn_list", &ClientConfig::cdn_list)
                                .Add("res_url", &ClientConfig::res_url)
                                .Add("res_path", &ClientConfig::res_path)
                                .Add("res_version", &ClientConfig::res_version)
                                .Add("update_range", &ClientConfig::update_range)
                                .Add("res_notify_size", &ClientConfig::res_notify_size)
                                .Add("domain_dyn_conf", &ClientConfig::domain_dyn_conf)
                                .Add("domain_gam", &ClientConfig::domain_gam)
                                .Add("domain_proxy", &ClientConfig::domain_proxy)
                                .Add("backup_domain_list", &ClientConfig::backup_domain_list)
                                .Add("domain_login_record", &ClientConfig::domain_login_record)
                                .Add("report_start", &ClientConfig::report_start)
                                .Add("report_patch", &ClientConfig::report_patch)
                                .Add("report_exception", &ClientConfig::report_exception)
                                .Add("report_page_event", &ClientConfig::report_page_event)
                                .Add("review_status", &ClientConfig::review_status)
                                .Add("review_version", &ClientConfig::review_version)
                                .Add("review_open_state", &ClientConfig::review_open_state)
                                .Add("review_cdn_list", &ClientConfig::review_cdn_list)
                                .Add("review_domain_proxy", &ClientConfig::review_domain_proxy)
                                .Add("mainland_status", &ClientConfig::mainland_status)
                                .Add("serverlist_group", &ClientConfig::serverlist_group)
                                .Add("server_list_sid", &ClientConfig::server_list_sid)
                                .Add("server_list_version", &ClientConfig::server_list_version)
                                .Add("url_kefu", &ClientConfig::url_kefu)
                                .Add("website_url", &ClientConfig::website_url)
                                .Add("sdk_type", &ClientConfig::sdk_type)
                                .Add("open_https", &ClientConfig::open_https)
                                .Add("enable_pay", &ClientConfig::enable_pay)
                                .Add("voice_state", &ClientConfig::voice_state)
                                .Add("twitter_callback_url", &ClientConfig::twitter_callback_url)
                                .Add("fb_permissions", &ClientConfig::fb_permissions)
                                .Add("func_open", &ClientConfig::func_open)
                                .Add("pre_status", &ClientConfig::pre_status)
                                .Add("content", &ClientConfig::content)
                                .Add("uke_url", &ClientConfig::uke_url)
                                .Add("uke_mk", &ClientConfig::uke_mk)
                                .Add("uke_appid", &ClientConfig::uke_appid);
  return table;
}

std::shared_ptr<ClientConfig> ClientConfig::FromJson(std::string_view sContent) {
  // A new record for each call, so a key missing from this text cannot keep a value from an
  // earlier configuration.
  auto record = std::make_shared<ClientConfig>();
  try {
    engine::JsonUtility::FromJsonOverwrite(sContent, *record);
  } catch (const std::exception& e) {
    engine::Log::Error(e.what());
    // The reader may have filled some fields before it threw; returning null keeps such a
    // half-read record from the callers, who must test for it.
    return nullptr;
  }
  // Done after the read so that it wins over a key of the same name: a text with res_url "a" and
  // res_path "b" ends with both fields "a".
  record->res_path = record->res_url;
  // A copy, so the record does not depend on the caller's buffer outliving it. It too replaces
  // whatever a "content" key supplied.
  record->content = std::string(sContent);
  return record;
}

}  // namespace kx
