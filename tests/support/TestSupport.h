#pragma once
// Shared test helpers: a fixture that gives every test a fresh engine and a log capture.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "core/GameEventCallback.h"
#include "core/GameEventTypes.h"
#include "engine/core/Log.h"

namespace kxtest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  engine::LogCapture log;
};

// Bounded waits for tests with other threads: generous, so only a fault gets near the limit.
inline constexpr auto kWaitLimit = std::chrono::seconds(30);

// One engine frame at 30 frames per second.
void Frame();
// Runs frames until the condition holds; false once the limit has passed.
bool FramesUntil(const std::function<bool()>& done);
// Waits without running frames; false once the limit has passed.
bool WaitUntil(const std::function<bool()>& done);
// Runs a few frames, a millisecond apart, so that a wrong late event from another thread would
// have arrived.
void Settle();

// The types of the bus events it was registered for, in the order they were dispatched.
struct EventTypeRecorder {
  std::vector<kx::GameEventTypes> got;
  void On(kx::GameEventTypes type, const kx::GameEventArgs&) { got.push_back(type); }
  int Count(kx::GameEventTypes type) const { return static_cast<int>(std::count(got.begin(), got.end(), type)); }
};

}  // namespace kxtest
