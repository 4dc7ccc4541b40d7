/*
 * Holds pixels in one row-major vector and builds atlases from other textures. The pixel accessors
 * rely on the vector having width * height elements, which is why sides and pixel counts are
 * checked before use. PackTextures searches for an atlas size and a scale with TexturePacker,
 * resizes this texture through Reinitialize, and then copies the sources in.
 */
#include "engine/render/Texture2D.h"

#include <algorithm>
#include <string>

#include "engine/assets/AssetBundleFile.h"
#include "engine/core/Exceptions.h"
#include "engine/render/TexturePacker.h"

namespace engine {
namespace {

int CheckedSide(int side, const char* name) {
  // The test for values below 1 runs first, so a negative side never reaches the unsigned cast.
  // The side is returned so that initialisers can use the check inline.
  if (side < 1 || static_cast<std::uint32_t>(side) > AssetBundleFile::kMaxTextureSide) {
    throw ArgumentException("Texture " + std::string(name) + " " + std::to_string(side) + " is out of range",
                            name);
  }
  return side;
}

}  // namespace

// Members initialise in declaration order, so both sides are checked before the pixels are
// allocated.
Texture2D::Texture2D(int width, int height)
    : m_width(CheckedSide(width, "width")),
      m_height(CheckedSide(height, "height")),
      m_pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {}

Texture2D::Texture2D(int width, int height, std::vector<Color32> pixels) : Texture2D(width, height) {
  SetPixels32(std::move(pixels));
}

Color32 Texture2D::GetPixel32(int x, int y) const {
  // Sides are at least 1, so the clamp range is never empty; x = -3 reads column 0.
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

namespace engine {

void Texture2D::Reinitialize(int width, int height) {
  m_width = CheckedSide(width, "width");
  m_height = CheckedSide(height, "height");
  m_pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), Color32(0, 0, 0, 0));
}

std::vector<Rect> Texture2D::PackTextures(std::span<Texture2D* const> textures, int padding, int maximumAtlasSize) {
  padding = std::max(padding, 0);
  // A limit of 0 or less becomes 1, which keeps the final size acceptable to Reinitialize.
  const int maxSide = std::clamp(maximumAtlasSize, 1, static_cast<int>(AssetBundleFile::kMaxTextureSide));
  std::vector<Rect> rects(textures.size());
  std::vector<std::size_t> present;  // indexes of the textures to pack
  for (std::size_t i = 0; i < textures.size(); ++i)
    if (Object::IsAlive(textures[i])) present.push_back(i);

  int width = std::min(m_width, maxSide), height = std::min(m_height, maxSide);
  std::vector<TexturePacker::Size> sizes(present.size());
  std::optional<std::vector<PackedRect>> placed;
  int shrink = 0;  // the textures are scaled by 2^-shrink
  // Beyond this many textures not even single pixels fit: the scaling would never end.
  const double cell = static_cast<double>(1 + padding) * static_cast<double>(1 + padding);
  // Each texture needs at least (1 + padding) squared, in an area enlarged by one padding per side
  // as in the packer. With maxSide 4 and padding 1, seven textures need 28 of 25 and are given up
  // at once.
  const double area = static_cast<double>(maxSide + padding) * static_cast<double>(maxSide + padding);
  const bool hopeless = static_cast<double>(present.size()) * cell > area;
  while (!hopeless) {
    bool allOne = true;
    for (std::size_t k = 0; k < present.size(); ++k) {
      const Texture2D* t = textures[present[k]];
      // Halving rounds down but stops at 1, so a 5x1 texture becomes 2x1, then 1x1.
      sizes[k] = {std::max(1, t->m_width >> shrink), std::max(1, t->m_height >> shrink)};
      allOne = allOne && sizes[k].width == 1 && sizes[k].height == 1;
    }
    placed = TexturePacker::Pack(sizes, width, height, padding);
    if (placed) break;
    // Width grows first on a tie: 64x64 becomes 128x64, then 128x128. Scaling starts only once
    // both sides are at the limit, so detail is given up last. If all textures are down to one
    // pixel and still do not fit, the loop ends with nothing placed.
    if (width <= height && width < maxSide) width = std::min(width * 2, maxSide);
    else if (height < maxSide) height = std::min(height * 2, maxSide);
    else if (width < maxSide) width = std::min(width * 2, maxSide);
    else if (allOne) break;
    else ++shrink;
  }

  // Runs even when nothing was placed, so the old pixels are gone in that case too.
  Reinitialize(width, height);
  if (!placed) return rects;
  for (std::size_t k = 0; k < present.size(); ++k) {
    const Texture2D& src = *textures[present[k]];
    // Placements follow the order of present, not of the input; present[k] leads back to the input
    // index.
    const PackedRect& r = (*placed)[k];
    for (int y = 0; y < r.height; ++y) {
      // Nearest source pixel of each target pixel's centre.
      const int sy = static_cast<int>((static_cast<std::int64_t>(y) * 2 + 1) * src.m_height / (2 * r.height));
      for (int x = 0; x < r.width; ++x) {
        // Integer form of (x + 0.5) * source / target: from 4 columns to 2, x = 0 reads column 1
        // and x = 1 reads column 3. At full scale it gives x itself.
        const int sx = static_cast<int>((static_cast<std::int64_t>(x) * 2 + 1) * src.m_width / (2 * r.width));
        m_pixels[static_cast<std::size_t>(r.y + y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(r.x + x)] =
            src.m_pixels[static_cast<std::size_t>(sy) * static_cast<std::size_t>(src.m_width) + static_cast<std::size_t>(sx)];
      }
    }
    const auto w = static_cast<float>(width), h = static_cast<float>(height);
    rects[present[k]] = Rect(static_cast<float>(r.x) / w, static_cast<float>(r.y) / h, static_cast<float>(r.width) / w,
                             static_cast<float>(r.height) / h);
  }
  return rects;
}

}  // namespace engine
