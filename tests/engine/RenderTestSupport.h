#pragma once
// A fixture for the camera, physics, rendering and capture tests: a fresh engine plus the static
// render settings (screen, layers, sorting layers, physics) back at their start-up values.

#include "engine/core/GameObject.h"
#include "engine/physics/LayerMask.h"
#include "engine/physics/Physics.h"
#include "engine/render/Renderer.h"
#include "engine/render/Screen.h"
#include "engine/core/Transform.h"
#include "support/TestSupport.h"

namespace kxtest {

class RenderTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    ResetStatics();
  }
  void TearDown() override {
    EngineTest::TearDown();
    ResetStatics();
  }

  static void ResetStatics() {
    engine::Screen::Reset();
    engine::LayerMask::Reset();
    engine::SortingLayer::Reset();
    engine::Physics::Reset();
  }
};

// A new object with one component of type T, placed at position.
template <class T>
T* Make(const char* name, const engine::Vector3& position = {}) {
  engine::GameObject* go = engine::GameObject::Create(name);
  go->GetTransform()->SetPosition(position);
  return go->AddComponent<T>();
}

}  // namespace kxtest
