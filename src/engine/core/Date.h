#pragma once

#include <cstdint>
#include <functional>

namespace engine {

// Wall-clock date for calendar logic (daily rewards, timestamps). Injectable so tests can pin or step
// the date; nothing else in the engine reads the system clock.
class Date {
 public:
  // Milliseconds since the Unix epoch from the current source (the system clock by default).
  static std::int64_t UnixMillisecondsNow();
  // The device's time-zone offset east of UTC in minutes (default: the machine's current offset).
  static int LocalOffsetMinutes();

  static void SetSource(std::function<std::int64_t()> source);
  static void SetLocalOffsetMinutes(int minutes);
  // Back to the system clock and the machine's offset.
  static void ResetSource();
};

}  // namespace engine
