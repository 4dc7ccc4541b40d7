#pragma once
// An off-screen render target: a size, a depth-buffer size, a filter mode and an RGBA8 pixel buffer
// that the headless renderer fills when a camera renders into it.
//
// Temporary targets come from a pool: GetTemporary hands out a free pooled target of that size and
// depth (or a new one), ReleaseTemporary gives it back. Both are recorded in RenderRecord. A few
// free targets are kept for reuse; the pool never holds more than kMaxFreeTemporaries free ones.

#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/core/Object.h"
#include "engine/math/Rect.h"
#include "engine/render/RenderRecord.h"

namespace engine {

class RenderTexture : public Object {
 public:
  static constexpr std::string_view StaticClassName = "RenderTexture";

  // Sides below 1 or above 16384 throw ArgumentException. Starts transparent black.
  RenderTexture(int width, int height, int depth = 24);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }
  int GetDepth() const { return m_depth; }
  // Resizing drops the contents (like releasing and recreating the target).
  void SetSize(int width, int height);

  bool Create() { m_created = true; return true; }
  void Release() { m_created = false; }
  bool IsCreated() const { return m_created; }

  FilterMode GetFilterMode() const { return m_filterMode; }
  void SetFilterMode(FilterMode mode) { m_filterMode = mode; }

  static constexpr int kMaxFreeTemporaries = 16;
  // Sides checked as by the constructor. The target is owned by the pool (and the object table).
  static RenderTexture* GetTemporary(int width, int height, int depthBuffer = 0,
                                     FilterMode filter = FilterMode::Bilinear);
  // A target that is not a taken temporary is ignored.
  static void ReleaseTemporary(RenderTexture* texture);
  static int GetTemporaryInUseCount();
  // Forgets every temporary, destroying the pool's targets (Engine::Reset).
  static void ReleaseAllTemporaries();
  bool IsTemporaryInUse() const { return m_temporaryInUse; }

  // Row y = 0 is the bottom row.
  const std::vector<Color32>& GetPixels32() const { return m_pixels; }
  Color32 GetPixel32(int x, int y) const;  // clamped to the edges
  void SetPixel32(int x, int y, const Color32& color);  // writes outside are ignored
  // Throws ArgumentException when the count is not width * height.
  void SetPixels32(std::vector<Color32> pixels);
  void Clear(const Color& color);
  // Fills the pixels whose centres lie inside the rectangle (pixels, origin bottom-left).
  void Fill(const Rect& pixels, const Color& color);

  // The target cameras without one of their own draw into; null means the screen.
  static RenderTexture* GetActive();
  static void SetActive(RenderTexture* texture);

 private:
  int m_width;
  int m_height;
  int m_depth;
  bool m_created = false;
  FilterMode m_filterMode = FilterMode::Bilinear;
  bool m_temporary = false;
  bool m_temporaryInUse = false;
  std::vector<Color32> m_pixels;
};

}  // namespace engine
