#pragma once
// A sprite sheet played on a raw image by moving its texture rectangle from frame to frame. The
// sheet is read in rows from the bottom of the texture: columns = texture width / frame width
// (truncated), frame i in column i mod columns and row i / columns. One frame change at most per
// frame; the excess time of a long frame is dropped. A one-shot animation ends on frame 0.

#include <cstdint>

#include "engine/math/Vector2.h"
#include "engine/ui/RawImage.h"

namespace kx {

class UIRawImageAnimation : public engine::RawImage {
  KX_COMPONENT(UIRawImageAnimation)

  bool GetGray() const { return m_gray; }
  void SetGray(bool gray);
  const engine::Vector2& GetFrameSize() const { return m_frameSize; }
  // Also the graphic's size.
  void SetFrameSize(const engine::Vector2& size);
  std::int32_t GetFrameCount() const { return m_frameCount; }
  void SetFrameCount(std::int32_t count) { m_frameCount = count; }
  float GetFPS() const { return m_fps; }
  void SetFPS(float fps) { m_fps = fps; }
  bool GetLoop() const { return m_loop; }
  void SetLoop(bool loop) { m_loop = loop; }
  // Starts or stops from the current frame.
  bool GetPlay() const { return m_play; }
  void SetPlay(bool play) { m_play = play; }
  std::int32_t GetCurFrameIndex() const { return _curFrameIndex; }
  // An index outside 0..frame count - 1 is ignored; so is every index while the sheet has no
  // layout (no texture, or a frame wider than the texture or of width 0).
  void SetCurFrameIndex(std::int32_t index);

  void Update() override;

  static void Register();

 protected:
  void OnPopulateMesh(engine::UIMesh& mesh) override;

 private:
  bool m_gray = false;
  engine::Vector2 m_frameSize;
  std::int32_t m_frameCount = 0;
  float m_fps = 5.0f;
  bool m_loop = true;
  bool m_play = false;
  std::int32_t _curFrameIndex = 0;
  float _deltaTime = 0.0f;
};

}  // namespace kx
