// One battle frame of 500 walking entities: each runs along a straight path (the run mode's
// stepping, the turn towards its heading, the animator speed) and its model's animator plays the
// walk state, all through the engine's frame. When an entity reaches its end it is sent to a new
// point, so every frame keeps all 500 walking. Against it, a bare loop that steps 500 points
// towards their targets at the same speeds. Reports nanoseconds per frame for both and the frame's
// cost over the bare loop's; the two alternate which runs first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/animation/AnimationClip.h"
#include "engine/animation/Animator.h"
#include "engine/animation/RuntimeAnimatorController.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"
#include "world/EntityManager.h"
#include "world/EntityMovementController.h"
#include "world/EntityMovementModes.h"
#include "world/EntityObject.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Vector3;

constexpr int kEntities = 500;
constexpr int kFrames = 300;
constexpr float kDt = 1.0f / 30;
constexpr int kMoveMs = 2000;

// Where entity i goes on its n-th trip: corners of a 40 x 40 field, in a fixed order.
Vector3 Target(int i, int trip) {
  const int k = (i * 7 + trip * 3) % 4;
  const float x = (k & 1) != 0 ? 20.0f : -20.0f;
  const float z = (k & 2) != 0 ? 20.0f : -20.0f;
  return {x + static_cast<float>(i % 10), 0.0f, z - static_cast<float>(i % 7)};
}

engine::RuntimeAnimatorController* Controller() {
  using namespace engine;
  auto* controller = Object::New<RuntimeAnimatorController>("unit");
  AnimatorControllerLayer layer;
  layer.defaultState = "idle";
  for (const char* name : {"idle", "walk", "attack", "dead"}) {
    auto* clip = Object::New<AnimationClip>(std::string("unit_") + name);
    clip->SetLength(0.8f);
    clip->SetWrapMode(WrapMode::Loop);
    AnimationCurve curve;
    curve.AddKey(0.0f, 0.0f);
    curve.AddKey(0.8f, 0.2f);
    clip->SetCurve("", "Transform", "localPosition.y", curve);
    AnimatorState s;
    s.name = name;
    s.clip = clip;
    layer.states.push_back(s);
  }
  controller->AddLayer(layer);
  controller->AddParameter({"walk", AnimatorControllerParameterType::Bool});
  return controller;
}

struct Field {
  std::vector<std::shared_ptr<kx::EntityObject>> entities;
  std::vector<int> trips;
};

Field& Build() {
  static Field* field = [] {
    auto* f = new Field;
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    kx::EntityMovementController::SetPathFinder(
        [](float, float, float dx, float dz, std::vector<Vector3>& out, int& count) {
          out.clear();
          out.push_back({dx, 0.0f, dz});
          count = 1;
        });
    engine::RuntimeAnimatorController* controller = Controller();
    for (int i = 0; i < kEntities; ++i) {
      auto e = kx::EntityManager::Get(i + 1);
      engine::GameObject* model = engine::GameObject::Create("unit");
      // The model's animator drives a child, as a skinned body would be.
      engine::GameObject* body = engine::GameObject::Create("body");
      body->GetTransform()->SetParent(model->GetTransform(), false);
      model->AddComponent<engine::Animator>()->SetRuntimeAnimatorController(controller);
      e->SetEntityModel(model, "unit", 1);
      e->SetAnimator(model);
      e->SetPosition(Target(i, 0));
      e->StartRunMovement();
      f->entities.push_back(e);
      f->trips.push_back(0);
    }
    return f;
  }();
  return *field;
}

bool Idle(kx::EntityObject& e) {
  auto* run = static_cast<kx::EntityRunMovement*>(e.GetMovementController().Current());
  return run != nullptr && run->IsIdle() && !e.HasMoveRequest();
}

double RunFrames() {
  Field& f = Build();
  double seconds = 0;
  for (int n = 0; n < kFrames; ++n) {
    for (int i = 0; i < kEntities; ++i) {
      kx::EntityObject& e = *f.entities[static_cast<std::size_t>(i)];
      if (Idle(e)) e.MoveTo(Target(i, ++f.trips[static_cast<std::size_t>(i)]), kMoveMs);
    }
    const auto start = Clock::now();
    engine::Engine::RunFrame(kDt);
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

struct Bare {
  std::vector<Vector3> positions;
  std::vector<Vector3> targets;
  std::vector<float> speeds;
  std::vector<int> trips;
};

double RunBare(Bare& b, double& checksum) {
  if (b.positions.empty()) {
    for (int i = 0; i < kEntities; ++i) {
      b.positions.push_back(Target(i, 0));
      b.targets.push_back(Target(i, 1));
      b.speeds.push_back(Vector3::Distance(b.positions.back(), b.targets.back()) / kMoveMs * 1000.0f);
      b.trips.push_back(1);
    }
  }
  double seconds = 0;
  for (int n = 0; n < kFrames; ++n) {
    const auto start = Clock::now();
    for (int i = 0; i < kEntities; ++i) {
      const auto k = static_cast<std::size_t>(i);
      Vector3 d = b.targets[k] - b.positions[k];
      d.y = 0.0f;
      const float left = d.Magnitude();
      const float step = kDt * b.speeds[k];
      if (step >= left) {
        b.positions[k] = b.targets[k];
        b.targets[k] = Target(i, ++b.trips[k]);
        b.speeds[k] = Vector3::Distance(b.positions[k], b.targets[k]) / kMoveMs * 1000.0f;
      } else {
        b.positions[k] = b.positions[k] + d / left * step;
      }
      checksum += b.positions[k].x;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

void BM_EntityFrame(benchmark::State& state) {
  Bare bare;
  double checksum = 0;
  double frameSeconds = 0;
  double bareSeconds = 0;
  bool entitiesFirst = true;
  for (auto _ : state) {
    double f;
    if (entitiesFirst) {
      f = RunFrames();
      bareSeconds += RunBare(bare, checksum);
    } else {
      bareSeconds += RunBare(bare, checksum);
      f = RunFrames();
    }
    entitiesFirst = !entitiesFirst;
    frameSeconds += f;
    state.SetIterationTime(f);
  }
  benchmark::DoNotOptimize(checksum);
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["frame_ns"] = benchmark::Counter(frameSeconds / frames * 1e9);
  state.counters["bare_ns"] = benchmark::Counter(bareSeconds / frames * 1e9);
  state.counters["frame_over_bare"] = benchmark::Counter(frameSeconds / bareSeconds);
}

BENCHMARK(BM_EntityFrame)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
