/*
 * Keeps one process-wide quality level and a count of how often it was set, both in a
 * function-local static created on first use.
 */
#include "engine/render/QualitySettings.h"

#include <algorithm>

namespace engine {

namespace {

struct QualityState {
  int level = 5;
  int sets = 0;
};

QualityState& State() {
  static QualityState state;
  return state;
}

}  // namespace

const std::vector<std::string>& QualitySettings::GetNames() {
  static const std::vector<std::string> names{"Very Low", "Low", "Medium", "High", "Very High", "Ultra"};
  return names;
}

int QualitySettings::GetQualityLevel() { return State().level; }

void QualitySettings::SetQualityLevel(int level, bool /*applyExpensiveChanges*/) {
  // Level 9 becomes 5 and -1 becomes 0; the count rises even when the level stays the same.
  State().level = std::clamp(level, 0, static_cast<int>(GetNames().size()) - 1);
  ++State().sets;
}

int QualitySettings::GetSetCount() { return State().sets; }

void QualitySettings::Reset() { State() = QualityState(); }

}  // namespace engine
