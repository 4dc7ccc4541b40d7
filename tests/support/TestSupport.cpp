/*
 * Gives each test on the fixture a reset engine and singletons, and lets tests wait for a
 * condition against a deadline, either by running engine frames between checks or by only yielding
 * the thread.
 */
#include "support/TestSupport.h"

#include <thread>

#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"

namespace kxtest {

void EngineTest::SetUp() {
  engine::Log::SetConsoleEnabled(false);
  engine::Engine::Reset();
  // After the engine reset, which destroyed every manager: forget the singletons and the bus state.
  kx::SingletonRegistry::ResetAllForTests();
}

void EngineTest::TearDown() {
  engine::Engine::Reset();
  engine::Log::SetConsoleEnabled(true);
}

void Frame() { engine::Engine::RunFrame(1.0f / 30); }

// The condition is checked before the clock, so one that already holds returns true without
// running a frame.
bool FramesUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    Frame();
    std::this_thread::yield();
  }
  return true;
}

bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kWaitLimit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

void Settle() {
  // The 50 sleeps make this last at least 50 ms.
  for (int i = 0; i < 50; ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace kxtest
