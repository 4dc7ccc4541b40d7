#pragma once
// The decoded server message a bus event carries as its only argument, for the handlers of those
// events.

#include <fmt/format.h>

#include <memory>

#include "core/Exceptions.h"
#include "core/GameEventCallback.h"

namespace kx {

// ArgumentException naming the expected message when the event carries none of that class.
template <class T>
std::shared_ptr<const T> MessageArg(const GameEventArgs& args) {
  std::shared_ptr<const T> message = args.empty() ? nullptr : args[0].AsObject<const T>();
  if (!message) {
    throw ArgumentException(fmt::format("The event carries no {0}.", T::descriptor()->name()), "args");
  }
  return message;
}

}  // namespace kx
