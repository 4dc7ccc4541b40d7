#include "net/ServerTimeManager.h"

#include "core/SingletonRegistry.h"
#include "engine/core/Date.h"
#include "engine/core/Time.h"
#include "net/NetworkManager.h"
#include "net/QuickListReader.h"

namespace kx {

namespace {

void ResetForTests();

struct ClockState {
  ClockState() { SingletonRegistry::Register(&ResetForTests); }

  std::int64_t lastReceiveClientTime = 0;
  std::int64_t lastReceiveServerTime = 0;
  float checkTime = 0.0f;
};

ClockState& State() {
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
  const ClockState& s = State();
  return s.lastReceiveServerTime + GetClientTime() - s.lastReceiveClientTime;
}

void ServerTimeManager::QueryServerTime() {
  State().checkTime = GameTime();
  NetworkManager::SendCustom(CLIENT_CUSTOM_MESSAGE_ENUM::CLIENT_CUSTOMMSG_QUERY_SERVER_TIME,
                             {Value(static_cast<std::int64_t>(GetClientTime()))});
}

std::int64_t ServerTimeManager::LastReceiveClientTime() { return State().lastReceiveClientTime; }
std::int64_t ServerTimeManager::LastReceiveServerTime() { return State().lastReceiveServerTime; }
float ServerTimeManager::CheckTime() { return State().checkTime; }

void ServerTimeManager::HandleServerTime(SERVER_CUSTOM_MESSAGE_ENUM /*msgType*/, QuickList<Value>& varList) {
  QuickListReader reader(varList);
  const std::int64_t echoedClientTime = reader.ReadNextInt64();
  const std::int64_t serverTime = reader.ReadNextInt64();
  const std::int64_t now = GetClientTime();
  // An answer to a query from the future (the local clock was set back) would skew the estimate.
  if (now < echoedClientTime) return;
  ClockState& s = State();
  s.lastReceiveClientTime = now;
  s.lastReceiveServerTime = serverTime;
}

}  // namespace kx
