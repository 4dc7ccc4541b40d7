/*
 * Answers date queries from two independent overrides, falling back to the system clock and the
 * machine's time zone while they are unset.
 */
#include "engine/core/Date.h"

#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

namespace engine {

namespace {

std::function<std::int64_t()>& Source() {
  static std::function<std::int64_t()> source;
  return source;
}

// Optional, because an override of 0 (UTC) must differ from no override.
std::optional<int>& OffsetOverride() {
  static std::optional<int> offset;
  return offset;
}

std::int64_t SystemMillisecondsNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int MachineOffsetMinutes() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return 0;
  // tm_gmtoff is in seconds and includes daylight saving in force now: 19800 gives 330 minutes.
  return static_cast<int>(local.tm_gmtoff / 60);
}

}  // namespace

std::int64_t Date::UnixMillisecondsNow() {
  const auto& source = Source();
  return source ? source() : SystemMillisecondsNow();
}

int Date::LocalOffsetMinutes() {
  const auto& offset = OffsetOverride();
  return offset ? *offset : MachineOffsetMinutes();
}

// An empty function restores the system clock but keeps the offset override.
void Date::SetSource(std::function<std::int64_t()> source) { Source() = std::move(source); }

void Date::SetLocalOffsetMinutes(int minutes) { OffsetOverride() = minutes; }

void Date::ResetSource() {
  Source() = nullptr;
  OffsetOverride().reset();
}

}  // namespace engine
