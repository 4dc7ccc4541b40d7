// The canvas-rebuild pass over a panel of 1,000 grey number images (up to six digits each, ten
// digit sprites on one texture) and 500 image masks (cooldown fills, half of them split across and
// half upwards, drawing their remaining part tinted) whose numbers and mask values all change every
// frame, so every one rebuilds its mesh; against it, the same pass over the same canvas with
// nothing dirty. Reports nanoseconds per
// frame for both and how many times the clean pass the dirty one takes. The two alternate which
// runs first, so neither always meets a warm or a cold machine.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/render/Screen.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "ui/UIImageMask.h"
#include "ui/UINumberImage.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kImages = 1000;
constexpr int kMasks = 500;
constexpr int kFrames = 200;

struct Scene {
  std::vector<kx::UINumberImage*> images;
  std::vector<kx::UIImageMask*> masks;
};

Scene& Build() {
  static Scene* scene = [] {
    auto* s = new Scene;
    engine::Log::SetConsoleEnabled(false);
    engine::Engine::Reset();
    engine::Screen::Reset();
    auto* texture = engine::Object::New<engine::Texture2D>(100, 10);
    std::vector<engine::Sprite*> digits;
    for (int d = 0; d < 10; ++d) digits.push_back(engine::Sprite::Create(texture, engine::Rect(10.0f * d, 0, 10, 10)));
    engine::GameObject* canvas = engine::GameObject::Create("canvas");
    canvas->AddComponent<engine::Canvas>();
    for (int i = 0; i < kImages; ++i) {
      engine::GameObject* go = engine::GameObject::Create("number");
      engine::RectTransform* rt = engine::RectTransform::Require(go);
      rt->SetParent(canvas->GetTransform(), false);
      rt->SetSizeDelta({24, 30});
      rt->SetAnchoredPosition({static_cast<float>((i % 40) * 28 - 560), static_cast<float>((i / 40) * 24 - 300)});
      auto* image = go->AddComponent<kx::UINumberImage>();
      for (int d = 0; d < 10; ++d) image->m_numberSprites[d] = digits[d];
      image->SetEnabled(false);
      image->SetEnabled(true);
      image->SetGray(true);
      image->SetNumber(i);
      s->images.push_back(image);
    }
    engine::Sprite* fill = engine::Sprite::Create(engine::Object::New<engine::Texture2D>(64, 64), engine::Rect(0, 0, 64, 64));
    for (int i = 0; i < kMasks; ++i) {
      engine::GameObject* go = engine::GameObject::Create("mask");
      engine::RectTransform* rt = engine::RectTransform::Require(go);
      rt->SetParent(canvas->GetTransform(), false);
      rt->SetSizeDelta({40, 40});
      rt->SetAnchoredPosition({static_cast<float>((i % 25) * 44 - 550), static_cast<float>((i / 25) * 44 - 440)});
      auto* mask = go->AddComponent<kx::UIImageMask>();
      mask->SetSprite(fill);
      mask->m_maskType = i % 2 == 0 ? kx::UIImageMask::MaskType::Horizontal : kx::UIImageMask::MaskType::Vertical;
      mask->m_maskColor = engine::Color(0.3f, 0.3f, 0.3f, 0.8f);
      mask->SetMask(true);
      mask->SetMaskValue(i % 100);
      s->masks.push_back(mask);
    }
    engine::Canvas::ForceUpdateCanvases();
    return s;
  }();
  return *scene;
}

double RunDirty(int& frame, std::uint64_t& checksum) {
  Scene& s = Build();
  double seconds = 0;
  for (int f = 0; f < kFrames; ++f, ++frame) {
    for (int i = 0; i < kImages; ++i) s.images[i]->SetNumber((frame * 7919 + i * 104729) % 1000000);
    for (int i = 0; i < kMasks; ++i) s.masks[i]->SetMaskValue((frame + i) % 101);
    const auto start = Clock::now();
    engine::Canvas::ForceUpdateCanvases();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  checksum += s.images.back()->GetRebuildCount() + s.masks.back()->GetRebuildCount();
  return seconds;
}

double RunClean(std::uint64_t& checksum) {
  Scene& s = Build();
  double seconds = 0;
  for (int f = 0; f < kFrames; ++f) {
    const auto start = Clock::now();
    engine::Canvas::ForceUpdateCanvases();
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
  }
  checksum += s.images.front()->GetRebuildCount() + s.masks.front()->GetRebuildCount();
  return seconds;
}

void BM_NumberImageAndMaskRebuild(benchmark::State& state) {
  int frame = 1;
  std::uint64_t checksum = 0;
  double dirtySeconds = 0;
  double cleanSeconds = 0;
  bool dirtyFirst = true;
  for (auto _ : state) {
    double d;
    if (dirtyFirst) {
      d = RunDirty(frame, checksum);
      cleanSeconds += RunClean(checksum);
    } else {
      cleanSeconds += RunClean(checksum);
      d = RunDirty(frame, checksum);
    }
    dirtyFirst = !dirtyFirst;
    dirtySeconds += d;
    state.SetIterationTime(d);
  }
  benchmark::DoNotOptimize(checksum);
  const double frames = static_cast<double>(state.iterations()) * kFrames;
  state.counters["dirty_ns"] = benchmark::Counter(dirtySeconds / frames * 1e9);
  state.counters["clean_ns"] = benchmark::Counter(cleanSeconds / frames * 1e9);
  // How many times the clean pass's time the pass that rebuilds every image and mask takes.
  state.counters["dirty_over_clean"] = benchmark::Counter(dirtySeconds / cleanSeconds);
}

BENCHMARK(BM_NumberImageAndMaskRebuild)->UseManualTime()->Iterations(4)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
