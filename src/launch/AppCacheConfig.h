#pragma once
// The user cache's own small record, kept as JSON in <user cache>/cache.json.

#include <memory>
#include <string>

#include "engine/core/FieldTable.h"

namespace kx {

class AppCacheConfig {
 public:
  static constexpr const char* FileName = "cache.json";

  // The version of the server list held locally.
  std::string LocalServerlistVersion;

  // A fresh record when the file is missing; else the file's JSON read over a fresh record (fields
  // the JSON leaves out keep their defaults). Null, after logging the error and the file's text,
  // when the JSON cannot be read: callers treat that as no cache.
  static std::shared_ptr<AppCacheConfig> Load();
  // Replaces the file whole (atomically). IOException when it cannot be written.
  void Save() const;

  static std::string FilePath();
  static const engine::FieldTable<AppCacheConfig>& Fields();
};

}  // namespace kx
