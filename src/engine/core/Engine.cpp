#include "engine/core/Engine.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "engine/bridge/JavaBridge.h"
#include "engine/core/Application.h"
#include "engine/core/ComponentLifecycle.h"
#include "engine/core/Date.h"
#include "engine/core/Exceptions.h"
#include "engine/core/GameObject.h"
#include "engine/physics/LayerMask.h"
#include "engine/core/Log.h"
#include "engine/core/ObjectTable.h"
#include "engine/physics/Physics.h"
#include "engine/core/PlayerPrefs.h"
#include "engine/core/Random.h"
#include "engine/render/Renderer.h"
#include "engine/assets/SceneManager.h"
#include "engine/render/LightmapSettings.h"
#include "engine/render/QualitySettings.h"
#include "engine/render/RenderRecord.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Screen.h"
#include "engine/render/Shader.h"
#include "engine/render/SystemInfo.h"
#include "engine/security/ProtectedStorage.h"
#include "engine/core/Stopwatch.h"
#include "engine/core/TaskScheduler.h"
#include "engine/core/Time.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

// Shared so a phase run can hold its handlers without copying them (no allocation per frame);
// `removed` lets a run skip a handler that an earlier handler of the same run removed.
struct PhaseCallback {
  std::function<void()> fn;
  bool removed = false;
};

struct PhaseHandler {
  int id;
  FramePhase phase;
  std::shared_ptr<PhaseCallback> callback;
};

struct EngineState {
  std::vector<PhaseHandler> handlers;
  std::vector<std::shared_ptr<PhaseCallback>> scratch;  // reused by RunPhase
  int nextHandlerId = 1;
  bool inFrame = false;
  bool quitting = false;
};

EngineState& State() {
  static EngineState* state = new EngineState;
  return *state;
}

std::atomic<std::thread::id> g_mainThread{};

void ClaimMainThread() {
  std::thread::id none{};
  g_mainThread.compare_exchange_strong(none, std::this_thread::get_id());
}

void RunPhase(FramePhase phase) {
  EngineState& s = State();
  // The list may change while the handlers run: run the ones present now, in order. A nested run
  // (a handler driving a frame) takes its own list instead of the shared scratch.
  std::vector<std::shared_ptr<PhaseCallback>> local;
  std::vector<std::shared_ptr<PhaseCallback>>& run = s.scratch.empty() ? s.scratch : local;
  for (const PhaseHandler& h : s.handlers) {
    if (h.phase == phase) run.push_back(h.callback);
  }
  struct Clear {
    std::vector<std::shared_ptr<PhaseCallback>>& v;
    ~Clear() { v.clear(); }
  } clear{run};
  for (std::size_t i = 0; i < run.size(); ++i) {
    const std::shared_ptr<PhaseCallback> callback = run[i];
    if (callback->removed) continue;  // removed by an earlier handler
    try {
      callback->fn();
    } catch (const std::exception& e) {
      Log::Exception(e);
    } catch (...) {
      Log::Error("Unknown exception in a frame phase handler");
    }
  }
}

// Guarded: a scheduler fault must not leave the frame half run.
template <class F>
void Guarded(F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    Log::Exception(e);
  }
}

}  // namespace

void Engine::DestroyEverything() {
  ObjectTable::BusyGuard guard(true);
  // OnDestroy may create objects; a few rounds catch those too.
  for (int round = 0; round < 4; ++round) {
    bool any = false;
    for (int handle : SceneManager::AllSceneHandles()) {
      if (const std::vector<GameObject*>* roots = SceneManager::Roots(handle)) {
        const std::vector<GameObject*> snapshot = *roots;
        for (GameObject* root : snapshot) {
          Object::DestroyImmediate(root);
          any = true;
        }
      }
    }
    // Whatever is left: objects outside the hierarchy that the table owns (assets).
    for (Object* o : ObjectTable::AllObjects()) {
      if (ObjectTable::IsOwned(o)) {
        ObjectTable::Teardown(o);
        any = true;
      }
    }
    if (!any) break;
  }
  ObjectTable::ClearPendingDestroys();
}

void Engine::RunFrame(float dt) {
  ClaimMainThread();
  EngineState& s = State();
  if (s.inFrame) throw InvalidOperationException("Engine::RunFrame is not reentrant.");
  Time::BeginFrame(dt);  // throws for a bad step before anything else happens
  struct FrameScope {
    ObjectTable::BusyGuard guard{true};  // memory of destroyed objects is reclaimed when the frame ends
    FrameScope() { State().inFrame = true; }
    ~FrameScope() { State().inFrame = false; }
  } scope;

  JavaBridge::DeliverMessages();  // what the Java side sent since the last frame, before any input
  RunPhase(FramePhase::Input);
  RunPhase(FramePhase::EarlyUpdate);
  SceneManager::StepAsyncLoads();
  ComponentLifecycle::StartPhase();
  ComponentLifecycle::UpdatePhase();
  Guarded([] { TaskScheduler::ResumeFrame(); });
  RunPhase(FramePhase::JobCompletion);
  ComponentLifecycle::LateUpdatePhase();
  RunPhase(FramePhase::CanvasRebuild);
  Guarded([] { TaskScheduler::ResumeEndOfFrame(); });
  RunPhase(FramePhase::EndOfFrame);
  ObjectTable::ProcessPendingDestroys(Time::GetTime());
}

void Engine::Reset() {
  g_mainThread.store(std::this_thread::get_id());
  EngineState& s = State();
  TaskScheduler::Clear();
  DestroyEverything();
  TaskScheduler::Clear();  // OnDestroy may have started tasks
  ObjectTable::Reclaim();
  for (PhaseHandler& h : s.handlers) h.callback->removed = true;
  s.handlers.clear();
  s.quitting = false;
  s.inFrame = false;
  SceneManager::ResetState();
  JavaBridge::Reset();
  Time::Reset();
  // Tests start from the defaults: settings, injected dates, random draws and ticks, stored prefs.
  Application::Reset();
  ProtectedStorage::Reset();
  PlayerPrefs::Reset();
  Date::ResetSource();
  Random::ResetSource();
  Stopwatch::ResetTickSource();
  Screen::Reset();
  LayerMask::Reset();
  SortingLayer::Reset();
  Physics::Reset();
  // The device facts and render state tests set.
  SystemInfo::Reset();
  Shader::ResetSupport();
  QualitySettings::Reset();
  LightmapSettings::Reset();
  RenderTexture::ReleaseAllTemporaries();
  RenderRecord::Clear();
}

void Engine::Quit() {
  ClaimMainThread();
  State().quitting = true;
  Application::SetQuitting(true);
  {
    ObjectTable::BusyGuard guard;
    for (Component* c : ComponentLifecycle::Snapshot()) {
      if (Object::IsAlive(c) && c->HasAwoken()) ComponentLifecycle::Call(c, [c] { c->OnApplicationQuit(); });
    }
  }
  DestroyEverything();
  PlayerPrefs::Flush();
}

bool Engine::IsQuitting() { return State().quitting; }

bool Engine::IsMainThread() {
  ClaimMainThread();
  return g_mainThread.load() == std::this_thread::get_id();
}

bool Engine::IsInFrame() { return State().inFrame; }

void Engine::SendApplicationFocus(bool focus) {
  ObjectTable::BusyGuard guard;
  for (Component* c : ComponentLifecycle::Snapshot()) {
    if (Object::IsAlive(c) && c->IsActiveAndEnabled()) {
      ComponentLifecycle::Call(c, [c, focus] { c->OnApplicationFocus(focus); });
    }
  }
}

void Engine::SendApplicationPause(bool pause) {
  ObjectTable::BusyGuard guard;
  for (Component* c : ComponentLifecycle::Snapshot()) {
    if (Object::IsAlive(c) && c->IsActiveAndEnabled()) {
      ComponentLifecycle::Call(c, [c, pause] { c->OnApplicationPause(pause); });
    }
  }
}

int Engine::AddPhaseHandler(FramePhase phase, std::function<void()> handler) {
  EngineState& s = State();
  const int id = s.nextHandlerId++;
  s.handlers.push_back({id, phase, std::make_shared<PhaseCallback>(PhaseCallback{std::move(handler)})});
  return id;
}

void Engine::RemovePhaseHandler(int id) {
  std::erase_if(State().handlers, [id](const PhaseHandler& h) {
    if (h.id != id) return false;
    h.callback->removed = true;
    return true;
  });
}

}  // namespace engine
