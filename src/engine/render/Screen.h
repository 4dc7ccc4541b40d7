#pragma once
// The render surface: its size in pixels, the resolution the app asked for, and the device facts
// (dpi, safe area, orientation, sleep time-out) that layout code reads. Headless, so everything is
// simply stored; tests and the app set it.

#include "engine/math/Rect.h"

namespace engine {

struct Resolution {
  int width = 0;
  int height = 0;
  int refreshRate = 60;
  friend bool operator==(const Resolution&, const Resolution&) = default;
};

enum class ScreenOrientation { Unknown, Portrait, PortraitUpsideDown, LandscapeLeft, LandscapeRight,
                               AutoRotation };

// Values of Screen::sleepTimeout (the same as Application's).
struct SleepTimeout {
  static constexpr int NeverSleep = -1;
  static constexpr int SystemSetting = -2;
};

class Screen {
 public:
  static constexpr int kDefaultWidth = 1136;
  static constexpr int kDefaultHeight = 640;

  static int GetWidth();
  static int GetHeight();
  // Resizes the surface. A side below 1 throws ArgumentOutOfRangeException. The safe area follows the
  // surface unless it was set explicitly.
  static void SetSize(int width, int height);

  static Resolution GetCurrentResolution();
  // Records the request and resizes the surface (a headless window always gets what it asks for).
  static void SetResolution(int width, int height, bool fullscreen, int refreshRate = 0);
  static int GetResolutionChangeCount();  // SetResolution calls since the last Reset
  static bool IsFullScreen();
  static void SetFullScreen(bool fullscreen);

  static float GetDpi();
  static void SetDpi(float dpi);

  // Pixels, origin bottom-left. The whole surface unless set.
  static Rect GetSafeArea();
  static void SetSafeArea(const Rect& area);
  static void ClearSafeArea();  // back to following the surface

  // The application's screen-sleep setting (Application::SleepTimeout).
  static int GetSleepTimeout();
  static void SetSleepTimeout(int value);

  static ScreenOrientation GetOrientation();
  static void SetOrientation(ScreenOrientation orientation);

  // Back to the start-up state (1136x640, 160 dpi, landscape, full screen, no resolution changes).
  static void Reset();
};

}  // namespace engine
