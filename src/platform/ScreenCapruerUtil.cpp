/*
 * Captures the screen in a coroutine that waits for the end of the frame, draws it, encodes the
 * pixels and writes the file, so the image does not exist yet when ScreenShot returns.
 */
#include "platform/ScreenCapruerUtil.h"

#include <vector>

#include "engine/core/ComponentRegistry.h"
#include "engine/render/FrameBuffer.h"
#include "engine/render/ImageConversion.h"
#include "engine/core/Task.h"

namespace kx {

namespace {

// The path is taken by value: the coroutine outlives the call, and a reference could dangle.
engine::Task CaptureAtEndOfFrame(std::string path) {
  co_await engine::WaitForEndOfFrame();
  // The rendered frame of the screen's size; alpha is dropped, as a 24-bit image has none.
  engine::FrameBuffer::DrawFrame();
  // Size and pixels are read after the draw, so they describe the same frame.
  const int width = engine::FrameBuffer::GetWidth();
  const int height = engine::FrameBuffer::GetHeight();
  std::vector<engine::Color32> pixels = engine::FrameBuffer::GetPixels();
  for (engine::Color32& pixel : pixels) pixel.a = 255;
  const std::vector<std::uint8_t> jpeg = engine::ImageConversion::EncodeToJPG(pixels, width, height, 75);
  engine::ImageConversion::WriteAllBytes(path, jpeg);
}

}  // namespace

void ScreenCapruerUtil::ScreenShot(const std::string& path) { StartCoroutine(CaptureAtEndOfFrame(path)); }

void ScreenCapruerUtil::Register() { engine::ComponentRegistry::Register<ScreenCapruerUtil>(); }

}  // namespace kx
