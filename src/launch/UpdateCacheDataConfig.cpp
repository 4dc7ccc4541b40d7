/*
 * Loads and saves a four-member version record as JSON, with one static field table mapping names
 * to members. Load turns each failure it meets into defaults plus a log entry, so callers get a
 * usable record and can start from zero.
 */
#include "launch/UpdateCacheDataConfig.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Logger.h"
#include "engine/core/JsonUtility.h"
#include "launch/SafeFiles.h"

namespace kx {

const engine::FieldTable<UpdateCacheDataConfig>& UpdateCacheDataConfig::Fields() {
  static const auto table = engine::FieldTable<UpdateCacheDataConfig>()
                                .Add("LastAppVersion", &UpdateCacheDataConfig::LastAppVersion)
                                .Add("PatchesResVersion", &UpdateCacheDataConfig::PatchesResVersion)
                                .Add("LocalResVersion", &UpdateCacheDataConfig::LocalResVersion)
                                .Add("MaxResVersionFirstDownload", &UpdateCacheDataConfig::MaxResVersionFirstDownload);
  return table;
}

UpdateCacheDataConfig UpdateCacheDataConfig::Load(const std::string& path) {
  UpdateCacheDataConfig record;
  std::error_code ec;
  // A missing file is the normal first run, so it returns the defaults without logging.
  if (!std::filesystem::is_regular_file(path, ec)) return record;
  try {
    std::ifstream in(path, std::ios::binary);
    // Thrown to reach the handler below, which logs an unopenable file the same way as bad JSON.
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    engine::JsonUtility::FromJsonOverwrite(text.str(), record);
  } catch (const std::exception& e) {
    Logger::LogException(e);
  }
  return record;
}

std::string UpdateCacheDataConfig::ToJson() const { return engine::JsonUtility::ToJson(*this, false); }

bool UpdateCacheDataConfig::Save(const std::string& path) const {
  std::string error;
  // The error text is logged here, so callers may ignore the result, as UpdateManager::SaveCache
  // does.
  if (WriteFileAtomic(path, ToJson(), error)) return true;
  Logger::LogError("[UpdateCacheDataConfig] " + error);
  return false;
}

}  // namespace kx
