#pragma once
// Entity test fixtures: a fresh engine with the entity manager's state cleared, and a unit model
// built in code the way the demo's unit templates are: an animator whose controller has the
// states the entity plays, bind-point children and a skinned renderer with a monster material.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Material.h"
#include "engine/render/SkinnedMeshRenderer.h"
#include "support/TestSupport.h"
#include "world/EntityManager.h"
#include "world/EntityMovementController.h"
#include "world/EntityObject.h"
#include "world/MaterialManager.h"

namespace entitytest {

// The controller of a unit: states "appear", "idle" (default), "walk", "attack" to "attack_9",
// "hurt", "dead" (0.5 s, once) and "lose"; the bool "walk" and the triggers "appear" and "hurt".
inline engine::RuntimeAnimatorController* MakeUnitController(bool walkClipHasEvent = false) {
  using namespace engine;
  auto* controller = Object::New<RuntimeAnimatorController>("unit");
  auto clip = [](const std::string& name, float length, bool loop) {
    auto* c = Object::New<AnimationClip>(name);
    c->SetLength(length);
    c->SetWrapMode(loop ? WrapMode::Loop : WrapMode::Once);
    return c;
  };
  AnimatorControllerLayer layer;
  layer.defaultState = "idle";
  auto addState = [&layer](const std::string& name, AnimationClip* c) {
    AnimatorState s;
    s.name = name;
    s.clip = c;
    layer.states.push_back(s);
  };
  addState("idle", clip("unit_idle", 1.0f, true));
  AnimationClip* walk = clip("unit_walk", 0.8f, true);
  if (walkClipHasEvent) {
    AnimationEvent e;
    e.time = 0.1f;
    e.functionName = "Footstep";
    walk->AddEvent(e);
  }
  addState("walk", walk);
  addState("appear", clip("unit_appear", 0.5f, false));
  addState("attack", clip("unit_attack", 0.6f, false));
  for (int i = 2; i <= 9; ++i) addState("attack_" + std::to_string(i), clip("unit_attack_" + std::to_string(i), 0.6f, false));
  addState("hurt", clip("unit_hurt", 0.2f, false));
  addState("dead", clip("unit_dead", 0.5f, false));
  addState("lose", clip("unit_lose", 1.0f, false));
  controller->AddLayer(layer);
  controller->AddParameter({"walk", AnimatorControllerParameterType::Bool});
  controller->AddParameter({"appear", AnimatorControllerParameterType::Trigger});
  controller->AddParameter({"hurt", AnimatorControllerParameterType::Trigger});
  return controller;
}

// A unit model: animator at the root, a skinned body, the eight bind points (eff_body under the
// body, at (0, 1, 0) from the root; the others directly under the root at (0, 2, 0)).
inline engine::GameObject* MakeUnitModel(engine::RuntimeAnimatorController* controller, const char* name = "unit",
                                         engine::Material* material = nullptr) {
  using namespace engine;
  GameObject* root = GameObject::Create(name);
  root->AddComponent<Animator>()->SetRuntimeAnimatorController(controller);
  GameObject* body = GameObject::Create("body");
  body->GetTransform()->SetParent(root->GetTransform(), false);
  auto* skin = body->AddComponent<SkinnedMeshRenderer>();
  if (material == nullptr) {
    material = Object::New<Material>("unit_mat");
    material->SetInt("_ShaderType", kx::MaterialManager::MonsterType);
  }
  skin->SetSharedMaterial(material);
  for (std::string_view point : kx::EntityObject::BindPoints) {
    GameObject* p = GameObject::Create(std::string(point));
    if (point == "eff_body") {
      p->GetTransform()->SetParent(body->GetTransform(), false);
      p->GetTransform()->SetLocalPosition({0, 1, 0});
    } else {
      p->GetTransform()->SetParent(root->GetTransform(), false);
      p->GetTransform()->SetLocalPosition({0, 2, 0});
    }
  }
  return root;
}

// Straight paths: the destination alone, or the waypoints set by the test.
struct PathRecorder {
  std::vector<engine::Vector3> waypoints;  // empty: straight to the destination
  int queries = 0;
  bool none = false;  // no path
};

class EntityTest : public kxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    kx::EntityManager::Clear();
    kx::EntityManager::ENTITY_POOL_SIZE = 500;
    kx::EntityManager::ENTITY_SHADOW = false;
    kx::MaterialManager::Destory();
    kx::MaterialManager::SetCampColor(1, 255, 0, 0);
    kx::MaterialManager::SetCampColor(2, 0, 0, 255);
    kx::EntityObject::SetMoveAudioPlayer({});
    controller = MakeUnitController();
    auto paths = m_paths;
    kx::EntityMovementController::SetPathFinder(
        [paths](float, float, float dx, float dz, std::vector<engine::Vector3>& out, int& count) {
          ++paths->queries;
          out.clear();
          count = 0;
          if (paths->none) return;
          if (paths->waypoints.empty()) {
            out.push_back({dx, 0, dz});
          } else {
            out = paths->waypoints;
          }
          count = static_cast<int>(out.size());
        });
  }
  void TearDown() override {
    kx::EntityManager::Clear();
    kx::EntityMovementController::SetPathFinder({});
    kx::EntityObject::SetMoveAudioPlayer({});
    kx::MaterialManager::Destory();
    EngineTest::TearDown();
  }
  // A live entity dressed with a new unit model.
  std::shared_ptr<kx::EntityObject> Dressed(int id, int direction = 1, const char* asset = "unit") {
    auto entity = kx::EntityManager::Get(id);
    engine::GameObject* model = MakeUnitModel(controller, asset);
    entity->SetEntityModel(model, asset, direction);
    entity->SetAnimator(model);
    return entity;
  }
  static void Frame(float dt = 1.0f / 30) { engine::Engine::RunFrame(dt); }

  std::shared_ptr<PathRecorder> m_paths = std::make_shared<PathRecorder>();
  engine::RuntimeAnimatorController* controller = nullptr;
};

}  // namespace entitytest
