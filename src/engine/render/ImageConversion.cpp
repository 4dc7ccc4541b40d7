/*
 * Turns bottom-up Color32 images into PNG or JPEG bytes and writes byte buffers to disk. Each span
 * encoder first has TopDownRGBA check the size and flip the rows into a packed byte buffer, then
 * lets stb_image_write pass its output to Append, which collects it in a vector. The texture
 * overloads only unpack the texture and call the span versions. Failures surface as exceptions, so
 * a returned vector is a finished encoding.
 */
#include "engine/render/ImageConversion.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "engine/core/Exceptions.h"
#include "engine/render/Texture2D.h"

// The writer's implementation lives here, with internal linkage, so no other library's copy can
// clash with it.
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace engine {

namespace {

// Top row first, as the file formats want.
std::vector<std::uint8_t> TopDownRGBA(std::span<const Color32> pixels, int width, int height,
                                      int channels) {
  // The sides are tested before the product because the casts wrap: -2 x -3 would otherwise
  // multiply to 6 and match an image of 6 pixels.
  if (width < 1 || height < 1 ||
      pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    throw ArgumentException("Image size " + std::to_string(width) + "x" + std::to_string(height) +
                            " does not match " + std::to_string(pixels.size()) + " pixels");
  }
  std::vector<std::uint8_t> out;
  out.reserve(pixels.size() * static_cast<std::size_t>(channels));
  // Walks from the last stored row to the first, since row 0 is the bottom. In a 2x2 image the
  // pixels come out in the order 2, 3, 0, 1.
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (int x = 0; x < width; ++x) {
      const Color32& c = pixels[row + static_cast<std::size_t>(x)];
      out.push_back(c.r);
      out.push_back(c.g);
      out.push_back(c.b);
      if (channels == 4) out.push_back(c.a);
    }
  }
  return out;
}

// Callback for stb_image_write, with context being the output vector. The writer may call it many
// times for one image, so it adds to the end and never replaces what is there.
void Append(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> ImageConversion::EncodeToPNG(std::span<const Color32> pixels, int width,
                                                       int height) {
  const std::vector<std::uint8_t> rgba = TopDownRGBA(pixels, width, height, 4);
  std::vector<std::uint8_t> out;
  // The last argument is the row stride in bytes: rows are packed with no padding, 4 bytes to a
  // pixel.
  if (stbi_write_png_to_func(Append, &out, width, height, 4, rgba.data(), width * 4) == 0) {
    throw IOException("PNG encoding failed");
  }
  return out;
}

std::vector<std::uint8_t> ImageConversion::EncodeToJPG(std::span<const Color32> pixels, int width,
                                                       int height, int quality) {
  const std::vector<std::uint8_t> rgb = TopDownRGBA(pixels, width, height, 3);
  std::vector<std::uint8_t> out;
  // The JPEG writer takes no stride, so the rows must be tightly packed, as TopDownRGBA makes them
  // with 3 channels.
  if (stbi_write_jpg_to_func(Append, &out, width, height, 3, rgb.data(), std::clamp(quality, 1, 100)) == 0) {
    throw IOException("JPEG encoding failed");
  }
  return out;
}

std::vector<std::uint8_t> ImageConversion::EncodeToPNG(const Texture2D& texture) {
  return EncodeToPNG(texture.GetPixels32(), texture.GetWidth(), texture.GetHeight());
}

std::vector<std::uint8_t> ImageConversion::EncodeToJPG(const Texture2D& texture, int quality) {
  return EncodeToJPG(texture.GetPixels32(), texture.GetWidth(), texture.GetHeight(), quality);
}

void ImageConversion::WriteAllBytes(std::string_view path, std::span<const std::uint8_t> bytes) {
  const std::string file(path);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw IOException("Could not open file " + file + " for writing");
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, and a failure there, such as a full disk, shows only in
  // the stream state. The check below must therefore come after it.
  out.close();
  if (!out) throw IOException("Could not write file " + file);
}

}  // namespace engine
