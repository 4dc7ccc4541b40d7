#include "support/TestSupport.h"

namespace kxtest {

void EngineTest::SetUp() { engine::Log::SetConsoleEnabled(false); }

void EngineTest::TearDown() { engine::Log::SetConsoleEnabled(true); }

}  // namespace kxtest
