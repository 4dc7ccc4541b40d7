#pragma once

#include <cstdint>

namespace kx {

// The level a Logger call hands to the appenders (the spelling is the system's own).
enum class LogLevel : std::int32_t {
  None = 0,
  Debug = 1,
  Infomation = 2,
  Warning = 3,
  Error = 4,
  Exception = 5,
};

}  // namespace kx
