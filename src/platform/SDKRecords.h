#pragma once
// The fallback SDK's own records: its parameter sets, the area data, the account-service replies
// (each with FromJson: the record, or none with the exception logged) and the account cache.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/FieldTable.h"
#include "platform/ProxyEvent.h"

namespace kx {

struct SDKParam {
  std::string channelCode;  // the channel and platform id sent to the service
  std::string appID;
  std::string appKey;  // part of every signature
  std::string ADCode;  // advertising channel code
  static const engine::FieldTable<SDKParam>& Fields();
};

struct AreaInfo {
  std::string id;
  std::string name;
  static const engine::FieldTable<AreaInfo>& Fields();
};

struct AreaData {
  std::string currAreaId;
  std::vector<AreaInfo> areaList;
  static const engine::FieldTable<AreaData>& Fields();
};

struct SDKConfig {
  std::string service_sdk_domain;
  static const engine::FieldTable<SDKConfig>& Fields();
  static std::optional<SDKConfig> FromJson(std::string_view text);
};

struct SDKInitResultObj {
  std::string uuid;
  std::string omCode;
  std::string time;
  std::string currAreaId;
  std::vector<AreaInfo> areaList;
  static const engine::FieldTable<SDKInitResultObj>& Fields();
};

struct SDKInitResult {
  std::string code = "0";
  std::string msg;
  SDKInitResultObj obj;
  static const engine::FieldTable<SDKInitResult>& Fields();
  static std::optional<SDKInitResult> FromJson(std::string_view text);
};

struct SDKLoginResult {
  std::string code = "0";
  std::string msg;
  SDKLoginObject obj;
  static const engine::FieldTable<SDKLoginResult>& Fields();
  // Logs "SDKLoginResult FromJson  " + the text (secrets masked) first; after parsing, pword is the
  // token and userId the uid, whatever the reply held there.
  static std::optional<SDKLoginResult> FromJson(std::string_view text);
};

// The account cache, <persistent data>/appcache/sdkcache/cache.json. The password never reaches the
// file in the clear: it is kept under "passwordProtected", sealed by the installation's protected
// storage. A clear "password" of an older file is still read, and is gone from the file at the next
// save.
struct SDKCacheConfig {
  std::string uuid;
  std::string passport;
  std::string password;

  static std::string FilePath();
  // A new record, overwritten from the file when it exists and reads as JSON (else: as if missing).
  static SDKCacheConfig Load();
  // The whole record over the file, written atomically; false (logged) when it cannot be written.
  bool Save() const;
};

}  // namespace kx
