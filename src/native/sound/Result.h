#pragma once
// Result codes of the sound engine. Callers compare against these values and print them by name;
// only Success (1) and BankAlreadyLoaded (69) are relied on by number outside this folder.

#include <string_view>

namespace native::sound {

enum class Result : int {
  Success = 1,
  Fail = 2,
  NotInitialized = 3,
  AlreadyInitialized = 4,
  InvalidParameter = 5,
  UnknownObject = 6,
  IdNotFound = 7,
  BankNotLoaded = 8,
  InsufficientMemory = 9,
  Cancelled = 10,
  FileNotFound = 11,
  BankAlreadyLoaded = 69,
};

// The code's name ("Success", "BankAlreadyLoaded", ...); "Unknown" for a value outside the enum.
std::string_view ResultName(Result result) noexcept;

}  // namespace native::sound
