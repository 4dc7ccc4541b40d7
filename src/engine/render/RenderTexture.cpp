#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <string>

#include "engine/core/Exceptions.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/ImageEffect.h"
#include "engine/core/Ref.h"

namespace engine {

namespace {

constexpr int kMaxSide = 16384;

void CheckSize(int width, int height) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
    throw ArgumentException("Invalid RenderTexture size " + std::to_string(width) + "x" +
                            std::to_string(height));
  }
}

Ref<RenderTexture>& Active() {
  static Ref<RenderTexture> active;
  return active;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth)
    : m_width(width), m_height(height), m_depth(depth) {
  CheckSize(width, height);
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32());
}

void RenderTexture::SetSize(int width, int height) {
  CheckSize(width, height);
  m_width = width;
  m_height = height;
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32());
}

Color32 RenderTexture::GetPixel32(int x, int y) const {
  x = std::clamp(x, 0, m_width - 1);
  y = std::clamp(y, 0, m_height - 1);
  return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) +
                  static_cast<std::size_t>(x)];
}

void RenderTexture::SetPixel32(int x, int y, const Color32& color) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = color;
}

void RenderTexture::SetPixels32(std::vector<Color32> pixels) {
  if (pixels.size() != m_pixels.size()) {
    throw ArgumentException("RenderTexture pixel count does not match its size");
  }
  m_pixels = std::move(pixels);
}

void Blit(const RenderTexture& source, RenderTexture& destination) {
  const int w = destination.GetWidth(), h = destination.GetHeight();
  std::vector<Color32> out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  for (int y = 0; y < h; ++y) {
    const int sy = static_cast<int>(static_cast<long long>(y) * source.GetHeight() / h);
    for (int x = 0; x < w; ++x) {
      out.push_back(source.GetPixel32(static_cast<int>(static_cast<long long>(x) * source.GetWidth() / w), sy));
    }
  }
  destination.SetPixels32(std::move(out));
}

void RenderTexture::Clear(const Color& color) {
  std::fill(m_pixels.begin(), m_pixels.end(), Color32(color));
}

void RenderTexture::Fill(const Rect& pixels, const Color& color) {
  FillPixelRect(m_pixels, m_width, m_height, pixels, Color32(color));
}

// Held as a Ref, so a destroyed texture reads as the screen again.
RenderTexture* RenderTexture::GetActive() { return Active().Get(); }

void RenderTexture::SetActive(RenderTexture* texture) { Active() = texture; }

}  // namespace engine
