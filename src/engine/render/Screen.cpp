/*
 * Keeps the screen settings in one static ScreenState that the getters read and the setters
 * overwrite directly. Size changes pass through SetSize, the one place that validates them, and
 * SetResolution builds on it. The sleep time-out is the exception: Application stores it, and
 * calls here are forwarded.
 */
#include "engine/render/Screen.h"

#include "engine/core/Application.h"
#include "engine/core/Exceptions.h"

namespace engine {

namespace {

struct ScreenState {
  int width = Screen::kDefaultWidth;
  int height = Screen::kDefaultHeight;
  int refreshRate = 60;
  bool fullscreen = true;
  int resolutionChanges = 0;
  float dpi = 160.0f;
  bool safeAreaSet = false;
  Rect safeArea;
  ScreenOrientation orientation = ScreenOrientation::LandscapeLeft;
};

ScreenState& State() {
  static ScreenState state;
  return state;
}

}  // namespace

int Screen::GetWidth() { return State().width; }
int Screen::GetHeight() { return State().height; }

void Screen::SetSize(int width, int height) {
  if (width < 1 || height < 1) {
    throw ArgumentOutOfRangeException("Screen size must be at least 1x1");
  }
  State().width = width;
  State().height = height;
}

Resolution Screen::GetCurrentResolution() {
  return {State().width, State().height, State().refreshRate};
}

void Screen::SetResolution(int width, int height, bool fullscreen, int refreshRate) {
  // Runs first because it can throw: a bad size then leaves the full-screen flag, refresh rate and
  // change count as they were.
  SetSize(width, height);
  State().fullscreen = fullscreen;
  // Zero or a negative rate keeps the current one.
  if (refreshRate > 0) State().refreshRate = refreshRate;
  ++State().resolutionChanges;
}

int Screen::GetResolutionChangeCount() { return State().resolutionChanges; }
bool Screen::IsFullScreen() { return State().fullscreen; }
void Screen::SetFullScreen(bool fullscreen) { State().fullscreen = fullscreen; }

float Screen::GetDpi() { return State().dpi; }
void Screen::SetDpi(float dpi) { State().dpi = dpi; }

Rect Screen::GetSafeArea() {
  const ScreenState& s = State();
  if (s.safeAreaSet) return s.safeArea;
  return {0.0f, 0.0f, static_cast<float>(s.width), static_cast<float>(s.height)};
}

void Screen::SetSafeArea(const Rect& area) {
  State().safeArea = area;
  State().safeAreaSet = true;
}

// The stored rectangle stays but is ignored; GetSafeArea then works from the current size, so
// 1136x640 gives (0, 0, 1136, 640).
void Screen::ClearSafeArea() { State().safeAreaSet = false; }

static_assert(SleepTimeout::NeverSleep == Application::NeverSleep &&
              SleepTimeout::SystemSetting == Application::SystemSetting);

// One setting, whichever class scripts reach it through.
int Screen::GetSleepTimeout() { return Application::SleepTimeout(); }
void Screen::SetSleepTimeout(int value) { Application::SetSleepTimeout(value); }

ScreenOrientation Screen::GetOrientation() { return State().orientation; }
void Screen::SetOrientation(ScreenOrientation orientation) { State().orientation = orientation; }

// Does not touch the sleep time-out, which lives in Application.
void Screen::Reset() { State() = ScreenState{}; }

}  // namespace engine
