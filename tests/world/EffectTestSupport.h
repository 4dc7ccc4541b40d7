#pragma once
// Effect test fixtures: a fresh engine with the effect manager's state cleared and a seeded random
// source, frames of a given length, and small effect models built in code.

#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"
#include "world/EffectManager.h"

namespace effecttest {

class EffectTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    kx::EffectManager::Clear();
    kx::EffectManager::ENTITY_POOL_SIZE = 500;
    kx::EffectManager::Instance();
    engine::Random::SetSeed(7);
  }
  void TearDown() override {
    kx::EffectManager::Clear();
    EngineTest::TearDown();
  }
  static void Frame(float dt) { engine::Engine::RunFrame(dt); }
};

}  // namespace effecttest
