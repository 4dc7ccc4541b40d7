#pragma once
// The engine's quality level: an index into the project's named levels. Headless nothing renders
// differently; the level is kept for what reads it, and the number of times it was set is counted
// so callers that should not touch it can be checked.

#include <string>
#include <vector>

namespace engine {

class QualitySettings {
 public:
  // "Very Low", "Low", "Medium", "High", "Very High", "Ultra".
  static const std::vector<std::string>& GetNames();
  static int GetQualityLevel();
  // Clamped to the named levels.
  static void SetQualityLevel(int level, bool applyExpensiveChanges = true);
  static int GetSetCount();
  static void Reset();  // the highest level, nothing set
};

}  // namespace engine
