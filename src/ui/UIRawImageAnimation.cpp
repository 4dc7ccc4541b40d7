/*
 * Plays a sprite sheet by moving the image's UV rectangle. Update adds up frame time and, once an
 * interval has passed, calls SetCurFrameIndex, which turns the index into a column and row of the
 * sheet. The frame size and texture size decide the grid, so both must be set before a frame can
 * be shown.
 */
#include "ui/UIRawImageAnimation.h"

#include <cmath>

#include "engine/core/ComponentRegistry.h"
#include "engine/core/Time.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/ui/RectTransform.h"

namespace kx {

namespace {

// The pixel size of a raw image's texture; false without one.
bool TextureSize(const engine::Object* texture, float& width, float& height) {
  // A null texture fails both casts. On false, width and height are left untouched.
  if (const auto* t2 = dynamic_cast<const engine::Texture2D*>(texture)) {
    width = static_cast<float>(t2->GetWidth());
    height = static_cast<float>(t2->GetHeight());
    return true;
  }
  if (const auto* rt = dynamic_cast<const engine::RenderTexture*>(texture)) {
    width = static_cast<float>(rt->GetWidth());
    height = static_cast<float>(rt->GetHeight());
    return true;
  }
  return false;
}

}  // namespace

void UIRawImageAnimation::SetGray(bool gray) {
  if (m_gray == gray) return;
  m_gray = gray;
  SetVerticesDirty();
}

void UIRawImageAnimation::SetFrameSize(const engine::Vector2& size) {
  // Resizes the rect at once, but the UV rectangle follows only at the next SetCurFrameIndex.
  m_frameSize = size;
  if (engine::RectTransform* rt = GetRectTransform()) rt->SetSizeDelta(size);
}

void UIRawImageAnimation::SetCurFrameIndex(std::int32_t index) {
  if (index < 0 || index > m_frameCount - 1) return;
  float tw = 0.0f, th = 0.0f;
  if (!TextureSize(GetTexture(), tw, th)) return;
  const float fw = m_frameSize.x, fh = m_frameSize.y;
  if (!(fw > 0.0f)) return;
  // Whole frames per row. A frame wider than the texture gives 0, which must be refused before the
  // division and remainder below.
  const auto columns = static_cast<std::int32_t>(tw / fw);
  if (columns <= 0) return;
  // Stored only after all checks pass, so a refused call keeps the current frame and Update tries
  // the same step again.
  _curFrameIndex = index;
  const float column = static_cast<float>(index % columns);
  const float row = std::floor(static_cast<float>(index / columns));
  // For a 512 by 256 texture with 128 by 128 frames there are 4 columns; index 5 is column 1, row
  // 1, which gives the rectangle (0.25, 0.5, 0.25, 0.5).
  SetUvRect(engine::Rect(fw * column / tw, fh * row / th, fw / tw, fh / th));
}

void UIRawImageAnimation::Update() {
  if (!m_play || m_frameCount == 0) return;
  _deltaTime += engine::Time::DeltaTime();
  if (!(_deltaTime > 1.0f / m_fps)) return;
  // Reset to zero, not reduced by the interval, so one Update advances at most one frame. At 10
  // fps and 0.03 s per update the step comes on the fourth update.
  _deltaTime = 0.0f;
  if (_curFrameIndex + 1 < m_frameCount) {
    SetCurFrameIndex(_curFrameIndex + 1);
    return;
  }
  SetCurFrameIndex(0);
  // A run without looping comes to rest on frame 0, not on the last frame.
  if (!m_loop) {
    m_play = false;
    _deltaTime = 0.0f;
  }
}

void UIRawImageAnimation::OnPopulateMesh(engine::UIMesh& mesh) {
  // The base builds the vertices first; the grey mark is then written to them.
  engine::RawImage::OnPopulateMesh(mesh);
  if (m_gray)
    for (engine::Vector2& uv1 : mesh.MutableUv1()) uv1 = engine::Vector2(1.0f, 0.0f);
}

void UIRawImageAnimation::Register() {
  // The fields are bound straight to the members and not to SetGray or SetFrameSize.
  engine::ComponentRegistry::Register<UIRawImageAnimation>()
      .Inherit("RawImage")
      .Field("m_gray", &UIRawImageAnimation::m_gray)
      .Field("m_frameSize", &UIRawImageAnimation::m_frameSize)
      .Field("m_frameCount", &UIRawImageAnimation::m_frameCount)
      .Field("m_fps", &UIRawImageAnimation::m_fps)
      .Field("m_loop", &UIRawImageAnimation::m_loop)
      .Field("m_play", &UIRawImageAnimation::m_play);
}

}  // namespace kx
