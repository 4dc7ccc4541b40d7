/*
 * Binds the fallback SDK's records to JSON through one field table per type, and loads and saves
 * the account cache. Service replies go through ParseLogged, which turns a parse exception into an
 * empty optional. The cache has two private file shapes, one to read and one to write, and
 * SDKCacheConfig copies between them while opening or sealing the password through
 * ProtectedStorage. Load answers a failure with whatever part of the record is still usable, while
 * Save reports it as false.
 */
#include "platform/SDKRecords.h"

#include <exception>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Logger.h"
#include "engine/core/Application.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/JsonUtility.h"
#include "engine/core/Log.h"
#include "engine/security/ProtectedStorage.h"
#include "platform/SecretMasker.h"

namespace kx {

namespace {

// A cache file bigger than this is not ours: treated as damaged, like one that is not JSON.
constexpr std::uintmax_t kMaxCacheBytes = 64 * 1024;

// Catches what derives from std::exception and nothing else; the empty optional means the text
// gave no record, so callers must test it before use.
template <class T>
std::optional<T> ParseLogged(std::string_view text) {
  try {
    return engine::JsonUtility::FromJson<T>(text);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return std::nullopt;
  }
}

// The file as it is kept: the password only sealed; "password" is read for older files.
struct CacheFile {
  std::string uuid;
  std::string passport;
  std::string password;
  std::string passwordProtected;

  static const engine::FieldTable<CacheFile>& Fields() {
    // Built on the first call and kept for the program's life, so the returned reference stays
    // valid. The JSON keys are the string literals: renaming a member leaves the file format
    // alone, while changing a literal orphans values already stored.
    static const auto table = engine::FieldTable<CacheFile>()
                                  .Add("uuid", &CacheFile::uuid)
                                  .Add("passport", &CacheFile::passport)
                                  .Add("password", &CacheFile::password)
                                  .Add("passwordProtected", &CacheFile::passwordProtected);
    return table;
  }
};

// The shape for writing has no clear password member, so serializing it cannot put one in the
// file.
struct CacheFileOut {
  std::string uuid;
  std::string passport;
  std::string passwordProtected;

  static const engine::FieldTable<CacheFileOut>& Fields() {
    static const auto table = engine::FieldTable<CacheFileOut>()
                                  .Add("uuid", &CacheFileOut::uuid)
                                  .Add("passport", &CacheFileOut::passport)
                                  .Add("passwordProtected", &CacheFileOut::passwordProtected);
    return table;
  }
};

}  // namespace

const engine::FieldTable<SDKParam>& SDKParam::Fields() {
  static const auto table = engine::FieldTable<SDKParam>()
                                .Add("channelCode", &SDKParam::channelCode)
                                .Add("appID", &SDKParam::appID)
                                .Add("appKey", &SDKParam::appKey)
                                .Add("ADCode", &SDKParam::ADCode);
  return table;
}

const engine::FieldTable<AreaInfo>& AreaInfo::Fields() {
  static const auto table = engine::FieldTable<AreaInfo>().Add("id", &AreaInfo::id).Add("name", &AreaInfo::name);
  return table;
}

const engine::FieldTable<AreaData>& AreaData::Fields() {
  // The keys currAreaId and areaList occur again in SDKInitResultObj, which holds the same two
  // values inside an init reply.
  static const auto table =
      engine::FieldTable<AreaData>().Add("currAreaId", &AreaData::currAreaId).Add("areaList", &AreaData::areaList);
  return table;
}

const engine::FieldTable<SDKConfig>& SDKConfig::Fields() {
  static const auto table = engine::FieldTable<SDKConfig>().Add("service_sdk_domain", &SDKConfig::service_sdk_domain);
  return table;
}

std::optional<SDKConfig> SDKConfig::FromJson(std::string_view text) { return ParseLogged<SDKConfig>(text); }

const engine::FieldTable<SDKInitResultObj>& SDKInitResultObj::Fields() {
  using R = SDKInitResultObj;
  static const auto table = engine::FieldTable<R>()
                                .Add("uuid", &R::uuid)
                                .Add("omCode", &R::omCode)
                                .Add("time", &R::time)
                                .Add("currAreaId", &R::currAreaId)
                                .Add("areaList", &R::areaList);
  return table;
}

const engine::FieldTable<SDKInitResult>& SDKInitResult::Fields() {
  using R = SDKInitResult;
  static const auto table = engine::FieldTable<R>().Add("code", &R::code).Add("msg", &R::msg).Add("obj", &R::obj);
  return table;
}

std::optional<SDKInitResult> SDKInitResult::FromJson(std::string_view text) {
  return ParseLogged<SDKInitResult>(text);
}

const engine::FieldTable<SDKLoginResult>& SDKLoginResult::Fields() {
  using R = SDKLoginResult;
  static const auto table = engine::FieldTable<R>().Add("code", &R::code).Add("msg", &R::msg).Add("obj", &R::obj);
  return table;
}

std::optional<SDKLoginResult> SDKLoginResult::FromJson(std::string_view text) {
  // Logged before the parse, so a reply that fails to parse still shows up in the log, masked.
  engine::Log::Info("SDKLoginResult FromJson  " + SecretMasker::Mask(text));
  std::optional<SDKLoginResult> result = ParseLogged<SDKLoginResult>(text);
  // An empty result must be skipped, as it holds no obj to adjust.
  if (result) {
    result->obj.pword = result->obj.token;
    result->obj.userId = result->obj.uid;
  }
  return result;
}

std::string SDKCacheConfig::FilePath() {
  return engine::Application::PersistentDataPath() + "/appcache/sdkcache/cache.json";
}

// A missing, oversized or unparsable file gives an empty record. A password that cannot be opened
// costs the password alone: uuid and passport are kept.
SDKCacheConfig SDKCacheConfig::Load() {
  SDKCacheConfig config;
  const std::string path = FilePath();
  std::error_code ec;
  // With the error_code overload a missing path or a directory gives false instead of throwing,
  // and a first start passes here without a warning.
  if (!std::filesystem::is_regular_file(path, ec)) return config;
  const std::uintmax_t size = std::filesystem::file_size(path, ec);
  // ec is tested first, as the size means nothing after a failed query. The limit is inclusive:
  // 65536 bytes are read, 65537 are refused.
  if (ec || size > kMaxCacheBytes) {
    engine::Log::Warning("SDK cache file unreadable, ignored: " + path);
    return config;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  // Parsed into a separate object, so values read before an exception do not leak into config.
  CacheFile file;
  try {
    engine::JsonUtility::FromJsonOverwrite(text.str(), file);
  } catch (const std::exception& e) {
    Logger::LogException(e);
    return config;
  }
  config.uuid = file.uuid;
  config.passport = file.passport;
  config.password = file.password;  // an older file's clear text, rewritten sealed at the next save
  // A sealed password wins over a clear one when the file holds both.
  if (!file.passwordProtected.empty()) {
    try {
      config.password = engine::ProtectedStorage::Get().Unprotect(file.passwordProtected);
    } catch (const std::exception& e) {
      // Sealed under a key this installation no longer has: the password is forgotten, not guessed.
      engine::Log::Warning(std::string("SDK cache password cannot be opened: ") + e.what());
      // The clear password was copied above and would survive the exception; without this line it
      // would stand in for the sealed one.
      config.password.clear();
    }
  }
  return config;
}

bool SDKCacheConfig::Save() const {
  // passwordProtected starts empty and stays so for an empty password, which Load takes as nothing
  // to open.
  CacheFileOut file{uuid, passport, {}};
  try {
    // Sealing comes before any file access, so when it throws the existing cache file is left as
    // it was.
    if (!password.empty()) file.passwordProtected = engine::ProtectedStorage::Get().Protect(password);
  } catch (const std::exception& e) {
    engine::Log::Error(std::string("SDK cache not saved: ") + e.what());
    return false;
  }
  const std::string path = FilePath();
  std::error_code ec;
  // The result is not examined here: if the directory is missing afterwards, the write below fails
  // and reports it.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  std::string error;
  // Mode 0600 lets the owning user read and write the file and gives others no access.
  if (!engine::WriteFileAtomically(path, engine::JsonUtility::ToJson(file), error, 0600)) {
    engine::Log::Error("SDK cache not saved: " + path + ": " + error);
    return false;
  }
  return true;
}

}  // namespace kx
