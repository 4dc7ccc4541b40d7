#pragma once
// The estimate of the game server's clock. While connected it asks the server for its time every
// CHECK_TIME seconds of game time with a client custom message and takes the answer from a server
// custom message; in between the last server time advances by the local clock. The time the answer
// spent on the way is not corrected.
//
// A manager singleton with a per-frame step; its state and its clock operations are static. The
// local clock is engine::Date, the query period engine::Time, so tests step both exactly. Main
// thread only.

#include <cstdint>

#include "core/ManagerTemplate.h"
#include "core/QuickList.h"
#include "core/Value.h"
#include "net/CustomMessageCallback.h"

namespace kx {

class ServerTimeManager : public ManagerTemplate<ServerTimeManager> {
  KX_COMPONENT(ServerTimeManager)

 public:
  // Seconds of game time between two queries.
  static constexpr int CHECK_TIME = 5;

  // Milliseconds since 1970-01-01 00:00:00 UTC.
  static std::int64_t GetClientTime();
  // The server's time as of now: the last accepted server time advanced by the local clock. An
  // estimate beyond the 64-bit range (a server time near its end) saturates, with one error line per
  // accepted answer.
  static std::int64_t GetServerTime();
  // Sends the query (command 4 with the client time) and notes when.
  static void QueryServerTime();

  static std::int64_t LastReceiveClientTime();
  static std::int64_t LastReceiveServerTime();
  // The game time of the last query; 0 before the first.
  static float CheckTime();

  // The answer: the echoed client time and the server time, both signed 64-bit. An answer that
  // echoes a time later than now is ignored; one of other kinds throws InvalidCastException and
  // changes nothing.
  static void HandleServerTime(SERVER_CUSTOM_MESSAGE_ENUM msgType, QuickList<Value>& varList);

  void Update() override;

 protected:
  void InitManager() override;
};

}  // namespace kx
