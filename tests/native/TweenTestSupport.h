#pragma once
// The tween tests' fixture: a fresh engine, frames of an exact step, and a linear float tween.

#include <memory>

#include "engine/core/Engine.h"
#include "native/tween/Tweener.h"
#include "support/TestSupport.h"

namespace tweentest {

// 0.25 s is exact in binary, so frame sums land exactly on tween ends.
constexpr float kDt = 0.25f;

class TweenFixture : public kxtest::EngineTest {
 protected:
  static void Frames(int n, float dt = kDt) {
    for (int i = 0; i < n; ++i) engine::Engine::RunFrame(dt);
  }

  // A linear float tween of `value` (the tween reads and writes it).
  static std::shared_ptr<native::tween::Tweener<float>> Linear(float& value, float end, float duration) {
    auto t = native::tween::To<float>([&value] { return value; }, [&value](const float& v) { value = v; }, end,
                                      duration);
    t->SetEase(native::tween::Ease::Linear);
    return t;
  }
};

}  // namespace tweentest
