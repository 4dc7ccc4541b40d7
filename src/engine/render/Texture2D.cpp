#include "engine/render/Texture2D.h"

#include <algorithm>
#include <string>

#include "engine/assets/AssetBundleFile.h"
#include "engine/core/Exceptions.h"

namespace engine {
namespace {

int CheckedSide(int side, const char* name) {
  if (side < 1 || static_cast<std::uint32_t>(side) > AssetBundleFile::kMaxTextureSide) {
    throw ArgumentException("Texture " + std::string(name) + " " + std::to_string(side) + " is out of range",
                            name);
  }
  return side;
}

}  // namespace

Texture2D::Texture2D(int width, int height)
    : m_width(CheckedSide(width, "width")),
      m_height(CheckedSide(height, "height")),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

Texture2D::Texture2D(int width, int height, std::vector<Color32> pixels) : Texture2D(width, height) {
  SetPixels32(std::move(pixels));
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  x = std::clamp(x, 0, m_width - 1);
  y = std::clamp(y, 0, m_height - 1);
  return m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)];
}

void Texture2D::SetPixel32(int x, int y, const Color32& color) {
  if (x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  m_pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(m_width) + static_cast<std::size_t>(x)] = color;
}

void Texture2D::SetPixels32(std::vector<Color32> pixels) {
  if (pixels.size() != m_pixels.size()) {
    throw ArgumentException("Texture of " + std::to_string(m_width) + "x" + std::to_string(m_height) +
                                " needs " + std::to_string(m_pixels.size()) + " pixels, got " +
                                std::to_string(pixels.size()),
                            "pixels");
  }
  m_pixels = std::move(pixels);
}

}  // namespace engine
