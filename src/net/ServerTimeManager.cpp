/*
 * Estimates the server's clock from the last accepted answer plus the local time elapsed since.
 * Update sends a query when the interval has passed, the server echoes the client time along with
 * its own, and HandleServerTime stores the new pair that GetServerTime extrapolates from. All of
 * this shares one ClockState.
 */
#include "net/ServerTimeManager.h"

#include <limits>

#include <fmt/format.h>

#include "core/SingletonRegistry.h"
#include "engine/core/Date.h"
#include "engine/core/Log.h"
#include "engine/core/Time.h"
#include "net/NetworkManager.h"
#include "net/QuickListReader.h"

namespace kx {

namespace {

void ResetForTests();

struct ClockState {
  ClockState() { SingletonRegistry::Register(&ResetForTests); }

  // This and the next field describe one moment and must change together. With client 4000 and
  // server 10000, a read at local time 4500 gives 10500.
  std::int64_t lastReceiveClientTime = 0;
  std::int64_t lastReceiveServerTime = 0;
  float checkTime = 0.0f;
  bool overflowLogged = false;  // one error line per accepted answer, not one per read
};

ClockState& State() {
  // A function-local static is built on first use, so it is ready even for calls made during
  // static initialization.
  static ClockState state;
  return state;
}

void ResetForTests() { State() = ClockState(); }

[[maybe_unused]] const bool kResetRegistered = (SingletonRegistry::Register(&ResetForTests), true);

float GameTime() { return static_cast<float>(engine::Time::GetTime()); }

}  // namespace

void ServerTimeManager::InitManager() {
  ClockState& s = State();
  // Until the first answer the estimate is the local clock.
  s.lastReceiveClientTime = GetClientTime();
  // Copied rather than read from the clock again, so the starting offset is exactly zero.
  s.lastReceiveServerTime = s.lastReceiveClientTime;
  s.checkTime = 0.0f;
  NetworkManager::RegisterServerCustom(SERVER_CUSTOM_MESSAGE_ENUM::SERVER_CUSTOMMSG_SEND_SERVER_TIME,
                                       CustomMessageExplicitCallback(&ServerTimeManager::HandleServerTime));
}

void ServerTimeManager::Update() {
  if (NetworkManager::Connected() && GameTime() - State().checkTime > static_cast<float>(CHECK_TIME)) {
    QueryServerTime();
  }
}

std::int64_t ServerTimeManager::GetClientTime() { return engine::Date::UnixMillisecondsNow(); }

std::int64_t ServerTimeManager::GetServerTime() {
  ClockState& s = State();
  // The server's time comes from outside: an estimate beyond the 64-bit range saturates.
  const std::int64_t now = GetClientTime();
  std::int64_t elapsed = 0;
  std::int64_t estimate = 0;
  // The builtins report overflow instead of running into undefined signed arithmetic.
  const bool elapsedOverflow = __builtin_sub_overflow(now, s.lastReceiveClientTime, &elapsed);
  if (!elapsedOverflow && !__builtin_add_overflow(s.lastReceiveServerTime, elapsed, &estimate)) return estimate;
  // Picks the end to saturate at: if the subtraction overflowed, elapsed is unusable and the
  // operands are compared instead; otherwise its sign tells which way the addition went.
  const bool ahead = elapsedOverflow ? now > s.lastReceiveClientTime : elapsed > 0;
  estimate = ahead ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  if (!s.overflowLogged) {
    s.overflowLogged = true;
    engine::Log::Error(fmt::format("ServerTimeManager: the server time {0} cannot advance by the local clock; "
                                   "the estimate saturates at {1}",
                                   s.lastReceiveServerTime, estimate));
  }
  return estimate;
}

void ServerTimeManager::QueryServerTime() {
  // Stamped when asking, not when answered, so a lost answer delays the next query by one interval
  // instead of causing one every frame.
  State().checkTime = GameTime();
  NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_QUERY_SERVER_TIME,
                             {Value(static_cast<std::int64_t>(GetClientTime()))});
}

std::int64_t ServerTimeManager::LastReceiveClientTime() { return State().lastReceiveClientTime; }
std::int64_t ServerTimeManager::LastReceiveServerTime() { return State().lastReceiveServerTime; }
float ServerTimeManager::CheckTime() { return State().checkTime; }

void ServerTimeManager::HandleServerTime(SERVER_CUSTOM_MESSAGE_ENUM /*msgType*/, QuickList<Value>& varList) {
  QuickListReader reader(varList);
  // The order is fixed: echoed client time, then server time. Both are read before the state is
  // touched, so a missing or wrongly typed item throws and leaves the old pair intact.
  const std::int64_t echoedClientTime = reader.ReadNextInt64();
  const std::int64_t serverTime = reader.ReadNextInt64();
  const std::int64_t now = GetClientTime();
  // An answer to a query from the future (the local clock was set back) would skew the estimate.
  if (now < echoedClientTime) return;
  ClockState& s = State();
  s.lastReceiveClientTime = now;
  s.lastReceiveServerTime = serverTime;
  // A new pair may overflow anew, so its first failure is logged again.
  s.overflowLogged = false;
}

}  // namespace kx
