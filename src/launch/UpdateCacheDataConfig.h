#pragma once
// The update's small version cache, one file per locale (locale + "_cache.json" in the patches
// cache home): compact JSON of the four members below, in this order.

#include <cstdint>
#include <string>

#include "engine/core/FieldTable.h"

namespace kx {

class UpdateCacheDataConfig {
 public:
  std::string LastAppVersion;     // application version of the last update run
  std::string PatchesResVersion;  // content version whose patch list is stored locally
  std::int32_t LocalResVersion = 0;  // highest patch version verified locally; 0: nothing installed
  std::int32_t MaxResVersionFirstDownload = 0;  // MaxVersion at the first install

  static const engine::FieldTable<UpdateCacheDataConfig>& Fields();

  // The defaults, overwritten by what the file holds; a file that cannot be read or parsed is
  // logged and leaves the defaults. Never fails.
  static UpdateCacheDataConfig Load(const std::string& path);
  // Replaces the file atomically; false (logged) when it cannot, the old file then stays.
  bool Save(const std::string& path) const;
  std::string ToJson() const;
};

}  // namespace kx
