// One frame of the audio layer: 500 live audio sources following moving objects and 4 ambient
// probe groups (each muffling its own sources) casting their rays, stepped by the engine's frame,
// against a bare loop that copies the same 500 placements into the sound engine's game objects.
// Both move the same objects the same way first. Reports the time per frame of each and the audio
// layer's over the bare loop's. The two roads alternate which runs first.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "audio/AmbientSoundProbeGroup.h"
#include "audio/AudioManager.h"
#include "audio/AudioSourceObject.h"
#include "core/SingletonRegistry.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Transform.h"
#include "engine/physics/BoxCollider.h"
#include "native/sound/SoundEngineBinding.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Quaternion;
using engine::Vector3;
namespace ns = native::sound;

constexpr int kSources = 500;
constexpr int kGroups = 4;
constexpr int kProbesPerGroup = 12;
constexpr int kSourcesPerGroup = 4;
constexpr int kFrames = 200;
constexpr float kFrame = 1.0f / 30.0f;

// movers and bareIDs run in parallel: bareIDs[i] receives the placement of movers[i]. Both roads
// advance the same frame counter, so the motion carries on from one to the other.
struct Scene {
  std::vector<engine::Transform*> movers;
  std::vector<kx::AudioSourceRef> sources;
  std::vector<ns::GameObjectID> bareIDs;
  int frame = 0;
};

void Move(Scene& scene) {
  ++scene.frame;
  const float t = static_cast<float>(scene.frame) * kFrame;
  for (std::size_t i = 0; i < scene.movers.size(); ++i) {
    const float phase = static_cast<float>(i) * 0.01f;
    scene.movers[i]->SetPositionAndRotation(Vector3(static_cast<float>(i % 50) + t, 0.0f, static_cast<float>(i / 50) + phase),
                                            Quaternion::Euler(0.0f, t * 10.0f + phase, 0.0f));
  }
}

// Builds the scene on the first call and returns the same one afterwards. The engine, the
// singletons and the sound engine are reset before any object is created, so nothing made below is
// lost to a reset.
Scene& Build() {
  static Scene* scene = [] {
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    kx::SingletonRegistry::ResetAllForTests();
    ns::SoundEngineBinding::Shutdown();
    ns::SoundEngineBinding::Engine().Init(ns::EngineSettings{});
    auto* s = new Scene;
    engine::GameObject::Create("audio")->AddComponent<kx::AudioManager>();
    engine::GameObject* ears = engine::GameObject::Create("ears");
    kx::AudioManager::SetListenerTransform(ears->GetTransform());
    for (int i = 0; i < kSources; ++i) {
      engine::Transform* t = engine::GameObject::Create("mover")->GetTransform();
      s->movers.push_back(t);
      s->sources.push_back(kx::AudioManager::CreateAudioSourceFollow(t));
    }
    for (int g = 0; g < kGroups; ++g) {
      engine::GameObject* go = engine::GameObject::Create("probes");
      // The object stays inactive until its probe positions are filled in, so the group becomes
      // active with the full list.
      go->SetActive(false);
      auto* group = go->AddComponent<kx::AmbientSoundProbeGroup>();
      for (int p = 0; p < kProbesPerGroup; ++p) {
        group->probePositions.push_back(Vector3(static_cast<float>(g * 20 + p), 0.0f, 15.0f));
      }
      go->SetActive(true);
      std::vector<kx::AudioSourceRef> ambient;
      for (int a = 0; a < kSourcesPerGroup; ++a) {
        ambient.push_back(kx::AudioManager::CreateAudioSourceAt(Vector3(static_cast<float>(g * 20 + a), 0.0f, 15.0f),
                                                                Quaternion::Identity()));
      }
      group->AddAudioSources(ambient);
      // Walls in front of every other probe.
      for (int p = 0; p < kProbesPerGroup; p += 2) {
        engine::GameObject* wall = engine::GameObject::Create("wall");
        // Half of the probe's coordinates is the midpoint between the origin and the probe: for g
        // = 1, p = 4 the probe is at (24, 0, 15) and the wall at (12, 0, 7.5).
        wall->GetTransform()->SetPosition(Vector3(static_cast<float>(g * 20 + p) / 2.0f, 0.0f, 7.5f));
        // Lines from the origin to neighbouring probes are 0.5 apart at this depth, so a wall 0.3
        // wide covers its own probe and leaves the next one open.
        wall->AddComponent<engine::BoxCollider>()->SetSize(Vector3(0.3f, 0.3f, 0.05f));
      }
    }
    for (int i = 0; i < kSources; ++i) {
      const ns::GameObjectID id = 1000 + static_cast<ns::GameObjectID>(i);
      // Registered during set-up, which leaves only the position calls to the timed loop.
      ns::SoundEngineBinding::Engine().RegisterGameObj(id);
      s->bareIDs.push_back(id);
    }
    engine::Engine::RunFrame(kFrame);  // everything has started
    return s;
  }();
  return *scene;
}

// Returns the seconds for all kFrames frames, the moves included. RunBare times the same moves, so
// they weigh on both sides of the ratio.
double RunAudioLayer(Scene& scene) {
  const auto start = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    Move(scene);
    engine::Engine::RunFrame(kFrame);
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Never steps the engine, so neither the following sources nor the probe rays run here; the cost
// is the moves plus one SetPosition per mover.
double RunBare(Scene& scene) {
  ns::SoundEngine& sound = ns::SoundEngineBinding::Engine();
  const auto start = Clock::now();
  for (int f = 0; f < kFrames; ++f) {
    Move(scene);
    for (std::size_t i = 0; i < scene.movers.size(); ++i) {
      const engine::Transform* t = scene.movers[i];
      sound.SetPosition(scene.bareIDs[i], ns::ObjectTransform{t->GetPosition(), t->GetForward(), t->GetUp()});
    }
  }
  return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_AudioFrame(benchmark::State& state) {
  Scene& scene = Build();
  double layerSeconds = 0;
  double bareSeconds = 0;
  bool layerFirst = true;
  // Each iteration runs both roads for 200 frames. Swapping the order gives each road the first
  // place in 10 of the 20 iterations, so neither always profits from caches the other has warmed.
  for (auto _ : state) {
    double layer;
    if (layerFirst) {
      layer = RunAudioLayer(scene);
      bareSeconds += RunBare(scene);
    } else {
      bareSeconds += RunBare(scene);
      layer = RunAudioLayer(scene);
    }
    layerFirst = !layerFirst;
    layerSeconds += layer;
    // The manual time is the layer's seconds per frame, which makes the reported time that of one
    // frame and not of the 200 run. The bare loop shows up only in the counters.
    state.SetIterationTime(layer / kFrames);
  }
  // The frames each road ran: 20 iterations make 4000, so a total of 0.8 s would be reported as
  // 200 microseconds per frame.
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["layer_us_per_frame"] = benchmark::Counter(layerSeconds / frames * 1e6);
  state.counters["bare_us_per_frame"] = benchmark::Counter(bareSeconds / frames * 1e6);
  // How many times the bare copy's time the audio layer's frame takes.
  state.counters["layer_over_bare"] = benchmark::Counter(layerSeconds / bareSeconds);
}

// The iteration count is fixed because the library would otherwise choose it from the manual time,
// which is only a 200th of what the layer really takes per iteration, and would run far longer.
BENCHMARK(BM_AudioFrame)->UseManualTime()->Iterations(20)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
