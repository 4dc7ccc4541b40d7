/*
 * Turns a result code into its printable name; the views point at string literals and so stay
 * valid, and a code added to the enum needs its own case here or it prints as "Unknown".
 */
#include "native/sound/Result.h"

namespace native::sound {

std::string_view ResultName(Result result) noexcept {
  switch (result) {
    case Result::Success: return "Success";
    case Result::Fail: return "Fail";
    case Result::NotInitialized: return "NotInitialized";
    case Result::AlreadyInitialized: return "AlreadyInitialized";
    case Result::InvalidParameter: return "InvalidParameter";
    case Result::UnknownObject: return "UnknownObject";
    case Result::IdNotFound: return "IdNotFound";
    case Result::BankNotLoaded: return "BankNotLoaded";
    case Result::InsufficientMemory: return "InsufficientMemory";
    case Result::Cancelled: return "Cancelled";
    case Result::FileNotFound: return "FileNotFound";
    case Result::BankAlreadyLoaded: return "BankAlreadyLoaded";
  }
  return "Unknown";
}

}  // namespace native::sound
