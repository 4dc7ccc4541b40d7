#pragma once
// Encoding RGBA8 images as PNG or JPEG files in memory. Images are stored bottom row first (row
// y = 0 at the bottom, like textures and the frame buffer); files are written top row first.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/math/Color32.h"

namespace engine {

class Texture2D;

class ImageConversion {
 public:
  // width * height pixels, bottom row first. A size that does not match the pixels, or a side
  // below 1, throws ArgumentException.
  static std::vector<std::uint8_t> EncodeToPNG(std::span<const Color32> pixels, int width, int height);
  // quality 1..100 (clamped). JPEG keeps no alpha.
  static std::vector<std::uint8_t> EncodeToJPG(std::span<const Color32> pixels, int width, int height,
                                               int quality = 75);

  static std::vector<std::uint8_t> EncodeToPNG(const Texture2D& texture);
  static std::vector<std::uint8_t> EncodeToJPG(const Texture2D& texture, int quality = 75);

  // Writes the bytes to the file, replacing it. A file that cannot be opened or written throws
  // IOException.
  static void WriteAllBytes(std::string_view path, std::span<const std::uint8_t> bytes);
};

// The texture encoders as free functions, for call sites that read like texture members.
inline std::vector<std::uint8_t> EncodeToPNG(const Texture2D& texture) {
  return ImageConversion::EncodeToPNG(texture);
}
inline std::vector<std::uint8_t> EncodeToJPG(const Texture2D& texture, int quality = 75) {
  return ImageConversion::EncodeToJPG(texture, quality);
}

}  // namespace engine
