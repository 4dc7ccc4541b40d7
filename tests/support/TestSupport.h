#pragma once
// Shared test helpers: a fixture that gives every test a fresh engine and a log capture.

#include <gtest/gtest.h>

#include "engine/Log.h"

namespace kxtest {

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  engine::LogCapture log;
};

}  // namespace kxtest
