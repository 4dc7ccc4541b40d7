#pragma once
// The telemetry collections, one of each, made on first use and kept for the process.

#include <memory>

#include "launch/Collections.h"

namespace kx {

class CollectionManager {
 public:
  static const std::shared_ptr<StartupCollection>& GetStartupCollection();
  static const std::shared_ptr<PatchCollection>& GetPatchCollection();
  static const std::shared_ptr<ExceptionCollection>& GetExceptionCollection();
  static const std::shared_ptr<PageEventCollection>& GetPageEventCollection();
  static const std::shared_ptr<FullCollection>& GetFullCollection();
  static const std::shared_ptr<GameAFCollection>& GetGameAFCollection();
};

}  // namespace kx
