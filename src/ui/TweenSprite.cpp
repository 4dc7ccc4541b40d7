/*
 * Plays a sprite sheet by shifting the material's main texture offset from tile to tile.
 * InitState() derives the frame interval and tile size from the public settings, so it must run
 * again after those change. The base clock matters here only for its pause, which also ends a
 * one-shot run; the frames follow a timer of their own.
 */
#include "ui/TweenSprite.h"

#include <limits>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Random.h"
#include "engine/core/Time.h"
#include "engine/render/Renderer.h"

namespace kx {

TweenSprite::TweenSprite() : _rd(engine::Random::NextUInt()) {}

void TweenSprite::InitState() {
  _curIdx = startIdx;
  // No frame rate: the sheet holds its frame.
  _timeInterval = fps > 0 ? 1.0f / static_cast<float>(fps) : std::numeric_limits<float>::infinity();
  // Four columns and two rows give tiles of 0.25 by 0.5; a count of zero or less is taken as one.
  _tileSize = engine::Vector2(cols > 0 ? 1.0f / static_cast<float>(cols) : 1.0f,
                              rows > 0 ? 1.0f / static_cast<float>(rows) : 1.0f);
  auto* renderer = GetComponent<engine::Renderer>();
  _material = renderer != nullptr ? renderer->GetMaterial() : nullptr;
}

void TweenSprite::Start() {
  TweenBase::Start();
  InitState();
}

void TweenSprite::Stop() {
  TweenBase::Stop();
  // Goes back to the start index, but the texture shows the old frame until UpdateTexture() next
  // runs.
  InitState();
}

std::int32_t TweenSprite::Draw() {
  // Both bounds are inclusive, hence the minus one.
  return std::uniform_int_distribution<std::int32_t>(0, Frames() - 1)(_rd);
}

void TweenSprite::Update() {
  TweenBase::Update();
  if (_pause) return;
  _aniTimer += engine::Time::DeltaTime();
  if (_aniTimer <= _timeInterval) return;
  // Keeps the remainder and moves one frame per update: at 10 fps a timer of 0.25 steps once and
  // leaves 0.15, so the next update steps again.
  _aniTimer -= _timeInterval;
  if (randomMode) {
    // A sheet of one frame has no other frame to draw: it stays.
    if (Frames() > 1) {
      std::int32_t next = Draw();
      while (next == _curIdx) next = Draw();
      _curIdx = next;
    }
  } else {
    ++_curIdx;
  }
  _curIdx %= Frames();
  UpdateTexture();
}

// Manual stepping works only while paused, so it does not compete with Update(). Index 0 wraps to
// the last frame.
void TweenSprite::PrevFrame() {
  if (!_pause) return;
  _curIdx = _curIdx <= 0 ? Frames() - 1 : _curIdx - 1;
  UpdateTexture();
}

void TweenSprite::NextFrame() {
  if (!_pause) return;
  if (randomMode) _curIdx = Draw();
  else _curIdx = _curIdx >= Frames() - 1 ? 0 : _curIdx + 1;
  UpdateTexture();
}

void TweenSprite::UpdateTexture() {
  engine::Material* material = _material.Get();
  if (material == nullptr) return;
  const std::int32_t c = cols > 0 ? cols : 1;
  // With four columns, index 5 is column 1 of row 1, so tiles of 0.25 by 0.5 give the offset
  // (0.25, 0.5).
  material->SetMainTextureOffset(engine::Vector2(_tileSize.x * static_cast<float>(_curIdx % c),
                                                 _tileSize.y * static_cast<float>(_curIdx / c)));
  material->SetMainTextureScale(_tileSize);
}

void TweenSprite::Register() {
  engine::ComponentRegistry::Register<TweenSprite>()
      .Inherit("TweenBase")
      .Field("fps", &TweenSprite::fps)
      .Field("startIdx", &TweenSprite::startIdx)
      .Field("cols", &TweenSprite::cols)
      .Field("rows", &TweenSprite::rows)
      .Field("totalFrames", &TweenSprite::totalFrames)
      .Field("randomMode", &TweenSprite::randomMode);
  EventDelegateRegistry::Type<TweenSprite>("TweenBase")
      .Method("InitState", &TweenSprite::InitState)
      .Method("PrevFrame", &TweenSprite::PrevFrame)
      .Method("NextFrame", &TweenSprite::NextFrame);
}

}  // namespace kx
