#include "support/TestSupport.h"

#include "core/SingletonRegistry.h"
#include "engine/Engine.h"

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

}  // namespace kxtest
