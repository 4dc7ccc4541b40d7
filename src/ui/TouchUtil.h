#pragma once
// Small touch queries: the back key, touch positions, whether a touch is over the interface, and a
// pinch-zoom axis from the first two touches. Indexes beyond the touches present are the caller's
// error (the engine's touch query throws).

#include "engine/input/Input.h"
#include "engine/math/Vector2.h"

namespace kx {

class TouchUtil {
 public:
  TouchUtil() = delete;

  static constexpr const char* zoomAxisName = "Zoom";

  // Escape (the back key) released this frame.
  static bool IsEsc();
  static bool GetkeyUp(engine::KeyCode key);
  static float GetMouseX(int index);
  static engine::Vector2 GetPosition(int index);
  // False without an event system or without touches.
  static bool IsPointerOverUIObject(int index);
  // 0 with fewer than two touches or when one of them began this frame (the distance is then
  // stored); else the change of their distance since the last call, times 0.001.
  static float GetZoomAxis();

  static void ResetForTests() { m_oldZoomDistance = 0.0f; }

 private:
  static inline float m_oldZoomDistance = 0.0f;
};

}  // namespace kx
