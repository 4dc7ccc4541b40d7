#pragma once
// An RGBA8 texture held in memory: width, height and pixels, row y = 0 first. Nothing is uploaded
// anywhere; Apply() exists for callers that follow the usual edit-then-apply steps.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/core/Object.h"
#include "engine/math/Rect.h"

namespace engine {

class Texture2D : public Object {
 public:
  static constexpr std::string_view StaticClassName = "Texture2D";

  // Transparent black. Throws ArgumentException for a side below 1 or above 16384.
  Texture2D(int width, int height);
  // Throws ArgumentException as above, or when the pixel count is not width * height.
  Texture2D(int width, int height, std::vector<Color32> pixels);

  int GetWidth() const { return m_width; }
  int GetHeight() const { return m_height; }

  // Coordinates outside the texture are clamped to its edge.
  Color GetPixel(int x, int y) const { return GetPixel32(x, y); }
  Color32 GetPixel32(int x, int y) const;
  // Writes outside the texture are ignored.
  void SetPixel(int x, int y, const Color& color) { SetPixel32(x, y, Color32(color)); }
  void SetPixel32(int x, int y, const Color32& color);
  const std::vector<Color32>& GetPixels32() const { return m_pixels; }
  // Throws ArgumentException when the count is not width * height.
  void SetPixels32(std::vector<Color32> pixels);
  void Apply() {}

  // Resizes to width x height (sides checked as in the constructor), all pixels transparent black.
  void Reinitialize(int width, int height);

  // Packs the textures into this one, which grows from its current size (doubling a side at a
  // time, the shorter first) up to maximumAtlasSize on each side; when they do not fit at the
  // largest size, all are scaled down by halves (nearest pixel) until they do. Gives each
  // texture's place as fractions of the final size, in input order; a null or destroyed texture
  // gets the zero rectangle, and so do all when they cannot be placed even at one pixel each. The pixels outside the packed
  // textures are transparent black. Nothing is uploaded, so every texture stays readable.
  std::vector<Rect> PackTextures(std::span<Texture2D* const> textures, int padding, int maximumAtlasSize = 2048);

 private:
  int m_width;
  int m_height;
  std::vector<Color32> m_pixels;
};

}  // namespace engine
