#pragma once
// Screen capture: draws a frame into the frame buffer and hands it out as an image, a texture or a
// file.

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

class Texture2D;

class ScreenCapture {
 public:
  // Draws a frame and writes it to path: JPEG for a ".jpg" or ".jpeg" name (any case), PNG
  // otherwise. superSize above 1 scales the image up by that whole factor (nearest pixel).
  // Throws IOException when the file cannot be opened or written.
  static void CaptureScreenshot(std::string_view path, int superSize = 1);
  // Draws a frame and copies it into a new texture owned by the object table.
  static Texture2D* CaptureScreenshotAsTexture();
  // The last frame drawn, encoded; no new frame is drawn.
  static std::vector<std::uint8_t> EncodeToPNG();
  static std::vector<std::uint8_t> EncodeToJPG(int quality = 75);
  static int GetCaptureCount();  // files written since start-up
};

}  // namespace engine
