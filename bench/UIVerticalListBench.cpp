// The virtualised list of 100,000 rows dragged by a finger for 600 frames: whole engine frames
// (input module, event system, the scroll view and the list's recycling, with a fill callback per
// recycled row), against the same list's frames at rest (no finger, nothing moving). Reports
// nanoseconds per frame for both, the dragged frame's cost over the resting one's, and the rows
// recycled per dragged frame. The two alternate which runs first, so neither always meets a warm
// or a cold machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "ui/CustomInputModule.h"
#include "ui/UIVerticalList.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRows = 100000;
constexpr int kFrames = 600;
constexpr float kFingerStep = 120.0f;  // canvas units per frame: a quick swipe, about two rows

struct Scene {
  std::shared_ptr<engine::ScriptedInputSource> source;
  kx::UIVerticalList* list = nullptr;
  std::int64_t fills = 0;
};

engine::RectTransform* Rect(engine::Transform* parent, float w, float h) {
  engine::GameObject* go = engine::GameObject::Create("rect");
  engine::RectTransform* rt = engine::RectTransform::Require(go);
  if (parent != nullptr) rt->SetParent(parent, false);
  rt->SetAnchorMin({0, 1});
  rt->SetAnchorMax({0, 1});
  rt->SetPivot({0, 1});
  rt->SetSizeDelta({w, h});
  return rt;
}

void Frame() { engine::Engine::RunFrame(1.0f / 30); }

Scene& Build() {
  static Scene* scene = [] {
    auto* s = new Scene;
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    engine::Screen::Reset();
    s->source = std::make_shared<engine::ScriptedInputSource>();
    s->source->State().touchSupported = true;
    engine::Input::SetSource(s->source);
    engine::GameObject* systemObject = engine::GameObject::Create("EventSystem");
    systemObject->AddComponent<engine::EventSystem>();
    systemObject->AddComponent<kx::CustomInputModule>();
    engine::GameObject* canvasObject = engine::GameObject::Create("canvas");
    canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<engine::GraphicRaycaster>();
    // The view fills the screen's height at its left; rows 60 high with an image each.
    engine::RectTransform* view = Rect(canvasObject->GetTransform(), 400, 640);
    view->SetAnchorMin({0, 0});
    view->SetAnchorMax({0, 0});
    view->SetAnchoredPosition({0, 640});
    view->GetGameObject()->AddComponent<engine::Image>();
    engine::RectTransform* content = Rect(view, 400, 0);
    engine::RectTransform* row = Rect(nullptr, 400, 60);
    row->GetGameObject()->AddComponent<engine::Image>();
    s->list = view->GetGameObject()->AddComponent<kx::UIVerticalList>();
    s->list->SetContent(content);
    s->list->SetInertia(false);
    s->list->Init(4);
    s->list->SetItemPrefab(row->GetGameObject());
    s->list->SetUpdateFunc([s](const kx::UIVerticalList::Item&) { ++s->fills; });
    s->list->UpdateDataCount(kRows, -1, 0);
    for (int i = 0; i < 10; ++i) Frame();
    return s;
  }();
  return *scene;
}

engine::Touch Finger(float y, engine::TouchPhase phase) {
  engine::Touch t;
  t.fingerId = 0;
  t.position = {200, y};
  t.phase = phase;
  return t;
}

// 600 frames of one finger pushing the content up, from the top of the list.
double RunDrag(std::int64_t& recycled) {
  Scene& s = Build();
  s.list->SetConetntPosY(0);
  s.source->SetTouches({Finger(100, engine::TouchPhase::Began)});
  Frame();
  s.source->SetTouches({Finger(110, engine::TouchPhase::Moved)});
  Frame();
  const std::int64_t before = s.fills;
  double seconds = 0;
  for (int i = 1; i <= kFrames; ++i) {
    s.source->SetTouches({Finger(110 + kFingerStep * static_cast<float>(i), engine::TouchPhase::Moved)});
    const auto start = Clock::now();
    Frame();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  recycled += s.fills - before;
  s.source->SetTouches({Finger(110 + kFingerStep * kFrames, engine::TouchPhase::Ended)});
  Frame();
  s.source->SetTouches({});
  Frame();
  return seconds;
}

// 600 frames of the same list with nothing touching it.
double RunRest() {
  Scene& s = Build();
  s.source->SetTouches({});
  double seconds = 0;
  for (int i = 0; i < kFrames; ++i) {
    const auto start = Clock::now();
    Frame();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

void BM_UIVerticalListDrag(benchmark::State& state) {
  std::int64_t recycled = 0;
  double dragSeconds = 0;
  double restSeconds = 0;
  bool dragFirst = true;
  for (auto _ : state) {
    double d;
    if (dragFirst) {
      d = RunDrag(recycled);
      restSeconds += RunRest();
    } else {
      restSeconds += RunRest();
      d = RunDrag(recycled);
    }
    dragFirst = !dragFirst;
    dragSeconds += d;
    state.SetIterationTime(d);
  }
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["drag_ns"] = benchmark::Counter(dragSeconds / frames * 1e9);
  state.counters["rest_ns"] = benchmark::Counter(restSeconds / frames * 1e9);
  // How many times a resting frame's time a dragged frame takes.
  state.counters["drag_over_rest"] = benchmark::Counter(dragSeconds / restSeconds);
  state.counters["rows_per_frame"] = benchmark::Counter(static_cast<double>(recycled) / frames);
}

BENCHMARK(BM_UIVerticalListDrag)->UseManualTime()->Iterations(6)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
