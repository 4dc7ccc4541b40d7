/*
 * Loads and saves a small JSON record in the user cache. The field table names what is stored, and
 * loading overlays the file's text on a default record, so callers have to handle a null result as
 * well as an exception.
 */
#include "launch/AppCacheConfig.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/Exceptions.h"
#include "core/Logger.h"
#include "engine/core/AtomicFile.h"
#include "engine/core/JsonUtility.h"
#include "launch/AppConfigManager.h"

namespace kx {

const engine::FieldTable<AppCacheConfig>& AppCacheConfig::Fields() {
  static const auto table =
      engine::FieldTable<AppCacheConfig>().Add("LocalServerlistVersion", &AppCacheConfig::LocalServerlistVersion);
  return table;
}

std::string AppCacheConfig::FilePath() { return AppConfigManager::BuildUserCacheHomePath() + FileName; }

std::shared_ptr<AppCacheConfig> AppCacheConfig::Load() {
  const std::string path = FilePath();
  auto record = std::make_shared<AppCacheConfig>();
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    // Only a file that does not exist yields a fresh record. One that exists but cannot be opened
    // throws, so it is not mistaken for an empty cache.
    if (!std::filesystem::exists(path)) return record;
    throw IOException("cannot read " + path);
  }
  std::ostringstream text;
  text << in.rdbuf();
  try {
    engine::JsonUtility::FromJsonOverwrite(text.str(), *record);
  } catch (const std::exception& e) {
    KX_LOGGER_EXCEPTION(e);
    KX_LOGGER_ERROR("[AppConfigManager] AppCacheConfig FromJsonOverwrite:" + text.str());
    return nullptr;
  }
  return record;
}

void AppCacheConfig::Save() const { engine::WriteFileAtomically(FilePath(), engine::JsonUtility::ToJson(*this)); }

}  // namespace kx
