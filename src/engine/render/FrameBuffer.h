#pragma once
// The last frame the headless renderer drew: an RGBA8 image of the screen's size, row y = 0 at the
// bottom. Drawing a frame clears it to black and lets every enabled camera clear its viewport in
// depth order (cameras with a target texture clear that instead), which is what a capture reads.

#include <cstdint>
#include <vector>

#include "engine/math/Color.h"
#include "engine/math/Color32.h"
#include "engine/math/Rect.h"

namespace engine {

// Fills the pixels of a width x height image whose centres lie inside the rectangle.
void FillPixelRect(std::vector<Color32>& image, int width, int height, const Rect& pixels,
                   const Color32& color);

class FrameBuffer {
 public:
  static int GetWidth();
  static int GetHeight();
  static const std::vector<Color32>& GetPixels();
  static Color32 GetPixel(int x, int y);  // clamped to the edges
  static void SetPixel(int x, int y, const Color32& color);  // writes outside are ignored

  // Resizes to the screen (dropping the contents when the size changed).
  static void MatchScreen();
  static void Clear(const Color& color);
  // Fills the pixels whose centres lie inside the rectangle (pixels, origin bottom-left).
  static void FillRect(const Rect& pixels, const Color& color);

  // Draws a frame now.
  static void DrawFrame();
  // Draws a frame at the end of the current frame (or of the next one when called outside a frame).
  static void RequestFrame();
  // Draws at the end of every frame while on. An engine reset drops this (turn it on again after).
  static void SetDrawEveryFrame(bool on);
  static bool GetDrawEveryFrame();
  static int GetDrawnFrameCount();  // frames drawn since start-up
};

}  // namespace engine
