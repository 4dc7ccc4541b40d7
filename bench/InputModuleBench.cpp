// One frame of the interface input: the game's input module and the event system over a canvas of
// 2,000 graphics (40 rows, each a row image holding 49 cell images; every fourth cell a button,
// every row a drag handler) with 10 fingers moving at once, so each frame raycasts 10 pointers
// and sends their enter, exit and drag events. Against it, a bare loop that hit-tests the same 2,000
// screen rectangles for the same 10 points and keeps the frontmost. Reports nanoseconds per frame
// for both and the frame's cost over the bare loop's. The two alternate which runs first, so
// neither always meets a warm or a cold machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/ScriptComponent.h"
#include "engine/core/Time.h"
#include "engine/input/Input.h"
#include "engine/math/Rect.h"
#include "engine/render/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventInterfaces.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Selectable.h"
#include "ui/CustomInputModule.h"

namespace {

using Clock = std::chrono::steady_clock;
using engine::Vector2;

constexpr int kRows = 40;
constexpr int kCellsPerRow = 49;  // with the row images: 40 x 50 = 2,000 graphics
constexpr int kPointers = 10;
constexpr int kFrames = 2000;
constexpr float kCellWidth = 1136.0f / kCellsPerRow;
constexpr float kRowHeight = 640.0f / kRows;

// What a scroll view's rows do with a drag, without moving anything.
class DragSink : public engine::ScriptComponent,
                 public engine::IInitializePotentialDragHandler,
                 public engine::IBeginDragHandler,
                 public engine::IDragHandler,
                 public engine::IEndDragHandler {
  KX_COMPONENT(DragSink)
  void OnInitializePotentialDrag(engine::PointerEventData&) override { ++events; }
  void OnBeginDrag(engine::PointerEventData&) override { ++events; }
  void OnDrag(engine::PointerEventData&) override { ++events; }
  void OnEndDrag(engine::PointerEventData&) override { ++events; }
  std::int64_t events = 0;
};

engine::Image* Box(engine::Transform* parent, float x, float y, float w, float h) {
  engine::GameObject* go = engine::GameObject::Create("box");
  engine::RectTransform* rt = engine::RectTransform::Require(go);
  rt->SetParent(parent, false);
  rt->SetAnchorMin({0, 0});
  rt->SetAnchorMax({0, 0});
  rt->SetPivot({0, 0});
  rt->SetSizeDelta({w, h});
  rt->SetAnchoredPosition({x, y});
  return go->AddComponent<engine::Image>();
}

struct Scene {
  std::shared_ptr<engine::ScriptedInputSource> source;
  engine::EventSystem* system = nullptr;
  std::vector<engine::Rect> rects;  // screen rectangles in draw order
};

Scene& Build() {
  static Scene* scene = [] {
    auto* s = new Scene;
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    engine::Screen::Reset();
    s->source = std::make_shared<engine::ScriptedInputSource>();
    engine::Input::SetSource(s->source);
    engine::GameObject* systemObject = engine::GameObject::Create("EventSystem");
    s->system = systemObject->AddComponent<engine::EventSystem>();
    systemObject->AddComponent<kx::CustomInputModule>();
    engine::GameObject* canvasObject = engine::GameObject::Create("canvas");
    canvasObject->AddComponent<engine::Canvas>();
    canvasObject->AddComponent<engine::GraphicRaycaster>();
    for (int r = 0; r < kRows; ++r) {
      engine::Image* row = Box(canvasObject->GetTransform(), 0, r * kRowHeight, 1136.0f, kRowHeight);
      row->GetGameObject()->AddComponent<DragSink>();
      s->rects.push_back({0, r * kRowHeight, 1136.0f, kRowHeight});
      for (int c = 0; c < kCellsPerRow; ++c) {
        engine::Image* cell = Box(row->GetTransform(), c * kCellWidth, 0, kCellWidth, kRowHeight);
        if (c % 4 == 0) cell->GetGameObject()->AddComponent<engine::Button>();
        s->rects.push_back({c * kCellWidth, r * kRowHeight, kCellWidth, kRowHeight});
      }
    }
    engine::Canvas::ForceUpdateCanvases();
    return s;
  }();
  return *scene;
}

// Where finger p is in frame f: ten fingers sweeping the screen on their own diagonals.
Vector2 PointerAt(int p, int f) {
  const float t = static_cast<float>(f % 400) / 400.0f;
  return {20.0f + t * 1090.0f, 10.0f + (static_cast<float>(p) / kPointers + t * 0.37f) * 600.0f * 0.999f};
}

std::vector<engine::Touch> TouchesAt(int f, engine::TouchPhase phase) {
  std::vector<engine::Touch> touches;
  for (int p = 0; p < kPointers; ++p) {
    engine::Touch t;
    t.fingerId = p;
    Vector2 at = PointerAt(p, f);
    if (at.y >= 640.0f) at.y -= 630.0f;
    t.position = at;
    t.phase = phase;
    touches.push_back(t);
  }
  return touches;
}

// One event-system frame per simulated frame; every 100 frames the fingers lift and land again.
double RunFrames(int& frame) {
  Scene& s = Build();
  double seconds = 0;
  for (int i = 0; i < kFrames; ++i, ++frame) {
    const int phaseStep = frame % 100;
    const engine::TouchPhase phase = phaseStep == 0    ? engine::TouchPhase::Began
                                     : phaseStep == 99 ? engine::TouchPhase::Ended
                                                       : engine::TouchPhase::Moved;
    s.source->SetTouches(TouchesAt(frame, phase));
    engine::Time::BeginFrame(1.0f / 30);
    const auto start = Clock::now();
    engine::Input::Update();
    s.system->Tick();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

double RunBare(int& frame, std::int64_t& checksum) {
  const Scene& s = Build();
  double seconds = 0;
  for (int i = 0; i < kFrames; ++i, ++frame) {
    const std::vector<engine::Touch> touches = TouchesAt(frame, engine::TouchPhase::Moved);
    const auto start = Clock::now();
    for (const engine::Touch& t : touches) {
      int front = -1;
      for (int k = 0; k < static_cast<int>(s.rects.size()); ++k) {
        const engine::Rect& r = s.rects[static_cast<std::size_t>(k)];
        if (t.position.x >= r.x && t.position.x < r.x + r.width && t.position.y >= r.y && t.position.y < r.y + r.height) {
          front = k;
        }
      }
      checksum += front;
    }
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  return seconds;
}

void BM_InputModuleFrame(benchmark::State& state) {
  int frame = 0;
  int bareFrame = 0;
  std::int64_t checksum = 0;
  double frameSeconds = 0;
  double bareSeconds = 0;
  bool moduleFirst = true;
  for (auto _ : state) {
    double f;
    if (moduleFirst) {
      f = RunFrames(frame);
      bareSeconds += RunBare(bareFrame, checksum);
    } else {
      bareSeconds += RunBare(bareFrame, checksum);
      f = RunFrames(frame);
    }
    moduleFirst = !moduleFirst;
    frameSeconds += f;
    state.SetIterationTime(f);
  }
  benchmark::DoNotOptimize(checksum);
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["frame_ns"] = benchmark::Counter(frameSeconds / frames * 1e9);
  state.counters["bare_ns"] = benchmark::Counter(bareSeconds / frames * 1e9);
  // How many times the bare loop's time a frame takes.
  state.counters["frame_over_bare"] = benchmark::Counter(frameSeconds / bareSeconds);
}

BENCHMARK(BM_InputModuleFrame)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
