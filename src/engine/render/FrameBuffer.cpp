/*
 * Holds the one image that the headless renderer draws into, together with its frame counter and
 * end-of-frame handler, in a function-local static shared by all the methods. Accessors and
 * drawing calls go through MatchScreen first, so the pixel vector fits the current screen size
 * before it is indexed. DrawFrame clears the image, then has the cameras render in depth order.
 * RequestFrame and SetDrawEveryFrame only schedule that same DrawFrame for the end of a frame.
 */
#include "engine/render/FrameBuffer.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "engine/render/Camera.h"
#include "engine/core/Engine.h"
#include "engine/render/Screen.h"

namespace engine {

namespace {

struct FrameState {
  int width = 0;
  int height = 0;
  std::vector<Color32> pixels;
  int drawn = 0;
  bool everyFrame = false;
  int everyFrameHandler = 0;
};

FrameState& State() {
  static FrameState state;
  return state;
}

// First pixel whose centre (i + 0.5) is at or after the edge.
int FirstCentreAtOrAfter(float edge) { return static_cast<int>(std::ceil(edge - 0.5f)); }

// A handler that runs once at the next end of frame and then removes itself. Engine resets drop
// handlers, so nothing here assumes one installed earlier is still there.
void AddOneShotEndOfFrame(std::function<void()> work) {
  // The handler must know its own id, which exists only once AddPhaseHandler has returned, so the
  // lambda and this function share a heap int that is filled in afterwards.
  auto id = std::make_shared<int>(0);
  *id = Engine::AddPhaseHandler(FramePhase::EndOfFrame, [id, work = std::move(work)] {
    Engine::RemovePhaseHandler(*id);
    work();
  });
}

}  // namespace

void FillPixelRect(std::vector<Color32>& image, int width, int height, const Rect& pixels,
                   const Color32& color) {
  const Rect r = pixels.Normalized();
  // The start is inclusive and the end exclusive, both by pixel centre. Edges 1.5 and 3.5 give
  // ceil(1.0) = 1 and ceil(3.0) = 3, so pixels 1 and 2 are filled. Two rectangles that share an
  // edge therefore neither overlap nor leave a gap.
  const int x0 = std::max(0, FirstCentreAtOrAfter(r.x));
  const int y0 = std::max(0, FirstCentreAtOrAfter(r.y));
  const int x1 = std::min(width, FirstCentreAtOrAfter(r.x + r.width));
  const int y1 = std::min(height, FirstCentreAtOrAfter(r.y + r.height));
  for (int y = y0; y < y1; ++y) {
    auto row = image.begin() + static_cast<std::ptrdiff_t>(y) * width;
    std::fill(row + x0, row + x1, color);
  }
}

int FrameBuffer::GetWidth() {
  MatchScreen();
  return State().width;
}

int FrameBuffer::GetHeight() {
  MatchScreen();
  return State().height;
}

// The reference is to the live image, so later drawing or a resize changes what the caller sees
// through it.
const std::vector<Color32>& FrameBuffer::GetPixels() {
  MatchScreen();
  return State().pixels;
}

Color32 FrameBuffer::GetPixel(int x, int y) {
  MatchScreen();
  const FrameState& s = State();
  x = std::clamp(x, 0, s.width - 1);
  y = std::clamp(y, 0, s.height - 1);
  return s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) +
                  static_cast<std::size_t>(x)];
}

void FrameBuffer::SetPixel(int x, int y, const Color32& color) {
  MatchScreen();
  FrameState& s = State();
  if (x < 0 || y < 0 || x >= s.width || y >= s.height) return;
  s.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(s.width) + static_cast<std::size_t>(x)] = color;
}

void FrameBuffer::MatchScreen() {
  FrameState& s = State();
  // Both sides are compared, not the pixel count: going from 4x2 to 2x4 keeps 8 pixels but changes
  // where each row starts.
  if (s.width == Screen::GetWidth() && s.height == Screen::GetHeight()) return;
  s.width = Screen::GetWidth();
  s.height = Screen::GetHeight();
  s.pixels.assign(static_cast<std::size_t>(s.width) * static_cast<std::size_t>(s.height),
                  Color32(0, 0, 0, 255));
}

void FrameBuffer::Clear(const Color& color) {
  MatchScreen();
  std::fill(State().pixels.begin(), State().pixels.end(), Color32(color));
}

void FrameBuffer::FillRect(const Rect& pixels, const Color& color) {
  MatchScreen();
  FrameState& s = State();
  FillPixelRect(s.pixels, s.width, s.height, pixels, Color32(color));
}

void FrameBuffer::DrawFrame() {
  Clear(Color::Black());
  std::vector<Camera*> cameras = Camera::GetAllCameras();
  // Stable: equal depths draw in creation order.
  std::stable_sort(cameras.begin(), cameras.end(),
                   [](const Camera* a, const Camera* b) { return a->GetDepth() < b->GetDepth(); });
  // Cameras with a higher depth come later and so draw over earlier ones where their viewports
  // overlap.
  for (Camera* c : cameras) c->Render();
  ++State().drawn;
}

void FrameBuffer::RequestFrame() { AddOneShotEndOfFrame([] { DrawFrame(); }); }

void FrameBuffer::SetDrawEveryFrame(bool on) {
  FrameState& s = State();
  // The previous handler goes first, so turning this on twice does not draw each frame twice.
  if (s.everyFrameHandler != 0) Engine::RemovePhaseHandler(s.everyFrameHandler);
  s.everyFrameHandler = 0;
  s.everyFrame = on;
  if (on) s.everyFrameHandler = Engine::AddPhaseHandler(FramePhase::EndOfFrame, [] { DrawFrame(); });
}

bool FrameBuffer::GetDrawEveryFrame() { return State().everyFrame; }

int FrameBuffer::GetDrawnFrameCount() { return State().drawn; }

}  // namespace engine
