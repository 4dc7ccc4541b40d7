/*
 * Turns the contents of FrameBuffer into PNG or JPEG bytes, a file or a texture. The two capture
 * methods draw a frame before reading size and pixels, while the encode methods take the buffer as
 * it stands. Only CaptureScreenshot scales the image and raises the capture count.
 */
#include "engine/render/ScreenCapture.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "engine/render/FrameBuffer.h"
#include "engine/render/ImageConversion.h"
#include "engine/render/Texture2D.h"

namespace engine {

namespace {

int g_captures = 0;

bool IsJpegName(std::string_view path) {
  std::string lower(path);
  // The unsigned char parameter matters: std::tolower is undefined for negative values other than
  // EOF, and a plain char can hold those.
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower.ends_with(".jpg") || lower.ends_with(".jpeg");
}

std::vector<Color32> Upscale(const std::vector<Color32>& pixels, int width, int height, int factor) {
  std::vector<Color32> out;
  out.reserve(pixels.size() * static_cast<std::size_t>(factor) * static_cast<std::size_t>(factor));
  for (int y = 0; y < height * factor; ++y) {
    const std::size_t row = static_cast<std::size_t>(y / factor) * static_cast<std::size_t>(width);
    // Integer division repeats source pixels: at factor 3, output columns 0 to 2 read column 0 and
    // 3 to 5 read column 1.
    for (int x = 0; x < width * factor; ++x) out.push_back(pixels[row + static_cast<std::size_t>(x / factor)]);
  }
  return out;
}

}  // namespace

void ScreenCapture::CaptureScreenshot(std::string_view path, int superSize) {
  FrameBuffer::DrawFrame();
  // A superSize of 0 becomes 1 and 20 becomes 8, so the scaled image has at most 64 times the
  // pixels.
  const int factor = std::clamp(superSize, 1, 8);
  const int w = FrameBuffer::GetWidth() * factor;
  const int h = FrameBuffer::GetHeight() * factor;
  const std::vector<Color32> pixels =
      factor == 1 ? FrameBuffer::GetPixels()
                  : Upscale(FrameBuffer::GetPixels(), FrameBuffer::GetWidth(), FrameBuffer::GetHeight(), factor);
  const std::vector<std::uint8_t> bytes = IsJpegName(path) ? ImageConversion::EncodeToJPG(pixels, w, h, 90)
                                                           : ImageConversion::EncodeToPNG(pixels, w, h);
  ImageConversion::WriteAllBytes(path, bytes);
  // Reached only if the write did not throw, so failed captures are not counted.
  ++g_captures;
}

Texture2D* ScreenCapture::CaptureScreenshotAsTexture() {
  FrameBuffer::DrawFrame();
  return Object::New<Texture2D>(FrameBuffer::GetWidth(), FrameBuffer::GetHeight(), FrameBuffer::GetPixels());
}

std::vector<std::uint8_t> ScreenCapture::EncodeToPNG() {
  return ImageConversion::EncodeToPNG(FrameBuffer::GetPixels(), FrameBuffer::GetWidth(), FrameBuffer::GetHeight());
}

std::vector<std::uint8_t> ScreenCapture::EncodeToJPG(int quality) {
  return ImageConversion::EncodeToJPG(FrameBuffer::GetPixels(), FrameBuffer::GetWidth(),
                                      FrameBuffer::GetHeight(), quality);
}

int ScreenCapture::GetCaptureCount() { return g_captures; }

}  // namespace engine
