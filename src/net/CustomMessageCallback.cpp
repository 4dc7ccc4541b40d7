/*
 * Each constructor moves its delegate into one slot, and the caller must pick the Invoke overload
 * that fits it, as nothing here converts between value lists and messages.
 */
#include "net/CustomMessageCallback.h"

#include <utility>

namespace kx {

CustomMessageCallback::CustomMessageCallback(CustomMessageImplicitCallback callback)
    : implicitCallback(std::move(callback)), isExplicit(false) {}

CustomMessageCallback::CustomMessageCallback(CustomMessageExplicitCallback callback)
    : explicitCallback(std::move(callback)), isExplicit(true) {}

// The flag is true here too, but the boxed-value Invoke would then reach the empty
// explicitCallback.
CustomMessageCallback::CustomMessageCallback(CustomMessageImplicitCallbackEx callback)
    : explicitCallbackEx(std::move(callback)), isExplicit(true) {}

void CustomMessageCallback::Invoke(int msgType, QuickList<Value>& varList) const {
  if (isExplicit) {
    // An id without an enumerator, such as 5, passes through the cast unchanged.
    explicitCallback(static_cast<SERVER_CUSTOM_MESSAGE_ENUM>(msgType), varList);
  } else {
    implicitCallback(msgType, varList);
  }
}

void CustomMessageCallback::Invoke(int msgType, const KXEngineProtocol::ServerCustomMsg& msg) const {
  explicitCallbackEx(msgType, msg);
}

}  // namespace kx
