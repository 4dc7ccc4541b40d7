#pragma once
// Custom messages: the command ids the system itself uses, the three callback types, and the
// record the custom-message registries keep per registration.
//
// A custom message is a typed value list whose first item is a command id; the items behind it
// are the command's arguments.

#include <cstdint>

#include "core/QuickList.h"
#include "core/Value.h"
#include "net/CustomMessageDelegate.h"
#include "protocol/ProtocolMessages.h"

namespace kx {

// Server to client, handled by the system's own components. Every other id belongs to the scripts.
enum class SERVER_CUSTOM_MESSAGE_ENUM : std::int32_t {
  SERVER_CUSTOMMSG_SEND_SERVER_TIME = 999,
  SERVER_CUSTOMMSG_VIRTUAL_RECORD_ADD = 998,
  SERVER_CUSTOMMSG_VIRTUAL_RECORD_CLEAR = 997,
  SERVER_CUSTOMMSG_VIRTUAL_RECORD_FINISH = 996,
};

// Client to server, sent by the system itself.
enum class CLIENT_CUSTOM_MESSAGE_ENUM : std::int32_t {
  CLIENT_CUSTOMMSG_GM = 1,                  // a command text
  CLIENT_CUSTOMMSG_QUERY_SERVER_TIME = 4,  // the server clock's query
};

// The lists of boxed values are valid for the call only.
using CustomMessageImplicitCallback = CustomMessageDelegate<void(int msgType, QuickList<Value>& varList)>;
using CustomMessageExplicitCallback =
    CustomMessageDelegate<void(SERVER_CUSTOM_MESSAGE_ENUM msgType, QuickList<Value>& varList)>;
using CustomMessageImplicitCallbackEx =
    CustomMessageDelegate<void(int msgType, const KXEngineProtocol::ServerCustomMsg& msg)>;

// One registration: one of the three slots is set.
struct CustomMessageCallback {
  CustomMessageImplicitCallback implicitCallback;
  CustomMessageExplicitCallback explicitCallback;
  CustomMessageImplicitCallbackEx explicitCallbackEx;
  bool isExplicit = false;

  explicit CustomMessageCallback(CustomMessageImplicitCallback callback);
  explicit CustomMessageCallback(CustomMessageExplicitCallback callback);
  explicit CustomMessageCallback(CustomMessageImplicitCallbackEx callback);

  // The boxed-value form: the explicit slot when isExplicit, else the implicit one. An empty slot
  // throws NullReferenceException.
  void Invoke(int msgType, QuickList<Value>& varList) const;
  // The message form.
  void Invoke(int msgType, const KXEngineProtocol::ServerCustomMsg& msg) const;
};

}  // namespace kx
