#pragma once
// Plays a sprite sheet on the renderer's own material by moving its main texture's offset: frame 0
// is the bottom-left tile, rows go upwards. Frames advance on the scaled clock while the tween runs.

#include <cstdint>
#include <random>

#include "engine/core/Ref.h"
#include "engine/math/Vector2.h"
#include "engine/render/Material.h"
#include "ui/TweenBase.h"

namespace kx {

class TweenSprite : public TweenBase {
  KX_COMPONENT(TweenSprite)

  TweenSprite();

  void InitState();
  // Step while paused only.
  void PrevFrame();
  void NextFrame();
  void Stop() override;

  void Start() override;
  void Update() override;

  static void Register();

  std::int32_t fps = 5;
  std::int32_t startIdx = 0;
  std::int32_t cols = 1;
  std::int32_t rows = 1;
  std::int32_t totalFrames = 1;
  bool randomMode = false;

  std::int32_t CurrentFrame() const { return _curIdx; }

 private:
  void UpdateTexture();
  std::int32_t Draw();
  std::int32_t Frames() const { return totalFrames > 0 ? totalFrames : 1; }

  std::int32_t _curIdx = 0;
  float _aniTimer = 0.0f;
  float _timeInterval = 0.2f;
  std::minstd_rand _rd;
  engine::Vector2 _tileSize{1, 1};
  engine::Ref<engine::Material> _material;
};

}  // namespace kx
